// The sales analysis charts' figures with today fixed: rankings (no sales, 10,010 goods), hours
// (a bare date), year on year in March, 7 days on 30 November, weeks over the turn of the year,
// 12 months, slow sellers (hidden, NULL sold, sold only before, a return), profit without cost and
// an unknown barcode.
#include "backoffice/reports/chartfigures.h"
#include "tests/support/goodsfixture.h"

#include <QtTest>

#include <numeric>

using namespace tl;
using namespace tl::reports;

namespace {

// Test database with an order counter, so each sale gets a fresh id T1, T2 and so on.
struct Sales {
    test::GoodsDb d;
    int n = 0;
    // One order with one line.
    void sell(const QString& when, const QVariant& goodsId, const QString& barcode, double amount, double subtotal)
    {
        // The order's total_money is the line's subtotal, so order totals and line sums agree.
        const QString id = QString("T%1").arg(++n);
        d.exec("insert into orderlist(order_id,total_money,order_date,seller) values(:id,:m,:d,'a')",
               {{":id", id}, {":m", subtotal}, {":d", when}});
        d.exec("insert into order_detail(order_id,barcode,amount,subtotal,goods_id) values(:id,:b,:a,:s,:g)",
               {{":id", id}, {":b", barcode}, {":a", amount}, {":s", subtotal}, {":g", goodsId}});
    }
};

// Returns a copy of one series; at() throws if the figures have fewer series.
std::vector<double> values(const ChartFigures& f, int series = 0) { return f.series.at(size_t(series)); }

}  // namespace

class TestChartFigures : public QObject {
    Q_OBJECT

private slots:
    void rankingWithoutSales()
    {
        Sales s;
        const ChartFigures f = GoodsRanking(QDate(2026, 3, 1), QDate(2026, 3, 31), false).run(s.d.conn);
        // With no sales, the ranking still holds a single "其他" bar of 0.
        QCOMPARE(f.labels, QStringList{"其他"});
        QCOMPARE(values(f), std::vector<double>{0});
        QCOMPARE(f.title, QString("销售量分析"));
        QCOMPARE(f.axisTitle, QString("销售数量"));
    }

    // Nine goods, then "其他" with every goods ranked tenth or lower.
    void rankingOf10010Goods()
    {
        Sales s;
        db::Transaction t(s.d.conn);
        s.d.exec("insert into orderlist(order_id,total_money,order_date,seller) values('R',0,'2026-03-02 10:00:00','a')");
        // One order R holds every line; goods i sells i units for 2i. Everything is written in one
        // transaction, committed once.
        for (int i = 1; i <= 10010; ++i) {
            s.d.exec("insert into goods(barcode,name,hide) values(:b,:n,0)", {{":b", QString::number(i)}, {":n", QString("g%1").arg(i)}});
            // lastInsertId is read when the binding is built, before the detail insert runs, so it
            // is the id of the goods row just inserted.
            s.d.exec("insert into order_detail(order_id,barcode,amount,subtotal,goods_id) values('R',:b,:a,:s,:g)",
                     {{":b", QString::number(i)}, {":a", i}, {":s", 2 * i}, {":g", s.d.conn.lastInsertId()}});
        }
        t.commit();
        const ChartFigures byQty = GoodsRanking(QDate(2026, 3, 1), QDate(2026, 3, 31), false).run(s.d.conn);
        // Nine named goods plus "其他": the highest quantities, g10010 down to g10002 at index 8.
        QCOMPARE(byQty.labels.size(), 10);
        QCOMPARE(byQty.labels.first(), QString("g10010"));
        QCOMPARE(byQty.labels[8], QString("g10002"));
        QCOMPARE(byQty.labels.last(), QString("其他"));
        // "其他" adds goods 1 to 10001: 10001 × 10002 / 2 = 50,015,001 units.
        QCOMPARE(values(byQty).back(), 10001.0 * 10002 / 2);
        const ChartFigures byMoney = GoodsRanking(QDate(2026, 3, 1), QDate(2026, 3, 31), true).run(s.d.conn);
        QCOMPARE(byMoney.title, QString("销售金额分析"));
        QCOMPARE(byMoney.axisTitle, QString("销售金额"));
        // By money the leader is still g10010, with 2 × 10010 = 20020.
        QCOMPARE(values(byMoney).front(), 20020.0);
    }

    void hourlyCountsABareDateAtMidnight()
    {
        Sales s;
        // A date without a time counts at hour 0.
        s.sell("2026-03-05", 1, "A", 1, 4);
        s.sell("2026-03-05 13:59:59", 1, "A", 1, 6);
        s.sell("2026-03-05 13:00:00", 1, "A", 1, -1);   // a return
        s.sell("2025-12-31 13:00:00", 1, "A", 1, 100);  // last year
        const ChartFigures f = HourlyTurnover(QDate(2026, 3, 20)).run(s.d.conn);
        QCOMPARE(f.labels.size(), 24);
        QCOMPARE(f.labels[13], QString("13"));
        QCOMPARE(values(f)[0], 4.0);
        // Hour 13 nets the 6 and the return of -1 to 5; last year's 100 does not reach it.
        QCOMPARE(values(f)[13], 5.0);
    }

    void yearOnYearInMarch()
    {
        Sales s;
        const qint64 g = s.d.addGoods("A", "甲");
        // Only the months up to March are shown, so the April sale is left out.
        s.sell("2025-03-31 20:00:00", g, "A", 1, 30);   // all of last March
        s.sell("2025-04-01 09:00:00", g, "A", 1, 99);   // not shown
        s.sell("2026-01-10 09:00:00", g, "A", 1, 11);
        s.sell("2026-03-15 09:00:00", 999, "Z", 1, 7);
        const ChartFigures f = YearOnYear(QDate(2026, 3, 15), QString()).run(s.d.conn);
        QCOMPARE(f.labels, (QStringList{"一月份", "二月份", "三月份"}));
        QCOMPARE(f.seriesTitles, (QStringList{"2025营业额", "2026营业额"}));
        QCOMPARE(values(f, 0), (std::vector<double>{0, 0, 30}));
        // This year: January 11, February 0, March 7. The sale of goods 999 under barcode Z counts
        // though no goods row carries it.
        QCOMPARE(values(f, 1), (std::vector<double>{11, 0, 7}));
        // The barcode's surrounding spaces are ignored: " A " matches goods A, which drops Z's 7
        // from March.
        const ChartFigures one = YearOnYear(QDate(2026, 3, 15), " A ").run(s.d.conn);
        QCOMPARE(values(one, 1), (std::vector<double>{11, 0, 0}));
        QVERIFY(YearOnYear(QDate(2026, 3, 15), "nope").run(s.d.conn).unknownBarcode);
    }

    void sevenDaysOn30November()
    {
        Sales s;
        // The slots are 24 to 30 November, so the sale one second before midnight on the 23rd is
        // outside them.
        s.sell("2026-11-23 23:59:59", 1, "A", 1, 50);   // before the first slot
        s.sell("2026-11-24 00:00:00", 1, "A", 1, 1);
        s.sell("2026-11-30 22:00:00", 1, "A", 1, 2);
        const ChartFigures f = DayRing(QDate(2026, 11, 30), 7, QString()).run(s.d.conn);
        QCOMPARE(f.title, QString("7天环比分析"));
        QCOMPARE(f.labels, (QStringList{"11-24", "11-25", "11-26", "11-27", "11-28", "11-29", "11-30"}));
        QCOMPARE(values(f), (std::vector<double>{1, 0, 0, 0, 0, 0, 2}));
        const ChartFigures unknown = DayRing(QDate(2026, 11, 30), 30, "nope").run(s.d.conn);
        QVERIFY(unknown.unknownBarcode);
        QCOMPARE(unknown.title, QString("30天环比分析"));
    }

    void weeksOn7January()
    {
        Sales s;
        // Slots run from Monday 15 December. Sunday the 14th falls before them and the 90 is not
        // counted.
        s.sell("2025-12-15 08:00:00", 1, "A", 1, 1);   // Monday of the oldest week
        s.sell("2025-12-14 08:00:00", 1, "A", 1, 90);  // before it
        s.sell("2025-12-29 08:00:00", 1, "A", 1, 3);   // the week that ends on 4 January
        s.sell("2026-01-07 08:00:00", 1, "A", 1, 4);
        const ChartFigures f = WeekRing(QDate(2026, 1, 7), 4, QString()).run(s.d.conn);
        QCOMPARE(f.title, QString("4周环比分析"));
        QCOMPARE(f.labels, (QStringList{"第51周", "第52周", "第1周", "第2周"}));
        // The week of 29 December holds 3, and the week of 7 January holds 4.
        QCOMPARE(values(f), (std::vector<double>{1, 0, 3, 4}));
    }

    // SqliteWeek agrees with the engine's %W over two whole years.
    void weekNumberMatchesSqlite()
    {
        test::GoodsDb d;
        db::Query q(d.conn, "select strftime('%W',:d)");
        // Compares every day of 2025 and 2026 against strftime('%W') computed by the database.
        for (QDate day(2025, 1, 1); day <= QDate(2026, 12, 31); day = day.addDays(1)) {
            q.bind(":d", day.toString("yyyy-MM-dd"));
            q.open();
            QCOMPARE(SqliteWeek(day), q.value(0).toString().toInt());
        }
    }

    void twelveMonths()
    {
        Sales s;
        s.sell("2025-02-28 10:00:00", 1, "A", 1, 80);   // before the first slot
        s.sell("2025-03-01 10:00:00", 1, "A", 1, 5);
        s.sell("2026-02-10 10:00:00", 1, "A", 1, 6);
        const ChartFigures f = MonthRing(QDate(2026, 2, 10), 12, QString()).run(s.d.conn);
        QCOMPARE(f.title, QString("12月环比分析"));
        // Twelve months ending in February start with March of the year before.
        QCOMPARE(f.labels.first(), QString("三月"));
        QCOMPARE(f.labels.last(), QString("二月"));
        const std::vector<double> v = values(f);
        QCOMPARE(v.front(), 5.0);
        QCOMPARE(v.back(), 6.0);
        // The total of 11 shows the 80 from 28 February 2025 is not counted.
        QCOMPARE(std::accumulate(v.begin(), v.end(), 0.0), 11.0);
    }

    void slowSellers()
    {
        Sales s;
        const qint64 sold = s.d.addGoods("S", "卖过", 5);
        const qint64 before = s.d.addGoods("B", "以前卖过", 4);
        const qint64 returned = s.d.addGoods("R", "退货", 3);
        const qint64 never = s.d.addGoods("N", "没卖过", 2);
        // A NULL in goods.sold must still list the goods with 0.
        s.d.exec("update goods set sold=null where goods_id=:g", {{":g", never}});
        s.d.addGoods("H", "隐藏", 1, {}, -1);
        s.sell("2026-03-10 10:00:00", sold, "S", 3, 3);
        s.sell("2025-01-10 10:00:00", before, "B", 9, 9);
        s.sell("2026-03-11 10:00:00", returned, "R", 2, 2);
        s.sell("2026-03-12 10:00:00", returned, "R", -3, -3);
        const SlowSellerFigures f = SlowSellers(QDate(2026, 2, 20), QDate(2026, 3, 20)).run(s.d.conn);
        QStringList rows;
        for (const SlowSeller& r : f.rows)
            rows << r.name + "/" + QString::number(r.sold);
        // Ascending by units sold: R nets 2 − 3 = −1; B sold only before the range and N never
        // sold, both 0; S sold 3. The hidden goods H is not listed.
        QCOMPARE(rows, (QStringList{"退货/-1", "以前卖过/0", "没卖过/0", "卖过/3"}));
        // −1 + 0 + 0 + 3 = 2.
        QCOMPARE(f.soldSum, 2.0);
        // The stock sum covers only goods with hide = 0, the same ones listed.
        QCOMPARE(f.stockSum, s.d.value("select total(amount) from goods where hide=0").toDouble());
    }

    void profitCountsAMissingCostAsZero()
    {
        Sales s;
        const qint64 a = s.d.addGoods("A", "有进价", 0, {}, 0, 10, 4);
        const qint64 b = s.d.addGoods("B", "无进价", 0, {}, 0, 10, 0);
        s.d.exec("update goods set costprice=null where goods_id=:g", {{":g", b}});
        s.sell("2026-03-10 10:00:00", a, "A", 2, 20);
        s.sell("2026-03-10 11:00:00", b, "B", 1, 10);
        s.sell("2026-03-10 12:00:00", 999, "Z", 1, 1);
        const ChartFigures f = ProfitTop10(QDate(2026, 3, 1), QDate(2026, 3, 31)).run(s.d.conn);
        QCOMPARE(f.title, QString("销售利润前十名分析"));
        // The sale of goods 999, which has no goods row, appears with an empty name.
        QCOMPARE(f.labels, (QStringList{"有进价", "无进价", ""}));
        // A: 20 less two units at cost 4 gives 12. B's NULL cost counts as 0, giving 10. The
        // unknown goods keeps its full 1.
        QCOMPARE(values(f), (std::vector<double>{12, 10, 1}));
    }
};

QTEST_MAIN(TestChartFigures)
#include "tst_chartfigures.moc"
