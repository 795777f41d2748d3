// The maintenance of "系统设置" on the large database, each beside the raw work it consists of:
// the manual backup beside a raw backup-API copy; the restore (private copy, checks, opening
// procedure, swap) beside a raw file copy + integrity_check + keyed open; "清空销售数据" (its
// backup apart) beside the two raw deletes in one transaction; the salespeople page (refill test,
// rows, this month's grouped sum) warm beside its raw grouped query.
//
// Usage: bench_maintenance <program folder> [--runs N]
#include "backoffice/settings/maintenance.h"
#include "backoffice/users/usersheets.h"
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "common/dbkeys.h"
#include "store/db.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>

using namespace tl::bench;

namespace {

// Raw baseline for the manual backup: the source is opened through RawDb with the key, a
// destination is created and keyed, and one backup step of -1 copies every page. The copy throws
// when init returns null or the step ends with anything but SQLITE_DONE.
void rawBackup(const QString& from, const QString& to, const QByteArray& key)
{
    // Each run creates the destination afresh rather than opening the file the previous run left.
    QFile::remove(to);
    RawDb src(from, key);
    sqlite3* dest = nullptr;
    sqlite3_open_v2(to.toUtf8().constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The destination is keyed before any page is written, so the copy is encrypted with the same
    // key as the source.
    sqlite3_key(dest, key.constData(), int(key.size()));
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", src.handle(), "main");
    if (!b || sqlite3_backup_step(b, -1) != SQLITE_DONE)
        throw std::runtime_error("raw backup failed");
    sqlite3_backup_finish(b);
    sqlite3_close(dest);
}

// QFile::copy refuses to overwrite an existing file, so the target is removed first. A failed copy
// throws, and the catch in main ends the bench with exit code 1.
void copyFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw std::runtime_error("copy failed");
}

}  // namespace

int main(int argc, char** argv)
{
    // Set unconditionally: the salespeople page is a widget and needs a QApplication, and this
    // runs it without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const BenchArgs args = parseBenchArgs("bench_maintenance", app.arguments().mid(1));
    const int runs = args.runs;
    // The one key used by every connection on both sides, so neither side pays for a different
    // key.
    const QByteArray key = tl::currentKey();
    try {
        // The scratch folder lies inside the program folder and is removed with everything in it
        // when work goes out of scope.
        QTemporaryDir work(args.folder + QStringLiteral("bench-maint-XXXXXX"));
        // Written by every manual-backup run and then read as the source of the restore and clear
        // runs, so the backup section must run first.
        const QString backup = work.filePath(QStringLiteral("备份.nBAK"));
        const QString rawCopy = work.filePath(QStringLiteral("raw.nBAK"));
        std::printf("bench_maintenance: %s, %d runs\n", qPrintable(args.dbPath), runs);

        printHeader("manual backup");
        const Timing ours = measure(runs, [&] {
            const auto r = tl::bo::backupDatabaseTo(args.dbPath, key, backup);
            if (!r.ok)
                throw std::runtime_error(r.message.toStdString());
        });
        const Timing raw = measure(runs, [&] { rawBackup(args.dbPath, rawCopy, key); });
        print("backup (checked, renamed)", ours, raw);

        printHeader("restore");
        // A program folder of its own whose "dat.db" the backup replaces each run.
        const QString folder = work.filePath(QStringLiteral("prog")) + QLatin1Char('/');
        QDir().mkpath(folder);
        // The two .ini files sit beside dat.db here as they do in the real program folder;
        // restoreDatabase and initialiseData are given only the folder.
        for (const char* f : {"keys.ini", "newdb.ini"})
            QFile::copy(args.folder + QLatin1String(f), folder + QLatin1String(f));
        // Before each restore the folder is reset: dat.db is replaced by the backup and 数据库备份 is
        // removed, so every restore starts from the same state.
        const Timing restore = measureEach(
            runs,
            [&] {
                copyFile(backup, folder + QStringLiteral("dat.db"));
                QDir(folder + QStringLiteral("数据库备份")).removeRecursively();
            },
            [&] {
                const auto r = tl::bo::restoreDatabase(folder, backup, [] {});
                if (!r.ok)
                    throw std::runtime_error(r.message.toStdString());
            });
        // Raw restore: copy the file, open it with the key, require integrity_check to yield
        // exactly one row, then read shop_info so real pages are decrypted.
        const Timing rawRestore = measure(runs, [&] {
            copyFile(backup, rawCopy);
            RawDb db(rawCopy, key);
            if (db.readAll("PRAGMA integrity_check") != 1)
                throw std::runtime_error("integrity_check");
            db.scalar("select count(*) from shop_info");
        });
        print("restore (copy, checks, upgrade, swap)", restore, rawRestore);

        printHeader("清空销售数据");
        const QString initFolder = work.filePath(QStringLiteral("init")) + QLatin1Char('/');
        QDir().mkpath(initFolder);
        for (const char* f : {"keys.ini", "newdb.ini"})
            QFile::copy(args.folder + QLatin1String(f), initFolder + QLatin1String(f));
        std::vector<double> deletes;
        // Runs + 1 passes; the first (i == 0) is a warm-up and is dropped, leaving exactly runs
        // samples in deletes.
        for (int i = 0; i <= runs; ++i) {
            copyFile(backup, initFolder + QStringLiteral("dat.db"));
            QDir(initFolder + QStringLiteral("数据库备份")).removeRecursively();
            Clock::time_point start;
            // The clock starts when initialiseData reports "init.backup" and stops when it
            // returns, so the sample covers only the work after that report.
            const auto r = tl::bo::initialiseData(initFolder, key, {0}, [&](const char* at) {
                if (std::strcmp(at, "init.backup") == 0)
                    start = Clock::now();
            });
            if (!r.ok)
                throw std::runtime_error(r.message.toStdString());
            if (i > 0)
                deletes.push_back(msSince(start));
        }
        // The raw side also gets a fresh copy before each run, then both deletes inside one
        // explicit transaction so they commit once.
        const Timing rawDeletes = measureEach(
            runs, [&] { copyFile(backup, rawCopy); },
            [&] {
                RawDb db(rawCopy, key);
                Stmt(db.handle(), "BEGIN").exec();
                Stmt(db.handle(), "delete from order_detail").exec();
                Stmt(db.handle(), "delete from orderlist").exec();
                Stmt(db.handle(), "COMMIT").exec();
            });
        print("clear sales (backup apart)", Timing::of(deletes), rawDeletes);

        printHeader("销售导购 page (warm)");
        tl::db::Connection conn;
        conn.open(args.dbPath, key);
        conn.setCacheSize(32768);
        tl::bo::TSalesSheet page(conn, [] { return QStringLiteral("￥"); }, {});
        // The third argument is the number of warm-up runs before the timed ones.
        const Timing pageTime = measure(runs, [&] { page.SalesSheetShow(); }, 2);
        RawDb rawDb(args.dbPath, key);
        // The same cache size as the page's connection, so both sides read with equal caches.
        Stmt(rawDb.handle(), "PRAGMA cache_size=32768").exec();
        const QDate today = QDate::currentDate();
        const QByteArray from = QDate(today.year(), today.month(), 1).toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        // For example, on 2026-12-13 the bounds are "2026-12-01" and "2027-01-01", and addMonths
        // carries the year. Text comparison keeps an order_date such as "2026-12-31 10:00:00"
        // inside the range and "2027-01-01 00:00:00" outside it.
        const QByteArray to = QDate(today.year(), today.month(), 1).addMonths(1).toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        const Timing rawPage = measure(
            runs,
            [&] {
                // Prepared inside each run, so preparation counts on the raw side as it does for
                // the page.
                Stmt st(rawDb.handle(), "select Sales_id,sum(total_money) from orderlist where order_date>=?1 and "
                                        "order_date<?2 and Sales_id is not null group by Sales_id");
                st.bind(1, from).bind(2, to);
                st.drain();
            },
            2);
        print("salespeople page", pageTime, rawPage);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_maintenance: %s\n", e.what());
        return 1;
    }
    return 0;
}
