/*
 * Re-keys "dat.db" in three stages, and each failing stage returns a message with the live file as
 * it was. First a backup is exported with the legacy key into "数据库备份". Then a copy is exported
 * with the current key beside the live file and compared with it through describeContents. Last,
 * `conn` is closed, sole use is proved, and the copy is renamed over "dat.db". exportCopy attaches
 * a new keyed file and runs sqlcipher_export into it.
 */
#include "store/rekey.h"

#include "store/backup.h"

#include "common/dbkeys.h"
#include "store/opening.h"
#include "store/startprogress.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace tl::store {

namespace {

void reach(const std::function<void(const char*)>& reached, const char* point)
{
    // An empty callback is skipped.
    if (reached)
        reached(point);
}

QString quoted(const QString& identifier)
{
    // Embedded quotes are doubled, so a"b becomes "a""b", and any table name can be put into the
    // count query.
    QString s = identifier;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

void removeWithSideFiles(const QString& path)
{
    // The empty suffix removes the file itself; a file that does not exist is passed over.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}


}  // namespace

void exportCopy(db::Connection& conn, const QString& path, const QByteArray& key)
{
    // Refusing an existing path keeps the export from writing into a file that already has
    // content.
    if (QFileInfo::exists(path))
        throw db::DbError(QStringLiteral("copy exists: ") + path);
    {
        // The connection's files are opened without the create flag, which ATTACH inherits: the
        // empty file is made first.
        db::Connection make;
        make.open(path, key, /*create=*/true);
    }
    db::Query attach(conn, QStringLiteral("ATTACH DATABASE :path AS rekeyed KEY :key"));
    attach.bind(QStringLiteral(":path"), path);
    attach.bind(QStringLiteral(":key"), key);
    attach.exec();
    try {
        db::Query q(conn, QStringLiteral("SELECT sqlcipher_export('rekeyed')"));
        q.open();
    } catch (...) {
        try {
            conn.execScript(QStringLiteral("DETACH DATABASE rekeyed"));
        } catch (...) {
        }
        throw;
    }
    conn.execScript(QStringLiteral("DETACH DATABASE rekeyed"));
}

QStringList describeContents(db::Connection& conn)
{
    QStringList d;
    QStringList tables;
    // The ordering gives two files with the same contents the same list, line by line.
    db::Query q(conn, QStringLiteral("select type,name,tbl_name,sql from sqlite_master order by type,name"));
    q.open();
    for (q.first(); !q.eof(); q.next()) {
        d << q.text(QStringLiteral("type")) + QLatin1Char('|') + q.text(QStringLiteral("name")) + QLatin1Char('|')
                 + q.text(QStringLiteral("tbl_name")) + QLatin1Char('|') + q.text(QStringLiteral("sql"));
        if (q.text(QStringLiteral("type")) == QLatin1String("table"))
            tables << q.text(QStringLiteral("name"));
    }
    for (const QString& t : tables) {
        db::Query c(conn, QStringLiteral("select count(*) from %1").arg(quoted(t)));
        c.open();
        d << QStringLiteral("rows|%1|%2").arg(t).arg(c.value(0).toLongLong());
    }
    return d;
}

RekeyResult rekeyDatabase(db::Connection& conn, const QString& appPath, const std::function<void(const char*)>& reached)
{
    RekeyResult r;
    const QString folder = QDir(appPath).absolutePath() + QLatin1Char('/');
    const QString live = folder + QStringLiteral("dat.db");
    const QString copy = folder + QStringLiteral("dat.db.rekey");
    const QString failMessage = QStringLiteral("数据库更换密钥失败，原数据库文件保持不变。程序将关闭。\n%1");
    // A copy left by a stopped start would make exportCopy refuse the path.
    removeWithSideFiles(copy);   // left by a start that was stopped half-way

    // 1. A copy as the file stands, in the backup folder, before anything changes.
    QDir().mkpath(folder + QStringLiteral("数据库备份"));
    // The name is stamped to the second; the remove below clears a file of the same second, which
    // exportCopy would refuse.
    r.backupPath = folder + QStringLiteral("数据库备份/dat_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss"))
                   + QStringLiteral("_legacykey.bak");
    try {
        QFile::remove(r.backupPath);
        exportCopy(conn, r.backupPath, legacyKey());
    } catch (const db::DbError& e) {
        // A partly written backup is removed.
        QFile::remove(r.backupPath);
        r.message = failMessage.arg(QStringLiteral("无法备份数据库：") + db::describe(e));
        return r;
    }
    reach(reached, "rekey.backup");

    // 2. The re-keyed copy, checked against the live file with the current key.
    QStringList before;
    try {
        // The description is taken from the live file before the export, with the legacy key.
        before = describeContents(conn);
        exportCopy(conn, copy, currentKey());
        reach(reached, "rekey.copy");
        db::Connection check;
        check.open(copy, currentKey());
        StartTicks ticks(check);
        // Any difference fails: a table with 10 rows in the live file and 9 in the copy gives
        // "rows|t|10" against "rows|t|9".
        if (describeContents(check) != before) {
            check.close();
            removeWithSideFiles(copy);
            r.message = failMessage.arg(QStringLiteral("更换密钥后的数据与原数据不一致。"));
            return r;
        }
    } catch (const db::DbError& e) {
        removeWithSideFiles(copy);
        r.message = failMessage.arg(db::describe(e));
        return r;
    }
    reach(reached, "rekey.checked");

    // 3. The swap: the live file is closed (its journal folded in) and the copy renamed over it,
    //    only when no other program has the file open.
    conn.close();
    const SoleUse alone = proveSoleUse(folder, /*tillLockHeld=*/true);
    if (!alone.ok) {
        removeWithSideFiles(copy);
        // The live file is reopened with the legacy key, so `conn` is open on the unchanged file
        // as the header promises.
        conn.open(live, legacyKey());
        r.inUse = true;
        r.message = alone.message;
        return r;
    }
    // After the close a non-empty "-wal" means its journal was not folded in, so the swap is
    // abandoned.
    if (QFileInfo(live + QStringLiteral("-wal")).size() > 0) {
        removeWithSideFiles(copy);
        conn.open(live, legacyKey());
        r.message = failMessage.arg(QStringLiteral("数据库日志文件 dat.db-wal 仍在使用中。"));
        return r;
    }
    // The empty side files go before the rename, so the new file is never paired with the old
    // file's journal.
    QFile::remove(live + QStringLiteral("-wal"));
    QFile::remove(live + QStringLiteral("-shm"));
    // rename replaces "dat.db" in one step, so a file named "dat.db" exists at every moment.
    if (::rename(QFile::encodeName(copy).constData(), QFile::encodeName(live).constData()) != 0) {
        removeWithSideFiles(copy);
        conn.open(live, legacyKey());
        r.message = failMessage.arg(QStringLiteral("无法替换 dat.db。"));
        return r;
    }
    syncPath(folder);
    reach(reached, "rekey.swapped");
    // The renamed file now opens only with the current key.
    conn.open(live, currentKey());
    r.ok = true;
    return r;
}

}  // namespace tl::store
