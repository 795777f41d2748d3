// The back office's stock work on a large database: each purchase search to its first screen
// with its count and footers; a stocktake of every goods row (backup, applying with "自动删除",
// and the longest the write lock keeps another connection out; one scan into the full list and
// its repaint, saving and loading "pandian.dat"); the sales history of the most sold goods row
// and of a median one. Each beside the raw SQL of the same rows and sums. The stocktake runs on a copy of the database, which it changes.
//
// Usage: bench_stock <program folder> [--runs N]
#include "backoffice/stock/jinhuosheet.h"
#include "backoffice/stock/packdialogs.h"
#include "backoffice/stock/pandianform.h"
#include "backoffice/stock/purchases.h"
#include "backoffice/stock/stocktake.h"
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "common/dbkeys.h"
#include "common/textfile.h"
#include "store/backup.h"
#include "store/db.h"
#include "store/tablemodel.h"

#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace tl;
using namespace tl::bench;

namespace {

// Rows in one screen. fetchScreen reads at most this many, and rawSearch's "limit 30" matches it.
constexpr int kScreen = 30;

// The longest time another connection (as the till's checkout would) finds the file write-locked
// while `work` runs: it asks for the write lock without waiting, again and again.
template <typename F>
double longestLockWhile(const QString& path, const QByteArray& key, F&& work)
{
    // done is written by the calling thread and read by the probe, so it is atomic. longest is
    // written only by the probe and read after join, which orders the two.
    std::atomic<bool> done{false};
    double longest = 0;
    std::thread probe([&] {
        RawDb other(path, key);
        // A zero busy timeout makes BEGIN IMMEDIATE fail at once, instead of waiting, while
        // another connection holds the write lock.
        sqlite3_busy_timeout(other.handle(), 0);
        bool locked = false;
        Clock::time_point since;
        while (!done) {
            // Any result other than SQLITE_OK counts as locked. A successful attempt is rolled
            // back at once, so the probe never keeps the lock itself.
            const bool busy = sqlite3_exec(other.handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK;
            if (!busy)
                sqlite3_exec(other.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            // A change from free to busy starts a locked span, and busy to free ends it. For
            // example, busy from the poll at 10.0 ms and free at 13.6 ms records about 3.6 ms.
            // Resolution is bounded by the 200 µs sleep plus the attempt.
            if (busy && !locked)
                since = Clock::now();
            if (locked && !busy)
                longest = std::max(longest, msSince(since));
            locked = busy;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // A span still open when work finishes is closed here, so a lock held to the very end
        // still counts.
        if (locked)
            longest = std::max(longest, msSince(since));
    });
    try {
        work();
    } catch (...) {
        done = true;
        probe.join();
        throw;
    }
    done = true;
    probe.join();
    return longest;
}

void fetchScreen(const QAbstractItemModel& m)
{
    // Asks for every cell of up to kScreen rows, so the timing includes producing what the first
    // screen shows.
    const int last = std::min(m.rowCount(), kScreen);
    for (int r = 0; r < last; ++r)
        for (int c = 0; c < m.columnCount(); ++c)
            (void)m.data(m.index(r, c));
}

// The raw form of a search: count and sums, then the first screen of joined rows.
void rawSearch(RawDb& raw, const QString& where, const std::vector<QString>& values)
{
    // The condition is pasted into both statements, and the same values bind to ?1, ?2, … in both.
    const QByteArray cond = where.toUtf8();
    Stmt sums(raw.handle(), ("select count(*),total(costprice*amount),total(amount) from goodsIn where " + cond).constData());
    for (size_t i = 0; i < values.size(); ++i)
        sums.bind(int(i) + 1, values[i]);
    sums.drain();
    Stmt rows(raw.handle(), ("select in_id,in_no,sup_name,goodsIn.barcode,name,guige,goodsIn.costprice,goods.price,goodsIn.amount,"
                             "goodsIn.in_date from (goodsIn LEFT JOIN goods ON goods.goods_id=goodsIn.goods_id) LEFT JOIN supplier "
                             "ON goodsIn.pifa_id=supplier.sup_id where " + cond + " order by in_id limit 30")
                                .constData());
    for (size_t i = 0; i < values.size(); ++i)
        rows.bind(int(i) + 1, values[i]);
    rows.drain();
}

// The search condition with positional parameters, for the raw statements.
QString positional(QString where)
{
    // Each named parameter becomes ?N, where N is one more than the count of '?' already present.
    // Numbers therefore follow this list's order, not the text's: "in_date>=:from and in_date<:to"
    // becomes "in_date>=?1 and in_date<?2". A name absent from the text changes nothing, and every
    // occurrence of one name gets the same number.
    for (const char* name : {":in_no", ":barcode", ":pifa_id", ":from", ":to"})
        where.replace(QLatin1String(name), QStringLiteral("?%1").arg(where.count(QLatin1Char('?')) + 1));
    return where;
}

}  // namespace

int main(int argc, char** argv)
{
    // With no platform set, Qt runs offscreen, so the widgets can be built without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const BenchArgs a = parseBenchArgs("bench_stock", app.arguments().mid(1));
    const QByteArray key = tl::currentKey();
    try {
        db::Connection conn;
        conn.open(a.dbPath, key);
        conn.setCacheSize(32768);
        // The purchase-search indexes are created before any timing, so the page and the raw
        // statements both run with them. IF NOT EXISTS leaves a file that already has them as it
        // is.
        for (const QString& s : QStringList{"CREATE INDEX IF NOT EXISTS idx_goodsin_no ON goodsIn(in_no COLLATE NOCASE)",
                                            "CREATE INDEX IF NOT EXISTS idx_goodsin_barcode ON goodsIn(barcode)",
                                            "CREATE INDEX IF NOT EXISTS idx_goodsin_sup ON goodsIn(pifa_id)",
                                            "CREATE INDEX IF NOT EXISTS idx_goodsin_date ON goodsIn(in_date)"})
            conn.execScript(s);   // as the upgrade adds them
        RawDb raw(a.dbPath, key);
        Stmt(raw.handle(), "PRAGMA cache_size=32768").exec();
        std::printf("bench_stock: %s (%lld goods, %lld purchase lines), %d runs\n", qPrintable(a.dbPath),
                    qlonglong(raw.scalar("select count(*) from goods")), qlonglong(raw.scalar("select count(*) from goodsIn")),
                    a.runs);

        // ---- purchase searches ----
        printHeader("purchase searches: first screen, count and footers");
        // The search inputs are drawn from the file itself.
        QString lastDayText, twinBatch, busyBarcode, supplierName;
        {
            Stmt st(raw.handle(), "select max(in_date) from goodsIn");
            st.step();
            lastDayText = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.handle(), 0))).left(10);
            // A batch number that contains lowercase letters is searched in upper case, so this
            // case finds only rows that match regardless of case.
            Stmt twin(raw.handle(), "select in_no from goodsIn where in_no<>upper(in_no) limit 1");
            if (twin.step())
                twinBatch = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(twin.handle(), 0))).toUpper();
            // The barcode with the most purchase lines, giving the largest barcode result.
            Stmt bc(raw.handle(), "select barcode from goodsIn group by barcode order by count(*) desc limit 1");
            if (bc.step())
                busyBarcode = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(bc.handle(), 0)));
            Stmt sup(raw.handle(), "select sup_name from supplier order by sup_id limit 1");
            if (sup.step())
                supplierName = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(sup.handle(), 0)));
        }
        // lastDay is the date part of the newest in_date.
        const QDate lastDay = QDate::fromString(lastDayText, QStringLiteral("yyyy-MM-dd"));
        stock::StockContext ctx;
        ctx.conn = &conn;
        stock::jinhuoSheet page(ctx);
        struct Case {
            const char* name;
            stock::PurchaseSearch search;
        };
        const std::vector<Case> cases = {
            {"batch (two spellings)", stock::BatchSearch(twinBatch)},
            {"barcode (most purchased)", stock::BarcodeSearch(busyBarcode)},
            {"supplier", stock::SupplierSearch(conn, supplierName)},
            {"本日进货", stock::PeriodSearch(stock::PurchaseSearchKind::Today, lastDay)},
            {"本月进货", stock::PeriodSearch(stock::PurchaseSearchKind::Month, lastDay)},
            {"本年进货", stock::PeriodSearch(stock::PurchaseSearchKind::Year, lastDay)},
        };
        for (const Case& c : cases) {
            // The search's parameter values as text, in the order its params are held. They bind
            // positionally to the where text that positional rewrites.
            std::vector<QString> values;
            for (const auto& p : c.search.params)
                values.push_back(p.second.toString());
            const Timing t = measure(a.runs, [&] {
                page.search(c.search);
                fetchScreen(*page.goodsInqry);
            });
            const Timing r = measure(a.runs, [&] { rawSearch(raw, positional(c.search.where), values); });
            // The label shows the rows the model holds and the grid's column-1 footer text, both
            // as left by the last timed search.
            print(std::string(c.name) + " (" + std::to_string(page.goodsInqry->rowCount()) + " of "
                      + page.goodsInqryGrid->footerText(1).toStdString() + ")",
                  t, r);
        }

        // ---- sales history ----
        printHeader("sales history of one goods row: list and totals");
        qint64 top = 0, median = 0;
        {
            // Goods ids ordered from most to least detail lines. top is the first and median the
            // middle one, for example index 3 of 7. With no detail lines, both stay 0.
            Stmt st(raw.handle(), "select goods_id from order_detail group by goods_id order by count(*) desc");
            std::vector<qint64> ids;
            while (st.step())
                ids.push_back(st.integer(0));
            if (!ids.empty()) {
                top = ids.front();
                median = ids[ids.size() / 2];
            }
        }
        for (auto [name, id] : {std::pair<const char*, qint64>{"most sold", top}, {"median", median}}) {
            // A new form for each goods row, its goods_id set before the timed loads.
            stock::TsalehisForm f(ctx);
            f.goods_id = QString::number(id);
            const Timing t = measure(a.runs, [&] {
                f.load();
                fetchScreen(*f.rows);
            });
            // The id's digits are pasted into the raw statements directly.
            const QByteArray idText = QByteArray::number(id);
            const Timing r = measure(a.runs, [&] {
                raw.readAll(("select order_detail.order_id,order_date,seller,sales_name,order_detail.amount,subtotal from "
                             "(order_detail LEFT JOIN orderlist ON order_detail.order_id = orderlist.order_id) LEFT JOIN sales ON "
                             "sales.sales_id=orderlist.Sales_id where goods_id=" + idText + " order by order_date desc")
                                .constData());
                raw.readAll(("select total(order_detail.amount),total(subtotal) from (order_detail LEFT JOIN orderlist ON "
                             "order_detail.order_id = orderlist.order_id) LEFT JOIN sales ON sales.sales_id=orderlist.Sales_id "
                             "where goods_id=" + idText)
                                .constData());
            });
            print(std::string(name) + " (" + std::to_string(f.rows->rowCount()) + " lines)", t, r);
        }

        // ---- stocktake ----
        printHeader("stocktake of every goods row (on a copy)");
        // The temporary folder and everything in it go when dir goes out of scope.
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("dat.db"));
        // The backup's target folder is created first, inside the temporary folder.
        QDir().mkpath(dir.filePath(QStringLiteral("数据库备份")));
        const Timing backup = measure(std::min(a.runs, 3), [&] {
            store::BackupDatabase(conn, dir.filePath(QStringLiteral("数据库备份/bench.nbak")), key);
        }, 0);
        print("backup before the stocktake", backup);
        // This copy is the one the stocktake changes, so a.dbPath is left as it was.
        store::BackupDatabase(conn, copy, key);
        db::Connection work;
        work.open(copy, key);
        work.setCacheSize(32768);
        // Every row scanned as the file stands and counted one more than its stock, so each run
        // changes every goods row, as a stocktake that finds every stock wrong would.
        std::vector<stock::CountRow> rows;
        const auto scanAll = [&](db::Connection& c) {
            rows.clear();
            db::forEachRow(c, QStringLiteral("select barcode,name,class_name,amount,goods_id from goods"), {},
                           [&](const std::vector<QVariant>& v) {
                               stock::CountRow r;
                               r.barcode = v[0].toString();
                               r.name = v[1].toString();
                               r.className = v[2].toString();
                               r.stockText = stock::StockText(v[3]);
                               // A row with empty stock text is counted as 1. Any other row is
                               // counted at stock plus one, for example 12 becomes 13.
                               r.countText = r.stockText.isEmpty() ? QStringLiteral("1") : stock::StockText(v[3].toDouble() + 1);
                               r.goodsId = v[4].toLongLong();
                               rows.push_back(r);
                           });
        };
        const auto applyAll = [&] {
            // A failed apply throws DbError with its message, which main reports.
            const stock::ApplyResult res = stock::ApplyCounts(work, rows, true, QDate::currentDate());
            if (!res.ok)
                throw db::DbError(res.message);
        };
        // Each run rescans work first, so the counts again sit one above the stock the previous
        // apply left.
        const Timing apply = measureEach(a.runs, [&] { scanAll(work); }, applyAll);
        RawDb rawWork(copy, key);
        Stmt(rawWork.handle(), "PRAGMA cache_size=32768").exec();
        // Marks every goods row hidden, then for each counted row writes the count, unhides the
        // row and stamps today's date. All of it runs in one BEGIN IMMEDIATE transaction, so the
        // lock is held from the first update to COMMIT.
        const auto rawLoop = [&] {
            Stmt(rawWork.handle(), "BEGIN IMMEDIATE").exec();
            Stmt(rawWork.handle(), "update goods set hide=-1").exec();
            Stmt up(rawWork.handle(), "update goods set amount=?1,hide=0,in_date=?2 where goods_id=?3");
            // Today's date as "yyyy-MM-dd" bytes, bound into every update.
            const QByteArray day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
            for (const stock::CountRow& r : rows)
                up.bind(1, r.countText.toDouble()).bind(2, day).bind(3, int64_t(r.goodsId)).exec();
            Stmt(rawWork.handle(), "COMMIT").exec();
        };
        const Timing rawApply = measureEach(a.runs, [&] { scanAll(work); }, rawLoop);
        print("apply with 自动删除 (whole)", apply, rawApply);
        // What the till's checkout waits for: the write lock as another connection meets it,
        // beside the raw loop's, which holds it throughout.
        std::vector<double> held, rawHeld;
        // Each round rescans before each timed apply, once under the probe for the class and once
        // for the raw loop.
        for (int i = 0; i < a.runs; ++i) {
            scanAll(work);
            held.push_back(longestLockWhile(copy, key, applyAll));
            scanAll(work);
            rawHeld.push_back(longestLockWhile(copy, key, rawLoop));
        }
        // Closed before the dialog opens its own connection to the same copy.
        work.close();
        print("  write lock held (raw: the loop's)", Timing::of(held), Timing::of(rawHeld));

        // The dialog with the whole list: a scan to its repaint, saving and loading the file.
        stock::StockContext wctx;
        db::Connection dialogConn;
        dialogConn.open(copy, key);
        dialogConn.setCacheSize(32768);
        wctx.conn = &dialogConn;
        wctx.appPath = dir.path() + QLatin1Char('/');
        stock::TpandianForm f(wctx);
        f.list->setRows(rows);
        // show and processEvents put the dialog on screen before any timing.
        f.show();
        QApplication::processEvents();
        // The middle row's barcode, so the scan lands inside the full list.
        const QString code = rows[rows.size() / 2].barcode;
        const Timing scan = measure(a.runs, [&] {
            f.scan(code);
            f.listview->viewport()->repaint();
        });
        print("scan into the full list, repainted", scan);
        // Each save writes the list's text to the form's file through writeAtomic.
        const Timing save = measure(a.runs, [&] { textfile::writeAtomic(f.filePath(), f.list->fileText()); });
        print("save pandian.dat", save);
        const Timing load = measure(a.runs, [&] {
            int skipped = 0;
            // The parse's count of skipped lines is not checked.
            f.list->setRows(stock::CountList::parseFile(textfile::read(f.filePath()), &skipped));
        });
        print("load pandian.dat", load);
    } catch (const db::DbError& e) {
        std::fprintf(stderr, "bench_stock: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
