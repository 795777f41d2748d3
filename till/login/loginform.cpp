#include "till/login/loginform.h"

#include "common/msgbox.h"
#include "common/password.h"
#include "store/db.h"
#include "store/maker.h"
#include "till/core/globals.h"
#include "till/sale/mainform.h"
#include "till/core/tdm.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace tl::till {

namespace {

// A shop with fewer orders than this still counts as new and is shown the initial password.
constexpr int kNewShopOrders = 4;

}  // namespace

TloginForm::TloginForm(TDM& dm, Mode mode, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_dm(dm), m_mode(mode)
{
    setWindowTitle(QStringLiteral("收银系统前台登录"));
    setModal(true);

    UserCbx = new QComboBox(this);
    UserCbx->setEditable(false);
    UserCbx->setMinimumWidth(180);
    Edit1 = new QLineEdit(this);
    Edit1->setEchoMode(QLineEdit::Password);
    Label3 = new QLabel(this);
    Label3->setMinimumHeight(22);
    BitBtn1 = new QPushButton(QStringLiteral("登录"), this);
    BitBtn2 = new QPushButton(QStringLiteral("取消"), this);
    BitBtn1->setDefault(true);
    BitBtn2->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("收银员："), this), 0, 0);
    grid->addWidget(UserCbx, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("密　码："), this), 1, 0);
    grid->addWidget(Edit1, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addWidget(Label3);
    outer->addLayout(buttons);

    showMessage(QString(), Qt::red);

    connect(BitBtn1, &QPushButton::clicked, this, &TloginForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TloginForm::BitBtn2Click);
    connect(UserCbx, &QComboBox::activated, this, &TloginForm::UserCbxCloseUp);
    Edit1->installEventFilter(this);

    FormCreate();
}

TloginForm::~TloginForm() = default;

void TloginForm::FormCreate()
{
    PassTime = 0;
    // At start nobody is logged in yet. At a shift change the current cashier stays logged in
    // until someone else succeeds, so the flag is left as it is.
    if (m_mode == Mode::Start)
        LoginOk = false;

    // The back office may have added or removed users since the table was read.
    try {
        m_dm.openSeller();
    } catch (const db::DbError&) {
    }
    db::Query& t = m_dm.seller;
    if (t.isOpen()) {
        for (t.first(); !t.eof(); t.next())
            if (t.integer(QStringLiteral("admin")) < 2)
                UserCbx->addItem(t.text(QStringLiteral("seller")));
    }
    if (UserCbx->count() > 0)
        UserCbx->setCurrentIndex(0);
}

void TloginForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TloginForm::FormShow()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
    Edit1->setFocus(Qt::OtherFocusReason);
    // The focus event only arrives once the window is active; the hint belongs to the first view.
    Edit1Enter();
}

bool TloginForm::eventFilter(QObject* watched, QEvent* event)
{
    // Coming back to the window is no new entry into the field.
    if (watched == Edit1 && event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason)
        Edit1Enter();
    return QDialog::eventFilter(watched, event);
}

void TloginForm::UserCbxCloseUp()
{
    if (!UserCbx->currentText().isEmpty())
        Edit1->setFocus(Qt::OtherFocusReason);
}

void TloginForm::showMessage(const QString& text, const QColor& color)
{
    QPalette p = Label3->palette();
    p.setColor(QPalette::WindowText, color);
    Label3->setPalette(p);
    Label3->setText(text);
}

// The hint gives away a password, so it is shown only while it still opens the default
// cashier's account and the shop has hardly sold anything.
bool TloginForm::decideHint()
{
    if (m_hintState >= 0)
        return m_hintState == 1;
    m_hintState = 0;
    const store::NewDbSettings initial = store::NewDbSettings::load(AppPath + QStringLiteral("newdb.ini"));
    if (!initial.valid || initial.cashierPassword.isEmpty())
        return false;
    try {
        db::OpenReadOnlySQL(m_dm.tempQuery, QStringLiteral("select order_id from orderlist limit 5;"));
        if (m_dm.tempQuery.rowCount() >= kNewShopOrders)
            return false;
        db::OpenReadOnlySQL(m_dm.tempQuery, QStringLiteral("select pass from seller where seller=:name"),
                            {{QStringLiteral(":name"), initial.cashierName}});
        if (m_dm.tempQuery.isEmpty() ||
            password::verify(initial.cashierPassword, m_dm.tempQuery.text(QStringLiteral("pass"))) ==
                password::Verdict::Wrong)
            return false;
    } catch (const db::DbError&) {
        return false;
    }
    m_hint = QStringLiteral("     系统初始密码:") + initial.cashierPassword;
    m_hintState = 1;
    return true;
}

void TloginForm::Edit1Enter()
{
    if (decideHint())
        showMessage(m_hint, Qt::blue);
}

bool TloginForm::checkPassword(const QString& user, const QString& typed)
{
    db::OpenReadOnlySQL(m_dm.tempQuery, QStringLiteral("select pass from seller where seller=:name"),
                        {{QStringLiteral(":name"), user}});
    // A user removed since the list was filled cannot log in, not even with an empty password.
    if (m_dm.tempQuery.isEmpty())
        return false;
    const QString stored = m_dm.tempQuery.text(QStringLiteral("pass"));
    switch (password::verify(typed, stored)) {
    case password::Verdict::Wrong:
        return false;
    case password::Verdict::Ok:
        return true;
    case password::Verdict::OkLegacy:
        // The old scrambled form is replaced by a hash now that the plain password is known. A
        // failure here (the back office holding a write lock) only postpones that to the next login.
        // An old file may hold it as a BLOB, which never equals a text parameter: compared as text.
        try {
            db::ExecQuerySQL(m_dm.updateQuery,
                             QStringLiteral("update seller set pass=:hash where seller=:name and CAST(pass AS TEXT)=:old"),
                             {{QStringLiteral(":hash"), password::hash(typed)},
                              {QStringLiteral(":name"), user},
                              {QStringLiteral(":old"), stored}});
        } catch (const db::DbError&) {
        }
        return true;
    }
    return false;
}

void TloginForm::BitBtn1Click()
{
    if (UserCbx->count() == 0) {
        msg::warning(this, QStringLiteral("系统不存在收银员帐号，请进入后台管理添加。"));
        return;
    }
    const QString user = UserCbx->currentText();
    bool ok = false;
    try {
        ok = checkPassword(user, Edit1->text());
    } catch (const db::DbError& e) {
        // The password could not be checked at all; that is no wrong try.
        msg::error(this, QStringLiteral("核对密码失败：") + db::describe(e));
        return;
    }
    ++PassTime;
    if (ok) {
        LoginOk = true;
        CurrentUser = user;
        m_loggedIn = true;
        accept();
        return;
    }
    if (PassTime < 3) {
        Edit1->clear();
        // Focus first: entering the field may show the hint, and the error must stay visible.
        Edit1->setFocus(Qt::OtherFocusReason);
    }
    showMessage(QStringLiteral("密码错误第%1次，请重新输入").arg(PassTime), Qt::red);
    if (PassTime >= 3) {
        // The counter stays in view before the window goes, with no more tries meanwhile (the
        // list, the edit and "登录" off; Enter presses nothing), then the window closes as by
        // "取消", which a click or Esc gives at once.
        for (QWidget* w : std::initializer_list<QWidget*>{UserCbx, Edit1, BitBtn1})
            w->setEnabled(false);
        BitBtn2->setAutoDefault(false);
        BitBtn2->setFocus(Qt::OtherFocusReason);
        QTimer::singleShot(kLastErrorShownMs, this, [this] {
            if (isVisible())
                BitBtn2Click();
        });
    }
}

void TloginForm::BitBtn2Click() { reject(); }

bool runStartLogin(TDM& dm)
{
    TloginForm form(dm, TloginForm::Mode::Start);
    form.exec();
    return form.loggedIn() && LoginOk;
}

void zhuxiaoClick(TmainForm& form)
{
    {
        TloginForm login(form.dm(), TloginForm::Mode::ShiftChange, &form);
        login.exec();
    }
    // The sale in progress stays as it is; the next order is saved under `CurrentUser`.
    form.statusPanel2->setText(QStringLiteral("收银员：") + CurrentUser);
}

}  // namespace tl::till
