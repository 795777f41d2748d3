// The rankings, charts and the ranking report against the plain reading of the same lines: every
// line of the range in the order the orders were stored (by time, then storing order), summed in
// that order. The fixture has many orders stored at the same moment with order numbers out of
// storing order, ties in the rankings, goods rows sharing a barcode and a row sold under two
// barcodes, lines without a goods row or with a deleted one, returns, hidden rows and missing costs,
// and amounts whose sums depend on the order they are added in: the figures must match bit for bit.
#include "backoffice/reports/chartfigures.h"
#include "backoffice/reports/printedreports.h"
#include "tests/support/goodsfixture.h"

#include <QtTest>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <numeric>
#include <random>

using namespace tl;
using namespace tl::reports;

namespace {

// End day of every slot chart. Fixture days run from 1 January 2025 to 26 March 2026, so ranges
// ending here leave some lines out.
const QDate kToday(2026, 3, 20);

// One sale line as read back. date is the stored order_date text, which may lack a time. goodsId
// and barcode stay variants so NULL stays apart from empty or zero.
struct Line {
    QString date;
    QVariant goodsId;
    QVariant barcode;
    double amount = 0, subtotal = 0;
    qint64 detailId = 0;
};

// The fixed seed 7 makes every run store the same rows. All inserts go in one transaction,
// committed at the end of the constructor.
struct Shop {
    test::GoodsDb d;

    Shop()
    {
        std::mt19937 rng(7);
        // pick(n) gives 0 to n − 1 as the generator's output modulo n.
        const auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
        db::Transaction t(d.conn);
        std::vector<qint64> goods;
        for (int i = 0; i < 30; ++i) {
            // Rows 0 and 1 share a barcode; every fifth row is hidden; every seventh has no cost.
            const QString barcode = i == 1 ? QStringLiteral("B0") : QStringLiteral("B%1").arg(i);
            // Row i takes barcode B i, except row 1, which takes B0 like row 0. Rows 4, 9, 14, 19,
            // 24 and 29 get hide −1. Rows 3, 10, 17 and 24 lose their cost price.
            goods.push_back(d.addGoods(barcode, QStringLiteral("商品%1").arg(i), i % 4, {}, i % 5 == 4 ? -1 : 0, 5, 0.3 * (i % 6)));
            if (i % 7 == 3)
                d.exec("update goods set costprice=null where goods_id=:g", {{":g", goods.back()}});
        }
        const double prices[] = {0.1, 0.2, 0.3, 0.7, 1.1, 2.2, 3.3};
        const QString moments[] = {"08:00:00", "08:00:00", "12:30:00", "19:45:10"};
        // Days are picked 0 to 449 after 1 January 2025, so up to 26 March 2026.
        for (int o = 0; o < 400; ++o) {
            // Few moments, so many orders share one; order numbers not in storing order.
            const QDate day = QDate(2025, 1, 1).addDays(pick(450));
            // Every ninth order (o = 0, 9, 18, …) stores a date with no time. In text order it
            // sorts before that day's timed orders.
            const QString when = day.toString("yyyy-MM-dd") + (o % 9 == 0 ? QString() : " " + moments[pick(4)]);
            // Ids count down from N1000 to N601 while storing order counts up, so sorting by id
            // would reverse ties.
            const QString id = QStringLiteral("N%1").arg(1000 - o);
            d.exec("insert into orderlist(order_id,total_money,order_date,seller) values(:id,0,:d,'a')", {{":id", id}, {":d", when}});
            for (int n = 1 + pick(4); n > 0; --n) {
                // g 0–29 picks a goods row. g 30 stores a NULL goods id and g 31 stores id 9999,
                // which has no row; both use barcode ZZ.
                const int g = pick(32);
                QVariant goodsId = g < 30 ? QVariant(goods[size_t(g)]) : (g == 30 ? QVariant() : QVariant(9999));
                QVariant barcode = g < 30 ? QVariant(QStringLiteral("B%1").arg(g == 1 ? 0 : g)) : QVariant("ZZ");
                if (g == 2 && pick(3) == 0)
                    barcode = QStringLiteral("B2-2");   // the same row under a second barcode
                if (g == 5 && pick(5) == 0)
                    barcode = QVariant();
                // One line in ten is a return of −1; the others sell 1 to 3 units. The subtotal is
                // amount × price, for example 3 × 0.1, so addition order shows in the last bits.
                const double amount = pick(10) == 0 ? -1 : 1 + pick(3);
                d.exec("insert into order_detail(order_id,barcode,amount,subtotal,goods_id) values(:o,:b,:a,:s,:g)",
                       {{":o", id}, {":b", barcode}, {":a", amount}, {":s", amount * prices[pick(7)]}, {":g", goodsId}});
            }
        }
        // A rush: forty orders at one moment, numbered against their storing order, selling the
        // same few goods; two goods sold once each, first and last, tie at the top of the rankings.
        for (int o = 0; o < 40; ++o) {
            // Ids run R99 down to R60, all at one moment. Each order sells one of goods 6–8 and
            // one of goods 11–12. Goods 20 in the first order and goods 21 in the last each sell
            // 100 for 500, so only storing order can rank them.
            const QString id = QStringLiteral("R%1").arg(99 - o);
            d.exec("insert into orderlist(order_id,total_money,order_date,seller) values(:id,0,'2026-03-02 09:00:00','a')", {{":id", id}});
            const auto line = [&](int g, double amount, double subtotal) {
                d.exec("insert into order_detail(order_id,barcode,amount,subtotal,goods_id) values(:o,:b,:a,:s,:g)",
                       {{":o", id}, {":b", QStringLiteral("B%1").arg(g)}, {":a", amount}, {":s", subtotal}, {":g", goods[size_t(g)]}});
            };
            line(6 + o % 3, 1, prices[pick(4)]);
            line(11 + o % 2, 1, prices[pick(4)]);
            if (o == 0 || o == 39)
                line(o == 0 ? 20 : 21, 100, 500);
        }
        t.commit();
    }

    // The lines of the days `from` to `to` in storing order.
    std::vector<Line> lines(const QDate& from, const QDate& to)
    {
        std::vector<Line> out;
        // The join keeps only lines whose order exists. The range compares text: from ≤ order_date
        // < the day after to, so all of to is included with or without a time. Rows are sorted by
        // date, order rowid, then detail_id, which is storing order.
        db::forEachRow(d.conn,
                       "select o.order_date,d.goods_id,d.barcode,d.amount,d.subtotal,d.detail_id from orderlist o "
                       "cross join order_detail d on d.order_id=o.order_id where o.order_date>=:f and o.order_date<:t "
                       "order by o.order_date,o.rowid,d.detail_id",
                       {{":f", from.toString("yyyy-MM-dd")}, {":t", to.addDays(1).toString("yyyy-MM-dd")}},
                       [&out](const std::vector<QVariant>& r) {
                           out.push_back({r[0].toString(), r[1], r[2], r[3].toDouble(), r[4].toDouble(), r[5].toLongLong()});
                       });
        return out;
    }

    // A NULL goods id gives an empty name without a query.
    QString name(const QVariant& goodsId)
    {
        return goodsId.isNull() ? QString() : d.value("select name from goods where goods_id=:g", {{":g", goodsId}}).toString();
    }
    // A NULL goods id or a NULL cost price counts as cost 0.
    double cost(const QVariant& goodsId)
    {
        return goodsId.isNull() ? 0 : d.value("select ifnull(costprice,0) from goods where goods_id=:g", {{":g", goodsId}}).toDouble();
    }
};

// Goods of the lines by row and barcode, in the order first met, each with its sum and first line.
struct Group {
    QVariant goodsId, barcode;
    double sum = 0;
    // Detail id of the group's first line, used to break ties in money.
    qint64 first = 0;
};
// Groups by goods id and barcode together, so B2 and B2-2 of one row make two groups, as do the
// two rows sharing B0. NULL keys as "-", and a barcode gets a "=" prefix so it can never collide
// with NULL. Each sum adds lines in the order given.
template <class Value>
std::vector<Group> groups(const std::vector<Line>& lines, Value value)
{
    std::vector<Group> out;
    std::map<QString, size_t> index;
    for (const Line& l : lines) {
        const QString key = (l.goodsId.isNull() ? QString("-") : l.goodsId.toString()) + "|" +
                            (l.barcode.isNull() ? QString("-") : "=" + l.barcode.toString());
        auto [it, added] = index.try_emplace(key, out.size());
        if (added)
            out.push_back({l.goodsId, l.barcode, 0, l.detailId});
        out[it->second].sum += value(l);
    }
    return out;
}

// Compares bit patterns: 0.0 and −0.0 differ here though == calls them equal, so figures must
// match exactly.
bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool sameValues(const std::vector<double>& got, const std::vector<double>& want)
{
    if (got.size() != want.size())
        return false;
    for (size_t i = 0; i < got.size(); ++i)
        if (!same(got[i], want[i])) {
            // Logs only the first mismatch, with 17 significant digits so the two doubles are
            // shown apart.
            qWarning("value %zu: %.17g, expected %.17g", i, got[i], want[i]);
            return false;
        }
    return true;
}

}  // namespace

class TestReportSums : public QObject {
    Q_OBJECT

private slots:
    void theFixtureReadsFromTheCoveringIndexes()
    {
        Shop s;
        // Both index names must be in sqlite_master. The next query proves some date holds more
        // than two orders, so tie order matters.
        QCOMPARE(s.d.count("sqlite_master", "name in ('idx_orderlist_dateid','idx_detail_lines')"), 2);
        // Some moment holds several orders whose numbers run against their storing order.
        QVERIFY(s.d.value("select count(*) from (select order_date from orderlist group by order_date having count(*)>2)").toInt() > 0);
    }

    void ranking_data()
    {
        QTest::addColumn<bool>("byMoney");
        QTest::newRow("quantity") << false;
        QTest::newRow("takings") << true;
    }
    void ranking()
    {
        QFETCH(bool, byMoney);
        Shop s;
        const QDate from(2025, 1, 1), to(2026, 3, 31);
        // Groups in storing order are stable-sorted by sum, largest first, so ties keep the group
        // met first.
        std::vector<Group> g = groups(s.lines(from, to), [byMoney](const Line& l) { return byMoney ? l.subtotal : l.amount; });
        std::stable_sort(g.begin(), g.end(), [](const Group& a, const Group& b) { return a.sum > b.sum; });
        QStringList labels;
        std::vector<double> values;
        double others = 0;
        // The first nine groups get their own label. All the rest are summed in rank order into
        // 其他, the tenth value.
        for (size_t i = 0; i < g.size(); ++i) {
            if (i < 9) {
                labels << s.name(g[i].goodsId);
                values.push_back(g[i].sum);
            } else {
                others += g[i].sum;
            }
        }
        labels << "其他";
        values.push_back(others);
        const ChartFigures f = GoodsRanking(from, to, byMoney).run(s.d.conn);
        QCOMPARE(f.labels, labels);
        QVERIFY(sameValues(f.series[0], values));
    }

    void profit()
    {
        Shop s;
        const QDate from(2025, 6, 1), to(2026, 3, 31);
        // Line profit is subtotal − cost × amount, so a return of −1 lowers it. The range starts 1
        // June 2025, and only the top ten are kept, with no remainder.
        std::vector<Group> g = groups(s.lines(from, to), [&s](const Line& l) { return l.subtotal - s.cost(l.goodsId) * l.amount; });
        std::stable_sort(g.begin(), g.end(), [](const Group& a, const Group& b) { return a.sum > b.sum; });
        QStringList labels;
        std::vector<double> values;
        for (size_t i = 0; i < g.size() && i < 10; ++i) {
            labels << s.name(g[i].goodsId);
            values.push_back(g[i].sum);
        }
        const ChartFigures f = ProfitTop10(from, to).run(s.d.conn);
        QCOMPARE(f.labels, labels);
        QVERIFY(sameValues(f.series[0], values));
    }

    void rankReport()
    {
        Shop s;
        const QDate from(2025, 1, 1), to(2026, 3, 31);
        const std::vector<Line> lines = s.lines(from, to);
        // Both group lists come from the same lines with the same keys, so index k is the same
        // goods in each and amount[order[i]] can follow money's ranking.
        std::vector<Group> money = groups(lines, [](const Line& l) { return l.subtotal; });
        std::vector<Group> amount = groups(lines, [](const Line& l) { return l.amount; });
        double sum2 = 0;
        // sum2 adds lines one by one in storing order, not group by group, which can differ in the
        // last bits.
        for (const Line& l : lines)
            sum2 += l.subtotal;
        std::vector<size_t> order(money.size());
        std::iota(order.begin(), order.end(), 0);
        // Equal money falls back to the earlier first line, so goods 20 ranks above goods 21.
        std::stable_sort(order.begin(), order.end(), [&money](size_t a, size_t b) {
            return money[a].sum != money[b].sum ? money[a].sum > money[b].sum : money[a].first < money[b].first;
        });
        const RankReportData r = RankReport(from, to, false).run(s.d.conn);
        QCOMPARE(r.rows.size(), order.size());
        double sum1 = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            const Group& g = money[order[i]];
            const RankRow& row = r.rows[i];
            // A NULL barcode compares as an empty string.
            QCOMPARE(row.barcode, g.barcode.toString());
            QCOMPARE(row.name, s.name(g.goodsId));
            QVERIFY(same(row.money, g.sum));
            QVERIFY(same(row.amount, amount[order[i]].sum));
            // sum1 covers only the first hundred rows, even though false keeps them all.
            if (i < 100)
                sum1 += g.sum;
        }
        QVERIFY(same(r.sum1, sum1));
        QVERIFY(same(r.sum2, sum2));
    }

    // Charts by time slot: each slot summed in storing order.
    void bySlot_data()
    {
        QTest::addColumn<QString>("chart");
        QTest::addColumn<QString>("barcode");
        QTest::newRow("hours") << "hours" << "";
        QTest::newRow("year on year") << "yoy" << "";
        QTest::newRow("year on year, one barcode") << "yoy" << "B0";
        QTest::newRow("30 days") << "days" << "";
        QTest::newRow("12 weeks") << "weeks" << "";
        QTest::newRow("15 months") << "months" << "";
        QTest::newRow("15 months, one barcode") << "months" << "B2";
    }
    void bySlot()
    {
        QFETCH(QString, chart);
        QFETCH(QString, barcode);
        Shop s;
        QDate from;
        std::function<int(const QDate&, const QString&)> slot;
        int n = 0;
        ChartFigures f;
        if (chart == "hours") {
            // Covers every line of this year up to kToday, slotted by the hour digits at text
            // positions 11–12. A date without a time goes to hour 0.
            from = QDate(kToday.year(), 1, 1);
            n = 24;
            slot = [](const QDate&, const QString& stored) { return stored.size() >= 13 ? stored.mid(11, 2).toInt() : 0; };
            f = HourlyTurnover(kToday).run(s.d.conn);
        } else if (chart == "yoy") {
            // Starts 1 January 2025 with six slots: January to March of 2025, then of 2026. March
            // 2026 gives 1 × 3 + 2 = 5. April to December give −1 and are skipped.
            from = QDate(kToday.year() - 1, 1, 1);
            n = 2 * kToday.month();
            slot = [](const QDate& d, const QString&) {
                return d.month() > kToday.month() ? -1 : (d.year() - kToday.year() + 1) * kToday.month() + d.month() - 1;
            };
            f = YearOnYear(kToday, barcode).run(s.d.conn);
        } else if (chart == "days") {
            // One slot per day from 19 February to 20 March 2026.
            from = kToday.addDays(-29);
            n = 30;
            slot = [from](const QDate& d, const QString&) { return int(from.daysTo(d)); };
            f = DayRing(kToday, 30, barcode).run(s.d.conn);
        } else if (chart == "weeks") {
            // Starts at the Monday eleven weeks before this week's Monday, with seven days per
            // slot.
            from = kToday.addDays(-(kToday.dayOfWeek() - 1) - 7 * 11);
            n = 12;
            slot = [from](const QDate& d, const QString&) { return int(from.daysTo(d) / 7); };
            f = WeekRing(kToday, 12, barcode).run(s.d.conn);
        } else {
            // One slot per month, January 2025 to March 2026.
            from = QDate(kToday.year(), kToday.month(), 1).addMonths(-14);
            n = 15;
            slot = [from](const QDate& d, const QString&) { return (d.year() - from.year()) * 12 + d.month() - from.month(); };
            f = MonthRing(kToday, 15, barcode).run(s.d.conn);
        }
        std::vector<double> want(size_t(n), 0);
        for (const Line& l : s.lines(from, kToday)) {
            // Filters on the barcode of the line's goods row, not the line's own. With B2, lines
            // sold as B2-2 still count; with B0, rows 0 and 1 both count; lines without a goods
            // row drop out.
            if (!barcode.isEmpty() && s.d.value("select barcode from goods where goods_id=:g", {{":g", l.goodsId}}).toString() != barcode)
                continue;
            const int i = slot(QDate::fromString(l.date.left(10), "yyyy-MM-dd"), l.date);
            if (i >= 0 && i < n)
                want[size_t(i)] += l.subtotal;
        }
        std::vector<double> got;
        // Series are joined end to end, so their slots must follow want's order: last year's
        // months before this year's.
        for (const std::vector<double>& series : f.series)
            got.insert(got.end(), series.begin(), series.end());
        // Fails if the range caught no takings, which would make the comparison prove nothing.
        QVERIFY(std::any_of(want.begin(), want.end(), [](double v) { return v != 0; }));
        QVERIFY(sameValues(got, want));
    }

    void slowSellers()
    {
        Shop s;
        const QDate from(2026, 2, 1), to(2026, 3, 20);
        // Units sold per goods id, with returns subtracting. NULL goods ids are skipped; 9999 is
        // counted but matches no visible row.
        std::map<qint64, double> sold;
        for (const Line& l : s.lines(from, to))
            if (!l.goodsId.isNull())
                sold[l.goodsId.toLongLong()] += l.amount;
        struct Row {
            double sold;
            qint64 id;
        };
        std::vector<Row> want;
        // Takes every row with hide 0, in id order. Unsold rows get 0 through map's operator[].
        db::forEachRow(s.d.conn, "select goods_id from goods where hide=0 order by goods_id", {},
                       [&](const std::vector<QVariant>& r) { want.push_back({sold[r[0].toLongLong()], r[0].toLongLong()}); });
        // Sorts by units sold, fewest first; the stable sort keeps ties in goods id order.
        std::stable_sort(want.begin(), want.end(), [](const Row& a, const Row& b) { return a.sold < b.sold; });
        const SlowSellerFigures f = SlowSellers(from, to).run(s.d.conn);
        QCOMPARE(f.rows.size(), want.size());
        double stock = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            QCOMPARE(f.rows[i].goodsId, want[i].id);
            QVERIFY(same(f.rows[i].sold, want[i].sold));
            QCOMPARE(f.rows[i].name, s.name(want[i].id));
            stock += s.d.value("select amount from goods where goods_id=:g", {{":g", want[i].id}}).toDouble();
        }
        // The stock sum is compared with QCOMPARE, not bit for bit.
        QCOMPARE(f.stockSum, stock);
    }
};

QTEST_MAIN(TestReportSums)
#include "tst_reportsums.moc"
