/*
 * Helpers that break one page of an encrypted SQLite database on disk for tests. Both entry points
 * call rootPageOf first, which opens the file, folds the WAL into it and returns the table's root
 * page number and the page size. damageTablePage copies the file, drops the table in the copy with
 * secure_delete, and writes the copy's page over the original. garblePage inverts 16 bytes in the
 * middle of that page in place.
 */
#include "tests/support/damage.h"

#include "store/db.h"

#include <QFile>

namespace tl::test {

namespace {

// Root page of a table: its 1-based number in the file and the database page size in bytes.
struct Page {
    int number = 0;
    qint64 size = 0;
};

// The root page of `table`, with the journal folded into the file first.
Page rootPageOf(const QString& path, const QByteArray& key, const QString& table)
{
    // The connection closes when it leaves scope, so no handle is left open before the caller
    // edits the file.
    Page p;
    db::Connection c;
    c.open(path, key);
    // TRUNCATE moves every page from the WAL into the main file and empties the WAL, so the page
    // at its offset on disk is the current one.
    c.execScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    db::Query q(c, QStringLiteral("select rootpage from sqlite_master where type='table' and name=:t"));
    q.bind(QStringLiteral(":t"), table);
    q.open();
    if (q.isEmpty())
        throw db::DbError(QStringLiteral("no table ") + table);
    // Page numbers start at 1, so the page's byte offset is (number - 1) * size: page 3 with
    // 4096-byte pages starts at 8192.
    p.number = q.value(0).toInt();
    db::Query size(c, QStringLiteral("PRAGMA page_size"));
    size.open();
    p.size = size.value(0).toLongLong();
    return p;
}

}  // namespace

int damageTablePage(const QString& path, const QByteArray& key, const QString& table)
{
    const Page root = rootPageOf(path, key, table);
    const qint64 pageSize = root.size;
    // The twin shares the salt and key, so its pages authenticate in the original.
    const QString twin = path + QStringLiteral(".twin");
    // Removes a twin left by an earlier run, because QFile::copy does not overwrite an existing
    // file.
    QFile::remove(twin);
    if (!QFile::copy(path, twin))
        throw db::DbError(QStringLiteral("cannot copy ") + path);
    {
        db::Connection c;
        c.open(twin, key);
        // secure_delete overwrites the freed pages of the dropped table, and the checkpoint writes
        // them into the twin's main file before the connection closes.
        c.execScript(QStringLiteral("PRAGMA secure_delete=ON; DROP TABLE \"%1\"; PRAGMA wal_checkpoint(TRUNCATE)").arg(table));
    }
    QFile in(twin);
    if (!in.open(QIODevice::ReadOnly) || !in.seek((root.number - 1) * pageSize))
        throw db::DbError(QStringLiteral("cannot read ") + twin);
    const QByteArray page = in.read(pageSize);
    in.close();
    // Deletes the twin together with its WAL and shared-memory files.
    for (const char* side : {"", "-wal", "-shm"})
        QFile::remove(twin + QLatin1String(side));
    QFile out(path);
    if (page.size() != pageSize || !out.open(QIODevice::ReadWrite) || !out.seek((root.number - 1) * pageSize))
        throw db::DbError(QStringLiteral("cannot write ") + path);
    // Throws if the twin's page equals the original, because the file would then be left unbroken.
    if (out.read(pageSize) == page)
        throw db::DbError(QStringLiteral("the page did not change"));
    // The read moved the position forward, so it seeks back before writing over the same page.
    out.seek((root.number - 1) * pageSize);
    out.write(page);
    return root.number;
}

int garblePage(const QString& path, const QByteArray& key, const QString& table)
{
    const Page root = rootPageOf(path, key, table);
    QFile file(path);
    // Offset of the page's middle byte: page 2 with 4096-byte pages gives 4096 + 2048 = 6144.
    const qint64 middle = (root.number - 1) * root.size + root.size / 2;
    if (!file.open(QIODevice::ReadWrite) || !file.seek(middle))
        throw db::DbError(QStringLiteral("cannot open ") + path);
    QByteArray bytes = file.read(16);
    if (bytes.size() != 16)
        throw db::DbError(QStringLiteral("cannot read ") + path);
    // Bitwise inversion changes every byte, so the 16 bytes written always differ from what was
    // there.
    for (char& b : bytes)
        b = char(~b);
    file.seek(middle);
    file.write(bytes);
    return root.number;
}

}  // namespace tl::test
