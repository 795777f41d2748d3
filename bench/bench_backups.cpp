// The till's backup copy of the large database: our copy (its own connection, one read snapshot,
// steps of 4096 pages, a private file checked with quick_check and the shop row, flushed and
// renamed into place) beside a raw sqlite3_backup of the same file in one step followed by a raw
// quick_check of that copy on a fresh connection, all keyed. Target: at most 1.5 times the raw
// copy plus its check.
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "store/backup.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>

using namespace tl::bench;

namespace {

void rawCopy(const QString& from, const QString& to, const QByteArray& key)
{
    RawDb src(from, key);
    sqlite3* dst = nullptr;
    sqlite3_open_v2(to.toUtf8().constData(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_key(dst, key.constData(), int(key.size()));
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", src.handle(), "main");
    const bool ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
    sqlite3_backup_finish(b);
    sqlite3_close(dst);
    if (!ok)
        throw std::runtime_error("raw backup failed");
}

void rawQuickCheck(const QString& path, const QByteArray& key)
{
    RawDb db(path, key);
    Stmt check(db.handle(), "PRAGMA quick_check");
    if (sqlite3_step(check.handle()) != SQLITE_ROW
        || std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(check.handle(), 0)), "ok") != 0)
        throw std::runtime_error("raw quick_check failed");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const BenchArgs args = parseBenchArgs("bench_backups", app.arguments().mid(1));
    const int runs = std::max(args.runs, 3);
    const QByteArray key = tl::currentKey();
    QTemporaryDir tmp(args.folder + QStringLiteral("bench-backups-XXXXXX"));
    const QString ours = tmp.filePath(QStringLiteral("copy.nBAK"));
    const QString rawPath = tmp.filePath(QStringLiteral("raw.nBAK"));
    std::printf("bench_backups: %s (%.1f MB), %d runs\n", qPrintable(args.dbPath),
                double(QFileInfo(args.dbPath).size()) / 1048576.0, runs);
    try {
        printHeader("copy of the whole file");
        const Timing raw = measureEach(runs, [&] { QFile::remove(rawPath); }, [&] { rawCopy(args.dbPath, rawPath, key); });
        const Timing rawCheck = measure(runs, [&] { rawQuickCheck(rawPath, key); });
        const Timing rawBoth = measureEach(
            runs, [&] { QFile::remove(rawPath); },
            [&] {
                rawCopy(args.dbPath, rawPath, key);
                rawQuickCheck(rawPath, key);
            });
        const Timing copy = measureEach(
            runs, [&] { QFile::remove(ours); },
            [&] { tl::store::BackupDatabaseFile(args.dbPath, ours, key); });
        print("BackupDatabaseFile (copy + check)", copy, rawBoth);
        std::printf("%-40s %10.2f\n", "  ratio to raw copy + quick_check", rawBoth.median > 0 ? copy.median / rawBoth.median : 0);
        print("raw copy + raw quick_check", rawBoth);
        print("raw sqlite3_backup, one step", raw);
        print("raw quick_check of the copy", rawCheck);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_backups: %s\n", e.what());
        return 1;
    }
    return 0;
}
