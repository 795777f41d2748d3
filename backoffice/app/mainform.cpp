/*
 * Builds and runs the back office's main window. The constructor registers the pages and builds
 * the widgets. FormCreate, called once before show, applies branding, fills the navigation bar,
 * starts the timers and cloud jobs, and decides the SMS mode. Each navigation item goes through
 * navigate: it checks rights, then runs an action, a registered dialog, a page created on first
 * use, or a placeholder. Cloud work such as the version check, the home page and SMS runs through
 * cloud::RunTask, and its result is handled on the user-interface thread. closeEvent asks before
 * leaving unless an update was started, then stops timers and the push client and closes the
 * connection.
 */
#include "backoffice/app/mainform.h"

#include "backoffice/app/badge.h"
#include "backoffice/app/globals.h"
#include "backoffice/app/version.h"
#include "backoffice/cloud/timedjobs.h"
#include "common/cloudops.h"
#include "common/cloudtask.h"
#include "common/cloudsettings.h"
#include "common/dbkeys.h"
#include "common/msgbox.h"
#include "common/sms.h"
#include "platform/smskit.h"
#include "common/textfile.h"
#include "store/datamodule.h"
#include "store/schema.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBox>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tl::back {

namespace {

// The newline separator keeps pairs apart that plain concatenation would merge: ("ab","c") and
// ("a","bc") give different keys.
QString key(const QString& section, const QString& item) { return section + QLatin1Char('\n') + item; }

}  // namespace

TmainForm::TmainForm(store::TDM& dm, QWidget* parent) : QMainWindow(parent), m_dm(dm)
{
    registerBuiltPages();
    buildUi();
}

TmainForm::~TmainForm() = default;

void TmainForm::buildUi()
{
    setObjectName(QStringLiteral("mainForm"));
    resize(1024, 700);
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    Panel1 = new QFrame(central);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(64);
    Panel1->setStyleSheet(QStringLiteral("#Panel1 { background: #2d6db5; } QLabel { color: white; }"));
    auto* banner = new QHBoxLayout(Panel1);
    banner->setContentsMargins(16, 4, 30, 4);
    softnameLabel = new QLabel(QString::fromUtf8(schema::kDefaultShopName), Panel1);
    QFont big = softnameLabel->font();
    big.setPointSize(20);
    big.setBold(true);
    softnameLabel->setFont(big);
    verLabel = new QLabel(QString::fromLatin1(schema::kEdition), Panel1);
    verLabel->setAlignment(Qt::AlignBottom | Qt::AlignLeft);
    // With the filter installed, a click on the version label or the update icon runs updateClick
    // (see eventFilter).
    verLabel->installEventFilter(this);
    xinimg = new QLabel(Panel1);
    xinimg->setFixedSize(120, 40);
    xinimg->setScaledContents(true);
    updateimg = new QLabel(Panel1);
    updateimg->setFixedSize(40, 40);
    updateimg->setScaledContents(true);
    updateimg->setCursor(Qt::PointingHandCursor);
    // Hidden until a version check reports a newer version.
    updateimg->hide();
    updateimg->installEventFilter(this);
    shopnameLbl = new QLabel(QString::fromUtf8(schema::kDefaultShopName), Panel1);
    QFont shopFont = shopnameLbl->font();
    shopFont.setPointSize(14);
    shopnameLbl->setFont(shopFont);
    banner->addWidget(softnameLabel);
    banner->addSpacing(8);
    banner->addWidget(verLabel);
    banner->addSpacing(24);
    banner->addWidget(xinimg);
    banner->addWidget(updateimg);
    banner->addStretch(1);
    banner->addWidget(shopnameLbl);   // its right edge 30 pixels from the window's (layout margin)
    outer->addWidget(Panel1);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    ButtonsBar = new QToolBox(central);
    ButtonsBar->setObjectName(QStringLiteral("ButtonsBar"));
    ButtonsBar->setFixedWidth(150);
    body->addWidget(ButtonsBar);

    Splitter1 = new QSplitter(Qt::Vertical, central);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    pages = new QStackedWidget(Splitter1);
    pages->setObjectName(QStringLiteral("pages"));
    browersheet = new QTextBrowser(pages);
    browersheet->setObjectName(QStringLiteral("browersheet"));
    browersheet->setOpenExternalLinks(true);
    browersheet->setContextMenuPolicy(Qt::NoContextMenu);
    pages->addWidget(browersheet);
    placeholderSheet = new QWidget(pages);
    auto* ph = new QVBoxLayout(placeholderSheet);
    placeholderLabel = new QLabel(placeholderSheet);
    placeholderLabel->setAlignment(Qt::AlignCenter);
    QFont phFont = placeholderLabel->font();
    phFont.setPointSize(16);
    placeholderLabel->setFont(phFont);
    ph->addWidget(placeholderLabel);
    pages->addWidget(placeholderSheet);

    buttomPanel = new QWidget(Splitter1);
    buttomPanel->setObjectName(QStringLiteral("buttomPanel"));
    buttomPanel->setMinimumHeight(79);
    auto* bl = new QVBoxLayout(buttomPanel);
    bl->setContentsMargins(0, 0, 0, 0);
    helpbrowser = new QTextBrowser(buttomPanel);
    helpbrowser->setObjectName(QStringLiteral("helpbrowser"));
    bl->addWidget(helpbrowser);
    Splitter1->addWidget(pages);
    Splitter1->addWidget(buttomPanel);
    Splitter1->setStretchFactor(0, 1);
    // Starting split of 600 pixels for the pages and 79 for help; the help panel itself stays
    // hidden until ShowHelpPanel.
    Splitter1->setSizes({600, 79});
    buttomPanel->hide();
    body->addWidget(Splitter1, 1);
    outer->addLayout(body, 1);
    setCentralWidget(central);

    // Timer2 is a one-shot version check; Timer3 repeats the shop-name job every second; Timer4 is
    // a one-shot statistics report; Timer5 is a one-shot of 3 seconds.
    Timer2 = new QTimer(this);
    Timer2->setInterval(1000);
    Timer2->setSingleShot(true);
    connect(Timer2, &QTimer::timeout, this, &TmainForm::Timer2Timer);
    Timer3 = new QTimer(this);
    Timer3->setInterval(1000);
    connect(Timer3, &QTimer::timeout, this, &TmainForm::Timer3Timer);
    Timer4 = new QTimer(this);
    Timer4->setInterval(3000);
    Timer4->setSingleShot(true);
    connect(Timer4, &QTimer::timeout, this, &TmainForm::Timer4Timer);
    Timer5 = new QTimer(this);
    Timer5->setInterval(3000);
    Timer5->setSingleShot(true);
    connect(Timer5, &QTimer::timeout, this, &TmainForm::Timer5Timer);
}

void TmainForm::buildBar()
{
    // removeItem does not delete the page widget, so each one is deleted here. That also destroys
    // its buttons, which is why m_buttons is cleared next.
    while (ButtonsBar->count() > 0) {
        QWidget* w = ButtonsBar->widget(0);
        ButtonsBar->removeItem(0);
        delete w;
    }
    m_buttons.clear();
    for (const QString& section : navigationSections()) {
        auto* box = new QWidget(ButtonsBar);
        auto* lay = new QVBoxLayout(box);
        lay->setContentsMargins(4, 4, 4, 4);
        lay->setSpacing(2);
        for (const NavItem& n : navigationTable()) {
            if (n.section != section)
                continue;
            // In branded mode the customer-service action is left out of the bar.
            if (m_branded && n.target == QLatin1String(kActionService))
                continue;
            auto* b = new QToolButton(box);
            b->setText(n.item);   // trailing blanks kept
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            b->setMinimumHeight(30);
            b->setFocusPolicy(Qt::NoFocus);
            // Copied, so each lambda holds its own NavItem rather than a reference into the table.
            const NavItem item = n;
            connect(b, &QToolButton::clicked, this, [this, item] { navigate(item); });
            lay->addWidget(b);
            // Stored under the section and item key so that itemButton can find the button later.
            m_buttons.insert(key(n.section, n.item), b);
        }
        lay->addStretch(1);
        ButtonsBar->addItem(box, section);
    }
}

void TmainForm::FormCreate()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    AppPath = m_dm.appPath();

    // Branded mode: the title comes from "help/oem.htm" and the customer-service item goes.
    const QString oem = AppPath + QStringLiteral("help/oem.htm");
    // The file's existence alone switches on branding. Its trimmed text becomes both the title and
    // the banner name, even when that text is empty.
    m_branded = QFileInfo::exists(oem);
    if (m_branded) {
        const QString title = textfile::read(oem).trimmed();
        AppTitle = title;
        softnameLabel->setText(title);
    }
    // The bar is built after m_branded is known, because branding filters its items.
    buildBar();

    refreshBanner();

    // The version is appended to the edition text set in buildUi.
    versionstr = programVersion();
    verLabel->setText(verLabel->text() + versionstr);

    helpbrowser->setSource(QUrl::fromLocalFile(AppPath + QStringLiteral("help/sale.htm")));

    // The statistics report needs both the start-up online result and a cloud shop id.
    if (IsOnline && !ShopId.isEmpty())
        Timer4->start();
    pages->setCurrentWidget(browersheet);
    Timer2->start();
    // Parented to the window, so Timer3Timer finds it with findChild and it is destroyed together
    // with the window.
    new bo::jobs::InputIdleWatch(this);   // the user's pauses, for the shop-name job
    Timer3->start();
    // Restyles every edit that exists now; pages created later are restyled in openTarget when
    // they are built.
    RestyleControls();
    QApplication::restoreOverrideCursor();

    showProfitBadge(QDate::currentDate());

    if (IsOnline && !ShopId.isEmpty())
        startPushClient();   // Timer5 greets on each connection it makes

    try {
        m_dm.openSetting();
        // With no settings row, the mode counts as 0; a database error also sets 0.
        SmsMode = m_dm.settingTbl.isEmpty() ? 0 : int(m_dm.settingTbl.integer(QStringLiteral("newsms")));
    } catch (const db::DbError&) {
        SmsMode = 0;
    }
    // Only mode 0 starts the check; any other stored mode is used as it is.
    if (SmsMode == 0)
        startSmsModeCheck();
}

void TmainForm::showProfitBadge(const QDate& today)
{
    Badge b;
    try {
        // Example: a profit of 12345.6 rounds to 12346, falls in the band up to 20000, and gives
        // level 2 with "img/jibie2.png". A database error, a loss or a profit above 500000 leaves
        // the badge as it was.
        b = badgeFor(monthSums(m_dm.ZConnection, lastMonth(today)).profit);
    } catch (const db::DbError&) {
        return;
    }
    if (b.level < 0)
        return;
    xinimg->setPixmap(QPixmap(AppPath + b.picture));
    xinimg->setProperty("level", b.level);
    // Only users with full rights see the profit hint.
    xinimg->setToolTip(FullRights ? b.hint : QString());
}

bool TmainForm::RequireFullRights()
{
    if (FullRights)
        return true;
    msg::warning(this, QStringLiteral("此功能需要管理员权限，请用管理员账号登录后台后再使用。"));
    return false;
}

void TmainForm::ShowHelpPanel()
{
    buttomPanel->show();
    Splitter1->show();
}

void TmainForm::bindEnterMovesOn(QWidget* editor)
{
    if (editor)
        editor->installEventFilter(this);
}

void TmainForm::barcodeinputEditKeyPress(QWidget* editor)
{
    // The next control in tab order that takes the focus by tab.
    QWidget* w = editor;
    // Stops after 1000 steps if the focus chain loops without coming back to the editor.
    for (int guard = 0; guard < 1000; ++guard) {
        w = w->nextInFocusChain();
        if (!w || w == editor)
            return;
        // Skips widgets that are hidden, disabled, not reachable by tab, or in another top-level
        // window.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && w->window() == editor->window()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

bool TmainForm::eventFilter(QObject* watched, QEvent* event)
{
    // Return or Enter in any filtered widget other than the version label and the update icon
    // moves focus to the next control, and the key press is consumed.
    if (event->type() == QEvent::KeyPress && watched != verLabel && watched != updateimg) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            barcodeinputEditKeyPress(static_cast<QWidget*>(watched));
            return true;
        }
    }
    // A mouse release on the version label or the update icon starts the update check.
    if (event->type() == QEvent::MouseButtonRelease && (watched == verLabel || watched == updateimg)) {
        updateClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TmainForm::RestyleControls()
{
    QFont f(QStringLiteral("微软雅黑"));
    f.setPointSize(11);
    for (QLineEdit* e : findChildren<QLineEdit*>()) {
        // Line edits inside combo boxes and spin boxes are skipped; their owners get the font in
        // the loops below.
        if (qobject_cast<QComboBox*>(e->parentWidget()) || qobject_cast<QAbstractSpinBox*>(e->parentWidget()))
            continue;
        e->setFont(f);
    }
    for (QAbstractSpinBox* s : findChildren<QAbstractSpinBox*>())
        s->setFont(f);
    for (QComboBox* c : findChildren<QComboBox*>()) {
        c->setFont(f);
        c->setFixedHeight(24);
    }
}

void TmainForm::openpage(const QString& address) { QDesktopServices::openUrl(QUrl(address)); }

QToolButton* TmainForm::itemButton(const QString& section, const QString& item) const
{
    return m_buttons.value(key(section, item));
}

QWidget* TmainForm::currentPage() const { return pages->currentWidget(); }

bool TmainForm::navigate(const QString& section, const QString& item)
{
    const NavItem* n = findNavItem(section, item);
    if (!n)
        return false;
    navigate(*n);
    return true;
}

void TmainForm::navigate(const NavItem& item)
{
    // Rights are checked before anything else, for actions as well as pages and dialogs.
    if (item.gate == Gate::FullRights && !RequireFullRights())
        return;
    switch (item.opens) {
    case Opens::Action:
        // An Action item whose target matches none of the three names does nothing.
        if (item.target == QLatin1String(kActionUpdate))
            updateClick();
        else if (item.target == QLatin1String(kActionService))
            openService();
        else if (item.target == QLatin1String(kActionTill))
            openTill();
        return;
    case Opens::Dialog:
        loadHelp(item);   // the help page comes before the dialog
        openTarget(item);
        return;
    case Opens::Page:
    case Opens::Window:
        openTarget(item);
        loadHelp(item);
        return;
    }
}

void TmainForm::loadHelp(const NavItem& item)
{
    if (item.helpPage.isEmpty())
        return;
    helpbrowser->setSource(QUrl::fromLocalFile(AppPath + item.helpPage));
    // The help page loads even when the panel stays hidden; only items with showPanel reveal it.
    if (item.showPanel)
        ShowHelpPanel();
}

void TmainForm::showPage(QWidget* page)
{
    // A page not yet in the stack is added on its first showing; after that it is only made
    // current.
    if (pages->indexOf(page) < 0)
        pages->addWidget(page);
    pages->setCurrentWidget(page);
}

void TmainForm::showPlaceholder(const NavItem& item)
{
    placeholderLabel->setText(QStringLiteral("「%1」暂未开放，敬请期待。").arg(item.item.trimmed()));
    showPage(placeholderSheet);
}

void TmainForm::openTarget(const NavItem& item)
{
    QString target = item.target;
    if (target == QLatin1String("TmsgForm") && sms::effectiveMode(SmsMode, smskit::available()) != sms::Kit)
        target = QStringLiteral("TFrmSms");   // the cloud SMS dialog unless the kit mode is in use
    if (item.opens == Opens::Page) {
        // Each page is created once per target and then reused, and its shown callback runs on
        // every visit. A target with no registered page or dialog for its kind gets the
        // placeholder.
        if (const PageEntry* entry = registeredPage(target)) {
            QWidget* p = m_pages.value(target);
            if (!p) {
                p = entry->create(*this);
                m_pages.insert(target, p);
                pages->addWidget(p);
                // Restyles so the new page's edits and combos match the rest of the window.
                RestyleControls();
            }
            showPage(p);
            if (entry->shown)
                entry->shown(p, item);
            return;
        }
    } else if (const DialogRunner* run = registeredDialog(target)) {
        (*run)(*this, item);
        return;
    }
    showPlaceholder(item);
}

void TmainForm::updateClick()
{
    // When offline, the user is told the version is current without asking the cloud.
    if (!IsOnline) {
        msg::info(this, QStringLiteral("已经是最新版本"));
        return;
    }
    if (m_updateTask && m_updateTask->isRunning())
        return;   // a click while the cloud is asked
    // The cloud is asked on a worker; the window stays live meanwhile.
    const QString version = versionstr;
    // The task is kept so that a click while it runs is ignored. The version is copied, so the
    // worker never reads versionstr.
    m_updateTask = cloud::RunTask(this, [version] { return CheckNewVersion(true, version); },
                                  [this](const VersionCheck& v) { offerUpdate(v); });
    m_updateTask->showBusyOn(this);
}

void TmainForm::offerUpdate(const VersionCheck& v)
{
    if (!v.available) {
        msg::info(this, QStringLiteral("已经是最新版本"));
        return;
    }
    new_version = v.newVersion;
    update_url = v.updateUrl;
    const QString renewer = AppPath + QStringLiteral("Renewer");
    const QFileInfo fi(renewer);
    // The updater is used only if it is an executable file and starts. Then autoexit lets close
    // skip the quit question.
    if (fi.isFile() && fi.isExecutable() && startProcess(renewer, {update_url}, AppPath)) {
        autoexit = true;
        close();
        return;
    }
    // Without the updater the download opens in the browser and the back office stays.
    openpage(update_url);
}

void TmainForm::openTill()
{
    startProcess(AppPath + QStringLiteral("cash"), {}, AppPath);
}

void TmainForm::openService()
{
    const QString site = cloud::settings().helpSite;
    if (!site.isEmpty()) {
        QString base = site;
        // Trailing slashes are removed so the join has exactly one; for example, "site//" becomes
        // "site/kefu.html".
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        openpage(base + QStringLiteral("/kefu.html"));
    }
    // The start page is shown again whether or not a help site is set.
    pages->setCurrentWidget(browersheet);
}

void TmainForm::refreshBanner()
{
    setWindowTitle(QStringLiteral("店铺ID：") + ShopId);
    shopnameLbl->setText(ShopName);
}

void TmainForm::Timer2Timer()
{
    Timer2->stop();
    const bool online = IsOnline;
    const QString version = versionstr;
    // Uses the start-up online flag. A newer version only shows the icon and tooltips; no message
    // is shown.
    cloud::RunTask(this, [online, version] { return CheckNewVersion(online, version); },
                   [this](const VersionCheck& v) { applyVersionCheck(v.available, v.newVersion, v.updateUrl); });
}

void TmainForm::applyVersionCheck(bool available, const QString& version, const QString& url)
{
    if (available) {
        new_version = version;
        update_url = url;
        updateimg->setPixmap(QPixmap(AppPath + QStringLiteral("img/update.png")));
        updateimg->setToolTip(QStringLiteral("新版本已发布，请更新到最新版本"));
        updateimg->show();
        verLabel->setToolTip(QStringLiteral("最新版本") + new_version + QStringLiteral("已发布，请更新到最新版"));
    }
    // Emitted whether or not a newer version was found.
    emit versionChecked();
}

void TmainForm::Timer3Timer()
{
    const auto* watch = findChild<bo::jobs::InputIdleWatch*>();
    // Stops once shopNameTick reports that its job is finished; if no watch is found, the timer
    // keeps ticking.
    if (watch && bo::jobs::shopNameTick(*watch, IsOnline, ShopId, ShopName))
        Timer3->stop();
}

void TmainForm::Timer4Timer()
{
    Timer4->stop();
    // The statistics job gets the key the database was actually opened with, so it can open the
    // same file.
    const QByteArray key = m_dm.openedWithLegacyKey() ? legacyKey() : currentKey();
    bo::jobs::startStatsReport({m_dm.dbPath(), key, AppPath + QStringLiteral("cash.ini"), ShopId, ShopName, versionstr});
}

void TmainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Only the first showing checks the online state and chooses the home page.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    cloud::RunTask(this, [] { return cloud::CheckOnline(cloud::Program::BackOffice); },
                   [this](bool online) { showHomePage(online); });
}

void TmainForm::showHomePage(bool online)
{
    const cloud::Settings s = cloud::settings();
    // In branded mode the branded home page is used when it is set; otherwise the normal one is
    // used.
    const QString home = m_branded && !s.homePageOem.isEmpty() ? s.homePageOem : s.homePage;
    if (online && !home.isEmpty()) {
        // Remote pages open in the system browser; the page shows a link to the home page.
        browersheet->setHtml(QStringLiteral("<p style='font-size:16pt'><a href=\"%1\">%2</a></p>")
                                 .arg(home.toHtmlEscaped(), QStringLiteral("打开云端首页")));
    } else {
        browersheet->setSource(QUrl::fromLocalFile(AppPath + QStringLiteral("help/first.htm")));
    }
    // Set on both paths, online or local.
    m_homeDecided = true;
}

void TmainForm::closeEvent(QCloseEvent* event)
{
    // autoexit, set when the updater started, skips the question.
    if (!autoexit && !msg::ask(this, QStringLiteral("是否退出收银系统？"))) {
        event->ignore();
        return;
    }
    Timer2->stop();
    Timer3->stop();
    Timer4->stop();
    Timer5->stop();
    stopPushClient();
    // The timers and the push client stop before the connection closes, so no handler started by
    // them runs against a closed connection.
    m_dm.ZConnection.close();
    // The kit logs out only in kit mode and only after a successful login.
    if (SmsMode == sms::Kit && SmsLoggedIn) {
        smskit::logout();
        SmsLoggedIn = false;
    }
    event->accept();
}

// The SMS mode decision: the account is read here, the kit asked on a worker; the answer is
// stored by the user-interface thread.
void TmainForm::startSmsModeCheck()
{
    sms::Account account;
    try {
        // Read on the user-interface thread; the worker only gets the copied account.
        db::Query q(m_dm.ZConnection, QStringLiteral("select user,pass from dx limit 1"));
        q.open();
        if (!q.isEmpty()) {
            account.user = q.text(QStringLiteral("user")).trimmed();
            account.pass = q.text(QStringLiteral("pass"));
        }
    } catch (const db::DbError&) {
        return;   // decided at a later start
    }
    // The global is set first, so a failed write still leaves this run in the chosen mode.
    auto store = [this](int mode) {
        SmsMode = mode;
        try {
            db::Query u(m_dm.ZConnection, QStringLiteral("update setting set newsms=:m"));
            u.bind(QStringLiteral(":m"), mode);
            u.exec();
        } catch (const db::DbError&) {
            // This run works in the mode; the next start decides again.
        }
    };
    // With no kit account, the decision rests on the online state and the shop id. decideMode may
    // return no mode, which leaves SmsMode unchanged.
    if (account.user.isEmpty()) {
        if (const auto mode = sms::decideMode(false, false, -1, IsOnline.load(), !ShopId.isEmpty()))
            store(*mode);
        return;
    }
    // With an account but no kit available, the mode stays undecided for now.
    if (!smskit::available())
        return;
    cloud::RunTask(this, [account] { return sms::checkBalance(account); }, [this, store](const sms::BalanceCheck& c) {
        // The answer is dropped if the mode was decided while the worker ran.
        if (SmsMode != sms::Undecided)
            return;
        // This path passes false for online and shop id, so the decision rests on the kit login
        // and the balance.
        if (const auto mode = sms::decideMode(true, c.loginOk, c.rawBalance, false, false))
            store(*mode);
    });
}

void TmainForm::sendMsg(const QString& mobile, const QString& Msg, std::function<void(const QString&)> done)
{
    sms::Account account;
    try {
        db::Query q(m_dm.ZConnection, QStringLiteral("select user,pass from dx limit 1"));
        q.open();
        if (!q.isEmpty()) {
            account.user = q.text(QStringLiteral("user")).trimmed();
            account.pass = q.text(QStringLiteral("pass"));
        }
    } catch (const db::DbError&) {
        // When the account cannot be read, done still gets called, with an empty string.
        if (done)
            done(QString());
        return;
    }
    // The login state is copied in, and the worker's updated state is written back on the
    // user-interface thread, so only that thread touches the global.
    const bool loggedIn = SmsLoggedIn;
    const QString log = AppPath + QStringLiteral("dxinfo.txt");
    cloud::RunTask(this,
                   [account, loggedIn, mobile, Msg, log] {
                       bool in = loggedIn;
                       const QString r = sms::sendOne(account, &in, mobile, Msg, log);
                       return std::pair<bool, QString>{in, r};
                   },
                   [done](const std::pair<bool, QString>& r) {
                       // Stored before done runs, so done already sees the new login state.
                       SmsLoggedIn = r.first;
                       if (done)
                           done(r.second);
                   });
}

}  // namespace tl::back
