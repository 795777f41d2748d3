// The till's copies of "dat.db": the dated copy at start by the shop's rule, the rolling copy
// "最新备份.nBAK" after sales, and one upload to the cloud object store per start. Every copy is
// made through SQLite's backup API on a connection of its own (store/backup), on one worker
// thread, one copy at a time: the sale screen and the checkout never wait for a copy.
#pragma once

#include "common/cloudops.h"

#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThreadPool;

namespace tl::till {

class TmainForm;

namespace backup {

// `backup_every` 0: every start; 1: Mondays; 2: the first day of the month; else never.
bool dailyBackupDue(int backupEvery, const QDate& today);
// "数据库备份/yyyy-MM-dd.nBAK" and "数据库备份/最新备份.nBAK" in the program folder.
QString dailyBackupPath(const QString& appPath, const QDate& today);
QString latestBackupPath(const QString& appPath);

// What a copy needs, taken on the user-interface thread up front.
struct Source {
    QString appPath;
    QString dbPath;
    QByteArray key;   // the key that opened "dat.db" (the till never re-keys)
};

// The dated copy itself: folder made, nothing when today's file exists; throws db::DbError.
// False when there was nothing to do.
bool makeDailyCopy(const Source& source, const QDate& today, const std::atomic<bool>* cancel = nullptr);

// The cloud backup's three steps, each usable alone (tests) and run in a row by runCloudBackup.
// PreUpload: without `online` or a valid object name, no; the credentials (GetAuth, POST
// "/oss/sts/GetFederationToken"); any of the three empty, no; otherwise GetDatBakFile.
bool PreUpload(const Source& source, bool online, const QString& shopId, cloud::OssCredentials& credentials,
               QString& FilePath, QString& FileName, const std::atomic<bool>* cancel = nullptr);
// The upload copy: a private file (mode 0600) beside "dat.db", named by the object name
// (`shopid` and `fendian` read on a connection of its own); yes when it was made and checked.
bool GetDatBakFile(const Source& source, const QString& shopId, QString& UpFile, QString& FileName,
                   const std::atomic<bool>* cancel = nullptr);
// Uploads the copy under the object name and deletes it, whatever happened; yes when stored.
bool UploadDat(const cloud::OssCredentials& credentials, const QString& FilePath, const QString& FileName,
               std::atomic<bool>* cancel = nullptr);
// PreUpload, then UploadDat; true when the object is stored. Cloud failures are silent.
bool runCloudBackup(const Source& source, bool online, const QString& shopId, std::atomic<bool>* cancel = nullptr);

// The worker of one sale screen: copies run one at a time in the order asked; the destructor
// stops the copy under way (its temporary file goes) and drops the waiting ones.
class BackupRunner : public QObject {
    Q_OBJECT
public:
    explicit BackupRunner(QObject* parent = nullptr);
    ~BackupRunner() override;

    // Runs `job` on the worker; `done` with its result on the user-interface thread, only while
    // this runner exists.
    void run(std::function<bool(std::atomic<bool>* cancel)> job, std::function<void(bool)> done);
    // Waits until every job asked so far has ended (tests, closing).
    void wait();

private:
    std::unique_ptr<QThreadPool> m_pool;
    std::atomic<bool> m_cancel{false};
};

// The sale screen's side: called once by its creation. Makes the dated copy when due (status
// panel 1 "数据库备份成功" or "备份出错，请检查数据库！") and, when the service "云备份" is on,
// starts Timer2, whose single run uploads the cloud copy ("云备份成功!" in status panel 3).
void attachSaleScreen(TmainForm& form);
// The dated copy by `backup_every` (the sale screen's creation).
void DailyBackup(TmainForm& form);
// The rolling copy, only when "最新备份.nBAK" exists; nothing without a sale screen.
void RefreshLatestBackup();
// The runner of the open sale screen; nullptr when none.
BackupRunner* runnerOf(TmainForm& form);

} // namespace backup
} // namespace tl::till
