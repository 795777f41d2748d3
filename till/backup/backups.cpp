/*
 * Builds the till's database copies and runs them on a BackupRunner, whose one-thread pool
 * executes jobs in order and posts each result back to the application object. The sale screen
 * calls attachSaleScreen once. It creates the runner as the form's child and keeps the runner and
 * source in file-level state, which RefreshLatestBackup reads later. It then queues the dated copy
 * and, when the cloud service is on, wires Timer2 to queue the upload. Every job receives the
 * runner's cancel flag, which the destructor raises.
 */
#include "till/backup/backups.h"

#include "common/backupname.h"
#include "common/dbkeys.h"
#include "common/ossclient.h"
#include "store/backup.h"
#include "store/db.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/sale/mainform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

namespace tl::till::backup {

bool dailyBackupDue(int backupEvery, const QDate& today)
{
    // For example, 1 on a Monday gives true, 2 on any day but the first gives false, and a value
    // such as 3 or -1 never backs up.
    switch (backupEvery) {
    case 0: return true;
    case 1: return today.dayOfWeek() == Qt::Monday;
    case 2: return today.day() == 1;
    default: return false;
    }
}

QString dailyBackupPath(const QString& appPath, const QDate& today)
{
    return QDir(appPath).filePath(QString::fromUtf8(store::kBackupFolder) + QLatin1Char('/')
                                  + today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".nBAK"));
}

QString latestBackupPath(const QString& appPath)
{
    return QDir(appPath).filePath(QString::fromUtf8(store::kBackupFolder) + QStringLiteral("/最新备份.nBAK"));
}

bool makeDailyCopy(const Source& source, const QDate& today, const std::atomic<bool>* cancel)
{
    const QString folder = QDir(source.appPath).filePath(QString::fromUtf8(store::kBackupFolder));
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw db::DbError(QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(folder)));
    const QString target = dailyBackupPath(source.appPath, today);
    if (QFileInfo::exists(target))
        return false;   // one a day
    store::BackupDatabaseFile(source.dbPath, target, source.key, cancel);
    return true;
}

namespace {

// The object name of the shop's copy from the branch number in the file; empty when the file does
// not read or no safe name can be built from the two.
QString objectNameOf(db::Connection& conn, const QString& shopId)
{
    db::Query shop(conn, QStringLiteral("select fendian from shop_info"));
    shop.open();
    const QString fendian = shop.isEmpty() || shop.value(0).isNull() ? QString() : shop.value(0).toString();
    return cloud::BackupObjectName(shopId, fendian);
}

} // namespace

bool GetDatBakFile(const Source& source, const QString& shopId, QString& UpFile, QString& FileName,
                   const std::atomic<bool>* cancel)
{
    UpFile.clear();
    FileName.clear();
    if (shopId.isEmpty())
        return false;
    try {
        db::Connection conn;
        conn.open(source.dbPath, source.key);
        const QString name = objectNameOf(conn, shopId);
        if (name.isEmpty())
            return false;
        // The file must read before it is sent anywhere.
        if (!conn.probe(QStringLiteral("Select * From goods Limit 1"))
            || !conn.probe(QStringLiteral("Select * From orderlist Limit 1")))
            return false;
        const QString path = store::makePrivateTempFile(QDir(source.appPath).filePath(name));
        if (path.isEmpty())
            return false;
        try {
            // Checked page by page before it may leave the shop.
            store::BackupDatabase(conn, path, source.key, cancel);
        } catch (const db::DbError&) {
            // A cancelled or failed copy removes its partial file, so UpFile only ever names a
            // copy that completed.
            QFile::remove(path);
            return false;
        }
        UpFile = path;
        FileName = name;
        return true;
    } catch (const db::DbError&) {
        return false;
    }
}

bool PreUpload(const Source& source, bool online, const QString& shopId, cloud::OssCredentials& credentials,
               QString& FilePath, QString& FileName, const std::atomic<bool>* cancel)
{
    // The outputs are cleared first, so on every false return the caller finds empty credentials,
    // path and name.
    credentials = {};
    FilePath.clear();
    FileName.clear();
    if (!online || shopId.isEmpty())
        return false;
    // A shop whose object name cannot be built asks the cloud for nothing.
    try {
        // This connection only checks that an object name can be built, so no credentials are
        // requested for a shop that cannot name its upload; GetDatBakFile opens a connection of
        // its own afterwards.
        db::Connection conn;
        conn.open(source.dbPath, source.key);
        if (objectNameOf(conn, shopId).isEmpty())
            return false;
    } catch (const db::DbError&) {
        return false;
    }
    credentials = cloud::GetAuth(shopId);
    if (!credentials.complete())
        return false;
    return GetDatBakFile(source, shopId, FilePath, FileName, cancel);
}

bool UploadDat(const cloud::OssCredentials& credentials, const QString& FilePath, const QString& FileName,
               std::atomic<bool>* cancel)
{
    bool ok = false;
    if (QFileInfo::exists(FilePath)) {
        tl::cloud::oss::Client client(credentials);
        client.cancel = cancel;
        ok = client.put(FileName, FilePath).ok;
    }
    // The local copy is deleted whether or not the upload succeeded.
    QFile::remove(FilePath);
    return ok;
}

bool runCloudBackup(const Source& source, bool online, const QString& shopId, std::atomic<bool>* cancel)
{
    cloud::OssCredentials credentials;
    QString path, name;
    const bool prepared = PreUpload(source, online, shopId, credentials, path, name, cancel);
    if (!prepared) {
        if (!path.isEmpty())
            QFile::remove(path);
        return false;
    }
    return UploadDat(credentials, path, name, cancel);
}

// ---- the worker ----

BackupRunner::BackupRunner(QObject* parent)
    : QObject(parent)
    , m_pool(std::make_unique<QThreadPool>())
{
    // A single thread keeps jobs strictly one at a time in the order they were queued; an expiry
    // of -1 keeps that thread alive between jobs.
    m_pool->setMaxThreadCount(1);
    m_pool->setExpiryTimeout(-1);
}

BackupRunner::~BackupRunner()
{
    // The flag is raised first so the running job sees it. clear drops the jobs not yet started,
    // and waiting keeps m_cancel alive until the running job, which holds a pointer to it, has
    // returned.
    m_cancel = true;
    m_pool->clear();
    m_pool->waitForDone();
}

void BackupRunner::run(std::function<bool(std::atomic<bool>*)> job, std::function<void(bool)> done)
{
    // The QPointer lets the posted callback tell whether the runner was destroyed while the job
    // ran.
    QPointer<BackupRunner> self(this);
    std::atomic<bool>* cancel = &m_cancel;
    m_pool->start([self, cancel, job = std::move(job), done = std::move(done)] {
        bool ok = false;
        try {
            ok = job(cancel);
        } catch (...) {
            ok = false;
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || !done)
            return;
        // Posting to the application object runs done on the user-interface thread; the self check
        // there skips it when the runner is gone by then.
        QMetaObject::invokeMethod(app, [self, done, ok] {
            if (self)
                done(ok);
        }, Qt::QueuedConnection);
    });
}

void BackupRunner::wait()
{
    m_pool->waitForDone();
}

// ---- the sale screen's side ----

namespace {

// Set by attachSaleScreen so that RefreshLatestBackup, which gets no form, can reach the latest
// runner and source.
QPointer<BackupRunner> currentRunner;
Source currentSource;
// A rolling copy waits on the worker: later sales need no second one, it copies their rows too.
std::atomic<bool> latestWaiting{false};

Source sourceOf(TmainForm& form)
{
    Source s;
    s.appPath = AppPath;
    s.dbPath = form.dm().dbPath();
    s.key = form.dm().openedWithLegacyKey() ? legacyKey() : currentKey();
    return s;
}

} // namespace

BackupRunner* runnerOf(TmainForm& form)
{
    return form.findChild<BackupRunner*>(QString(), Qt::FindDirectChildrenOnly);
}

void DailyBackup(TmainForm& form)
{
    const QDate today = QDate::currentDate();
    if (!dailyBackupDue(Setting.backup_every, today))
        return;
    // The one-a-day test runs here so a second start says nothing.
    if (QFileInfo::exists(dailyBackupPath(AppPath, today)))
        return;
    BackupRunner* runner = runnerOf(form);
    if (!runner)
        return;
    const Source source = sourceOf(form);
    QPointer<QLabel> panel = form.statusPanel1;
    // The copy ends a moment after the start: a message the cashier's work put there meanwhile stays.
    const QString shownAtStart = panel->text();
    runner->run([source, today](std::atomic<bool>* cancel) {
                    try {
                        makeDailyCopy(source, today, cancel);
                        return true;
                    } catch (const db::DbError&) {
                        return false;
                    }
                },
                [panel, shownAtStart](bool ok) {
                    if (panel && panel->text() == shownAtStart)
                        panel->setText(ok ? QStringLiteral("数据库备份成功") : QStringLiteral("备份出错，请检查数据库！"));
                });
}

void RefreshLatestBackup()
{
    if (!currentRunner)
        return;
    const Source source = currentSource;
    if (!QFileInfo::exists(latestBackupPath(source.appPath)))
        return;   // the back office creates it; the till only refreshes it
    // exchange returns the earlier value, so while one rolling copy is queued and not yet started,
    // later calls return at once.
    if (latestWaiting.exchange(true))
        return;
    currentRunner->run([source](std::atomic<bool>* cancel) {
        // The flag is cleared before the copy starts, so a sale stored during this copy queues
        // another one that picks up its rows.
        latestWaiting = false;
        // Checked again on the worker, since the file may have gone while the job waited.
        if (!QFileInfo::exists(latestBackupPath(source.appPath)))
            return false;
        try {
            store::BackupDatabaseFile(source.dbPath, latestBackupPath(source.appPath), source.key, cancel);
            return true;
        } catch (const db::DbError&) {
            return false;
        }
    }, {});
}

void attachSaleScreen(TmainForm& form)
{
    // Parented to the form, the runner is destroyed with it, and its destructor cancels any copy
    // under way.
    auto* runner = new BackupRunner(&form);
    currentRunner = runner;
    // Reset because a flag left set by a queued copy of an earlier runner, dropped unstarted,
    // would block every refresh.
    latestWaiting = false;
    currentSource = sourceOf(form);
    DailyBackup(form);
    if (!serviceOn(QStringLiteral("云备份")))
        return;
    form.Timer2->setSingleShot(true);
    QObject::connect(form.Timer2, &QTimer::timeout, &form, [&form] {
        form.Timer2->stop();
        // The runner is looked up again when the timer fires, and nothing is queued when none is
        // found.
        BackupRunner* r = runnerOf(form);
        if (!r)
            return;
        const Source source = sourceOf(form);
        const QString shopId = ShopId;
        QPointer<QLabel> panel = form.statusPanel3;
        // IsOnline is read on the worker when the job runs, while the source and shop id are taken
        // here.
        r->run([source, shopId](std::atomic<bool>* cancel) { return runCloudBackup(source, IsOnline, shopId, cancel); },
               [panel](bool ok) {
                   // WM_CLOUDBACKUPDONE; a failure shows nothing.
                   if (ok && panel)
                       panel->setText(QStringLiteral("云备份成功!"));
               });
    });
    form.Timer2->start();
}

} // namespace tl::till::backup
