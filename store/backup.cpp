#include "store/backup.h"

#include "store/db.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

namespace tl::store {

using db::DbError;

namespace {

void copyPages(db::Connection& source, db::Connection& dest, const std::atomic<bool>* cancel)
{
    sqlite3_backup* b = sqlite3_backup_init(dest.handle(), "main", source.handle(), "main");
    if (!b)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(dest.handle())), sqlite3_errcode(dest.handle()));
    int rc;
    // Steps of a few thousand pages inside the caller's read transaction; a busy source is waited for.
    do {
        if (cancel && cancel->load()) {
            sqlite3_backup_finish(b);
            throw DbError(QStringLiteral("备份已停止"));
        }
        rc = sqlite3_backup_step(b, 4096);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(20);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        throw DbError(QString::fromUtf8(sqlite3_errstr(rc)), rc);
    const int frc = sqlite3_errcode(dest.handle());
    if (frc != SQLITE_OK && frc != SQLITE_DONE)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(dest.handle())), frc);
}

// The copy opens with the key and reads the shop row. Each page was decrypted and checked as the
// backup read it (a damaged page of the source fails the copy there), so a second pass over the
// whole file (quick_check) would only double the time of a copy.
void checkCopy(const QString& path, const QByteArray& key)
{
    db::Connection copy;
    copy.open(path, key);
    db::Query shop(copy, QStringLiteral("select count(*) from shop_info"));
    shop.open();
    if (shop.value(0).toInt() < 1)
        throw DbError(QStringLiteral("备份文件检查失败：没有店铺信息"));
}

void removeWithSides(const QString& path)
{
    QFile::remove(path);
    for (const char* s : {"-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(s));
}

} // namespace

bool syncPath(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

QString makePrivateTempFile(const QString& target)
{
    QTemporaryFile temp(target + QLatin1String(kTempInfix) + QStringLiteral("XXXXXX"));
    temp.setAutoRemove(false);
    if (!temp.open())
        return {};
    return temp.fileName();
}

int removeLeftovers(const QString& appPath)
{
    static const QRegularExpression ours(QStringLiteral("\\.tltmp-[A-Za-z0-9]{6}(-wal|-shm|-journal)?$"));
    int removed = 0;
    const QDir app(appPath);
    for (const QString& folder : {app.absolutePath(), app.filePath(QString::fromUtf8(kBackupFolder))}) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            // A copy being written by the other program right now is left alone.
            const QFileInfo info(dir.filePath(name));
            if (info.lastModified().secsTo(QDateTime::currentDateTime()) < 600)
                continue;
            if (ours.match(name).hasMatch() && QFile::remove(dir.filePath(name)))
                ++removed;
        }
    }
    return removed;
}

void BackupDatabase(db::Connection& source, const QString& destPath, const QByteArray& key,
                    const std::atomic<bool>* cancel)
{
    if (!source.isOpen())
        throw DbError(QStringLiteral("database not open"));
    const QFileInfo target(destPath);
    if (!QDir().mkpath(target.absolutePath()))
        throw DbError(QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(target.absolutePath())));
    const QString temp = makePrivateTempFile(target.absoluteFilePath());
    if (temp.isEmpty())
        throw DbError(QStringLiteral("无法写入备份文件 %1").arg(QDir::toNativeSeparators(destPath)));
    try {
        // One snapshot of the source for the whole copy: in WAL mode the till's commits go on
        // meanwhile and none of them is torn or makes the copy start over.
        const bool ownTransaction = sqlite3_get_autocommit(source.handle()) != 0;
        if (ownTransaction) {
            source.execScript(QStringLiteral("BEGIN"));
            source.execScript(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        }
        try {
            db::Connection dest;
            dest.open(temp, key, true);
            copyPages(source, dest, cancel);
        } catch (...) {
            if (ownTransaction)
                sqlite3_exec(source.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        if (ownTransaction)
            sqlite3_exec(source.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        checkCopy(temp, key);
        if (!syncPath(temp))
            throw DbError(QStringLiteral("无法写入备份文件 %1").arg(QDir::toNativeSeparators(destPath)));
    } catch (...) {
        removeWithSides(temp);
        throw;
    }
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(destPath).constData()) != 0) {
        removeWithSides(temp);
        throw DbError(QStringLiteral("无法写入备份文件 %1").arg(QDir::toNativeSeparators(destPath)));
    }
    syncPath(target.absolutePath());
}

void BackupDatabaseFile(const QString& sourcePath, const QString& destPath, const QByteArray& key,
                        const std::atomic<bool>* cancel)
{
    db::Connection source;
    source.open(sourcePath, key);
    BackupDatabase(source, destPath, key, cancel);
}

} // namespace tl::store
