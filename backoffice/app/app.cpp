/*
 * Starts the back office in a fixed order. It resets the globals, loads the cloud and SMS-kit
 * settings when "cloud.ini" exists, removes leftover files and opens the data module behind a
 * progress window, retrying while the database is busy. It then shows the module's notices, copies
 * its values into the globals, and runs the splash, the optional wizard, the login and finally the
 * main window. Each step reads globals that an earlier step set (SplashDone, IsOnline, LoginOk),
 * so changing the order changes what the later checks see. BackApp owns the data module and the
 * main window, which holds a reference to that module.
 */
#include "backoffice/app/app.h"

#include "backoffice/app/globals.h"
#include "backoffice/app/loginform.h"
#include "backoffice/app/mainform.h"
#include "backoffice/app/splashform.h"
#include "backoffice/app/wizardform.h"
#include "common/cloudsettings.h"
#include "common/sms.h"
#include "platform/smskit.h"
#include "common/filedialog.h"
#include "common/msgbox.h"
#include "store/backup.h"
#include "store/datamodule.h"
#include "store/schema.h"
#include "store/startnotice.h"
#include "store/startprogress.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>

namespace tl::back {

BackApp::BackApp() = default;

// The resets fix the order: the window, which refers to the data module, goes before the module.
BackApp::~BackApp()
{
    mainForm.reset();
    dm.reset();
}

void setupBackOfficeApplication()
{
    QApplication::setApplicationName(QStringLiteral("mercanto"));
    // Qt's own file dialogs (print preview, print to file) list folders without opening files too.
    msg::guardFileDialogs();
    // No display name: Qt would append it to every window title.
    QFont::insertSubstitution(QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC"));
    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"));
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(10);
    QApplication::setFont(font);
}

void runWizard(BackApp& app)
{
    TwizardForm wizard(*app.dm);
    wizard.exec();
}

store::TDM::OpenResult openWithProgress(store::TDM& dm, QString* error, int showAfterMs)
{
    // Busy is the value returned if the callback never runs; withStartProgress runs it on this
    // thread and returns after it.
    store::TDM::OpenResult opened = store::TDM::OpenResult::Busy;
    store::withStartProgress([&] { opened = dm.DataModuleCreate(error); }, showAfterMs);
    return opened;
}

void loadProgramValues(const store::TDM& dm)
{
    AppPath = dm.appPath();
    ShopId = dm.values.shopId;
    ShopName = dm.values.shopName;
    BranchNo = dm.values.branchNo;
    WeekNo = dm.values.weekNo;
    CurrencySign = dm.values.currencySign;
}

StartResult startBackOffice(const QString& appPath, BackApp& app, const StartOptions& options)
{
    // Clears what an earlier start in the same process left behind before any step reads it.
    resetGlobals();
    if (QFileInfo::exists(QDir(appPath).filePath(QStringLiteral("cloud.ini"))))
        cloud::loadSettings(appPath);
    // The outside SMS kit named in "cloud.ini" (unavailable without it).
    if (QFileInfo::exists(QDir(appPath).filePath(QStringLiteral("cloud.ini"))))
        smskit::configure(tl::sms::kitConfig(appPath));

    // What a copy, download or restore killed half-way left behind.
    store::removeLeftovers(appPath);

    app.dm = std::make_unique<store::TDM>(appPath);
    QString error;
    store::TDM::OpenResult opened = openWithProgress(*app.dm, &error);
    // A file locked by the till for longer than the busy time-out: the user may try again.
    while (opened == store::TDM::OpenResult::Busy && msg::ask(nullptr, error)) {
        // Each retry's error text stands alone rather than adding to the previous attempt's.
        error.clear();
        opened = openWithProgress(*app.dm, &error);
    }
    // The notices are shown whatever the open result, so they appear even before a failed open is
    // reported.
    if (!app.dm->dropInNotice.isEmpty())
        msg::warning(nullptr, app.dm->dropInNotice);
    if (!app.dm->rekeyNotice.isEmpty())
        msg::warning(nullptr, app.dm->rekeyNotice);
    if (!app.dm->conversionNotice.isEmpty())
        msg::error(nullptr, app.dm->conversionNotice);
    if (!store::settingWriteNotices().isEmpty())
        msg::warning(nullptr, store::settingWriteNotices().join(QLatin1Char('\n')));
    // Any result other than Ok or Missing ends as DatabaseError, including a Busy the user chose
    // not to retry.
    switch (opened) {
    case store::TDM::OpenResult::Ok:
        break;
    case store::TDM::OpenResult::Missing:
        msg::info(nullptr, error);
        return StartResult::DatabaseMissing;
    default:
        msg::error(nullptr, error);
        return StartResult::DatabaseError;
    }
    // Reached only after a successful open, so the globals take values the data module actually
    // read.
    loadProgramValues(*app.dm);

    // Without the splash, SplashDone is set here. With it, a splash that leaves SplashDone false
    // ends the start as LoginFailed.
    if (options.splash) {
        TFrmSplash splash(*app.dm);
        splash.exec();
    } else {
        SplashDone = true;
    }
    if (!SplashDone)
        return StartResult::LoginFailed;

    // The wizard needs both conditions: a shop with no name or the default name, and IsOnline set
    // by the start-up online test.
    if ((ShopName.isEmpty() || ShopName == QLatin1String(schema::kDefaultShopName)) && IsOnline)
        runWizard(app);

    if (options.login) {
        TloginForm login(*app.dm);
        login.exec();
    } else {
        loginFirstAdministrator(*app.dm);
    }
    // LoginOk stays false when the login form is closed without a matching password, or when no
    // user has a level above 1.
    if (!LoginOk)
        return StartResult::LoginFailed;

    // FormCreate runs before show, so the branding, the navigation bar and the timers are in place
    // for the first paint.
    app.mainForm = std::make_unique<TmainForm>(*app.dm);
    app.mainForm->FormCreate();
    app.mainForm->show();
    return StartResult::Started;
}

}  // namespace tl::back
