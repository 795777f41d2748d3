// The till's backup copy of the large database: our copy (its own connection, one read snapshot,
// steps of 4096 pages, a private file checked with quick_check and the shop row, flushed and
// renamed into place) beside a raw sqlite3_backup of the same file in one step, both keyed.
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "store/backup.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace tl::bench;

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
        const Timing raw = measureEach(
            runs, [&] { QFile::remove(rawPath); },
            [&] {
                RawDb src(args.dbPath, key);
                sqlite3* dst = nullptr;
                sqlite3_open_v2(rawPath.toUtf8().constData(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
                sqlite3_key(dst, key.constData(), int(key.size()));
                sqlite3_backup* b = sqlite3_backup_init(dst, "main", src.handle(), "main");
                const bool ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
                sqlite3_backup_finish(b);
                sqlite3_close(dst);
                if (!ok)
                    throw std::runtime_error("raw backup failed");
            });
        const Timing copy = measureEach(
            runs, [&] { QFile::remove(ours); },
            [&] { tl::store::BackupDatabaseFile(args.dbPath, ours, key); });
        print("BackupDatabaseFile (checked)", copy, raw);
        print("raw sqlite3_backup, one step", raw);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_backups: %s\n", e.what());
        return 1;
    }
    return 0;
}
