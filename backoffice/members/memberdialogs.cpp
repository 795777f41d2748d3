/*
 * Implements four modal member dialogs: editing one card, topping one up, exchanging points and
 * listing purchases. Each dialog holds its own copy of MemberContext and reads through its
 * connection. The edit dialog loads the row and snapshots every editable control as text; on save
 * it writes only the columns whose text differs from that snapshot. The recharge and points
 * dialogs look a card up first and keep its number, enabling their actions only while a card is
 * found. They then store the change and announce it to the cloud on detached threads. Checks that
 * run when a field loses focus go through event filters rather than signals.
 */
#include "backoffice/members/memberdialogs.h"

#include "backoffice/goods/inputfilters.h"
#include "backoffice/members/memberbrowse.h"
#include "backoffice/members/memberentry.h"
#include "common/cloudops.h"
#include "common/cloudpost.h"
#include "common/cloudsettings.h"
#include "common/getandpost.h"
#include "common/msgbox.h"
#include "common/numberedit.h"
#include "common/numbers.h"

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace tl::members {

namespace {

// The date edits use this as their minimum, and a QDateEdit shows its special value text at the
// minimum, so this date means no date. stateOf turns it into an empty string and changes() into
// NULL.
const QDate kNoDate(1900, 1, 1);   // an empty date edit shows this as a blank

// A list that refills itself each time it drops down.
class RefillCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Called just before the list opens, so items added here already appear in the popup.
    std::function<void()> beforePopup;
    void showPopup() override
    {
        if (beforePopup)
            beforePopup();
        QComboBox::showPopup();
    }
};

QDateEdit* dateEdit(QWidget* parent)
{
    auto* e = new QDateEdit(parent);
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    e->setCalendarPopup(true);
    e->setMinimumDate(kNoDate);
    e->setSpecialValueText(QStringLiteral(" "));
    e->setDate(kNoDate);
    return e;
}

QDate storedDate(const QVariant& v)
{
    // A NULL column gives an invalid date. Otherwise only the first ten characters are parsed, so
    // a value with a time after the date still parses; anything else gives an invalid date.
    if (v.isNull())
        return QDate();
    return QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
}

void setValidator(QLineEdit* e, const QString& pattern)
{
    // The validator is parented to the edit and is deleted with it.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), e));
}

QString moneyShown(double v)
{
    return num::Format2n(v);
}

QDoubleSpinBox* moneyEdit(QWidget* parent)
{
    auto* e = new QDoubleSpinBox(parent);
    // The C locale's "." and ",", with its default of leaving the groups out switched off.
    QLocale grouped = QLocale::c();
    grouped.setNumberOptions(QLocale::DefaultNumberOptions);
    e->setLocale(grouped);
    // Values run from 0 to 999999 with two decimals and group separators shown, so 12345.6
    // displays as 12,345.60.
    e->setRange(0, 999999);
    e->setDecimals(2);
    e->setGroupSeparatorShown(true);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    e->setMinimumWidth(110);
    ui::limitNumber(e);
    return e;
}


}  // namespace

// ---------------------------------------------------------------- 会员编辑

TmemberEditfrm::TmemberEditfrm(const MemberContext& context, const QString& card, QWidget* parent)
    : QDialog(parent), m_ctx(context), m_card(card)
{
    setObjectName(QStringLiteral("TmemberEditfrm"));
    setWindowTitle(QStringLiteral("会员编辑"));
    cardEdit = new QLineEdit(this);
    cardEdit->setReadOnly(true);
    nameEdit = new QLineEdit(this);
    bo::typingLimit(nameEdit, 6);   // a longer stored name still shows whole
    telEdit = new QLineEdit(this);
    mailEdit = new QLineEdit(this);
    addrEdit = new QLineEdit(this);
    auto* types = new RefillCombo(this);
    types->beforePopup = [this] { refillTypes(); };
    mtypeCbx = types;
    discountEdit = new QLineEdit(this);
    // Up to three digits, so the edit itself accepts 0 to 999; the range check runs on focus-out
    // and again on save.
    discountEdit->setMaxLength(3);
    setValidator(discountEdit, QStringLiteral("\\d{0,3}"));
    buyTimesEdit = new QLineEdit(this);
    addupEdit = new QLineEdit(this);
    // Points may carry a decimal part, while exchanged points accept digits only.
    setValidator(addupEdit, QStringLiteral("\\d*\\.?\\d*"));
    exchangeEdit = new QLineEdit(this);
    setValidator(exchangeEdit, QStringLiteral("\\d*"));
    // Available points, total recharge and balance are shown only; changes() never reads them.
    remainEdit = new QLineEdit(this);
    remainEdit->setReadOnly(true);
    totalRechargeEdit = new QLineEdit(this);
    totalRechargeEdit->setReadOnly(true);
    balanceEdit = new QLineEdit(this);
    balanceEdit->setReadOnly(true);
    fromDateEdit = dateEdit(this);
    endDateEdit = dateEdit(this);
    remarkEdit = new QLineEdit(this);
    statusChk = new QCheckBox(QStringLiteral("有效"), this);
    lunarChk = new QCheckBox(QStringLiteral("农历"), this);
    monthCbx = new QComboBox(this);
    dayCbx = new QComboBox(this);
    for (int m = 1; m <= 12; ++m)
        monthCbx->addItem(QString::number(m));
    for (int d = 1; d <= 31; ++d)
        dayCbx->addItem(QString::number(d));
    // Index -1 leaves a combo blank, which is how an unknown birthday is shown and kept.
    monthCbx->setCurrentIndex(-1);
    dayCbx->setCurrentIndex(-1);
    saveBtn = new QPushButton(QStringLiteral("保存"), this);
    bsSkinButton1 = new QPushButton(QStringLiteral("取消"), this);
    // With auto-default off, Return in a field presses no button; the event filter moves the focus
    // instead.
    saveBtn->setAutoDefault(false);
    bsSkinButton1->setAutoDefault(false);

    auto* form = new QGridLayout;
    auto add = [&](int row, int col, const QString& caption, QWidget* w) {
        form->addWidget(new QLabel(caption, this), row, col * 2);
        form->addWidget(w, row, col * 2 + 1);
    };
    add(0, 0, QStringLiteral("卡号:"), cardEdit);
    add(0, 1, QStringLiteral("姓名:"), nameEdit);
    add(1, 0, QStringLiteral("电话:"), telEdit);
    add(1, 1, QStringLiteral("邮箱:"), mailEdit);
    add(2, 0, QStringLiteral("地址:"), addrEdit);
    add(2, 1, QStringLiteral("卡类型:"), mtypeCbx);
    add(3, 0, QStringLiteral("折扣%:"), discountEdit);
    add(3, 1, QStringLiteral("消费次数:"), buyTimesEdit);
    add(4, 0, QStringLiteral("积分:"), addupEdit);
    add(4, 1, QStringLiteral("已兑积分:"), exchangeEdit);
    add(5, 0, QStringLiteral("可用积分:"), remainEdit);
    add(5, 1, QStringLiteral("累计充值:"), totalRechargeEdit);
    add(6, 0, QStringLiteral("卡余额:"), balanceEdit);
    add(6, 1, QStringLiteral("开始日期:"), fromDateEdit);
    add(7, 0, QStringLiteral("过期日期:"), endDateEdit);
    add(7, 1, QStringLiteral("备注:"), remarkEdit);
    auto* birthday = new QHBoxLayout;
    birthday->addWidget(monthCbx);
    birthday->addWidget(new QLabel(QStringLiteral("月"), this));
    birthday->addWidget(dayCbx);
    birthday->addWidget(new QLabel(QStringLiteral("日"), this));
    birthday->addWidget(lunarChk);
    form->addWidget(new QLabel(QStringLiteral("生日:"), this), 8, 0);
    form->addLayout(birthday, 8, 1);
    form->addWidget(statusChk, 8, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveBtn);
    buttons->addWidget(bsSkinButton1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // Only these controls are filtered and snapshotted; the list must match the one in remember().
    for (QWidget* w : std::initializer_list<QWidget*>{nameEdit, telEdit, mailEdit, addrEdit, mtypeCbx, discountEdit,
                                                      buyTimesEdit, addupEdit, exchangeEdit, fromDateEdit, endDateEdit,
                                                      remarkEdit, statusChk, lunarChk, monthCbx, dayCbx})
        w->installEventFilter(this);
    connect(saveBtn, &QPushButton::clicked, this, &TmemberEditfrm::saveBtnClick);
    connect(bsSkinButton1, &QPushButton::clicked, this, &QDialog::reject);
    // activated fires only on a user's choice, so filling the list in load or refillTypes never
    // overwrites the stored discount.
    connect(mtypeCbx, &QComboBox::activated, this, [this] { typeChosen(); });
    // remember() must follow load(): the snapshot is what changes() compares against. Until it
    // exists, the empty map also keeps discountExit from running.
    load();
    remember();
}

bool TmemberEditfrm::edit(const MemberContext& context, const QString& card, QWidget* parent)
{
    // The dialog lives on the stack for one exec(); the result is m_saved, which is true only when
    // saveBtnClick updated a row.
    TmemberEditfrm f(context, card, parent);
    f.exec();
    return f.m_saved;
}

void TmemberEditfrm::load()
{
    cardEdit->setText(m_card);
    db::Query q(*m_ctx.conn);
    try {
        db::OpenReadOnlySQL(q, QStringLiteral("select * from member where card_id=:card_id"),
                            {{QStringLiteral(":card_id"), m_card}});
    } catch (const db::DbError& e) {
        // A failed read shows its error and leaves every field blank; the constructor still
        // snapshots the blank form.
        msg::error(this, db::failed(QStringLiteral("读取会员"), e));
        return;
    }
    if (q.isEmpty())
        return;
    nameEdit->setText(q.text(QStringLiteral("name")));
    telEdit->setText(q.text(QStringLiteral("tel")));
    mailEdit->setText(q.text(QStringLiteral("email")));
    addrEdit->setText(q.text(QStringLiteral("addr")));
    // Only the stored type is put in the list, so it shows without reading disrate; the full list
    // comes from refillTypes when the user opens it.
    const QString type = q.text(QStringLiteral("mtype"));
    if (!type.isEmpty()) {
        mtypeCbx->addItem(type);
        mtypeCbx->setCurrentIndex(0);
    }
    discountEdit->setText(num::StoredText(q.value(QStringLiteral("discount"))));
    buyTimesEdit->setText(num::StoredText(q.value(QStringLiteral("buy_times"))));
    const double addup = q.number(QStringLiteral("addup"));
    const double exchange = q.number(QStringLiteral("exchange"));
    // Points show with one decimal, and available points are computed here, e.g. addup 120.5 and
    // exchange 20 give 100.5.
    addupEdit->setText(num::FormatFloat(QStringLiteral("0.0"), addup));
    exchangeEdit->setText(num::StoredText(q.value(QStringLiteral("exchange"))));
    remainEdit->setText(num::FormatFloat(QStringLiteral("0.0"), addup - exchange));
    const QString sign = m_ctx.currencySign();
    totalRechargeEdit->setText(num::FormatMoney(sign, QStringLiteral("#0.00"), q.number(QStringLiteral("totalrecharge"))));
    balanceEdit->setText(num::FormatMoney(sign, QStringLiteral("#0.00"), q.number(QStringLiteral("balance"))));
    for (auto [edit, column] : {std::pair{fromDateEdit, "fromdate"}, std::pair{endDateEdit, "enddate"}}) {
        const QDate d = storedDate(q.value(QString::fromLatin1(column)));
        // Missing or unreadable dates fall back to kNoDate and so show blank.
        edit->setDate(d.isValid() ? d : kNoDate);
    }
    remarkEdit->setText(q.text(QStringLiteral("remark")));
    // -1 is the stored true for status and lunar; any other value, NULL included, leaves the box
    // unchecked.
    statusChk->setChecked(q.integer(QStringLiteral("status")) == -1);
    lunarChk->setChecked(q.integer(QStringLiteral("lunar")) == -1);
    // Reads a text such as 3月15日, which selects month index 2 and day index 14; unmatched or
    // out-of-range text leaves both combos blank.
    static const QRegularExpression birthday(QStringLiteral("^\\s*(\\d+)月(\\d+)日"));
    const QRegularExpressionMatch m = birthday.match(q.text(QStringLiteral("birthday")));
    if (m.hasMatch()) {
        const int month = m.captured(1).toInt();
        const int day = m.captured(2).toInt();
        if (month >= 1 && month <= 12 && day >= 1 && day <= 31) {
            monthCbx->setCurrentIndex(month - 1);
            dayCbx->setCurrentIndex(day - 1);
        }
    }
}

QString TmemberEditfrm::stateOf(QWidget* w) const
{
    // Every kind of control is reduced to a string so one map can hold the loaded state; a blank
    // date gives an empty string.
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    if (auto* b = qobject_cast<QCheckBox*>(w))
        return b->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (auto* d = qobject_cast<QDateEdit*>(w))
        return d->date() == kNoDate ? QString() : d->date().toString(QStringLiteral("yyyy-MM-dd"));
    return QString();
}

void TmemberEditfrm::remember()
{
    // Clearing first makes a second call replace the snapshot instead of merging with it.
    m_loaded.clear();
    for (QWidget* w : std::initializer_list<QWidget*>{nameEdit, telEdit, mailEdit, addrEdit, mtypeCbx, discountEdit,
                                                      buyTimesEdit, addupEdit, exchangeEdit, fromDateEdit, endDateEdit,
                                                      remarkEdit, statusChk, lunarChk, monthCbx, dayCbx})
        m_loaded[w] = stateOf(w);
}

MemberChanges TmemberEditfrm::changes() const
{
    MemberChanges c;
    auto changed = [this](QWidget* w) {
        const auto it = m_loaded.find(w);
        // A control missing from the snapshot counts as changed, so its value is always written.
        return it == m_loaded.end() || it->second != stateOf(w);
    };
    const std::pair<QLineEdit*, const char*> texts[] = {
        {nameEdit, "name"}, {telEdit, "tel"}, {mailEdit, "email"}, {addrEdit, "addr"}, {remarkEdit, "remark"}};
    for (const auto& [edit, column] : texts)
        if (changed(edit))
            c[QString::fromLatin1(column)] = edit->text();
    if (changed(mtypeCbx))
        c[QStringLiteral("mtype")] = mtypeCbx->currentText();
    // Either combo changing rewrites the whole birthday from both; an empty BirthdayText is stored
    // as NULL.
    if (changed(monthCbx) || changed(dayCbx)) {
        const QString b = BirthdayText(monthCbx->currentText(), dayCbx->currentText());
        c[QStringLiteral("birthday")] = b.isEmpty() ? QVariant() : QVariant(b);
    }
    if (changed(lunarChk))
        c[QStringLiteral("lunar")] = lunarChk->isChecked() ? -1 : 0;
    if (changed(statusChk))
        c[QStringLiteral("status")] = statusChk->isChecked() ? -1 : 0;
    if (changed(discountEdit)) {
        // Starts at 100 so a value ParseDiscount leaves unset means full price; saveBtnClick has
        // already refused a discount that fails to parse.
        int d = 100;
        ParseDiscount(discountEdit->text(), &d);
        c[QStringLiteral("discount")] = d;
    }
    bool ok = false;
    if (changed(buyTimesEdit)) {
        const int v = buyTimesEdit->text().trimmed().toInt(&ok);
        // Text that is not a whole number is stored as 0.
        c[QStringLiteral("buy_times")] = ok ? v : 0;
    }
    if (changed(addupEdit))
        c[QStringLiteral("addup")] = num::StrToFloatDef(addupEdit->text(), 0);
    if (changed(exchangeEdit)) {
        const qint64 v = exchangeEdit->text().trimmed().toLongLong(&ok);
        c[QStringLiteral("exchange")] = ok ? v : 0;
    }
    for (auto [edit, column] : {std::pair{fromDateEdit, "fromdate"}, std::pair{endDateEdit, "enddate"}})
        if (changed(edit)) {
            const QString d = stateOf(edit);
            // A blanked date is stored as NULL, otherwise as yyyy-MM-dd text.
            c[QString::fromLatin1(column)] = d.isEmpty() ? QVariant() : QVariant(d);
        }
    return c;
}

void TmemberEditfrm::saveBtnClick()
{
    int discount = 100;
    // The discount is checked before anything is written, so a bad one stores nothing and keeps
    // the dialog open.
    if (!ParseDiscount(discountEdit->text(), &discount)) {
        msg::warning(this, QString::fromUtf8(kBadDiscountText));
        discountEdit->setFocus();
        return;
    }
    int n = 0;
    try {
        // Only the columns in changes() are written; a database error is treated like no row
        // updated.
        n = saveMemberChanges(*m_ctx.conn, m_card, changes());
    } catch (const db::DbError&) {
        n = 0;
    }
    // The dialog closes either way; m_saved is set only when a row was updated.
    if (n == 0)
        msg::error(this, QStringLiteral("编辑会员信息发生错误"));
    else
        m_saved = true;
    if (m_ctx.cloudUsable())
        announceMember(*m_ctx.conn, true, m_ctx.shopId(), m_card);
    accept();
}

void TmemberEditfrm::discountExit()
{
    // An empty discount is the full price (100) and is saved so; 0 and above 100 are refused.
    const QString t = discountEdit->text().trimmed();
    if (t.isEmpty())
        return;
    if (int d = 100; !ParseDiscount(t, &d)) {
        msg::warning(this, QString::fromUtf8(kBadDiscountText));
        discountEdit->clear();
        discountEdit->setFocus();
    }
}

void TmemberEditfrm::exchangeExit()
{
    // Both texts must parse, or the shown available points stay as they were.
    bool ok1 = false, ok2 = false;
    const double points = num::StrToFloatDef(addupEdit->text(), 0, &ok1);
    const double exchanged = num::StrToFloatDef(exchangeEdit->text(), 0, &ok2);
    if (ok1 && ok2)
        remainEdit->setText(num::FormatFloat(QStringLiteral("0.0"), points - exchanged));
}

void TmemberEditfrm::refillTypes()
{
    // The current text is kept so the same type stays selected after the refill; findText gives -1
    // when the type is no longer in disrate, which leaves the combo blank.
    const QString current = mtypeCbx->currentText();
    QStringList types;
    try {
        db::Query q(*m_ctx.conn);
        db::OpenReadOnlySQL(q, QStringLiteral("select mtype from disrate"));
        for (q.first(); !q.eof(); q.next())
            types << q.text(QStringLiteral("mtype"));
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取会员类型"), e));
        // On error the list keeps its old items.
        return;
    }
    // Signals from the combo are blocked while it is cleared and refilled.
    const QSignalBlocker block(mtypeCbx);
    mtypeCbx->clear();
    mtypeCbx->addItems(types);
    mtypeCbx->setCurrentIndex(mtypeCbx->findText(current));
}

void TmemberEditfrm::typeChosen()
{
    try {
        db::Query q(*m_ctx.conn);
        db::OpenReadOnlySQL(q, QStringLiteral("select mrate from disrate where mtype=:mtype"),
                            {{QStringLiteral(":mtype"), mtypeCbx->currentText()}});
        // An unknown type leaves the discount unchanged.
        if (q.isEmpty())
            return;
        discountEdit->setText(num::StoredText(q.value(0)));
        // Focus goes to the discount so that leaving it runs its check.
        discountEdit->setFocus();
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取会员类型"), e));
    }
}

bool TmemberEditfrm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return and Enter move to the next control and are consumed.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus lost to another window, such as the warning box discountExit opens, or to a popup
        // such as a drop-down or calendar, runs no check. This keeps the warning from firing again
        // while it is on screen.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            // The snapshot test keeps the discount check from running before remember() has run.
            if (watched == discountEdit && !m_loaded.empty())
                discountExit();
            else if (watched == exchangeEdit || watched == addupEdit)
                exchangeExit();
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- 会员充值

// The children go after this destructor; the card edit losing the focus then must not reach a
// handler of a window that is half gone.
TrechargeForm::~TrechargeForm() { disconnect(cardEdit, nullptr, this, nullptr); }

TrechargeForm::TrechargeForm(const MemberContext& context, QWidget* parent) : QDialog(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("TrechargeForm"));
    setWindowTitle(QStringLiteral("会员充值"));
    cardEdit = new QLineEdit(this);
    infoLbl = new QLabel(this);
    rechargeGroup = new QGroupBox(QStringLiteral("充值操作"), this);
    amountEdit = moneyEdit(rechargeGroup);
    giftEdit = moneyEdit(rechargeGroup);
    remarkEdit = new QLineEdit(rechargeGroup);
    smsChk = new QCheckBox(QStringLiteral("短信通知持卡人"), rechargeGroup);
    // The SMS notice is on by default; it is sent only to an 11-character phone.
    smsChk->setChecked(true);
    chongzhiBtn = new QPushButton(QStringLiteral("充值"), rechargeGroup);
    chongzhiBtn->setAutoDefault(false);
    closeBtn = new QPushButton(QStringLiteral("确定"), this);
    closeBtn->setAutoDefault(false);
    hisGrid = new ui::FooterGrid(this);
    hisModel = new QStandardItemModel(0, 5, this);
    hisModel->setHorizontalHeaderLabels({QStringLiteral("充值金额"), QStringLiteral("赠送金额"), QStringLiteral("经手人"),
                                         QStringLiteral("日期"), QStringLiteral("备注")});
    hisGrid->setModel(hisModel);
    hisGrid->setFooterVisible(true);
    // The recharge controls stay disabled until a card is found; showCard enables them and
    // clearCard disables them again.
    rechargeGroup->setEnabled(false);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("会员卡号:"), this));
    top->addWidget(cardEdit);
    auto* g = new QGridLayout(rechargeGroup);
    g->addWidget(new QLabel(QStringLiteral("本次充值:"), rechargeGroup), 0, 0);
    g->addWidget(amountEdit, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("送:"), rechargeGroup), 0, 2);
    g->addWidget(giftEdit, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("备注:"), rechargeGroup), 1, 0);
    g->addWidget(remarkEdit, 1, 1, 1, 3);
    g->addWidget(smsChk, 2, 0, 1, 2);
    g->addWidget(chongzhiBtn, 2, 3);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(closeBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(infoLbl);
    layout->addWidget(rechargeGroup);
    layout->addWidget(hisGrid);
    layout->addLayout(bottom);
    resize(640, 480);

    // Leaving the card field or pressing Return looks the card up; on success focus moves to the
    // amount with its text selected.
    connect(cardEdit, &QLineEdit::editingFinished, this, [this] {
        if (qrymember()) {
            amountEdit->setFocus();
            amountEdit->selectAll();
        }
    });
    connect(chongzhiBtn, &QPushButton::clicked, this, &TrechargeForm::chongzhiBtnClick);
    connect(closeBtn, &QPushButton::clicked, this, &TrechargeForm::closeBtnClick);
}

void TrechargeForm::run(const MemberContext& context, const QString& card, QWidget* parent)
{
    TrechargeForm f(context, parent);
    if (!card.isEmpty()) {
        // A card given by the caller is looked up directly before exec(). An unknown card shows
        // its error before the dialog appears, and the dialog then opens with the recharge group
        // disabled.
        const QSignalBlocker block(f.cardEdit);
        f.cardEdit->setText(card);
        f.qrymember();
    }
    f.exec();
}

void TrechargeForm::clearCard()
{
    infoLbl->clear();
    m_total = 0;
    m_balance = 0;
    // N/A is also what a missing phone shows, and its length keeps the 11-character SMS test from
    // passing.
    m_mobile = QStringLiteral("N/A");
    rechargeGroup->setEnabled(false);
    hisModel->removeRows(0, hisModel->rowCount());
    hisGrid->clearFooter();
}

void TrechargeForm::showCard(const MemberCardInfo& m)
{
    const QString sign = m_ctx.currencySign();
    // An empty name or phone shows as N/A.
    auto orNa = [](const QString& t) { return t.isEmpty() ? QStringLiteral("N/A") : t; };
    infoLbl->setText(QStringLiteral("姓名：") + orNa(m.name) + QStringLiteral(" 电话：") + orNa(m.tel)
                     + QStringLiteral("。累计充值：") + sign + num::FormatFloat(QStringLiteral("0.00"), m.totalRecharge)
                     + QStringLiteral(" 余额：") + sign + num::FormatFloat(QStringLiteral("0.00"), m.balance));
    m_mobile = orNa(m.tel);
    m_total = m.totalRecharge;
    m_balance = m.balance;
    rechargeGroup->setEnabled(true);
    hisModel->removeRows(0, hisModel->rowCount());
    double recharge = 0, gifts = 0;
    db::Query q(*m_ctx.conn);
    // History is sorted newest first, with his_id breaking ties. This read can throw db::DbError,
    // which both callers catch.
    db::OpenReadOnlySQL(q,
                        QStringLiteral("SELECT recharge,gifts,seller,recharge_date,remark FROM recharge_his "
                                       "where card_id=:card_id order by recharge_date DESC,his_id DESC"),
                        {{QStringLiteral(":card_id"), m.card}});
    for (q.first(); !q.eof(); q.next()) {
        QList<QStandardItem*> row;
        for (int c = 0; c < 5; ++c) {
            auto* item = new QStandardItem;
            // Raw values go into EditRole so the grid's column formats render them; the five
            // columns follow the order of the select.
            item->setData(q.value(c), Qt::EditRole);
            item->setEditable(false);
            row << item;
        }
        hisModel->appendRow(row);
        recharge += q.value(0).toDouble();
        gifts += q.value(1).toDouble();
    }
    // The two money columns and their footers use the currency sign read at this call.
    const ui::ColumnFormat money{ui::ColumnKind::Money, 2, sign};
    hisGrid->setColumnFormat(0, money);
    hisGrid->setColumnFormat(1, money);
    hisGrid->setFooterValue(0, recharge, money);
    hisGrid->setFooterValue(1, gifts, money);
    hisGrid->fitColumnsToContents();   // dates shown with their times
}

bool TrechargeForm::qrymember()
{
    std::optional<MemberCardInfo> m;
    try {
        // showCard runs inside the try, so a failing history read also clears the form and reports
        // the look-up as failed.
        m = lookUpCard(*m_ctx.conn, cardEdit->text());
        if (m)
            showCard(*m);
    } catch (const db::DbError& e) {
        clearCard();
        msg::error(this, db::failed(QStringLiteral("查找会员"), e));
        return false;
    }
    if (!m) {
        clearCard();
        msg::error(this, QStringLiteral("未找到此会员卡"));
        return false;
    }
    return true;
}

void TrechargeForm::chongzhiBtnClick()
{
    const QString card = cardEdit->text().trimmed();
    if (card.isEmpty())
        return;
    // Both amounts become integers that are divided by 100 for display, so 50.00 and 10.00 become
    // 5000 and 1000. Only a zero sum is refused, so a gift alone can be recharged.
    const qint64 amount = num::ToCents(amountEdit->value());
    const qint64 gift = num::ToCents(giftEdit->value());
    if (amount + gift == 0) {
        msg::warning(this, QStringLiteral("充值金额未填写，请返回"));
        amountEdit->setFocus();
        return;
    }
    const QDateTime now = m_ctx.now();
    const QString seller = m_ctx.currentUser();
    TopUpResult r;
    try {
        // topUpCard stores the top-up and returns the card as read afterwards; found is false when
        // the card is gone, which is shown like an unknown card.
        r = topUpCard(*m_ctx.conn, card, amount, gift, seller, remarkEdit->text(), now);
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("会员充值"), e));
        return;
    }
    if (!r.found) {
        clearCard();
        msg::error(this, QStringLiteral("未找到此会员卡"));
        return;
    }
    try {
        showCard(r.after);
    } catch (const db::DbError&) {
        // The top-up is stored; the list shows again at the next look-up.
    }
    const QString sign = m_ctx.currencySign();
    const QString amountShown = moneyShown(double(amount) / 100.0);
    const QString giftShown = moneyShown(double(gift) / 100.0);
    // The balance after the top-up feeds the SMS, the cloud bodies and the closing message.
    const double balance = r.after.balance;
    if (smsChk->isChecked() && m_mobile.size() == 11) {
        // Mode -1 sends through sendMsg on this thread. Any other mode sends through the cloud on
        // a detached thread, and only when the cloud is usable.
        if (m_ctx.smsMode() == -1) {
            m_ctx.sendMsg(m_mobile, topUpSmsText(card, amountShown, giftShown, sign, balance, now));
        } else if (m_ctx.cloudUsable()) {
            const QString shopId = m_ctx.shopId(), phone = m_mobile;
            const QString parm = topUpSmsParm(card, amountShown, giftShown, sign, balance, now);
            // Copies of the shop id, phone and text are captured, so the detached thread touches
            // nothing of the dialog.
            cloud::RunDetached([shopId, phone, parm] {
                cloud::SendShopSms(shopId, phone, QString::fromLatin1(kRechargeSmsTemplate), parm);
            });
        }
    }
    if (m_ctx.cloudUsable()) {
        const QString shopId = m_ctx.shopId();
        // Both bodies carry the recharge and gift as one sum, e.g. 5000 + 1000 = 6000.
        const JsonBody first = addRechargeBody(shopId, card, amount + gift, seller, remarkEdit->text());
        const JsonBody second = wxRechargeBody(shopId, m_ctx.shopName(), card, amount + gift, balance, seller);
        const QString wxUrl = secondHostUrl(cloud::settings().secondHost, QString::fromLatin1(kWxRechargePath));
        // The two posts run one after the other on the same detached thread; the second goes out
        // only when secondHostUrl gave a url.
        cloud::RunDetached([first, second, wxUrl] {
            cloud::PostApi(QString::fromLatin1(kAddRechargePath), first);
            if (!wxUrl.isEmpty())
                HttpPostText(wxUrl, second.toString());
        });
    }
    msg::info(this, QStringLiteral("卡号:") + card + QStringLiteral(" 充值:") + amountShown + QStringLiteral(" 赠送:") + giftShown
                        + QStringLiteral("成功。\n卡余额为：") + sign + num::FormatFloat(QStringLiteral("0.00"), balance));
    // The amounts reset after success so a second press needs new values; the card and remark
    // stay.
    amountEdit->setValue(0);
    giftEdit->setValue(0);
    closeBtn->setFocus();
}

void TrechargeForm::closeBtnClick()
{
    accept();
}

// ---------------------------------------------------------------- 积分兑换

TjfForm::TjfForm(const MemberContext& context, QWidget* parent) : QDialog(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("TjfForm"));
    setWindowTitle(QStringLiteral("积分兑换"));
    searchEdit = new QLineEdit(this);
    queryjifenBtn = new QPushButton(QStringLiteral("查询"), this);
    cardLbl = new QLabel(QStringLiteral("会员卡编号："), this);
    typeLbl = new QLabel(QStringLiteral("会员卡类型："), this);
    timesLbl = new QLabel(QStringLiteral("总消费次数："), this);
    addupLbl = new QLabel(QStringLiteral("总消费积分："), this);
    exchangedLbl = new QLabel(QStringLiteral("已兑换积分："), this);
    availLbl = new QLabel(QStringLiteral("可兑换积分："), this);
    pointsEdit = new QLineEdit(this);
    // Points are whole numbers; this edit and the exchange button stay disabled until lookUp finds
    // a member.
    setValidator(pointsEdit, QStringLiteral("\\d*"));
    pointsEdit->setEnabled(false);
    giftEdit = new QLineEdit(this);
    giftEdit->setPlaceholderText(QStringLiteral("输入商品条码"));
    exchangeBtn = new QPushButton(QStringLiteral("确认兑换"), this);
    exchangeBtn->setEnabled(false);
    closeBtn = new QPushButton(QStringLiteral("关闭"), this);
    // Return is handled by the event filter, so no button becomes the default.
    for (QPushButton* b : {queryjifenBtn, exchangeBtn, closeBtn})
        b->setAutoDefault(false);
    goodsPanel = new QGroupBox(QStringLiteral("选择商品："), this);
    goodsList = new QTableView(goodsPanel);
    goodsModel = new QStandardItemModel(0, 3, this);
    goodsModel->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("规格"), QStringLiteral("单位")});
    goodsList->setModel(goodsModel);
    goodsList->setSelectionBehavior(QAbstractItemView::SelectRows);
    goodsList->setSelectionMode(QAbstractItemView::SingleSelection);
    goodsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    goodsList->verticalHeader()->hide();
    ui::setSelectedRowColours(goodsList);
    selBtn = new QPushButton(QStringLiteral("确定"), goodsPanel);
    selBtn->setAutoDefault(false);
    auto* panel = new QVBoxLayout(goodsPanel);
    panel->addWidget(goodsList);
    panel->addWidget(selBtn, 0, Qt::AlignRight);
    // The goods list appears only when a barcode matches more than one item.
    goodsPanel->hide();

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("输入会员卡编号/姓名/电话："), this), 0, 0);
    form->addWidget(searchEdit, 0, 1);
    form->addWidget(queryjifenBtn, 0, 2);
    int row = 1;
    for (QLabel* l : {cardLbl, typeLbl, timesLbl, addupLbl, exchangedLbl, availLbl})
        form->addWidget(l, row++, 0, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("本次兑换积分："), this), row, 0);
    form->addWidget(pointsEdit, row++, 1);
    form->addWidget(new QLabel(QStringLiteral("兑换商品："), this), row, 0);
    form->addWidget(giftEdit, row++, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(exchangeBtn);
    buttons->addWidget(closeBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(goodsPanel);
    layout->addLayout(buttons);

    connect(searchEdit, &QLineEdit::textEdited, this, [this](const QString& t) {
        // Typed text is changed to upper case in place, keeping the cursor where it was.
        if (t != t.toUpper()) {
            const int pos = searchEdit->cursorPosition();
            searchEdit->setText(t.toUpper());
            searchEdit->setCursorPosition(pos);
        }
    });
    // Any edit of the barcode forgets the resolved goods id, so the new text is looked up again.
    connect(giftEdit, &QLineEdit::textEdited, this, [this] { m_gift.reset(); });
    connect(queryjifenBtn, &QPushButton::clicked, this, &TjfForm::queryjifenBtnClick);
    connect(exchangeBtn, &QPushButton::clicked, this, &TjfForm::exchangeBtnClick);
    connect(selBtn, &QPushButton::clicked, this, &TjfForm::selBtnClick);
    connect(closeBtn, &QPushButton::clicked, this, &QDialog::accept);
    for (QWidget* w : std::initializer_list<QWidget*>{searchEdit, pointsEdit, giftEdit, goodsList})
        w->installEventFilter(this);
}

// quiet suppresses the not-found warning; exchangeBtnClick uses it to refresh the figures after an
// exchange.
bool TjfForm::lookUp(const QString& text, bool quiet)
{
    std::optional<MemberPoints> m;
    try {
        m = findMemberForPoints(*m_ctx.conn, text);
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("查找会员"), e));
        return false;
    }
    if (!m) {
        if (!quiet)
            msg::warning(this, QStringLiteral("查询无此会员"));
        // A miss also forgets the previous card and disables the exchange, so nothing can be
        // exchanged against the old card.
        m_card.clear();
        pointsEdit->setEnabled(false);
        exchangeBtn->setEnabled(false);
        searchEdit->clear();
        return false;
    }
    cardLbl->setText(QStringLiteral("会员卡编号：") + m->card);
    typeLbl->setText(QStringLiteral("会员卡类型：") + m->mtype);
    timesLbl->setText(QStringLiteral("总消费次数：") + num::FloatToStr(m->buyTimes));
    addupLbl->setText(QStringLiteral("总消费积分：") + num::FormatFloat(QStringLiteral("0.0"), m->addup));
    // Exchanged points show with no decimals, the other point figures with one.
    exchangedLbl->setText(QStringLiteral("已兑换积分：") + num::FormatFloat(QStringLiteral("0"), m->exchange));
    availLbl->setText(QStringLiteral("可兑换积分：") + num::FormatFloat(QStringLiteral("0.0"), m->available));
    pointsEdit->setEnabled(true);
    exchangeBtn->setEnabled(true);
    m_card = m->card;
    return true;
}

void TjfForm::queryjifenBtnClick()
{
    if (searchEdit->text().trimmed().isEmpty())
        return;
    lookUp(searchEdit->text(), false);
}

void TjfForm::giftEditExit()
{
    const QString barcode = giftEdit->text().trimmed();
    if (barcode.isEmpty()) {
        m_gift.reset();
        return;
    }
    if (m_gift)
        return;   // this text was looked up already
    try {
        m_choices = giftItemsByBarcode(*m_ctx.conn, barcode);
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("查找礼品"), e));
        return;
    }
    // No match clears the barcode and returns the focus to it.
    if (m_choices.isEmpty()) {
        msg::warning(this, QStringLiteral("无此条码商品，请返回"));
        giftEdit->clear();
        giftEdit->setFocus();
        return;
    }
    // A single match is taken at once; several fill the list with the first row selected for the
    // user to pick.
    if (m_choices.size() == 1) {
        m_gift = m_choices.first().goodsId;
        exchangeBtn->setFocus();
        return;
    }
    goodsModel->removeRows(0, goodsModel->rowCount());
    for (const GiftItem& g : m_choices)
        goodsModel->appendRow({new QStandardItem(g.name), new QStandardItem(g.guige), new QStandardItem(g.unit)});
    goodsPanel->show();
    goodsList->setFocus();
    goodsList->selectRow(0);
}

void TjfForm::selBtnClick()
{
    // With no current row the first choice is taken; the model and m_choices are filled together,
    // so a row number picks the same item in both.
    const int row = goodsList->currentIndex().isValid() ? goodsList->currentIndex().row() : 0;
    if (row >= 0 && row < m_choices.size())
        m_gift = m_choices[row].goodsId;
    goodsPanel->hide();
    exchangeBtn->setFocus();
}

void TjfForm::exchangeBtnClick()
{
    const QString text = pointsEdit->text().trimmed();
    if (text.isEmpty() || m_card.isEmpty())
        return;
    // Text that is not a number gives 0 and, like zero, is ignored without a message.
    const qint64 n = text.toLongLong();
    if (n <= 0)
        return;
    const QString gift = giftEdit->text().trimmed();
    // When the barcode matches several items, giftEditExit only shows the list; m_gift stays empty
    // and nothing happens until one is chosen.
    if (!gift.isEmpty() && !m_gift) {
        giftEditExit();   // the gift must be known before the question
        if (!m_gift)
            return;
    }
    std::optional<MemberPoints> m;
    try {
        // The member is read again by the kept card number, so the check below uses current
        // figures.
        m = findMemberForPoints(*m_ctx.conn, m_card);
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("积分兑换"), e));
        return;
    }
    // Available points here are addup rounded to whole points minus exchange: with addup 99.6 and
    // exchange 20 that is 80, so 81 is refused. A member not found skips this check, and
    // exchangePoints reports it.
    if (m && double(n) > num::RoundTo(m->addup, 0) - m->exchange) {
        msg::warning(this, QStringLiteral("可兑换积分不足"));
        return;
    }
    if (!msg::ask(this, QStringLiteral("本次兑换积分：") + QString::number(n) + QStringLiteral("\r兑换商品条码：") + giftEdit->text()))
        return;
    // exchangePoints decides again while storing; Short and NoMember come back from it.
    ExchangeOutcome r = ExchangeOutcome::NoMember;
    try {
        r = exchangePoints(*m_ctx.conn, m_card, n, m_gift);
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("积分兑换"), e));
        return;
    }
    if (r == ExchangeOutcome::Short) {
        msg::warning(this, QStringLiteral("可兑换积分不足"));
        return;
    }
    if (r == ExchangeOutcome::NoMember) {
        msg::warning(this, QStringLiteral("查询无此会员"));
        return;
    }
    // announceMember itself tests whether the cloud is usable.
    announceMember(*m_ctx.conn, m_ctx.isOnline(), m_ctx.shopId(), m_card);
    pointsEdit->clear();
    giftEdit->clear();
    m_gift.reset();
    // The figures are read again quietly for the same card after the fields are cleared for the
    // next exchange.
    lookUp(m_card, true);
    searchEdit->setFocus();
}

bool TjfForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == searchEdit) {
                queryjifenBtnClick();
                // Focus moves on to the points only when the look-up found a member.
                if (!m_card.isEmpty() && pointsEdit->isEnabled())
                    pointsEdit->setFocus();
            } else if (watched == pointsEdit) {
                giftEdit->setFocus();
            } else if (watched == giftEdit) {
                const bool empty = giftEdit->text().trimmed().isEmpty();
                giftEditExit();
                // With several matches the list takes the focus instead. With no match the barcode
                // was cleared and keeps the focus, because empty was measured before the look-up.
                if (empty || m_gift)
                    exchangeBtn->setFocus();
            } else if (watched == goodsList) {
                selBtnClick();
            }
            // Return is always consumed in these four controls.
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            // Leaving a non-empty barcode looks it up. Leaving the goods list hides the panel
            // unless focus went elsewhere inside it, such as to its 确定 button.
            if (watched == giftEdit && !giftEdit->text().trimmed().isEmpty())
                giftEditExit();
            else if (watched == goodsList && !goodsPanel->isAncestorOf(QApplication::focusWidget()))
                goodsPanel->hide();
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- 会员购买记录

TmemviewForm::TmemviewForm(const MemberContext& context, const QString& card, QWidget* parent)
    : QDialog(parent), m_ctx(context), m_card(card)
{
    setObjectName(QStringLiteral("TmemviewForm"));
    setWindowTitle(QStringLiteral("会员购买记录"));
    titleLbl = new QLabel(this);
    hisGrid = new ui::FooterGrid(this);
    hisModel = new QStandardItemModel(0, 7, this);
    hisModel->setHorizontalHeaderLabels({QStringLiteral("流水号"), QStringLiteral("货号"), QStringLiteral("商品名称"),
                                         QStringLiteral("数量"), QStringLiteral("销售价"), QStringLiteral("日期"),
                                         QStringLiteral("收银员")});
    hisGrid->setModel(hisModel);
    hisGrid->setFooterVisible(true);
    OKbtn = new QPushButton(QStringLiteral("确定"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titleLbl);
    layout->addWidget(hisGrid);
    layout->addWidget(OKbtn, 0, Qt::AlignRight);
    resize(760, 480);
    connect(OKbtn, &QPushButton::clicked, this, &TmemviewForm::OKbtnClick);
    // The data is read once, while constructing; the dialog never refreshes.
    FormCreate();
}

void TmemviewForm::showFor(const MemberContext& context, const QString& card, QWidget* parent)
{
    TmemviewForm f(context, card, parent);
    f.exec();
}

void TmemviewForm::FormCreate()
{
    try {
        db::Query q(*m_ctx.conn);
        db::OpenReadOnlySQL(q, QStringLiteral("select name,mtype,addup from member where card_id=:card_id"),
                            {{QStringLiteral(":card_id"), m_card}});
        // Points are shown rounded to whole points.
        titleLbl->setText(QStringLiteral("会员信息：[卡号") + m_card + QStringLiteral(" 姓名:") + q.text(QStringLiteral("name"))
                          + QStringLiteral(" 会员类型:") + q.text(QStringLiteral("mtype")) + QStringLiteral(" 积分：")
                          + num::FloatToStr(num::RoundTo(q.number(QStringLiteral("addup")), 0)) + QStringLiteral("]"));
        double amount = 0, subtotal = 0;
        for (const HistoryLine& l : purchaseHistory(*m_ctx.conn, m_card)) {
            // The seven values follow the header order set in the constructor.
            const QVariant values[] = {l.orderId, l.goodsNo, l.name, l.amount, l.subtotal, l.orderDate, l.seller};
            QList<QStandardItem*> row;
            for (const QVariant& v : values) {
                auto* item = new QStandardItem;
                item->setData(v, Qt::EditRole);
                item->setEditable(false);
                row << item;
            }
            hisModel->appendRow(row);
            amount += l.amount;
            subtotal += l.subtotal;
        }
        const ui::ColumnFormat money{ui::ColumnKind::Money, 2, m_ctx.currencySign()};
        // Quantity and price get their own formats, and the footer sums both across every listed
        // line.
        hisGrid->setColumnFormat(3, ui::ColumnFormat{ui::ColumnKind::Number, -1, {}});
        hisGrid->setColumnFormat(4, money);
        hisGrid->setFooterText(0, QStringLiteral("合计:"));
        hisGrid->setFooterValue(3, amount, ui::ColumnFormat{ui::ColumnKind::Number, -1, {}});
        hisGrid->setFooterValue(4, subtotal, money);
        hisGrid->fitColumnsToContents();   // dates shown with their times
    } catch (const db::DbError& e) {
        // A failed read shows its error and leaves the grid without rows.
        msg::error(this, db::failed(QStringLiteral("读取会员"), e));
    }
}

void TmemviewForm::OKbtnClick()
{
    accept();
}

}  // namespace tl::members
