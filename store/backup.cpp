#include "store/backup.h"

#include "store/db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace tl::store {

using db::DbError;

namespace {

void copyPages(db::Connection& source, db::Connection& dest)
{
    sqlite3_backup* b = sqlite3_backup_init(dest.handle(), "main", source.handle(), "main");
    if (!b)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(dest.handle())), sqlite3_errcode(dest.handle()));
    int rc;
    // Steps of a few thousand pages; a busy source (a checkout committing) is waited for.
    do {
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

void checkCopy(const QString& path, const QByteArray& key)
{
    db::Connection copy;
    copy.open(path, key);
    db::Query q(copy, QStringLiteral("PRAGMA quick_check"));
    q.open();
    const QString result = q.value(0).toString();
    if (result != QLatin1String("ok"))
        throw DbError(QStringLiteral("备份文件检查失败：%1").arg(result.isEmpty() ? QStringLiteral("无法读取") : result));
}

} // namespace

void BackupDatabase(db::Connection& source, const QString& destPath, const QByteArray& key)
{
    if (!source.isOpen())
        throw DbError(QStringLiteral("database not open"));
    const QFileInfo target(destPath);
    if (!QDir().mkpath(target.absolutePath()))
        throw DbError(QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(target.absolutePath())));
    const QString temp = target.absoluteFilePath() + QStringLiteral(".part");
    QFile::remove(temp);
    try {
        {
            db::Connection dest;
            dest.open(temp, key, true);
            copyPages(source, dest);
        }
        checkCopy(temp, key);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    QFile::remove(destPath);
    if (!QFile::rename(temp, destPath)) {
        QFile::remove(temp);
        throw DbError(QStringLiteral("无法写入备份文件 %1").arg(QDir::toNativeSeparators(destPath)));
    }
}

} // namespace tl::store
