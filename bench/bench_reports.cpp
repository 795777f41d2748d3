// The printed reports and the sales analysis charts through their classes on one long-lived
// connection (the statistics worker's), each beside the raw C API doing the same work in the same
// run: the reports' statements with every column read; the lines of the range summed per slot of
// the chart, or per goods row and barcode, sorted and looked up as the rankings do.
// For the record the plain statements' GROUP BY over a year; the first run after opening; the PDF
// of a month report and of 1,000 labels.
//
// Usage: bench_reports <program folder> [--runs N]
#include "backoffice/labels/labellayout.h"
#include "backoffice/reports/chartfigures.h"
#include "backoffice/reports/printedreports.h"
#include "backoffice/reports/reportlayouts.h"
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "common/bandreport.h"
#include "common/dbkeys.h"
#include "store/db.h"

#include <QApplication>
#include <QDate>
#include <QTemporaryDir>
#include <QVariant>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

using namespace tl::bench;
using namespace tl::reports;

namespace {

constexpr int kCache = 32768;

// Ranges are half-open text comparisons: a range that ends on day D is passed as day D+1, so
// `order_date < D+1` keeps every time of day D, whatever follows the date in the stored text.
QString day(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// The raw helpers read these columns by position (0 order date, 1 goods id, 2 barcode, 3 amount, 4
// subtotal), so reordering them breaks every caller. ?1 is inclusive and ?2 exclusive; CROSS JOIN
// keeps orderlist as the outer loop in SQLite.
const char* kRawLines = "select o.order_date,d.goods_id,d.barcode,d.amount,d.subtotal from orderlist o "
                        "cross join order_detail d on d.order_id=o.order_id where o.order_date>=?1 and o.order_date<?2";

// The charts by time slot through the C API: the lines of the range summed per field of their
// order date (`length` bytes from `offset`: the hour, or the day that weeks and months are made of),
// the field looked up only when it changes, as lines come order by order.
size_t rawSlots(RawDb& raw, const QString& from, const QString& toNext, int offset, int length)
{
    // A std::map keeps the slots ordered by their text, and its nodes don't move when others are
    // inserted, so the cached `slot` pointer stays valid.
    std::map<std::string, double> sums;
    // The scan runs inside one transaction that is closed by the COMMIT below, after the block has
    // ended the statement's scope.
    Stmt(raw.handle(), "BEGIN").exec();
    {
        Stmt st(raw.handle(), kRawLines);
        st.bind(1, from).bind(2, toNext);
        sqlite3_stmt* h = st.handle();
        std::string last;
        double* slot = nullptr;
        while (st.step()) {
            // The date is read as a blob with its byte count, so no text conversion is asked for
            // per row.
            const auto* date = static_cast<const char*>(sqlite3_column_blob(h, 0));
            const int size = sqlite3_column_bytes(h, 0);
            // The offset and length pick the slot: offset 11, length 2 takes the hour from
            // "yyyy-MM-dd hh:..."; offset 0, length 10 takes the whole day. A date shorter than
            // offset+length falls into the empty-string slot.
            const std::string field = size >= offset + length ? std::string(date + offset, size_t(length)) : std::string();
            // `!slot` handles the first row: `last` starts empty, so an empty first field would
            // otherwise match it and write through a null pointer.
            if (!slot || field != last) {
                last = field;
                slot = &sums[field];
            }
            *slot += sqlite3_column_double(h, 4);
        }
    }
    Stmt(raw.handle(), "COMMIT").exec();
    // Returns how many distinct slots were summed.
    return sums.size();
}

// The rankings' work through the C API: the lines of the range summed per goods row and barcode
// (first met first), sorted by the sum, the first `named` looked up with `lookup`.
size_t rawRanking(RawDb& raw, const QString& from, const QString& toNext, int valueColumn, size_t named, const char* lookup,
                  const std::unordered_map<int64_t, double>* costs = nullptr)
{
    // One group: its running sum, the goods id it was keyed on, and whether that id was NULL.
    struct Sum {
        double value;
        int64_t id;
        bool noId;
    };
    // Maps a group's key to its position in `sums`, so groups keep the order in which they were
    // first met.
    std::unordered_map<std::string, size_t> index;
    std::vector<Sum> sums;
    Stmt(raw.handle(), "BEGIN").exec();
    {
        Stmt st(raw.handle(), kRawLines);
        st.bind(1, from).bind(2, toNext);
        sqlite3_stmt* h = st.handle();
        std::string key;
        while (st.step()) {
            // sqlite3_column_int64 gives 0 for NULL, so the separate NULL test is what keeps a
            // NULL goods id apart from a real id 0.
            const bool noId = sqlite3_column_type(h, 1) == SQLITE_NULL;
            const int64_t id = sqlite3_column_int64(h, 1);
            key.clear();
            // The key is a tag, the 8 raw id bytes, a second tag and the barcode bytes. The
            // fixed-width id makes the split unambiguous, and the second tag keeps a NULL barcode
            // apart from an empty one.
            key.push_back(noId ? 'N' : 'I');
            key.append(reinterpret_cast<const char*>(&id), sizeof id);
            key.push_back(sqlite3_column_type(h, 2) == SQLITE_NULL ? 'N' : 'B');
            key.append(static_cast<const char*>(sqlite3_column_blob(h, 2)), size_t(sqlite3_column_bytes(h, 2)));
            // The new group's index is sums.size() taken before the push below, so it points at
            // the entry that is about to be added.
            auto [it, added] = index.try_emplace(key, sums.size());
            if (added)
                sums.push_back({0, id, noId});
            // Callers pass column 4, the subtotal.
            double v = sqlite3_column_double(h, valueColumn);
            if (costs) {
                const auto c = costs->find(id);
                // With costs, a line adds subtotal minus cost × amount (column 3). For example,
                // subtotal 30 with amount 2 at cost 10 adds 10. A NULL id, or one missing from the
                // map, uses cost 0.
                v -= (noId || c == costs->end() ? 0 : c->second) * sqlite3_column_double(h, 3);
            }
            sums[it->second].value += v;
        }
    }
    // Sorted by sum, largest first; stable_sort keeps the first-met order among equal sums.
    std::stable_sort(sums.begin(), sums.end(), [](const Sum& a, const Sum& b) { return a.value > b.value; });
    // The lookup is prepared once and rebound for each group. Groups with a NULL id are skipped
    // but still use up a place among the first `named`: with named 10 and two NULL-id groups in
    // the top 10, only 8 lookups run.
    Stmt name(raw.handle(), lookup);
    for (size_t i = 0; i < sums.size() && i < named; ++i) {
        if (sums[i].noId)
            continue;
        name.bind(1, sums[i].id);
        name.drain();
    }
    // Committed after the lookups, so they share the scan's transaction.
    Stmt(raw.handle(), "COMMIT").exec();
    // Returns the number of distinct goods-and-barcode groups.
    return sums.size();
}

// Statements run through the C API in one read transaction, every column of every row read as
// its type gives it, as a class reads its rows.
struct RawStatement {
    const char* sql;
    // Bound in order as ?1, ?2, …; the type held in each QVariant decides which bind is used.
    std::vector<QVariant> params;   // positional
};
// Runs each statement to its end inside one transaction and returns how many cells were non-empty,
// which counts every row read.
int64_t rawRows(RawDb& raw, const std::vector<RawStatement>& statements)
{
    int64_t cells = 0;
    Stmt(raw.handle(), "BEGIN").exec();
    for (const RawStatement& r : statements) {
        Stmt st(raw.handle(), r.sql);
        for (size_t i = 0; i < r.params.size(); ++i) {
            const QVariant& v = r.params[i];
            // QString binds as text and Double as a double; anything else (the qint64 sales id,
            // for instance) binds as a 64-bit integer.
            if (v.typeId() == QMetaType::QString)
                st.bind(int(i) + 1, v.toString());
            else if (v.typeId() == QMetaType::Double)
                st.bind(int(i) + 1, v.toDouble());
            else
                st.bind(int(i) + 1, int64_t(v.toLongLong()));
        }
        sqlite3_stmt* h = st.handle();
        while (st.step()) {
            // Every column of every row is read: text counts when it is non-empty and its first
            // byte is not zero, NULL is skipped, and any other type is read as a double and counts
            // when it is not zero.
            for (int c = 0, n = sqlite3_column_count(h); c < n; ++c) {
                switch (sqlite3_column_type(h, c)) {
                case SQLITE_TEXT:
                    cells += sqlite3_column_bytes(h, c) > 0 && sqlite3_column_text(h, c)[0] != 0;
                    break;
                case SQLITE_NULL:
                    break;
                default:
                    cells += sqlite3_column_double(h, c) != 0;
                }
            }
        }
    }
    Stmt(raw.handle(), "COMMIT").exec();
    return cells;
}

// 滞销分析's work: quantities per goods row, the visible rows' ids, the 100 least sold looked up.
size_t rawSlowSellers(RawDb& raw, const QString& from, const QString& toNext)
{
    // Total quantity (column 3) per goods id; lines with a NULL goods id are left out.
    std::unordered_map<int64_t, double> sold;
    std::vector<std::pair<double, int64_t>> all;
    Stmt(raw.handle(), "BEGIN").exec();
    {
        Stmt st(raw.handle(), kRawLines);
        st.bind(1, from).bind(2, toNext);
        while (st.step())
            if (sqlite3_column_type(st.handle(), 1) != SQLITE_NULL)
                sold[sqlite3_column_int64(st.handle(), 1)] += sqlite3_column_double(st.handle(), 3);
        // Only goods with hide=0 are ranked; a visible goods with no lines in the range gets
        // quantity 0.
        Stmt visible(raw.handle(), "select goods_id from goods where hide=0");
        while (visible.step()) {
            const int64_t id = sqlite3_column_int64(visible.handle(), 0);
            const auto it = sold.find(id);
            all.emplace_back(it == sold.end() ? 0 : it->second, id);
        }
        // At most 100 rows are looked up; fewer when there are fewer visible goods.
        const size_t keep = std::min<size_t>(all.size(), 100);
        // Pairs order by quantity and then by id, so the least sold come first and ties go to the
        // lower id.
        std::partial_sort(all.begin(), all.begin() + ptrdiff_t(keep), all.end());
        Stmt row(raw.handle(), "select barcode,name,amount from goods where goods_id=?1");
        for (size_t i = 0; i < keep; ++i) {
            row.bind(1, all[i].second);
            row.drain();
        }
    }
    Stmt(raw.handle(), "COMMIT").exec();
    // Returns the number of visible goods ranked.
    return all.size();
}

// Binds the texts as ?1, ?2, … in order, runs the statement through Stmt::drain and returns what
// that gives.
int64_t drain(RawDb& raw, const char* sql, const QStringList& texts)
{
    Stmt st(raw.handle(), sql);
    for (int i = 0; i < texts.size(); ++i)
        st.bind(i + 1, texts[i]);
    return st.drain();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);   // fonts for the layouts
    // mid(1) drops the program's own name before the folder and options are parsed.
    const BenchArgs args = parseBenchArgs("bench_reports", app.arguments().mid(1));
    const int runs = args.runs;
    const QByteArray key = tl::currentKey();
    try {
        RawDb raw(args.dbPath, key);
        // This literal must match kCache so the raw side reads with the same cache as the classes.
        Stmt(raw.handle(), "PRAGMA cache_size=32768").exec();
        QDate lastDay;
        {
            // The latest order date stands in for today; an empty orderlist or a NULL maximum
            // throws, and only the first 10 characters (the date) are parsed.
            Stmt st(raw.handle(), "select max(order_date) from orderlist");
            if (!st.step() || sqlite3_column_type(st.handle(), 0) == SQLITE_NULL)
                throw std::runtime_error("no orders in the database");
            lastDay = QDate::fromString(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.handle(), 0))).left(10),
                                        QStringLiteral("yyyy-MM-dd"));
        }
        // The month before lastDay's month: monthFrom is its first day and monthTo its last, so a
        // lastDay in the middle of a month measures the whole month before it.
        const QDate monthFrom = QDate(lastDay.year(), lastDay.month(), 1).addMonths(-1);
        const QDate monthTo = monthFrom.addMonths(1).addDays(-1);
        const QDate yearFrom(lastDay.year(), 1, 1);
        // The last complete calendar year, the one before lastDay's year.
        const int fullYear = lastDay.year() - 1;
        qint64 salesId = 1;
        {
            // The lowest sales id, used by the salesperson report and its raw twin.
            Stmt st(raw.handle(), "select min(sales_id) from sales");
            if (st.step())
                salesId = sqlite3_column_int64(st.handle(), 0);
        }
        // Falls back to 3 when the setting row is missing or NULL; the raw low-stock statement
        // binds this as ?1.
        double lowThreshold = 3;
        {
            Stmt st(raw.handle(), "select low_warning from setting limit 1");
            if (st.step() && sqlite3_column_type(st.handle(), 0) != SQLITE_NULL)
                lowThreshold = sqlite3_column_double(st.handle(), 0);
        }
        std::printf("bench_reports: %s, today taken as %s, month %s..%s, %d runs\n", qPrintable(args.dbPath),
                    qPrintable(day(lastDay)), qPrintable(day(monthFrom)), qPrintable(day(monthTo)), runs);

        printHeader("first run after opening (fresh connection each run)");
        // measureEach gets one callable that builds a new Connection and one that opens it, sets
        // the cache and runs the month report, so each run starts on a connection that has read
        // nothing yet.
        std::unique_ptr<tl::db::Connection> fresh;
        print("open + 详细月报表", measureEach(std::min(runs, 5), [&] { fresh = std::make_unique<tl::db::Connection>(); },
                                              [&] {
                                                  fresh->open(args.dbPath, key);
                                                  fresh->setCacheSize(kCache);
                                                  MonthReport(monthFrom, monthTo, {}).run(*fresh);
                                              }));
        // The fresh connection is released before the long-lived one opens.
        fresh.reset();

        // One connection shared by every class run below, opened and sized the same way as the
        // fresh ones.
        tl::db::Connection conn;
        conn.open(args.dbPath, key);
        conn.setCacheSize(kCache);
        // m1, y1 and f1 are exclusive ends, each one day or one year past the last included day;
        // two0 is the first day of the previous year.
        const QString m0 = day(monthFrom), m1 = day(monthTo.addDays(1));
        const QString y0 = day(yearFrom), y1 = day(lastDay.addDays(1));
        const QString two0 = day(QDate(lastDay.year() - 1, 1, 1));
        const QString f0 = QString::number(fullYear) + QStringLiteral("-01-01"), f1 = QString::number(fullYear + 1) + QStringLiteral("-01-01");

        printHeader("reports, warm (class vs the raw C API doing the same work)");
        const QString d0 = day(lastDay), d1 = day(lastDay.addDays(1));
        // Each print pairs the class timing with the raw timing of the same work over the same
        // day.
        print("详细日报表 (last day)", measure(runs, [&] { DayReport(lastDay, {}).run(conn); }),
              measure(runs, [&] {
                  rawRows(raw, {{"select d.order_id,d.barcode,g.name,g.guige,d.amount,g.price,d.subtotal from order_detail d "
                                 "left join goods g on g.goods_id=d.goods_id where d.order_id in (select o.order_id from "
                                 "orderlist o where o.order_date>=?1 and o.order_date<?2) order by d.detail_id",
                                 {d0, d1}},
                                {"select o.order_id,o.order_date,o.card_id,o.seller,s.sales_name,o.total_money from orderlist o "
                                 "left join sales s on s.sales_id=o.Sales_id where o.order_date>=?1 and o.order_date<?2 "
                                 "order by o.order_date,o.rowid",
                                 {d0, d1}}});
              }));
        print("详细月报表 (last full month)", measure(runs, [&] { MonthReport(monthFrom, monthTo, {}).run(conn); }),
              measure(runs, [&] {
                  rawRows(raw, {{"select o.order_date,o.order_id,o.card_id,o.total_money,o.cash,o.yinlian,o.total_cost,o.seller,"
                                 "s.sales_name,date(o.order_date) from orderlist o left join sales s on s.sales_id=o.Sales_id "
                                 "where o.order_date>=?1 and o.order_date<?2 order by o.order_date,o.rowid",
                                 {m0, m1}},
                                {"select total(d.amount) from orderlist o cross join order_detail d on d.order_id=o.order_id "
                                 "where o.order_date>=?1 and o.order_date<?2",
                                 {m0, m1}},
                                {"select total(recharge) from recharge_his where recharge_date>=?1 and recharge_date<?2", {m0, m1}}});
              }));
        // Sums by subtotal (column 4) and names the top 100, as the ranking report does.
        print("月销售排行报表 (last full month)", measure(runs, [&] { RankReport(monthFrom, monthTo, true).run(conn); }),
              measure(runs, [&] { rawRanking(raw, m0, m1, 4, 100, "select name,goods_no,class_name,price from goods where goods_id=?1"); }));
        // Year-sized scans are capped at 5 runs.
        print("年销售报表 (last full year)", measure(std::min(runs, 5), [&] { YearReport(QString::number(fullYear)).run(conn); }),
              measure(std::min(runs, 5), [&] {
                  // The strftime year test repeats the range check; the raw statement keeps it so
                  // both sides filter the same way.
                  rawRows(raw, {{"select strftime('%m',order_date),total_money,total_cost from orderlist where order_date>=?1 and "
                                 "order_date<?2 and strftime('%Y',order_date)=substr(?1,1,4)",
                                 {f0, f1}},
                                {"select total(d.amount) from orderlist o cross join order_detail d on d.order_id=o.order_id "
                                 "where o.order_date>=?1 and o.order_date<?2 and strftime('%Y',o.order_date)=substr(?1,1,4)",
                                 {f0, f1}}});
              }));
        print("低库存报表", measure(runs, [&] { LowStockReport().run(conn); }), measure(runs, [&] {
                  rawRows(raw, {{"select low_warning from setting limit 1", {}},
                                {"select g.barcode,g.goods_no,g.name,g.guige,g.amount,g.costprice,s.sup_name,g.class_name "
                                 "from goods g left join supplier s on s.sup_id=(select i.pifa_id from goodsIn i where "
                                 "i.goods_id=g.goods_id order by i.in_date desc,i.in_id desc limit 1) "
                                 "where g.hide=0 and g.amount<=?1 order by s.sup_name,g.amount,g.goods_id",
                                 {lowThreshold}}});
              }));
        print("销售记录 (one salesperson, last month)",
              measure(runs, [&] { SalesRecordReport(salesId, monthFrom, monthTo).run(conn); }), measure(runs, [&] {
                  rawRows(raw, {{"select sales_name from sales where sales_id=?1", {salesId}},
                                {"select d.order_id,d.barcode,g.name,g.guige,d.amount,g.price,d.subtotal from order_detail d "
                                 "left join goods g on g.goods_id=d.goods_id where d.order_id in (select o.order_id from "
                                 "orderlist o where o.order_date>=?1 and o.order_date<?2 and o.Sales_id=?3) order by d.detail_id",
                                 {m0, m1, salesId}},
                                {"select o.order_id,o.order_date,o.card_id,o.seller,o.total_money from orderlist o where "
                                 "o.order_date>=?1 and o.order_date<?2 and o.Sales_id=?3 order by o.order_date,o.rowid",
                                 {m0, m1, salesId}}});
              }));

        printHeader("charts, warm (class vs the raw C API doing the same work)");
        // The same grouping as the ranking report, but only 9 names are looked up.
        print("量化分析 (last full month)", measure(runs, [&] { GoodsRanking(monthFrom, monthTo, true).run(conn); }),
              measure(runs, [&] { rawRanking(raw, m0, m1, 4, 9, "select name from goods where goods_id=?1"); }));
        // Slots by hour: 2 bytes from offset 11 of the order date.
        print("时间段分析 (this year)", measure(std::min(runs, 5), [&] { HourlyTurnover(lastDay).run(conn); }),
              measure(std::min(runs, 5), [&] { rawSlots(raw, y0, y1, 11, 2); }));
        // Two calendar years summed per day, from the start of last year to lastDay.
        print("同比分析 (two years)", measure(std::min(runs, 5), [&] { YearOnYear(lastDay, {}).run(conn); }),
              measure(std::min(runs, 5), [&] { rawSlots(raw, two0, y1, 0, 10); }));
        // lastDay-29 through lastDay inclusive is 30 days.
        print("日环比分析 (30 days)", measure(runs, [&] { DayRing(lastDay, 30, {}).run(conn); }),
              measure(runs, [&] { rawSlots(raw, day(lastDay.addDays(-29)), y1, 0, 10); }));
        // Qt numbers Monday as 1, so subtracting dayOfWeek-1 gives the Monday of lastDay's week,
        // and 77 days more gives the Monday 11 weeks earlier: 12 weeks in all. A Wednesday steps
        // back 2 days, then 77.
        print("周环比分析 (12 weeks)", measure(runs, [&] { WeekRing(lastDay, 12, {}).run(conn); }),
              measure(runs, [&] { rawSlots(raw, day(lastDay.addDays(-(lastDay.dayOfWeek() - 1) - 77)), y1, 0, 10); }));
        // The first day of lastDay's month minus 11 months gives 12 months including the current
        // one.
        print("月环比分析 (12 months)", measure(std::min(runs, 5), [&] { MonthRing(lastDay, 12, {}).run(conn); }),
              measure(std::min(runs, 5), [&] { rawSlots(raw, day(QDate(lastDay.year(), lastDay.month(), 1).addMonths(-11)), y1, 0, 10); }));
        print("滞销分析 (this year)", measure(std::min(runs, 5), [&] { SlowSellers(yearFrom, lastDay).run(conn); }),
              measure(std::min(runs, 5), [&] { rawSlowSellers(raw, y0, y1); }));
        print("利润分析 (this year)", measure(std::min(runs, 5), [&] { ProfitTop10(yearFrom, lastDay).run(conn); }),
              measure(std::min(runs, 5), [&] {
                  // The cost map is filled inside the timed callable, so reading the goods costs
                  // is counted in the raw figure.
                  std::unordered_map<int64_t, double> costs;
                  Stmt cost(raw.handle(), "select goods_id,ifnull(costprice,0) from goods");
                  while (cost.step())
                      costs.emplace(sqlite3_column_int64(cost.handle(), 0), sqlite3_column_double(cost.handle(), 1));
                  rawRanking(raw, y0, y1, 4, 10, "select name from goods where goods_id=?1", &costs);
              }));

        printHeader("the plain GROUP BY over a year, for the record");
        print("ranking GROUP BY, last full year", measure(std::min(runs, 3), [&] {
                  drain(raw, "Select sum(t.subtotal) as s,t.goods_id,t.barcode,t1.name From order_detail t left join goods t1 "
                             "on t.goods_id=t1.goods_id left join orderlist t2 on t.order_id=t2.order_id where "
                             "t2.order_date>=?1 and t2.order_date<?2 group by t.goods_id,t.barcode,t1.name order by s desc",
                        {f0, f1});
              }, 0));

        printHeader("PDF");
        QTemporaryDir tmp;
        // The month data is built once, outside the timing, so the figures below cover only the
        // layout and the PDF.
        const MonthReportData month = MonthReport(monthFrom, monthTo, {}).run(conn);
        print("详细月报表 layout + PDF", measure(std::min(runs, 3), [&] {
                  tl::report::exportPdf(MonthReportLayout(month, QStringLiteral("￥")), tmp.filePath(QStringLiteral("m.pdf")));
              }, 0));
        QList<tl::labels::QueuedLabel> labels;
        // Each label gets its own id, barcode text and name from i, all at the same price.
        for (int i = 0; i < 1000; ++i)
            labels << tl::labels::QueuedLabel{i + 1, QStringLiteral("69%1").arg(10000000000LL + i), QStringLiteral("商品%1").arg(i), 12.5};
        print("1,000 labels, 4×11 sheets, PDF", measure(std::min(runs, 3), [&] {
                  tl::report::exportPdf(tl::labels::SheetReport(labels, 1, QStringLiteral("￥")), tmp.filePath(QStringLiteral("l.pdf")));
              }, 0));
        print("1,000 labels, label printer, PDF", measure(std::min(runs, 3), [&] {
                  tl::report::exportPdf(tl::labels::LabelPrinterReport(labels, 40, 30, QStringLiteral("￥")),
                                        tmp.filePath(QStringLiteral("p.pdf")));
              }, 0));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_reports: %s\n", e.what());
        return 1;
    }
    return 0;
}
