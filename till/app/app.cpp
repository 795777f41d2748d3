#include "till/app/app.h"

#include "common/cloudsettings.h"
#include "common/cloudtask.h"
#include "common/sms.h"
#include "platform/smskit.h"
#include "common/filedialog.h"
#include "common/msgbox.h"
#include "platform/instancelock.h"
#include "store/backup.h"
#include "store/db.h"
#include "store/startprogress.h"
#include "till/core/cachewarmer.h"
#include "till/core/globals.h"
#include "till/core/shopstate.h"
#include "till/login/loginform.h"
#include "till/sale/mainform.h"
#include "till/tray/tray.h"
#include "till/core/tdm.h"
#include "till/display/poledisplay.h"
#include "till/receipt/receipt.h"

#include <QApplication>
#include <QFont>
#include <QDir>
#include <QFileInfo>

namespace tl::till {

TillApp::TillApp() = default;

TillApp::~TillApp()
{
    mainForm.reset();
    warmer.reset();
    dm.reset();
    lock.reset();
}

int runTill(TillApp& app)
{
    const int rc = QApplication::exec();
    app.mainForm.reset();
    cloud::WaitForTasks(1500);
    return rc;
}

void setupTillApplication()
{
    QApplication::setApplicationName(QStringLiteral("cash"));
    // Qt's own file dialogs (print preview, print to file) list folders without opening files too.
    msg::guardFileDialogs();
    // The layout fonts mapped to the CJK fonts of this system.
    QFont::insertSubstitution(QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC"));
    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"));
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(10);
    QApplication::setFont(font);
}

StartResult startTill(const QString& appPath, TillApp& app, const LoginStep& login)
{
    // The areas' own state, then the program-wide values (core/globals.h).
    resetReceiptState();
    display::PoleDisplay::instance().forget();
    resetGlobals();

    app.lock = std::make_unique<platform::InstanceLock>(appPath, QStringLiteral("cash"));
    switch (app.lock->acquire()) {
    case platform::InstanceLock::Result::Acquired:
    case platform::InstanceLock::Result::NoLockFile:   // no usable lock file and no till running
        break;
    case platform::InstanceLock::Result::HeldByOther:
        msg::info(nullptr, QStringLiteral("已有前台在运行!"), QStringLiteral("提示"));
        app.lock.reset();
        return StartResult::SecondInstance;
    case platform::InstanceLock::Result::FolderReadOnly:
        // Sales, settings and the database journal are all written into the program folder.
        msg::error(nullptr, QStringLiteral("程序文件夹 %1 不能写入，收银台无法保存销售数据。程序将关闭")
                                .arg(QDir::toNativeSeparators(QDir(appPath).absolutePath())));
        app.lock.reset();
        return StartResult::FolderReadOnly;
    }

    // What a copy, download or restore killed half-way left behind.
    store::removeLeftovers(appPath, app.lock && app.lock->held());

    // Cloud addresses; without "cloud.ini" (or with no API host in it) the till works offline.
    if (QFileInfo::exists(QDir(appPath).filePath(QStringLiteral("cloud.ini"))))
        cloud::loadSettings(appPath);
    // The outside SMS kit named in "cloud.ini" (unavailable without it).
    if (QFileInfo::exists(QDir(appPath).filePath(QStringLiteral("cloud.ini"))))
        smskit::configure(tl::sms::kitConfig(appPath));

    app.dm = std::make_unique<TDM>(appPath);
    QString error;
    TDM::OpenResult opened = TDM::OpenResult::Busy;
    store::withStartProgress([&] { opened = app.dm->DataModuleCreate(&error); });
    // A file locked by another program is no wrong key: the cashier may wait and try again.
    while (opened == TDM::OpenResult::Busy) {
        if (!msg::ask(nullptr, error, QStringLiteral("数据库忙")))
            return StartResult::DatabaseBusy;
        error.clear();
        store::withStartProgress([&] { opened = app.dm->DataModuleCreate(&error); });
    }
    if (!app.dm->notice().isEmpty())
        msg::warning(nullptr, app.dm->notice());
    switch (opened) {
    case TDM::OpenResult::Missing:
        msg::info(nullptr, error);
        return StartResult::DatabaseMissing;
    case TDM::OpenResult::Ok:
        if (!error.isEmpty())   // a failed upgrade step; the next start tries again
            msg::error(nullptr, error);
        break;
    default:
        msg::error(nullptr, error);
        return StartResult::DatabaseError;
    }

    // The cashier logs in before the sale screen exists; cancelling or three wrong passwords end
    // the program.
    // While the login waits for the cashier the till is idle: count the orders for the badge and
    // bring the goods pages into memory for the first look-up.
    try {
        startPositiveOrderCount(*app.dm);
    } catch (const std::exception&) {
        // no thread: the sale screen counts by itself
    }
    app.warmer = std::make_unique<CacheWarmer>(*app.dm);
    app.warmer->start();

    if (!(login ? login(*app.dm) : runStartLogin(*app.dm)))
        return StartResult::LoginFailed;

    app.mainForm = std::make_unique<TmainForm>(*app.dm);
    try {
        app.mainForm->FormCreate();
    } catch (const db::DbError&) {
        // A standing table the sale screen reads at creation cannot be read.
        app.mainForm.reset();
        msg::error(nullptr, QStringLiteral("打开数据表错误，程序将关闭"));
        return StartResult::DatabaseError;
    }
    app.mainForm->show();
    // A scan payment or refund whose sale was not stored comes back before anything else.
    app.mainForm->RestoreKeptPayment();
    // The daily information window follows the sale screen here; the tray, the floating icon and F9 too.
    tray::start(*app.mainForm);
    return StartResult::Started;
}

}  // namespace tl::till
