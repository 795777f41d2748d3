/*
 * The member dialog of the sale screen. Typed text goes through findMember. One row is shown in
 * infoList, several open a pick grid, and none lead to the cloud check (when online with a shop
 * id) and then to binding or sign-up. Confirming attaches the shown member, and any pending WeChat
 * binding, to the main form. Card pay sets the main form's card amount, exchange books points and
 * re-reads the member, and print hands a text file to the main form. The shared state is `query`
 * (a member is shown), `cardNo`, `m_member` and `disrate`.
 */
#include "till/members/cardinputform.h"

#include "common/keys.h"
#include "common/msgbox.h"
#include "common/numbers.h"
#include "common/cloudops.h"
#include "common/cloudtask.h"
#include "common/textfile.h"
#include "store/db.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/members/memberaddform.h"
#include "till/sale/mainform.h"

#include <QApplication>
#include <QFile>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tl::till {

namespace {

// The order here is the row order of infoList and must match the value list in showMember; info()
// finds a row by its caption.
const QStringList kCaptions{QStringLiteral("姓名"),   QStringLiteral("电话"),     QStringLiteral("积分"),
                            QStringLiteral("余额"),   QStringLiteral("类型"),     QStringLiteral("折扣"),
                            QStringLiteral("地址"),   QStringLiteral("生日"),     QStringLiteral("办卡日期"),
                            QStringLiteral("卡状态"), QStringLiteral("备注")};

using ui::isEnter;

// Without auto-default, Enter presses no button by itself; Enter is handled in eventFilter and
// keyPressEvent.
QPushButton* button(const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

}  // namespace

TcardinputForm::TcardinputForm(TmainForm& main) : QDialog(&main), m_main(main)
{
    setWindowTitle(QStringLiteral("会员"));
    m_main.State.cardDialogOpen = true;

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("卡号："), this));
    cardEdit = new QLineEdit(this);
    cardEdit->setPlaceholderText(QStringLiteral("输入会员卡号/姓名/电话"));
    top->addWidget(cardEdit, 1);
    addBtn = button(QStringLiteral("新增"), this);
    top->addWidget(addBtn);
    layout->addLayout(top);

    infoList = new QTableWidget(kCaptions.size(), 2, this);
    infoList->horizontalHeader()->hide();
    infoList->verticalHeader()->hide();
    infoList->horizontalHeader()->setStretchLastSection(true);
    infoList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    infoList->setFocusPolicy(Qt::NoFocus);
    infoList->setSelectionMode(QAbstractItemView::NoSelection);
    for (int i = 0; i < kCaptions.size(); ++i) {
        infoList->setItem(i, 0, new QTableWidgetItem(kCaptions[i]));
        infoList->setItem(i, 1, new QTableWidgetItem);
    }
    infoList->setColumnWidth(0, 80);
    // Tall enough for all eleven rows without a scrollbar: first row height × 11 + 4.
    infoList->setMinimumHeight(infoList->rowHeight(0) * kCaptions.size() + 4);
    layout->addWidget(infoList, 1);

    // Hidden until a lookup matches several members; showPickGrid lays it exactly over infoList.
    memberGrid = new QTableWidget(0, 2, this);
    memberGrid->setHorizontalHeaderLabels({QStringLiteral("姓名"), QStringLiteral("电话")});
    memberGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    memberGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    memberGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    memberGrid->verticalHeader()->hide();
    memberGrid->horizontalHeader()->setStretchLastSection(true);
    memberGrid->setStyleSheet(QStringLiteral("QTableWidget::item:selected { background: rgb(247,162,126); color: black; }"));
    memberGrid->hide();

    auto* buttons = new QHBoxLayout;
    confirmBtn = button(QStringLiteral("确认"), this);
    payBtn = button(QStringLiteral("卡支付F8"), this);
    exchangeBtn = button(QStringLiteral("积分兑换F7"), this);
    printBtn = button(QStringLiteral("打印F2"), this);
    for (QPushButton* b : {confirmBtn, payBtn, exchangeBtn, printBtn})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    // These stay off until showMember has a member on screen.
    confirmBtn->setEnabled(false);
    payBtn->setEnabled(false);
    exchangeBtn->setEnabled(false);
    resize(420, 460);

    connect(confirmBtn, &QPushButton::clicked, this, [this] {
        if (confirmBtnClick())
            accept();
    });
    connect(payBtn, &QPushButton::clicked, this, &TcardinputForm::payBtnClick);
    connect(exchangeBtn, &QPushButton::clicked, this, &TcardinputForm::exchangeBtnClick);
    connect(printBtn, &QPushButton::clicked, this, &TcardinputForm::printBtnClick);
    connect(addBtn, &QPushButton::clicked, this, &TcardinputForm::addBtnClick);
    connect(memberGrid, &QTableWidget::cellDoubleClicked, this, [this] { pickGridChoose(); });
    cardEdit->installEventFilter(this);
    memberGrid->installEventFilter(this);

    // Fires once, 80 ms after construction, and looks up whatever the edit holds then, but only
    // when autoqry is set by that time.
    autoTimer = new QTimer(this);
    autoTimer->setSingleShot(true);
    autoTimer->setInterval(80);
    connect(autoTimer, &QTimer::timeout, this, [this] {
        if (autoqry)
            queryMember();
    });
    autoTimer->start();
    cardEdit->setFocus();
}

TcardinputForm::~TcardinputForm() = default;

QString TcardinputForm::info(const QString& caption) const
{
    // An unknown caption gives an empty string rather than a missing row.
    const int row = kCaptions.indexOf(caption);
    return row < 0 ? QString() : infoList->item(row, 1)->text();
}

void TcardinputForm::clearInfo()
{
    for (int i = 0; i < kCaptions.size(); ++i)
        infoList->item(i, 1)->setText(QString());
}

void TcardinputForm::postLookUp()
{
    // Deferred to the event loop so the handler that asked (a message box, a grid choice) finishes
    // first.
    QTimer::singleShot(0, this, [this] { queryMember(); });
}

void TcardinputForm::queryMember()
{
    const QString x = cardEdit->text().trimmed();
    // Recorded even when empty, so a focus-out does not repeat a lookup of unchanged text.
    m_lookedUp = x;
    if (x.isEmpty())
        return;
    // The previous member is dropped before the lookup, so a failed or empty lookup leaves nothing
    // that confirm or pay could attach.
    query = false;
    confirmBtn->setEnabled(false);
    payBtn->setEnabled(false);
    exchangeBtn->setEnabled(false);
    clearInfo();
    cardNo = x;
    db::Query& q = m_main.dm().memQuery;
    int rows = 0;
    try {
        rows = findMember(q, x);
    } catch (const db::DbError& e) {
        msg::error(this, db::describe(e));
        return;
    }
    // One match is shown at once; several go to the pick grid, which reads the same memQuery rows.
    if (rows == 1) {
        m_member = memberFromRow(q);
        showMember();
        return;
    }
    if (rows > 1) {
        showPickGrid();
        return;
    }
    // No local match: when online with a shop id, the cloud decides whether this is a WeChat card;
    // otherwise unknownCard gets a default-built detail.
    if (IsOnline && !ShopId.isEmpty()) {
        // The cloud is asked on a worker; the card edit waits for the answer, which counts only
        // while the edit still holds the card asked for. Esc closes the window as ever.
        auto* task = cloud::RunTask(this, [x] { return cloud::QueryWxCardDetail(x); },
                                    [this, x](const cloud::WxCardDetail& wx) {
                                        cardEdit->setFocus();
                                        if (cardEdit->text().trimmed() == x)
                                            unknownCard(x, wx);
                                    });
        task->disableWhileRunning({cardEdit});
        task->showBusyOn(this);
        return;
    }
    unknownCard(x, {});
}

void TcardinputForm::unknownCard(const QString& x, const cloud::WxCardDetail& wx)
{
    // Choosing to bind keeps `x` in BandWxCard and empties the edit, so the cashier next reads a
    // local card, and confirm writes the binding. Declining hands `x` to the main form's AddMember
    // instead. In both cases the edit is looked up again afterwards.
    if (wx.isWxCard) {
        wxNickName = wx.nickname;
        wxHeadImgUrl = wx.headimgurl;
        if (msg::ask(this, QStringLiteral("您使用的是微信会员卡,必须绑定后才能使用!是否绑定本地会员卡?"))) {
            BandWxCard = x;
            cardEdit->clear();
        } else {
            m_main.AddMember(x, x);
        }
        postLookUp();
        return;
    }
    if (msg::ask(this, QStringLiteral("此会员卡尚未录入到数据库中,是否现在录入?")))
        openSignUp(x);
}

void TcardinputForm::showMember()
{
    const MemberCard& m = m_member;
    const bool valid = m.valid();
    addup = m.addup;
    exchange = m.exchange;
    // The rate comes from the member, the settings and the discount table; it is shown in the 折扣
    // row and passed on by confirm.
    disrate = memberRate(m, Setting, m_main.dm().discountTbl);
    const QStringList values{m.name,
                             m.tel,
                             num::FormatFloat(QStringLiteral("0.0"), m.points),
                             CurrencySign + num::Format2f(m.balance),
                             m.mtype,
                             QString::number(disrate),
                             m.addr,
                             m.birthday,
                             m.fromdate,
                             valid ? QStringLiteral("有效") : QStringLiteral("无效"),
                             m.remark};
    for (int i = 0; i < values.size(); ++i)
        infoList->item(i, 1)->setText(values[i]);
    confirmBtn->setEnabled(true);
    // Exchange needs points above 0 and pay needs a balance above 0; both also need a valid card.
    exchangeBtn->setEnabled(m.points > 0 && valid);
    payBtn->setEnabled(m.balance > 0 && valid);
    query = true;
    // The row's own card id replaces the typed text, which may have been a name or a phone number.
    cardNo = m.card_id;
    confirmBtn->setFocus();
}

void TcardinputForm::showPickGrid()
{
    db::Query& q = m_main.dm().memQuery;
    // Each row keeps its card id in the name cell's UserRole; q.first() afterwards puts the query
    // back on its first row.
    memberGrid->setRowCount(q.rowCount());
    for (int i = 0; i < q.rowCount(); ++i) {
        q.seek(i);
        auto* name = new QTableWidgetItem(q.text(QStringLiteral("name")));
        name->setData(Qt::UserRole, q.text(QStringLiteral("card_id")));
        memberGrid->setItem(i, 0, name);
        memberGrid->setItem(i, 1, new QTableWidgetItem(q.text(QStringLiteral("tel"))));
    }
    q.first();
    memberGrid->setGeometry(infoList->geometry());
    memberGrid->show();
    memberGrid->raise();
    memberGrid->selectRow(0);
    memberGrid->setFocus();
}

void TcardinputForm::pickGridChoose()
{
    const int row = memberGrid->currentRow();
    if (row < 0)
        return;
    // The chosen card id is looked up again through the edit.
    cardEdit->setText(memberGrid->item(row, 0)->data(Qt::UserRole).toString());
    cardEdit->setFocus();
    memberGrid->hide();
    postLookUp();
}

bool TcardinputForm::confirmBtnClick()
{
    // Does nothing unless showMember has shown a member since the last lookup.
    if (!query)
        return false;
    const CardProblem problem = cardProblem(m_member, QDate::currentDate());
    if (problem != CardProblem::None) {
        msg::warning(this, cardProblemText(problem), QStringLiteral("提示"));
        return false;
    }
    // On failure BandWxCard is kept and false is returned, so the binding stays pending for the
    // next confirm. After writing, the row is re-read so m_member holds the bound data.
    if (!BandWxCard.isEmpty()) {
        // The binding is written now with the nickname; the picture follows from a worker.
        try {
            bindWxCard(m_main.dm().updateQuery, cardNo, BandWxCard, wxNickName, QByteArray());
            if (findMember(m_main.dm().memQuery, cardNo) >= 1)
                m_member = memberFromRow(m_main.dm().memQuery);
        } catch (const db::DbError& e) {
            msg::error(this, db::describe(e));
            return false;
        }
        BandWxCard.clear();
        m_main.fetchHeadPicture(cardNo, wxHeadImgUrl);
    }
    m_main.attachMember(m_member, disrate);
    apply_card = true;
    return true;
}

void TcardinputForm::payBtnClick()
{
    // Confirm runs first, so paying also attaches the member.
    if (!payBtn->isEnabled() || !confirmBtnClick())
        return;
    const double balance = StrToFloatEx(info(QStringLiteral("余额")));
    const double due = StrToFloatEx(m_main.realmoneyEdit->text());
    // Example: balance 50.00 and due 38.50 put 38.50 in the card amount, and the focus goes to
    // checkout. With a balance of 20.00 the card amount is 20.00, and the focus goes to the
    // received-money edit. done() runs after the card amount is set, so when State.kayuE is above
    // 0 its min(due, kayuE) replaces it. The focusAfter set after done() replaces the one done()
    // chose.
    if (num::CompareMoney(balance, due) >= 0) {
        m_main.kafuEdit->setText(num::Format2f(due));
        done(QDialog::Accepted);
        m_main.statusPanel1->setText(QStringLiteral("已通过会员卡储值收款"));
        focusAfter = m_main.checkoutBtn;
    } else {
        m_main.kafuEdit->setText(num::Format2f(balance));
        done(QDialog::Accepted);
        focusAfter = m_main.receivemoneyEdit;
    }
}

void TcardinputForm::exchangeBtnClick()
{
    if (!exchangeBtn->isEnabled() || !query)
        return;
    QString typed;
    if (!msg::input(this, QStringLiteral("扣减积分    "), QStringLiteral("输入本次兑换积分：     "), typed))
        return;
    // exchangeRequest sorts the typed text against the member's points into not a number, nothing,
    // too many, or an amount to book.
    const ExchangeRequest r = exchangeRequest(typed, m_member.points);
    switch (r.kind) {
    case ExchangeRequest::NotANumber:
        msg::error(this, QStringLiteral("数量输入不正确，请返回"));
        return;
    case ExchangeRequest::Nothing:
        return;
    case ExchangeRequest::TooMany:
        msg::warning(this, QStringLiteral("可兑换积分不足"), QStringLiteral("提示"));
        return;
    case ExchangeRequest::Book:
        break;
    }
    try {
        exchangePoints(m_main.dm().updateQuery, ShopId, cardNo, r.n);
    } catch (const db::DbError& e) {
        msg::error(this, db::describe(e));
        return;
    }
    // Looked up again so the shown points reflect the exchange.
    cardEdit->setText(cardNo);
    cardEdit->setFocus();
    queryMember();
}

void TcardinputForm::printBtnClick()
{
    QList<QPair<QString, QString>> rows;
    for (int i = 0; i < kCaptions.size(); ++i)
        rows.append({kCaptions[i], infoList->item(i, 1)->text()});
    const QString path = AppPath + QStringLiteral("memberinfo.txt");
    // When the file cannot be written nothing is printed; otherwise it is removed after the main
    // form has had it.
    if (!textfile::writeAtomic(path, memberInfoText(rows, QDate::currentDate())))
        return;
    m_main.printMemberInfo(path);
    QFile::remove(path);
}

void TcardinputForm::addBtnClick() { openSignUp(cardNo); }

void TcardinputForm::openSignUp(const QString& card)
{
    TmemberaddForm form(m_main.dm(), this);
    // The form opens with the card upper-cased; once it is saved, the edit takes the saved card id
    // and looks it up.
    form.cardIdEdit->setText(card.toUpper());
    if (form.exec() == QDialog::Accepted) {
        cardEdit->setText(form.savedCardId());
        queryMember();
    }
}

// Every way out (confirm, pay, Esc) passes here. Example: with due 38.50 and State.kayuE 20, the
// card amount becomes 20.00. The focus target is the coupon edit when enabled, else the
// received-money edit.
void TcardinputForm::done(int r)
{
    if (m_main.State.kayuE > 0) {
        const double due = StrToFloatEx(m_main.realmoneyEdit->text());
        m_main.kafuEdit->setText(num::Format2f(std::min(due, m_main.State.kayuE)));
    }
    focusAfter = m_main.yhqEdt->isEnabled() ? static_cast<QWidget*>(m_main.yhqEdt) : m_main.receivemoneyEdit;
    QDialog::done(r);
}

bool TcardinputForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cardEdit) {
        // Consumed so that Enter in the edit only looks up and reaches no button or dialog
        // default.
        if (event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent*>(event))) {
            queryMember();
            return true;
        }
        if (event->type() == QEvent::FocusOut) {
            // Leaving means the focus moved to another control of this dialog; a message box
            // or another window opening is not leaving.
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                QTimer::singleShot(0, this, [this] {
                    QWidget* now = QApplication::focusWidget();
                    if (now && now != cardEdit && now->window() == this && now != memberGrid &&
                        cardEdit->text().trimmed() != m_lookedUp)
                        queryMember();
                });
        }
    } else if (watched == memberGrid) {
        if (event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent*>(event))) {
            pickGridChoose();
            return true;
        }
        if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // Focus moving to another control of this dialog closes the pick grid without a
            // choice.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                memberGrid->hide();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TcardinputForm::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
        // Esc also clears the main form's barcode edit before rejecting.
        m_main.barcodeinputEdit->clear();
        reject();
        return;
    case Qt::Key_F2:
        printBtnClick();
        return;
    case Qt::Key_F7:
        exchangeBtnClick();
        return;
    case Qt::Key_F8:
        payBtnClick();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter clicks the focused button of this dialog; otherwise it is swallowed, so the dialog
        // is never accepted by Enter alone.
        if (auto* b = qobject_cast<QPushButton*>(QApplication::focusWidget()); b && b->window() == this) {
            b->click();
            return;
        }
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

}  // namespace tl::till
