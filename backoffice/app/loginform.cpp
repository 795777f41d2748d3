/*
 * Implements the back-office login dialog and two helpers. The dialog lists the users whose level
 * is above 0. A click checks the typed password against the stored one, rewrites a stored value in
 * the older format with the current hash, and sets LoginOk, CurrentUser and FullRights before
 * accepting; the third wrong try rejects. The forgotten-password link checks the online state, the
 * shop's 11-character phone and that the chosen user has level 2. It then asks the cloud to send a
 * new six-digit password and stores its hash only after the cloud confirms.
 */
#include "backoffice/app/loginform.h"

#include "backoffice/app/globals.h"
#include "common/cloudops.h"
#include "common/cloudreply.h"
#include "common/cloudtask.h"
#include "common/msgbox.h"
#include "common/password.h"
#include "store/datamodule.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

namespace tl::back {

namespace {

// The `admin` level: the stored value as text, converted to an integer (0 when it is no number).
int levelOf(const QVariant& v)
{
    // Example: " 2 " gives 2, while "x" or a null value gives 0, so a value that is not a number
    // counts as no rights.
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : 0;
}

}  // namespace

QString newResetPassword()
{
    // bounded(1000000) gives 0..999999, and width 6 with '0' fill pads it; for example, 4521
    // becomes "004521".
    return QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
}

void loginFirstAdministrator(store::TDM& dm)
{
    // A database error is swallowed and leaves the globals as they were, so the caller sees
    // LoginOk unchanged.
    try {
        dm.openSeller();
        // Table order decides which user is picked; only the first one with a level above 1 is
        // taken.
        for (dm.seller.first(); !dm.seller.eof(); dm.seller.next())
            if (levelOf(dm.seller.value(QStringLiteral("admin"))) > 1) {
                CurrentUser = dm.seller.text(QStringLiteral("seller"));
                FullRights = true;
                LoginOk = true;
                return;
            }
    } catch (const db::DbError&) {
    }
}

TloginForm::TloginForm(store::TDM& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_dm(dm)
{
    setWindowTitle(QStringLiteral("后台管理登陆"));
    // Cleared on construction so that a dialog closed without a successful login reads as a failed
    // login.
    LoginOk = false;

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("管理员："), this), 0, 0);
    UserCbx = new QComboBox(this);
    UserCbx->setEditable(false);
    grid->addWidget(UserCbx, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("密  码："), this), 1, 0);
    Edit1 = new QLineEdit(this);
    Edit1->setEchoMode(QLineEdit::Password);
    // The filter empties the password edit each time it gains focus (see eventFilter).
    Edit1->installEventFilter(this);
    grid->addWidget(Edit1, 1, 1);
    Label3 = new QLabel(this);
    forgetLink = new QLabel(QStringLiteral("<a href=\"#\">忘记密码?</a>"), this);
    forgetLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(forgetLink, &QLabel::linkActivated, this, [this] { forgetClick(); });
    BitBtn1 = new QPushButton(QStringLiteral("登录"), this);
    BitBtn1->setDefault(true);
    BitBtn1->setAutoDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("取消"), this);
    BitBtn2->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, &TloginForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TloginForm::BitBtn2Click);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(forgetLink);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addWidget(Label3);
    lay->addLayout(buttons);
    setFixedSize(360, 190);

    try {
        m_dm.openSeller();
        // Level 1 users are listed and may log in, but they get FullRights false.
        for (m_dm.seller.first(); !m_dm.seller.eof(); m_dm.seller.next())
            if (levelOf(m_dm.seller.value(QStringLiteral("admin"))) > 0)
                UserCbx->addItem(m_dm.seller.text(QStringLiteral("seller")));
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取用户列表"), e));
    }
    // When no user qualifies, the index stays -1, and BitBtn1Click then returns without doing
    // anything.
    if (UserCbx->count() > 0)
        UserCbx->setCurrentIndex(0);
}

TloginForm::~TloginForm() = default;

void TloginForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Each time the dialog is shown, the count of wrong tries starts again.
    PassTime = 0;
    Edit1->setFocus();
}

bool TloginForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit1 && event->type() == QEvent::FocusIn)
        Edit1->clear();   // entering the password edit empties it
    return QDialog::eventFilter(watched, event);
}

void TloginForm::BitBtn1Click()
{
    if (UserCbx->currentIndex() < 0)
        return;
    // Counted before the check, so the number shown after a wrong try is that try's ordinal.
    ++PassTime;
    const QString user = UserCbx->currentText();
    const QString typed = Edit1->text();
    try {
        db::OpenReadOnlySQL(m_dm.tempQuery, QStringLiteral("select pass,admin from seller where seller=:u"),
                            {{QStringLiteral(":u"), user}});
        // An unknown user gives an empty stored password and level 0; password::verify decides on
        // those values.
        const QString stored = m_dm.tempQuery.isEmpty() ? QString() : m_dm.tempQuery.text(QStringLiteral("pass"));
        const int level = m_dm.tempQuery.isEmpty() ? 0 : levelOf(m_dm.tempQuery.value(QStringLiteral("admin")));
        const password::Verdict v = password::verify(typed, stored);
        if (v != password::Verdict::Wrong) {
            // On OkLegacy the stored value is replaced by password::hash of the typed text, so
            // later logins match in the current format.
            if (v == password::Verdict::OkLegacy)
                db::ExecQuerySQL(m_dm.ExecQuery, QStringLiteral("update seller set pass=:p where seller=:u"),
                                 {{QStringLiteral(":p"), password::hash(typed)}, {QStringLiteral(":u"), user}});
            LoginOk = true;
            CurrentUser = user;
            // Level 2 or above grants full rights; level 1 logs in with limited rights.
            FullRights = level > 1;
            accept();
            return;
        }
    } catch (const db::DbError& e) {
        // The try has already been counted, but no wrong-password text is shown and the dialog
        // stays open.
        msg::error(this, db::failed(QStringLiteral("登录"), e));
        return;
    }
    Label3->setStyleSheet(QStringLiteral("color: red"));
    Label3->setText(QStringLiteral("密码错误第%1次，请重新输入").arg(PassTime));
    // Example: the third wrong try shows "第3次" and rejects the dialog, leaving LoginOk false.
    if (PassTime < 3) {
        Edit1->clear();
        Edit1->setFocus();
    } else {
        reject();
    }
}

void TloginForm::BitBtn2Click() { reject(); }

void TloginForm::done(int result)
{
    // Only after a successful login, rows whose pass is NULL get an empty string. Errors here are
    // ignored, so the dialog closes in every case.
    if (LoginOk) {
        try {
            db::ExecQuerySQL(m_dm.ExecQuery, QStringLiteral("update seller set pass='' where  pass isnull"));
        } catch (const db::DbError&) {
        }
    }
    QDialog::done(result);
}

void TloginForm::forgetClick()
{
    // The reset goes through the cloud, so it needs both a cloud shop id and the start-up online
    // result.
    if (ShopId.isEmpty() || !IsOnline) {
        msg::warning(this, QStringLiteral("网络不通，无法取回密码!"));
        return;
    }
    QString tel;
    QVariant telValue;
    try {
        m_dm.openShopInfo();
        telValue = m_dm.shopInfo.isEmpty() ? QVariant() : m_dm.shopInfo.value(QStringLiteral("tel"));
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取店主电话"), e));
        return;
    }
    tel = telValue.toString();
    // A null phone, or one whose length is not 11 characters, counts as missing; any 11-character
    // text is accepted.
    if (telValue.isNull() || tel.length() != 11) {
        msg::warning(this, QStringLiteral("没有填写电话资料，无法取回密码!"));
        return;
    }
    QString answer;
    if (!msg::input(this, QStringLiteral("手机号码"), QStringLiteral("请填写店主手机号码:"), answer) || answer.isEmpty()) {
        msg::warning(this, QStringLiteral("未填写手机号码，无法取回密码!"));
        return;
    }
    // The comparison is exact, so blanks typed around the number make it fail even though tel is
    // trimmed when it is sent.
    if (answer != tel) {
        msg::warning(this, QStringLiteral("店主手机号码不正确，无法取回密码!"));
        return;
    }
    const QString user = UserCbx->currentText();
    try {
        db::OpenReadOnlySQL(m_dm.tempQuery, QStringLiteral("select * from seller where seller=:u"),
                            {{QStringLiteral(":u"), user}});
        // Only a user whose level is exactly 2 can be reset; higher levels are refused as well.
        if (m_dm.tempQuery.isEmpty() || levelOf(m_dm.tempQuery.value(QStringLiteral("admin"))) != 2) {
            msg::warning(this, QStringLiteral("只能重置管理员密码!"));
            return;
        }
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取用户资料"), e));
        return;
    }
    // Generated once and captured by value in both lambdas, so the hash that is stored belongs to
    // the password that was sent.
    const QString fresh = newResetPassword();
    JsonBody body;
    body.add(QStringLiteral("shopid"), ShopId)
        .add(QStringLiteral("tel"), tel.trimmed())
        .add(QStringLiteral("password"), fresh)
        .add(QStringLiteral("username"), user);
    // The cloud sends the password by SMS; the window stays live meanwhile and the new password
    // is stored only when the cloud said it went out.
    auto* task = cloud::RunTask(this, [body] { return cloud::PostApi(QStringLiteral("/sms/msg/update_password"), body); },
                                [this, fresh, user](const QString& reply) {
                                    // A reply that does not report success leaves the old password
                                    // in place and shows no message.
                                    if (!cloud::ReplySaysTrue(reply))
                                        return;
                                    try {
                                        db::ExecQuerySQL(m_dm.ExecQuery,
                                                         QStringLiteral("update seller set pass=:p where seller=:u"),
                                                         {{QStringLiteral(":p"), password::hash(fresh)}, {QStringLiteral(":u"), user}});
                                    } catch (const db::DbError& e) {
                                        msg::error(this, db::failed(QStringLiteral("保存新密码"), e));
                                        return;
                                    }
                                    msg::info(this, QStringLiteral("重置管理员密码已发送到管理员手机!请查收!"));
                                });
    // The link stays disabled while the request runs, so a second click cannot send a second
    // password.
    task->disableWhileRunning({forgetLink});
    task->showBusyOn(this);
}

}  // namespace tl::back
