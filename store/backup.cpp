#include "store/backup.h"

#include "common/livefile.h"
#include "platform/instancelock.h"
#include "store/db.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <cerrno>
#include <limits>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <signal.h>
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

} // namespace

void checkDatabaseFile(const QString& path, const QByteArray& key)
{
    db::Connection copy;
    copy.open(path, key);
    // The backup API copies pages as they are: a page the cipher accepts may still hold a broken
    // b-tree (a page overwritten on disk), which only a walk over every table and index finds.
    try {
        copy.setCacheSize(4096);
    } catch (const DbError&) {
    }
    {
        db::Query check(copy, QStringLiteral("PRAGMA quick_check(1)"));
        check.open();
        const QString result = check.isEmpty() ? QString() : check.value(0).toString();
        if (result != QLatin1String("ok"))
            throw DbError(QStringLiteral("quick_check: ") + result, SQLITE_CORRUPT);   // describe() logs the report
    }
    db::Query shop(copy, QStringLiteral("select count(*) from shop_info"));
    shop.open();
    if (shop.value(0).toInt() < 1)
        throw DbError(QStringLiteral("备份文件检查失败：没有店铺信息"));
}

DbError damageOr(const DbError& error, const QString& path, const QByteArray& key)
{
    if (error.primaryCode() != SQLITE_ERROR || path.isEmpty())
        return error;
    try {
        db::Connection check;
        check.open(path, key);
        db::Query q(check, QStringLiteral("PRAGMA quick_check(1)"));
        q.open();
        const QString result = q.isEmpty() ? QString() : q.value(0).toString();
        if (result != QLatin1String("ok"))
            return DbError(QStringLiteral("quick_check: ") + result, SQLITE_CORRUPT);
    } catch (const DbError& e) {
        if (e.primaryCode() == SQLITE_CORRUPT)
            return e;
    }
    return error;
}

namespace {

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
    // The creator's process id is part of the name: a file whose creator is gone is a leftover.
    QTemporaryFile temp(target + QLatin1String(kTempInfix) + QString::number(::getpid()) + QStringLiteral("-XXXXXX"));
    temp.setAutoRemove(false);
    if (!temp.open())
        return {};
    return temp.fileName();
}

namespace {

bool processAlive(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// A temporary file of ours nobody works on any more: its creator has ended, or (a name without a
// process id, from an older version or a fixed name) it was last written ten minutes ago.
bool abandoned(const QDir& dir, const QString& name)
{
    static const QRegularExpression ours(
        QStringLiteral("\\.tltmp-(?:(\\d+)-)?[A-Za-z0-9]{6}(?:-wal|-shm|-journal)?$"));
    const QRegularExpressionMatch m = ours.match(name);
    if (!m.hasMatch())
        return false;
    if (m.capturedLength(1) > 0)
        return !processAlive(m.captured(1).toLongLong());
    const QFileInfo info(dir.filePath(name));
    return info.lastModified().secsTo(QDateTime::currentDateTime()) >= 600;
}

} // namespace

int removeLeftovers(const QString& appPath, bool tillLockHeld)
{
    int removed = 0;
    const QDir app(appPath);
    // The program folder, the backup folder and the folders in it (the clipboard's copy).
    QStringList folders{app.absolutePath(), app.filePath(QString::fromUtf8(kBackupFolder))};
    const QDir backups(folders.last());
    for (const QString& sub : backups.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        folders << backups.filePath(sub);
    for (const QString& folder : std::as_const(folders)) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (abandoned(dir, name) && QFile::remove(dir.filePath(name)))
                ++removed;
        }
    }
    // The work files of a replacement exist only while its process holds the till's lock: whoever
    // holds it now may remove them. Taking it here also removes a lock file a killed holder left.
    std::unique_ptr<platform::InstanceLock> lock;
    if (!tillLockHeld) {
        lock = std::make_unique<platform::InstanceLock>(app.absolutePath(), QStringLiteral("cash"));
        if (!lock->tryAcquire())
            return removed;
    }
    for (const char* work : {"dat.db.restore", "dat.db.restore2"}) {
        for (const char* side : {"", "-wal", "-shm", "-journal"}) {
            const QString path = app.filePath(QLatin1String(work) + QLatin1String(side));
            if (QFileInfo(path).isFile() && QFile::remove(path))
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
    // The copy is renamed over its target: never over the live database or its own source.
    QString refused = livefile::refusalFor(destPath);
    if (refused.isEmpty())
        refused = livefile::refusalText(livefile::match(destPath, source.path()));
    if (!refused.isEmpty())
        throw DbError(refused);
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
        } catch (const DbError& e) {
            if (ownTransaction)
                sqlite3_exec(source.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            // A source page that does not decrypt stops the copy with the engine's bare error.
            throw damageOr(e, source.path(), key);
        } catch (...) {
            if (ownTransaction)
                sqlite3_exec(source.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        if (ownTransaction)
            sqlite3_exec(source.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        checkDatabaseFile(temp, key);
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
