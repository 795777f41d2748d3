/*
 * Builds the WeChat mass-message dialog and the helpers it uses: the credit text before and after
 * a "wx_remain" reply, a member model limited to rows with a WeChat nickname, and the JSON body of
 * a send. The constructor lays out the two tabs. It then asks for the credit, starts the stepped
 * member load and, when online with a shop id, asks the cloud on a worker for the "like" QR
 * address. Ticking rows and pressing 发送短信 rebuilds m_recipients and the read-only card memo. 发送微信
 * later posts whatever m_recipients the last choose left, which is empty if choose was never
 * pressed.
 */
#include "backoffice/messaging/webchat.h"

#include "backoffice/messaging/dialogparts.h"
#include "common/cloudops.h"
#include "common/cloudreply.h"
#include "common/cloudsettings.h"
#include "common/cloudtask.h"
#include "common/footergrid.h"
#include "common/msgbox.h"
#include "common/numbers.h"
#include "common/qrpaintbox.h"
#include "store/db.h"
#include "store/tablemodel.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace tl::messaging {

namespace {

// Written in red into countLabel by loadMembers when nothing was read; showTicked clears the red
// again.
const QString kNoMembers = QStringLiteral("未找到有绑定微信的会员!");

}  // namespace

// Shown at construction, and kept whenever a query fails, because ReFreshBtnClick only replaces
// the label with a non-empty WebChatCreditText.
QString WebChatInfoText(const QString& shopId, const QString& shopName)
{
    return QStringLiteral("店铺ID:") + shopId + QStringLiteral("\n店铺名称:") + shopName +
           QStringLiteral("\n短信充值总金额:￥xxx\n微信已发送条数:xxx条\n微信剩余条数:xxx条");
}

QString WebChatCreditText(const QString& shopId, const QString& shopName, const QString& reply)
{
    // An empty result tells the caller to keep the current label, so a reply without "true" never
    // overwrites shown figures.
    if (!cloud::ReplySaysTrue(reply))
        return {};
    const cloud::ReplyFields f(reply);
    // Only total_price is parsed and formatted to two decimals, falling back to 0 when it does not
    // parse (e.g. "12.5" shows ￥12.50); send_number and remain_number are inserted as the reply's
    // text.
    const double total = num::StrToFloatDef(f.str(QStringLiteral("total_price")), 0);
    return QStringLiteral("店铺ID:") + shopId + QStringLiteral("\n店铺名称:") + shopName + QStringLiteral("\n充值总金额:￥") +
           num::FormatFloat(QStringLiteral("#0.00"), total) + QStringLiteral("\n微信已发送条数:") +
           f.str(QStringLiteral("send_number")) + QStringLiteral("条\n微信剩余条数:") +
           f.str(QStringLiteral("remain_number")) + QStringLiteral("条");
}

db::KeyedTableModel* makeBoundMemberModel(db::Connection& conn, QObject* parent)
{
    // Column positions matter: the constructor formats column 4 (balance) as money and hides
    // column 10 (openid), while chooseBtnClick reads card_id and openid by name.
    auto* model = new db::KeyedTableModel(conn, QStringLiteral("member"), QStringLiteral("aid"),
                                          {{QStringLiteral("card_id"), QStringLiteral("卡号"), false},
                                           {QStringLiteral("name"), QStringLiteral("姓名"), false},
                                           {QStringLiteral("tel"), QStringLiteral("电话"), false},
                                           {QStringLiteral("addup"), QStringLiteral("积分"), false},
                                           {QStringLiteral("balance"), QStringLiteral("卡余额"), false},
                                           {QStringLiteral("birthday"), QStringLiteral("生日"), false},
                                           {QStringLiteral("mtype"), QStringLiteral("卡类型"), false},
                                           {QStringLiteral("discount"), QStringLiteral("折扣"), false},
                                           {QStringLiteral("buy_times"), QStringLiteral("消费次数"), false},
                                           {QStringLiteral("wxnickname"), QStringLiteral("微信昵称"), false},
                                           {QStringLiteral("openid"), QStringLiteral("openid"), false}},
                                          parent);
    // A NULL nickname also fails <>'' in SQL, so only non-empty nicknames are listed; a listed
    // member may still lack an openid, which chooseBtnClick counts as left out.
    model->setFilter(QStringLiteral("wxnickname<>''"));
    return model;
}

JsonBody WebChatSendBody(const QString& shopId, const QString& title, const QString& message,
                         const WebChatRecipients& to)
{
    JsonBody body;
    // cards and openids go out as two parallel arrays in the same order, so the n-th card pairs
    // with the n-th openid; leftOut is not sent.
    body.add(QStringLiteral("shopid"), shopId)
        .add(QStringLiteral("title"), title)
        .add(QStringLiteral("msg"), message)
        .addArray(QStringLiteral("card_id"), to.cards)
        .addArray(QStringLiteral("openid"), to.openids);
    return body;
}

TFrmWebChat::TFrmWebChat(const WebChatContext& context, QWidget* parent) : QDialog(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("FrmWebChat"));
    setWindowTitle(QStringLiteral("微信群发"));
    resize(900, 620);
    auto* lay = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    infoLabel = new QLabel;
    PaintBox1 = new ui::QrPaintBox;
    PaintBox1->setFixedSize(105, 105);
    qrLabel = new QLabel;
    ReFreshBtn = dialogButton(QStringLiteral("刷新信息"));
    auto* info = new QVBoxLayout;
    info->addWidget(infoLabel);
    info->addWidget(ReFreshBtn, 0, Qt::AlignLeft);
    top->addLayout(info, 1);
    top->addWidget(PaintBox1);
    top->addWidget(qrLabel);
    QGroupBox* reg = makeRegisterBox(QStringLiteral("微信群发功能首先需要给账号充值，只要账户有余额就可以发微信了。更多内容请访问："), 320, m_ctx.openPage, &rechargeBtn);
    top->addWidget(reg);
    lay->addLayout(top);

    PageControl1 = new QTabWidget;
    memberPage = new QWidget;
    auto* ml = new QVBoxLayout(memberPage);
    ListView1 = new ui::FooterGrid;
    // The model is parented to the dialog and reads through m_ctx.conn, which must not be null
    // here.
    members = makeBoundMemberModel(*m_ctx.conn, this);
    ListView1->setModel(members);
    ListView1->setRowCheckBoxes(true);
    // Column 4 is balance, shown with the ￥ prefix and 2 decimals; column 10 below is openid, kept
    // in the model for chooseBtnClick but hidden from view.
    ListView1->setColumnFormat(4, {ui::ColumnKind::Money, 2, QStringLiteral("￥"), true});
    ListView1->setColumnHidden(10, true);
    auto* mbar = new QHBoxLayout;
    selectAllChk = new QCheckBox(QStringLiteral("全选"));
    countLabel = new QLabel(QStringLiteral("共:0"));
    chooseBtn = dialogButton(QStringLiteral("发送短信"));
    mbar->addWidget(selectAllChk);
    mbar->addWidget(countLabel);
    mbar->addStretch();
    mbar->addWidget(chooseBtn);
    ml->addWidget(ListView1, 1);
    ml->addLayout(mbar);
    PageControl1->addTab(memberPage, QStringLiteral("会员选择"));

    sendPage = new QWidget;
    auto* sl = new QHBoxLayout(sendPage);
    auto* cardBox = new QGroupBox(QStringLiteral("要群发的微信会员"));
    auto* cl = new QVBoxLayout(cardBox);
    cardMemo = new QPlainTextEdit;
    cardMemo->setReadOnly(true);
    cardCountLabel = new QLabel(QStringLiteral("共:0个会员"));
    leftOutLabel = new QLabel;
    leftOutLabel->setWordWrap(true);
    cl->addWidget(cardMemo, 1);
    cl->addWidget(new QLabel(QStringLiteral("提示:一个会员一行。")));
    cl->addWidget(cardCountLabel);
    cl->addWidget(leftOutLabel);
    auto* msgBox = new QGroupBox(QStringLiteral("微信内容"));
    auto* gl = new QVBoxLayout(msgBox);
    msgMemo = new QPlainTextEdit;
    titleEdit = new QLineEdit;
    sendBtn = dialogButton(QStringLiteral("发送微信"));
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new QLabel(QStringLiteral("群发微信标题：")));
    titleRow->addWidget(titleEdit, 1);
    gl->addLayout(titleRow);
    gl->addWidget(msgMemo, 1);
    gl->addWidget(new QLabel(QStringLiteral("提示:微信内容不要出现非法字符。")));
    gl->addWidget(sendBtn, 0, Qt::AlignRight);
    sl->addWidget(cardBox, 1);
    sl->addWidget(msgBox, 2);
    PageControl1->addTab(sendPage, QStringLiteral("微信群发"));
    lay->addWidget(PageControl1, 1);

    connect(ReFreshBtn, &QPushButton::clicked, this, &TFrmWebChat::ReFreshBtnClick);
    connect(selectAllChk, &QCheckBox::clicked, this, &TFrmWebChat::selectAllChkClick);
    // Ticked rows are the grid's selected rows, so the count follows each selection change.
    connect(ListView1->view()->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { showTicked(); });
    connect(chooseBtn, &QPushButton::clicked, this, &TFrmWebChat::chooseBtnClick);
    // blockCount is 1 even for an empty document, so empty text is tested first; three cards
    // joined by newlines show 共:3个会员.
    connect(cardMemo, &QPlainTextEdit::textChanged, this, [this] {
        const int lines = cardMemo->toPlainText().isEmpty() ? 0 : cardMemo->blockCount();
        cardCountLabel->setText(QStringLiteral("共:") + QString::number(lines) + QStringLiteral("个会员"));
    });
    connect(sendBtn, &QPushButton::clicked, this, &TFrmWebChat::sendBtnClick);

    // FormCreate.
    PageControl1->setCurrentWidget(memberPage);
    // The placeholder goes in first, so the label has text whether or not the refresh below ever
    // answers.
    infoLabel->setText(WebChatInfoText(m_ctx.shopId(), m_ctx.shopName()));
    ReFreshBtnClick();
    // Connected before loadMembers so read failures the model reports during its stepped loading
    // still reach a message box.
    connect(members, &db::KeyedTableModel::loadingFailed, this,
            [this](const QString& reason) { msg::failed(this, QStringLiteral("读取会员"), reason); });
    loadMembers();
    // The QR caption stays blank until a non-empty url arrives.
    qrLabel->clear();
    if (usable()) {
        JsonBody body;
        body.add(QStringLiteral("shopid"), m_ctx.shopId()).add(QStringLiteral("shopname"), m_ctx.shopName());
        // The worker only posts and extracts url; the QR box and caption are set on the dialog
        // side, so a false reply or an empty url leaves both blank.
        likeTask = cloud::RunTask(
            this,
            [body] {
                const QString reply = cloud::PostApi(QString::fromLatin1(kWxLikePath), body);
                return cloud::ReplySaysTrue(reply) ? cloud::ReplyFields(reply).str(QStringLiteral("url")) : QString();
            },
            [this](const QString& url) {
                if (url.isEmpty())
                    return;
                PaintBox1->setText(url);
                qrLabel->setText(QStringLiteral("微信扫一扫\n积赞送微信消息"));
            });
    }
}

// Re-evaluated on each call because isOnline and shopId are callbacks whose answers can change
// while the dialog is open.
bool TFrmWebChat::usable() const { return m_ctx.isOnline() && !m_ctx.shopId().isEmpty(); }

void TFrmWebChat::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the dialog directly; every other key gets QDialog's default handling.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

int TFrmWebChat::loadMembers()
{
    // The first screen of members at once, the rest while the dialog stays usable.
    try {
        // A database error is reported but not rethrown, so the count below still reflects
        // whatever rows were read.
        members->refreshInSteps();
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取会员"), e));
    }
    const int n = members->rowCount();
    // n is only the rows read at once, so the red note appears when that first screen is empty.
    if (n == 0) {
        countLabel->setStyleSheet(QStringLiteral("color: red;"));
        countLabel->setText(kNoMembers);
    }
    return n;
}

void TFrmWebChat::ReFreshBtnClick()
{
    if (!usable())
        return;
    JsonBody body;
    // Read once and captured, so the credit text names the shop as it was when the query started.
    const QString shopId = m_ctx.shopId();
    const QString shopName = m_ctx.shopName();
    body.add(QStringLiteral("shopid"), shopId);
    creditTask = cloud::RunTask(
        this, [body] { return cloud::PostApi(QString::fromLatin1(kWxRemainPath), body); },
        [this, shopId, shopName](const QString& reply) {
            const QString text = WebChatCreditText(shopId, shopName, reply);
            if (!text.isEmpty())
                infoLabel->setText(text);
        });
    creditTask->disableWhileRunning({ReFreshBtn});
}

void TFrmWebChat::showTicked()
{
    // Clears the red style of kNoMembers and shows the selected-row count, e.g. 共:3.
    countLabel->setStyleSheet(QString());
    countLabel->setText(QStringLiteral("共:") + QString::number(ListView1->selectedRows().size()));
}

void TFrmWebChat::selectAllChkClick()
{
    // The count is redrawn only when tickAllMembers returns true.
    if (tickAllMembers(this, selectAllChk->isChecked(), *members, *ListView1))
        showTicked();
}

void TFrmWebChat::chooseBtnClick()
{
    // Rebuilt from scratch on each press, so a new choice replaces the earlier one instead of
    // adding to it.
    m_recipients = {};
    try {
        for (int row : ListView1->selectedRows()) {
            const QString openid = members->value(row, QStringLiteral("openid")).toString();
            // A member with no openid cannot receive the message: it is only counted, and neither
            // its card nor an openid is added, which keeps the two lists aligned.
            if (openid.isEmpty()) {
                ++m_recipients.leftOut;
                continue;
            }
            m_recipients.cards << members->value(row, QStringLiteral("card_id")).toString();
            m_recipients.openids << openid;
        }
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取会员"), e));
        // The partial lists are dropped on a read error, so the memo and a later send carry no one
        // rather than part of the ticks.
        m_recipients = {};
    }
    cardMemo->setPlainText(m_recipients.cards.join(QLatin1Char('\n')));
    // E.g. five ticked rows of which two lack an openid give three cards in the memo and the note
    // 另有2个会员….
    leftOutLabel->setText(m_recipients.leftOut == 0
                              ? QString()
                              : QStringLiteral("另有") + QString::number(m_recipients.leftOut) +
                                    QStringLiteral("个会员没有绑定微信openid，不能接收微信，已略过。"));
    PageControl1->setCurrentWidget(sendPage);
}

void TFrmWebChat::sendBtnClick()
{
    // The title is trimmed, and a blank title stops here before the online check, with focus sent
    // back to the title edit; the message text itself is not checked.
    const QString title = titleEdit->text().trimmed();
    if (title.isEmpty()) {
        msg::warning(this, QStringLiteral("微信标题不能为空!"));
        titleEdit->setFocus();
        return;
    }
    if (!usable())
        return;
    // The body is built here from m_recipients and captured by value, so the worker never reads
    // dialog state.
    const JsonBody body = WebChatSendBody(m_ctx.shopId(), title, msgMemo->toPlainText(), m_recipients);
    sendTask = cloud::RunTask(
        this, [body] { return cloud::PostApi(QString::fromLatin1(kWxBatchSendPath), body); },
        [this](const QString& reply) {
            // Success or failure is judged only by whether the reply says "true".
            if (cloud::ReplySaysTrue(reply))
                msg::info(this, QStringLiteral("微信群发成功!"));
            else
                msg::error(this, QStringLiteral("微信群发失败!"));
        });
    // 发送短信 is disabled along with 发送微信, so the recipients cannot be rebuilt while a send is
    // running.
    sendTask->disableWhileRunning({sendBtn, chooseBtn});
    sendTask->showBusyOn(this);
}

}  // namespace tl::messaging
