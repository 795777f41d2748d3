/*
 * Implements two dialogs over the SMS kit. TpsweditForm takes a new password after checking the
 * old one against oldpsw, which the caller sets, and hands it back in newpsw. TmsgForm loads the
 * saved account from dx and the members with an 11-character phone starting with 1 and status -1,
 * then tries to log in. Every kit call goes through run, which hands a work step and an apply step
 * to cloud::RunTask while the kit buttons are disabled. The login state lives in m_ctx, send
 * results are logged to dxinfo.txt under appPath, and closing the dialog logs out.
 */
#include "backoffice/messaging/msgform.h"

#include "common/cloudsettings.h"
#include "common/msgbox.h"
#include "common/numbers.h"
#include "common/sms.h"
#include "common/textfile.h"
#include "platform/smskit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <thread>

namespace tl::messaging {

// ---- TpsweditForm ----------------------------------------------------------------------------

TpsweditForm::TpsweditForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("修改密码"));
    auto* grid = new QGridLayout(this);
    oldEdit = new QLineEdit(this);
    newEdit = new QLineEdit(this);
    confirmEdit = new QLineEdit(this);
    // Each password edit routes its keys through eventFilter, so Enter moves on to the next field
    // instead of pressing a button.
    for (QLineEdit* e : {oldEdit, newEdit, confirmEdit}) {
        e->setEchoMode(QLineEdit::Password);
        e->installEventFilter(this);
    }
    grid->addWidget(new QLabel(QStringLiteral("原密码"), this), 0, 0);
    grid->addWidget(oldEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("新密码"), this), 1, 0);
    grid->addWidget(newEdit, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("确认密码"), this), 2, 0);
    grid->addWidget(confirmEdit, 2, 1);
    okBtn = new QPushButton(QStringLiteral("确认修改"), this);
    exitBtn = new QPushButton(QStringLiteral("退出"), this);
    okBtn->setAutoDefault(false);
    exitBtn->setAutoDefault(false);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(okBtn);
    row->addWidget(exitBtn);
    grid->addLayout(row, 3, 0, 1, 2);
    connect(okBtn, &QPushButton::clicked, this, &TpsweditForm::okBtnClick);
    connect(exitBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// The checks run in a fixed order: mismatch first, then the old password, then an empty new one.
// With a wrong old password and a mismatch, only the mismatch is reported.
void TpsweditForm::okBtnClick()
{
    // refuse returns void, so "return refuse(...)" warns, selects the faulty edit and leaves the
    // dialog open.
    auto refuse = [this](QLineEdit* e, const QString& text) {
        msg::warning(this, text);
        e->selectAll();
        e->setFocus();
    };
    if (newEdit->text() != confirmEdit->text())
        return refuse(newEdit, QStringLiteral("两次输入的密码不相同，请重新输入"));
    // The comparison is on exact text, spaces included.
    if (oldEdit->text() != oldpsw)
        return refuse(oldEdit, QStringLiteral("原密码不正确，请重新输入"));
    if (newEdit->text().isEmpty())
        return refuse(newEdit, QStringLiteral("新密码不能为空，请重新输入"));
    // newpsw is set only when every check passed, which is how the caller tells a change from a
    // cancel.
    newpsw = newEdit->text();
    accept();
}

// Return and keypad Enter are consumed and move focus to the next child; every other event takes
// the normal path.
bool TpsweditForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- TmsgForm --------------------------------------------------------------------------------

namespace {

QString memberColumnsSql()
{
    return QStringLiteral("select card_id,name,tel,birthday,lunar,mtype,discount,buy_times,addup,exchange,totalrecharge,"
                          "balance,remark from member where substr(tel,1,1)='1' and length(tel)=11 and status=-1");
}

}  // namespace

// The task goes into m_task, replacing any earlier pointer. Login, logout, balance, password,
// check-text and send stay disabled while it runs, and a busy mark shows over the dialog.
template <typename Work, typename Apply>
void TmsgForm::run(Work work, Apply apply)
{
    m_task = cloud::RunTask(this, std::move(work), std::move(apply));
    m_task->disableWhileRunning({loginBtn, logoutBtn, balanceBtn, pswBtn, checkTextBtn, sendBtn});
    m_task->showBusyOn(this);
}

// Builds the account box, the register box, three tabs (member list; custom numbers with a hidden
// result panel; send log) and the status bar, and wires the buttons. It then loads the account,
// then the members, then tries the automatic login. The account must come first, because autoLogin
// reads the user edit and m_savedPass.
TmsgForm::TmsgForm(const MsgContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setWindowTitle(QStringLiteral("短信群发"));
    resize(900, 620);
    auto* outer = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* account = new QGroupBox(QStringLiteral("短信账号"), this);
    auto* ag = new QGridLayout(account);
    userEdit = new QLineEdit(account);
    passEdit = new QLineEdit(account);
    passEdit->setEchoMode(QLineEdit::Password);
    ag->addWidget(new QLabel(QStringLiteral("短信账号"), account), 0, 0);
    ag->addWidget(userEdit, 0, 1);
    ag->addWidget(new QLabel(QStringLiteral("登录密码"), account), 1, 0);
    ag->addWidget(passEdit, 1, 1);
    loginBtn = new QPushButton(QStringLiteral("登录"), account);
    logoutBtn = new QPushButton(QStringLiteral("注销"), account);
    balanceBtn = new QPushButton(QStringLiteral("余额查询"), account);
    pswBtn = new QPushButton(QStringLiteral("修改密码"), account);
    auto* ab = new QHBoxLayout;
    for (QPushButton* b : {loginBtn, logoutBtn, balanceBtn, pswBtn})
        ab->addWidget(b);
    ag->addLayout(ab, 2, 0, 1, 2);
    top->addWidget(account, 1);

    auto* reg = new QGroupBox(QStringLiteral("注册"), this);
    auto* rl = new QVBoxLayout(reg);
    auto* regText = new QLabel(QStringLiteral("开通短信群发功能，请先注册短信账号，然后给账号充值，充值后登录就可以发短信了。更多内容请访问："), reg);
    regText->setWordWrap(true);
    rl->addWidget(regText);
    const cloud::Settings cs = cloud::settings();
    siteLink = new QLabel(reg);
    siteLink->setOpenExternalLinks(true);
    // Without an SMS site the link label stays empty.
    if (!cs.smsSite.isEmpty())
        siteLink->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(cs.smsSite.toHtmlEscaped(), cs.smsSite.toHtmlEscaped()));
    rl->addWidget(siteLink);
    regBtn = new QPushButton(QStringLiteral("用户注册"), reg);
    payBtn = new QPushButton(QStringLiteral("账号充值"), reg);
    auto* rb = new QHBoxLayout;
    rb->addWidget(regBtn);
    rb->addWidget(payBtn);
    rl->addLayout(rb);
    top->addWidget(reg, 1);
    outer->addLayout(top);

    tabs = new QTabWidget(this);
    // 会员群发
    auto* memberPage = new QWidget(tabs);
    auto* ml = new QVBoxLayout(memberPage);
    memberList = new QTreeWidget(memberPage);
    memberList->setRootIsDecorated(false);
    memberList->setHeaderLabels({QStringLiteral("卡号"), QStringLiteral("姓名"), QStringLiteral("电话"), QStringLiteral("积分"),
                                 QStringLiteral("卡余额"), QStringLiteral("生日"), QStringLiteral("卡类型"), QStringLiteral("折扣"),
                                 QStringLiteral("消费次数"), QStringLiteral("备注")});
    ml->addWidget(memberList, 1);
    auto* mb = new QHBoxLayout;
    allCheck = new QCheckBox(QStringLiteral("全选"), memberPage);
    memberCount = new QLabel(QStringLiteral("共:0"), memberPage);
    memberSendBtn = new QPushButton(QStringLiteral("发送短信"), memberPage);
    mb->addWidget(allCheck);
    mb->addWidget(memberCount);
    mb->addStretch(1);
    mb->addWidget(memberSendBtn);
    ml->addLayout(mb);
    tabs->addTab(memberPage, QStringLiteral("会员群发"));

    // 自定义号码
    auto* customPage = new QWidget(tabs);
    auto* cl = new QVBoxLayout(customPage);
    auto* memos = new QHBoxLayout;
    auto* numbers = new QVBoxLayout;
    numberMemo = new QPlainTextEdit(customPage);
    numbers->addWidget(new QLabel(QStringLiteral("提示:一个手机号一行，手机号前面不要加0。"), customPage));
    numbers->addWidget(numberMemo, 1);
    numberCount = new QLabel(QStringLiteral("共:0个手机号"), customPage);
    numbers->addWidget(numberCount);
    auto* text = new QVBoxLayout;
    textMemo = new QPlainTextEdit(customPage);
    textHint = new QLabel(QStringLiteral("提示:短信内容不要出现非法字符。"), customPage);
    text->addWidget(textHint);
    text->addWidget(textMemo, 1);
    textCount = new QLabel(QStringLiteral("还可以输入60个字"), customPage);
    text->addWidget(textCount);
    memos->addLayout(numbers, 1);
    memos->addLayout(text, 2);
    cl->addLayout(memos, 1);
    auto* cb = new QHBoxLayout;
    checkNumbersBtn = new QPushButton(QStringLiteral("检查手机号"), customPage);
    checkTextBtn = new QPushButton(QStringLiteral("检查短信内容"), customPage);
    sendBtn = new QPushButton(QStringLiteral("发送短信"), customPage);
    cb->addStretch(1);
    cb->addWidget(checkNumbersBtn);
    cb->addWidget(checkTextBtn);
    cb->addWidget(sendBtn);
    cl->addLayout(cb);
    resultPanel = new QWidget(customPage);
    auto* rp = new QGridLayout(resultPanel);
    okMemo = new QPlainTextEdit(resultPanel);
    failMemo = new QPlainTextEdit(resultPanel);
    okMemo->setReadOnly(true);
    failMemo->setReadOnly(true);
    rp->addWidget(new QLabel(QStringLiteral("发送成功手机号"), resultPanel), 0, 0);
    rp->addWidget(new QLabel(QStringLiteral("发送失败手机号"), resultPanel), 0, 1);
    rp->addWidget(okMemo, 1, 0);
    rp->addWidget(failMemo, 1, 1);
    returnBtn = new QPushButton(QStringLiteral("返回"), resultPanel);
    rp->addWidget(returnBtn, 2, 1, Qt::AlignRight);
    resultPanel->hide();
    cl->addWidget(resultPanel, 1);
    tabs->addTab(customPage, QStringLiteral("自定义号码"));

    // 发送记录
    auto* logPage = new QWidget(tabs);
    auto* ll = new QVBoxLayout(logPage);
    logMemo = new QPlainTextEdit(logPage);
    logMemo->setReadOnly(true);
    ll->addWidget(logMemo, 1);
    auto* lb = new QHBoxLayout;
    refreshBtn = new QPushButton(QStringLiteral("刷新"), logPage);
    clearBtn = new QPushButton(QStringLiteral("清除"), logPage);
    lb->addStretch(1);
    lb->addWidget(refreshBtn);
    lb->addWidget(clearBtn);
    ll->addLayout(lb);
    tabs->addTab(logPage, QStringLiteral("发送记录"));
    outer->addWidget(tabs, 1);

    auto* status = new QStatusBar(this);
    statusLogin = new QLabel(QStringLiteral("登录状态："), status);
    statusUser = new QLabel(QStringLiteral("账号："), status);
    statusBalance = new QLabel(QStringLiteral("剩余条数："), status);
    statusSend = new QLabel(status);
    status->addWidget(statusLogin, 1);
    status->addWidget(statusUser, 1);
    status->addWidget(statusBalance, 1);
    status->addWidget(statusSend, 2);
    outer->addWidget(status);
    // Autodefault is turned off for every push button at once, so Enter in any edit presses none
    // of them.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);

    connect(loginBtn, &QPushButton::clicked, this, &TmsgForm::loginBtnClick);
    connect(logoutBtn, &QPushButton::clicked, this, &TmsgForm::logoutBtnClick);
    connect(balanceBtn, &QPushButton::clicked, this, &TmsgForm::balanceBtnClick);
    connect(pswBtn, &QPushButton::clicked, this, &TmsgForm::pswBtnClick);
    // cs is captured by value, so both pages use the helpSite read at construction.
    connect(regBtn, &QPushButton::clicked, this, [this, cs] { m_ctx.openPage(cs.helpSite + QStringLiteral("/dx/reg.htm")); });
    connect(payBtn, &QPushButton::clicked, this, [this, cs] { m_ctx.openPage(cs.helpSite + QStringLiteral("/dx/pay.htm")); });
    // This ticks or clears every row and sets the count directly: ticking gives the row count,
    // clearing gives 0.
    connect(allCheck, &QCheckBox::toggled, this, [this](bool on) {
        for (int i = 0; i < memberList->topLevelItemCount(); ++i)
            memberList->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        memberCount->setText(QStringLiteral("共:") + QString::number(on ? memberList->topLevelItemCount() : 0));
    });
    // Every click recounts all ticked rows, so the label follows a click on a check box.
    connect(memberList, &QTreeWidget::itemClicked, this, [this] {
        int n = 0;
        for (int i = 0; i < memberList->topLevelItemCount(); ++i)
            n += memberList->topLevelItem(i)->checkState(0) == Qt::Checked ? 1 : 0;
        memberCount->setText(QStringLiteral("共:") + QString::number(n));
    });
    connect(memberSendBtn, &QPushButton::clicked, this, &TmsgForm::memberSendBtnClick);
    connect(numberMemo, &QPlainTextEdit::textChanged, this, [this] {
        numberCount->setText(QStringLiteral("共:") + QString::number(sms::numberLineCount(numberMemo->toPlainText()))
                             + QStringLiteral("个手机号"));
    });
    connect(textMemo, &QPlainTextEdit::textChanged, this, [this] {
        textCount->setText(QStringLiteral("还可以输入") + QString::number(sms::charsLeft(textMemo->toPlainText()))
                           + QStringLiteral("个字"));
    });
    connect(checkNumbersBtn, &QPushButton::clicked, this, &TmsgForm::checkNumbersBtnClick);
    connect(checkTextBtn, &QPushButton::clicked, this, &TmsgForm::checkTextBtnClick);
    connect(sendBtn, &QPushButton::clicked, this, &TmsgForm::sendBtnClick);
    connect(returnBtn, &QPushButton::clicked, resultPanel, &QWidget::hide);
    connect(refreshBtn, &QPushButton::clicked, this, &TmsgForm::refreshBtnClick);
    connect(clearBtn, &QPushButton::clicked, this, &TmsgForm::clearBtnClick);

    tabs->setCurrentIndex(0);
    loadAccount();
    loadMembers();
    autoLogin();
}

TmsgForm::~TmsgForm() = default;

void TmsgForm::loadAccount()
{
    try {
        // Only the first dx row is used. On a read error the message is shown and the edits stay
        // as they were.
        db::Query q(*m_ctx.conn, QStringLiteral("select user,pass from dx limit 1"));
        q.open();
        if (!q.isEmpty()) {
            userEdit->setText(q.text(QStringLiteral("user")));
            // m_savedPass is the password autoLogin uses and the one the password dialog expects
            // as the old one.
            m_savedPass = q.text(QStringLiteral("pass"));
            passEdit->setText(m_savedPass);
        }
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取短信账号"), e));
    }
}

void TmsgForm::loadMembers()
{
    try {
        db::Query q(*m_ctx.conn, memberColumnsSql());
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            auto* item = new QTreeWidgetItem(memberList);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
            item->setText(0, q.text(QStringLiteral("card_id")));
            item->setText(1, q.text(QStringLiteral("name")));
            // The phone sits in column 2, which memberSendBtnClick reads back.
            item->setText(2, q.text(QStringLiteral("tel")));
            // The points column shows addup minus exchange without decimals, so 120 minus 20 shows
            // 100.
            item->setText(3, num::FormatFloat(QStringLiteral("######0"),
                                              q.number(QStringLiteral("addup")) - q.number(QStringLiteral("exchange"))));
            item->setText(4, num::FormatMoney(m_ctx.currencySign, QStringLiteral("0.00"), q.number(QStringLiteral("balance"))));
            item->setText(5, q.text(QStringLiteral("birthday")));
            item->setText(6, q.text(QStringLiteral("mtype")));
            item->setText(7, q.text(QStringLiteral("discount")));
            item->setText(8, q.text(QStringLiteral("buy_times")));
            item->setText(9, q.text(QStringLiteral("remark")));
        }
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取会员"), e));
    }
}

void TmsgForm::showLoggedIn(const QString& user)
{
    statusLogin->setText(QStringLiteral("登录状态：已登录"));
    statusUser->setText(QStringLiteral("账号：") + user);
}

void TmsgForm::autoLogin()
{
    // Skipped silently without a saved user or when the kit is unavailable. It uses m_savedPass
    // rather than the edit's text.
    const QString user = userEdit->text().trimmed();
    if (user.isEmpty() || !smskit::available())
        return;
    const QString pass = m_savedPass;
    run(
        [user, pass] {
            std::pair<bool, int> r{false, -1};
            smskit::Hold hold;
            r.first = smskit::init(smskit::threeGateways(), user, pass) == 0;
            // The balance is queried only after a successful init; otherwise r.second stays -1.
            if (r.first)
                r.second = smskit::queryAccu(-1);
            return r;
        },
        [this, user](const std::pair<bool, int>& r) {
            m_ctx.setLoggedIn(r.first);
            if (!r.first)
                return;
            showLoggedIn(user);
            if (r.second >= 0)
                statusBalance->setText(QStringLiteral("剩余条数：") + QString::number(r.second / 10));
        });
}

void TmsgForm::loginBtnClick()
{
    const QString user = userEdit->text().trimmed();
    const QString pass = passEdit->text();
    // Uses the edit's text and firstGateway. Only a successful login stores user and password in
    // dx, replacing any earlier account.
    run([user, pass] { return smskit::init(smskit::firstGateway(), user, pass) == 0; },
        [this, user, pass](bool ok) {
            m_ctx.setLoggedIn(ok);
            if (!ok) {
                msg::warning(this, QStringLiteral("网络错误或是用户名、密码错误"));
                return;
            }
            showLoggedIn(user);
            saveAccount(user, pass);
        });
}

void TmsgForm::logoutBtnClick()
{
    // Nothing happens when not logged in. The kit's return value is ignored, and the status resets
    // whatever the outcome.
    if (!m_ctx.loggedIn())
        return;
    run([] { return smskit::logout(); },
        [this](int) {
            m_ctx.setLoggedIn(false);
            statusLogin->setText(QStringLiteral("登录状态：未登录"));
            statusUser->setText(QStringLiteral("账号："));
            statusBalance->setText(QStringLiteral("剩余条数："));
        });
}

void TmsgForm::refreshBalance()
{
    run([] { return smskit::queryAccu(-1); },
        [this](int value) {
            // A negative value leaves the last count shown.
            if (value >= 0)
                statusBalance->setText(QStringLiteral("剩余条数：") + QString::number(value / 10));
        });
}

void TmsgForm::balanceBtnClick()
{
    if (!m_ctx.loggedIn()) {
        msg::warning(this, QStringLiteral("请先登录再查询余额"));
        return;
    }
    refreshBalance();
}

void TmsgForm::pswBtnClick()
{
    TpsweditForm f(this);
    f.oldpsw = m_savedPass;
    // exec blocks until the dialog closes, and an empty newpsw means it was left without a change.
    f.exec();
    if (f.newpsw.isEmpty())
        return;
    const QString pass = f.newpsw;
    // The kit's answer is ignored; the new password is saved and shown once the call returns.
    run([pass] { return smskit::modifyPwd(pass); }, [this, pass](int) { savePassword(pass); });
}

// Inside one transaction every dx row is deleted and one is inserted, so dx holds a single
// account. m_savedPass changes only after the commit, so a failure keeps the old password.
void TmsgForm::saveAccount(const QString& user, const QString& pass)
{
    try {
        db::Transaction t(*m_ctx.conn);
        db::Query(*m_ctx.conn, QStringLiteral("delete from dx")).exec();
        db::Query ins(*m_ctx.conn, QStringLiteral("insert into dx(user,pass) values(:u,:p)"));
        ins.bind(QStringLiteral(":u"), user);
        ins.bind(QStringLiteral(":p"), pass);
        ins.exec();
        t.commit();
        m_savedPass = pass;
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("保存短信账号"), e));
    }
}

void TmsgForm::savePassword(const QString& pass)
{
    // The current user text is paired with the new password.
    saveAccount(userEdit->text().trimmed(), pass);
    passEdit->setText(pass);
}

// Copies the phones of the ticked rows, one per line, into the number memo and switches to the
// custom tab; nothing is sent here.
void TmsgForm::memberSendBtnClick()
{
    QStringList tels;
    for (int i = 0; i < memberList->topLevelItemCount(); ++i) {
        if (memberList->topLevelItem(i)->checkState(0) == Qt::Checked)
            tels << memberList->topLevelItem(i)->text(2);
    }
    numberMemo->setPlainText(tels.join(QLatin1Char('\n')));
    tabs->setCurrentIndex(1);
}

void TmsgForm::checkNumbersBtnClick()
{
    const sms::NumberCheck c = sms::checkNumbers(numberMemo->toPlainText());
    if (c.blank) {
        msg::warning(this, QStringLiteral("请输入手机号"));
        return;
    }
    if (!c.ok()) {
        msg::warning(this, QStringLiteral("发现非法手机号:") + c.badText);
        // The bad line is selected from its start to its end. findBlockByNumber counts blocks from
        // 0.
        QTextCursor cur(numberMemo->document()->findBlockByNumber(c.badLine));
        cur.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        numberMemo->setTextCursor(cur);
        numberMemo->setFocus();
        return;
    }
    msg::info(this, QStringLiteral("检查完成，所有手机号合法"));
}

void TmsgForm::contentChecked(int code, const QString& message)
{
    // Code 0 marks the text valid, -1 reports no connection, and any other code is shown with its
    // message, as in "5:message".
    if (code == 0)
        textHint->setText(QStringLiteral("短信内容合法"));
    else if (code == -1)
        msg::warning(this, QStringLiteral("账号未建立连接"));
    else
        msg::warning(this, QString::number(code) + QStringLiteral(":") + message);
}

void TmsgForm::checkTextBtnClick()
{
    // An empty or whitespace-only text is refused before any kit call.
    const QString text = textMemo->toPlainText().trimmed();
    if (text.isEmpty()) {
        msg::warning(this, QStringLiteral("请填写短信内容"));
        textMemo->setFocus();
        return;
    }
    run(
        [text] {
            QString message;
            const int code = smskit::checkContent(text, &message);
            return std::pair<int, QString>{code, message};
        },
        [this](const std::pair<int, QString>& r) { contentChecked(r.first, r.second); });
}

void TmsgForm::sendBtnClick()
{
    // Nothing runs without a login, since both the check and the send need the kit.
    if (!m_ctx.loggedIn()) {
        msg::warning(this, QStringLiteral("请先登录，然后再发短信"));
        return;
    }
    const QString typed = textMemo->toPlainText();
    const QString text = typed.trimmed();
    // The kit reads one number a line with CR LF line ends, as the memo of the Windows versions held them.
    const QString numbers = textfile::splitLines(numberMemo->toPlainText()).join(QStringLiteral("\r\n"));
    if (text.isEmpty()) {
        msg::warning(this, QStringLiteral("请填写短信内容"));
        textMemo->setFocus();
    }
    const QString user = userEdit->text().trimmed();
    // appPath is joined without a separator, so it must already end with one.
    const QString log = m_ctx.appPath + QStringLiteral("dxinfo.txt");
    struct Outcome {
        bool checked = false;
        int checkCode = 0;
        QString checkMessage;
        smskit::SendResult sent;
        int balance = -1;
    };
    run(
        [text, typed, numbers, user, log] {
            Outcome o;
            if (!text.isEmpty()) {
                o.checked = true;
                o.checkCode = smskit::checkContent(text, &o.checkMessage);
            }
            // Room for every number twice over: the kit lists the sent and the failed ones.
            o.sent = smskit::multiSend(numbers, text, 2 * int(numbers.size()));
            // The log stores the text as typed, untrimmed, while the kit received the trimmed
            // text, and the newest entry goes first.
            sms::prependLog(log, sms::dialogEntry(QDateTime::currentDateTime(), user, typed, sms::dialogStatus(o.sent.code),
                                                  o.sent.sent, o.sent.failed));
            o.balance = smskit::queryAccu(-1);
            return o;
        },
        [this](const Outcome& o) {
            if (o.checked)
                contentChecked(o.checkCode, o.checkMessage);
            statusSend->setText(sms::dialogStatus(o.sent.code));
            okMemo->setPlainText(o.sent.sent);
            failMemo->setPlainText(o.sent.failed);
            resultPanel->show();
            if (o.balance >= 0)
                statusBalance->setText(QStringLiteral("剩余条数：") + QString::number(o.balance / 10));
        });
}

void TmsgForm::refreshBtnClick()
{
    // Reads the whole log file into the memo each time.
    logMemo->setPlainText(sms::readLog(m_ctx.appPath + QStringLiteral("dxinfo.txt")));
}

void TmsgForm::clearBtnClick()
{
    // The display is cleared even when clearing the file fails.
    logMemo->clear();
    if (!sms::clearLog(m_ctx.appPath + QStringLiteral("dxinfo.txt")))
        msg::error(this, QStringLiteral("无法清除发送记录"));
}

void TmsgForm::logoutOnClose()
{
    if (!m_ctx.loggedIn())
        return;
    // The flag is cleared first, so a second call does nothing.
    m_ctx.setLoggedIn(false);
    // The log-out follows the window on a thread of its own (the kit's lock orders it after any
    // call still running).
    std::thread([] { smskit::logout(); }).detach();
}

void TmsgForm::closeEvent(QCloseEvent* event)
{
    // closeEvent and done both lead here, and the guard in logoutOnClose keeps the log-out to one.
    logoutOnClose();
    QDialog::closeEvent(event);
}

void TmsgForm::done(int r)
{
    logoutOnClose();
    QDialog::done(r);
}

}  // namespace tl::messaging
