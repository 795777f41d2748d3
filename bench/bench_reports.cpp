// The printed reports and the sales analysis charts through their classes on one long-lived
// connection (the statistics worker's), each beside the best raw figure of the same work in the
// same run: the C API's joined lines of the range summed in a plain loop, or the rewritten SQL.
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

#include <cstdio>
#include <stdexcept>
#include <unordered_map>

using namespace tl::bench;
using namespace tl::reports;

namespace {

constexpr int kCache = 32768;

QString day(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

const char* kRawLines = "select o.order_date,d.goods_id,d.barcode,d.amount,d.subtotal from orderlist o "
                        "cross join order_detail d on d.order_id=o.order_id where o.order_date>=?1 and o.order_date<?2";

// The lines of a range summed per goods row in a plain loop, inside one read transaction.
size_t rawLines(RawDb& raw, const QString& from, const QString& toNext)
{
    std::unordered_map<int64_t, double> sums;
    Stmt(raw.handle(), "BEGIN").exec();
    {
        Stmt st(raw.handle(), kRawLines);
        st.bind(1, from).bind(2, toNext);
        while (st.step())
            sums[sqlite3_column_int64(st.handle(), 1)] += sqlite3_column_double(st.handle(), 4);
    }
    Stmt(raw.handle(), "COMMIT").exec();
    return sums.size();
}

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
    const BenchArgs args = parseBenchArgs("bench_reports", app.arguments().mid(1));
    const int runs = args.runs;
    const QByteArray key = tl::currentKey();
    try {
        RawDb raw(args.dbPath, key);
        Stmt(raw.handle(), "PRAGMA cache_size=32768").exec();
        QDate lastDay;
        {
            Stmt st(raw.handle(), "select max(order_date) from orderlist");
            if (!st.step() || sqlite3_column_type(st.handle(), 0) == SQLITE_NULL)
                throw std::runtime_error("no orders in the database");
            lastDay = QDate::fromString(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.handle(), 0))).left(10),
                                        QStringLiteral("yyyy-MM-dd"));
        }
        const QDate monthFrom = QDate(lastDay.year(), lastDay.month(), 1).addMonths(-1);
        const QDate monthTo = monthFrom.addMonths(1).addDays(-1);
        const QDate yearFrom(lastDay.year(), 1, 1);
        const int fullYear = lastDay.year() - 1;
        qint64 salesId = 1;
        {
            Stmt st(raw.handle(), "select min(sales_id) from sales");
            if (st.step())
                salesId = sqlite3_column_int64(st.handle(), 0);
        }
        std::printf("bench_reports: %s, today taken as %s, month %s..%s, %d runs\n", qPrintable(args.dbPath),
                    qPrintable(day(lastDay)), qPrintable(day(monthFrom)), qPrintable(day(monthTo)), runs);

        printHeader("first run after opening (fresh connection each run)");
        std::unique_ptr<tl::db::Connection> fresh;
        print("open + 详细月报表", measureEach(std::min(runs, 5), [&] { fresh = std::make_unique<tl::db::Connection>(); },
                                              [&] {
                                                  fresh->open(args.dbPath, key);
                                                  fresh->setCacheSize(kCache);
                                                  MonthReport(monthFrom, monthTo, {}).run(*fresh);
                                              }));
        fresh.reset();

        tl::db::Connection conn;
        conn.open(args.dbPath, key);
        conn.setCacheSize(kCache);
        const QString m0 = day(monthFrom), m1 = day(monthTo.addDays(1));
        const QString y0 = day(yearFrom), y1 = day(lastDay.addDays(1));
        const QString two0 = day(QDate(lastDay.year() - 1, 1, 1));
        const Timing rawMonth = measure(runs, [&] { rawLines(raw, m0, m1); });
        const Timing rawYear = measure(runs, [&] { rawLines(raw, y0, y1); });
        const Timing rawTwo = measure(std::min(runs, 5), [&] { rawLines(raw, two0, y1); });
        const QString f0 = QString::number(fullYear) + QStringLiteral("-01-01"), f1 = QString::number(fullYear + 1) + QStringLiteral("-01-01");
        const Timing rawFullYear = measure(std::min(runs, 5), [&] { rawLines(raw, f0, f1); });

        printHeader("reports, warm (class vs the raw joined lines of the same range)");
        print("详细日报表 (last day)", measure(runs, [&] { DayReport(lastDay, {}).run(conn); }),
              measure(runs, [&] { rawLines(raw, day(lastDay), day(lastDay.addDays(1))); }));
        print("详细月报表 (last full month)", measure(runs, [&] { MonthReport(monthFrom, monthTo, {}).run(conn); }), rawMonth);
        print("月销售排行报表 (last full month)", measure(runs, [&] { RankReport(monthFrom, monthTo, true).run(conn); }), rawMonth);
        print("年销售报表 (last full year)", measure(std::min(runs, 5), [&] { YearReport(QString::number(fullYear)).run(conn); }),
              rawFullYear);
        print("低库存报表", measure(runs, [&] { LowStockReport().run(conn); }),
              measure(runs, [&] { drain(raw, "select goods_id,amount from goods where hide=0 and amount<=3", {}); }));
        print("销售记录 (one salesperson, last month)",
              measure(runs, [&] { SalesRecordReport(salesId, monthFrom, monthTo).run(conn); }), rawMonth);

        printHeader("charts, warm (class vs the raw joined lines of the same range)");
        print("量化分析 (last full month)", measure(runs, [&] { GoodsRanking(monthFrom, monthTo, true).run(conn); }), rawMonth);
        print("时间段分析 (this year)", measure(std::min(runs, 5), [&] { HourlyTurnover(lastDay).run(conn); }), rawYear);
        print("同比分析 (two years)", measure(std::min(runs, 5), [&] { YearOnYear(lastDay, {}).run(conn); }), rawTwo);
        print("日环比分析 (30 days)", measure(runs, [&] { DayRing(lastDay, 30, {}).run(conn); }),
              measure(runs, [&] { rawLines(raw, day(lastDay.addDays(-29)), y1); }));
        print("周环比分析 (12 weeks)", measure(runs, [&] { WeekRing(lastDay, 12, {}).run(conn); }),
              measure(runs, [&] { rawLines(raw, day(lastDay.addDays(-84)), y1); }));
        print("月环比分析 (12 months)", measure(std::min(runs, 5), [&] { MonthRing(lastDay, 12, {}).run(conn); }),
              measure(std::min(runs, 5), [&] { rawLines(raw, day(QDate(lastDay.year(), lastDay.month(), 1).addMonths(-11)), y1); }));
        print("滞销分析 (this year)", measure(std::min(runs, 5), [&] { SlowSellers(yearFrom, lastDay).run(conn); }), rawYear);
        print("利润分析 (this year)", measure(std::min(runs, 5), [&] { ProfitTop10(yearFrom, lastDay).run(conn); }), rawYear);

        printHeader("the plain GROUP BY over a year, for the record");
        print("ranking GROUP BY, last full year", measure(std::min(runs, 3), [&] {
                  drain(raw, "Select sum(t.subtotal) as s,t.goods_id,t.barcode,t1.name From order_detail t left join goods t1 "
                             "on t.goods_id=t1.goods_id left join orderlist t2 on t.order_id=t2.order_id where "
                             "t2.order_date>=?1 and t2.order_date<?2 group by t.goods_id,t.barcode,t1.name order by s desc",
                        {f0, f1});
              }, 0));

        printHeader("PDF");
        QTemporaryDir tmp;
        const MonthReportData month = MonthReport(monthFrom, monthTo, {}).run(conn);
        print("详细月报表 layout + PDF", measure(std::min(runs, 3), [&] {
                  tl::report::exportPdf(MonthReportLayout(month, QStringLiteral("￥")), tmp.filePath(QStringLiteral("m.pdf")));
              }, 0));
        QList<tl::labels::QueuedLabel> labels;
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
