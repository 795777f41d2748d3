// Figures of the statistics pages on a small fixture with the awkward cases (bounds of the day at
// 00:00:00 and 23:59:59, a bare date, no date, a return, no cost, deleted goods, no goods id,
// empty and missing categories, an order without lines, orphan lines, an order number used ten
// years apart, a cashier with a quote), compared as shown text with the plain statements run
// over date(order_date), and the clearing of old sales.
#include "backoffice/reports/statistics.h"
#include "common/numbers.h"
#include "store/db.h"
#include "tests/support/programfolder.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace tl;
using namespace tl::reports;

namespace {

const QString kSign = QStringLiteral("￥");

struct Order {
    const char* id;
    const char* date; // nullptr: no date
    double money;
    QVariant cost;
    const char* seller;
    QVariant sales;
    QVariant send = 1;
    QVariant card = QVariant();
};

struct Line {
    const char* order;
    QVariant goods;
    double amount;
    double subtotal;
};

QVariant textOrNull(const char* s) { return s ? QVariant(QString::fromUtf8(s)) : QVariant(); }

// Grid rows as text, from a query of the plain statements.
QList<QStringList> shownRows(db::Query& q, const std::vector<Column>& cols)
{
    QList<QStringList> out;
    // Each column c is rendered with cols[c].show, so the query must list its columns in the
    // grid's order; comparing rendered text passes exactly when both sides would display the same.
    for (q.first(); !q.eof(); q.next()) {
        QStringList row;
        for (int c = 0; c < int(cols.size()); ++c)
            row << ShowValue(q.value(c), cols[size_t(c)].show, kSign);
        out << row;
    }
    return out;
}

// This is the grid side of the comparison, rendered row by row through the grid's own shownRow
// with the same sign.
QList<QStringList> shownRows(const Grid& g)
{
    QList<QStringList> out;
    for (int r = 0; r < int(g.rows.size()); ++r)
        out << g.shownRow(r, kSign);
    return out;
}

// The cashier condition as the plain statements splice it, quotes doubled so the test can run it.
QString cashierCondition(const QString& cashier)
{
    // An empty cashier adds no condition, so every seller is counted.
    if (cashier.isEmpty())
        return {};
    QString c = cashier;
    // Each apostrophe is doubled so the spliced literal stays one SQL string; a name ab'c becomes
    // " and seller='ab''c'".
    c.replace(u'\'', QStringLiteral("''"));
    return QStringLiteral(" and seller='") + c + u'\'';
}

} // namespace

// Qt Test calls init before and cleanup after every test function and every data row, so each case
// starts on a fresh folder, database and fixture and may delete or add rows freely.
class TestStatistics : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    // The code under test and the helpers share this connection; it is opened in init and closed
    // in cleanup.
    db::Connection conn;

    // Runs a statement with named parameters on the shared connection and discards any result.
    void exec(const QString& sql, const db::Params& p = {})
    {
        db::Query q(conn);
        db::ExecQuerySQL(q, sql, p);
    }
    // Reads the first column of the first row as a whole number; callers multiply total() sums by
    // 100 so fractional stock such as 1.5 still moves the compared figure.
    qint64 count(const QString& sql)
    {
        db::Query q(conn);
        db::OpenQuerySQL(q, sql);
        return q.value(0).toLongLong();
    }
    void makeFixture();

private slots:
    void init();
    void cleanup();
    void dayMatchesPlainStatements_data();
    void dayMatchesPlainStatements();
    void dayShownText();
    void rangeMatchesPlainStatements_data();
    void rangeMatchesPlainStatements();
    void rangeCategoriesShownText();
    void yearBounds_data();
    void yearBounds();
    void yearMatchesPlainStatements_data();
    void yearMatchesPlainStatements();
    void stockFigures();
    void clearing_data();
    void clearing();
    void clearingFollowsTheDateRule_data();
    void clearingFollowsTheDateRule();
    void clearingFailingMidwayChangesNothing();
    void clearingStopsWhenTheCopyFails();
};

// The connection is opened with the folder's current key before the fixture is written through it.
void TestStatistics::init()
{
    folder = std::make_unique<test::ProgramFolder>();
    conn.open(folder->dbPath(), folder->currentKey());
    makeFixture();
}

// Closes the connection before releasing the folder that holds its database file.
void TestStatistics::cleanup()
{
    conn.close();
    folder.reset();
}

// Writes orders, lines, goods, salespeople, recharges and members; every expected figure in the
// tests below is derived from these rows.
void TestStatistics::makeFixture()
{
    const QVariant none;
    // A1 at 00:00:00 and A2 at 23:59:59 bound 2025-03-10, while A3 and A4 sit one second outside
    // it. M1/M2 and M3/M4 do the same for March. X1 appears in both 2015 and 2025, and B1 and B2
    // fall before 2025 for the clearing tests.
    const std::vector<Order> orders = {
        {"A2", "2025-03-10 23:59:59", 4.1, 2.4, "O'Neil", none, 0},
        {"A1", "2025-03-10 00:00:00", 10, 6, "店员", 1, 1, QStringLiteral("M001")},
        {"A3", "2025-03-09 23:59:59", 3, 1, "店员", none},
        {"A4", "2025-03-11 00:00:00", 5, 1, "店员", 2},
        {"A5", "2025-03-10", 7, none, "O'Neil", 9},
        {"A6", nullptr, 2, 1, "店员", none},
        {"R1", "2025-03-10 12:00:00", -3, -1, "店员", 2},
        {"E1", "2025-03-10 13:00:00", 0, 0, "店员", none},
        {"X1", "2015-03-10 10:00:00", 8, 5, "店员", none},
        {"X1", "2025-03-10 14:00:00", 6.85, 5.6, "店员", none},
        {"M1", "2025-03-01 00:00:00", 1.25, 1, "O'Neil", none},
        {"M2", "2025-03-31 23:59:59", 20, 12.5, "店员", none, QVariant()},
        {"M3", "2025-02-28 23:59:59", 100, 50, "店员", none},
        {"M4", "2025-04-01 00:00:00", 200, 90, "店员", none},
        {"B1", "2024-12-31 23:59:59", 30, 20, "店员", none, 1},
        {"B2", "2024-06-01 10:00:00", 40, 25, "店员", none, QVariant()},
    };
    // ZZ has no order. A5 has one line for goods 999, which is never inserted, and one with no
    // goods id. E1 has no lines at all.
    const std::vector<Line> lines = {
        {"A1", 1, 2, 6},    {"A1", 4, 1, 4},      {"A2", 3, 1, 4.1}, {"A5", 999, 1, 3},
        {"A5", QVariant(), 2, 4}, {"R1", 1, -1, -3}, {"X1", 7, 1, 8}, {"X1", 1, 2, 6.85},
        {"M1", 7, 0.5, 1.25}, {"M2", 2, 4, 20},   {"M3", 1, 10, 100}, {"M4", 1, 20, 200},
        {"ZZ", 1, 5, 50},   {"B1", 1, 3, 30},     {"B2", 2, 4, 40},  {"A6", 1, 1, 2},
    };
    // All inserts run in one transaction, committed only after the last insert.
    db::Transaction tx(conn);
    for (const Order& o : orders)
        exec(QStringLiteral("insert into orderlist(order_id,card_id,total_cost,total_money,seller,order_date,Sales_id,send) "
                            "values(:id,:card,:cost,:money,:seller,:date,:sales,:send)"),
             {{"id", textOrNull(o.id)}, {"card", o.card}, {"cost", o.cost}, {"money", o.money},
              {"seller", textOrNull(o.seller)}, {"date", textOrNull(o.date)}, {"sales", o.sales}, {"send", o.send}});
    for (const Line& l : lines)
        exec(QStringLiteral("insert into order_detail(order_id,goods_id,amount,subtotal) values(:o,:g,:a,:s)"),
             {{"o", textOrNull(l.order)}, {"g", l.goods}, {"a", l.amount}, {"s", l.subtotal}});
    // Goods after the lines, so the stock trigger leaves their stock as written here.
    struct G { int id; QVariant cls; double amount, cost, price; int hide; };
    // Goods 5 is hidden (hide -1), 2 has no stock, 6 has negative stock, 3 has an empty category
    // and 4 a NULL one; 1 and 7 share a category with 5.
    const std::vector<G> goods = {
        {1, QStringLiteral("饮料"), 10, 2, 3, 0},  {2, QStringLiteral("零食"), 0, 1, 5, 0},
        {3, QStringLiteral(""), 5, 0, 0, 0},       {4, QVariant(), 4, 1, 2, 0},
        {5, QStringLiteral("饮料"), 10, 1, 9, -1}, {6, QStringLiteral("零食"), -2, 1, 5, 0},
        {7, QStringLiteral("饮料"), 1.5, 3, 4, 0},
    };
    for (const G& g : goods)
        exec(QStringLiteral("insert into goods(goods_id,name,class_name,amount,costprice,price,hide) "
                            "values(:id,'x',:c,:a,:cost,:p,:h)"),
             {{"id", g.id}, {"c", g.cls}, {"a", g.amount}, {"cost", g.cost}, {"p", g.price}, {"h", g.hide}});
    // Ids 1 and 2 match A1, A4 and R1; A5's Sales_id 9 has no row, so its name stays empty.
    exec(QStringLiteral("insert into sales(sales_id,sales_name) values(1,'小王'),(2,'小李')"));
    // Two recharges lie on the first and last second of 2025 and two lie one second outside it. So
    // 2025 totals 100+50 recharged and 10+0 given, the ￥150.00 and ￥10.00 in the year labels.
    exec(QStringLiteral("insert into recharge_his(card_id,recharge,gifts,recharge_date) values"
                        "('M001',100,10,'2025-01-01 00:00:00'),('M001',50,0,'2025-12-31 23:59:59'),"
                        "('M001',70,7,'2024-12-31 23:59:59'),('M001',20,2,'2026-01-01 00:00:00')"));
    // The year figures must report these two members whatever the year.
    exec(QStringLiteral("insert into member(card_id) values('M001'),('M002')"));
    tx.commit();
}

void TestStatistics::dayMatchesPlainStatements_data()
{
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("cashier");
    // This day holds both of its bounds and a bare date; "ten years back" finds only the 2015 X1,
    // and "empty day" must give no rows and zero sums.
    QTest::newRow("busy day") << "2025-03-10" << "";
    QTest::newRow("O'Neil") << "2025-03-10" << "O'Neil";
    QTest::newRow("day before") << "2025-03-09" << "";
    QTest::newRow("empty day") << "2025-03-12" << "";
    QTest::newRow("ten years back") << "2015-03-10" << "店员";
}

// Runs DayStatistics, then the reference select over date(order_date)=day with the same cashier
// condition, and compares the rendered rows and then the footer.
void TestStatistics::dayMatchesPlainStatements()
{
    QFETCH(QString, day);
    QFETCH(QString, cashier);
    const DayFigures f = DayStatistics(QDate::fromString(day, "yyyy-MM-dd"), cashier).run(conn);

    db::Query q(conn);
    // Ordering by the stored text puts the bare date "2025-03-10" before "2025-03-10 00:00:00",
    // since a prefix sorts first; rowid breaks ties in insert order.
    db::OpenQuerySQL(q, QStringLiteral("select order_id,card_id,total_money,total_money-total_cost as maolirun,seller,"
                                       "Sales_name from orderlist LEFT JOIN sales ON sales.sales_id=orderlist.Sales_id "
                                       "where date(order_date)='%1'%2 order by order_date,orderlist.rowid")
                            .arg(day, cashierCondition(cashier)));
    QCOMPARE(shownRows(f.grid), shownRows(q, f.grid.columns));
    // The money total is summed here row by row and shown as the sign plus FormatFloat. The profit
    // comes from total()-total() through FormatMoney. These are the two ways the footer must build
    // its cells.
    double sum = 0;
    for (q.first(); !q.eof(); q.next())
        sum += q.number("total_money");
    db::OpenQuerySQL(q, QStringLiteral("SELECT (total(total_money)-total(total_cost)) as sum2 FROM orderlist "
                                       "where date(order_date)='%1'%2").arg(day, cashierCondition(cashier)));
    const QStringList expected = {"合计:", "", "￥" + num::FormatFloat("#0.00", sum),
                                  num::FormatMoney(kSign, "0.00", q.number("sum2")), "", ""};
    QCOMPARE(f.footer(kSign), expected);
}

void TestStatistics::dayShownText()
{
    // This is the expected text for 2025-03-10 with every cashier; the 2015 X1 is absent because
    // only the date part is compared.
    const DayFigures f = DayStatistics(QDate(2025, 3, 10), QString()).run(conn);
    const QList<QStringList> expected = {
        {"A5", "", "￥7.00", "￥0.00", "O'Neil", ""},         // bare date first, no cost, unknown salesperson
        {"A1", "M001", "￥10.00", "￥4.00", "店员", "小王"},
        {"R1", "", "-￥3.00", "-￥2.00", "店员", "小李"},
        {"E1", "", "￥0.00", "￥0.00", "店员", ""},
        {"X1", "", "￥6.85", "￥1.25", "店员", ""},
        {"A2", "", "￥4.10", "￥1.70", "O'Neil", ""},
    };
    QCOMPARE(shownRows(f.grid), expected);
    // A5's row profit is 7 minus a NULL cost, i.e. NULL, shown as ￥0.00. But total() skips that
    // NULL, so the footer profit is 24.95-13.00=11.95 and not the 4.95 the rows add up to.
    QCOMPARE(f.footer(kSign), QStringList({"合计:", "", "￥24.95", "￥11.95", "", ""}));
}

void TestStatistics::rangeMatchesPlainStatements_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("cashier");
    QTest::newRow("March") << "2025-03-01" << "2025-03-31" << "";
    QTest::newRow("March, O'Neil") << "2025-03-01" << "2025-03-31" << "O'Neil";
    QTest::newRow("one day") << "2025-03-10" << "2025-03-10" << "";
    // This range covers both X1 orders, so each X1 line joins two orders and is counted twice by
    // the category statement.
    QTest::newRow("ten years") << "2015-01-01" << "2025-12-31" << "店员";
    // Here from lies after to, so the reference statements select nothing and every figure must be
    // empty or zero.
    QTest::newRow("reversed") << "2025-03-31" << "2025-03-01" << "";
}

// Each of the two grids and two footers is checked against its own reference statement under the
// same bounds and cashier condition.
void TestStatistics::rangeMatchesPlainStatements()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, cashier);
    const RangeFigures f = RangeStatistics(QDate::fromString(from, "yyyy-MM-dd"), QDate::fromString(to, "yyyy-MM-dd"),
                                           cashier).run(conn);
    const QString cond = cashierCondition(cashier);
    db::Query q(conn);
    // Groups use date(order_date), so a bare date and a timestamp of the same day share one group
    // and a NULL date falls in none.
    db::OpenQuerySQL(q, QStringLiteral("SELECT date(order_date) as 日期,total(total_money) as 销售额,"
                                       "(total(total_money)-total(total_cost)) as 毛利润 FROM orderlist "
                                       "where date(order_date)>='%1' And date(order_date)<='%2'%3 group by date(order_date)")
                            .arg(from, to, cond));
    QCOMPARE(shownRows(f.byDate), shownRows(q, f.byDate.columns));
    // Folds '' and NULL categories, and lines whose goods are gone, into one label. Lines join
    // orders by number only, so a line joins every order with that number, and a line with no
    // order gets a NULL date and drops out.
    db::OpenQuerySQL(q, QStringLiteral("SELECT ifnull(nullif(class_name,''),'未分类') as 类别,total(order_detail.amount) as 销售数量,"
                                       "total(subtotal) as 销售额 FROM (order_detail left JOIN goods ON "
                                       "order_detail.goods_id = goods.goods_id) left join orderlist on "
                                       "order_detail.order_id=orderlist.order_id where date(order_date)>='%1' and "
                                       "date(order_date)<='%2'%3 group by 类别 order by 销售额 desc,类别")
                            .arg(from, to, cond));
    QCOMPARE(shownRows(f.byClass), shownRows(q, f.byClass.columns));

    db::OpenQuerySQL(q, QStringLiteral("SELECT total(total_money) as sum1,(total(total_money)-total(total_cost)) as sum2 "
                                       "FROM orderlist where date(order_date)>='%1'And date(order_date)<='%2'%3")
                            .arg(from, to, cond));
    QCOMPARE(f.dateFooter(kSign), QStringList({"合计:", num::FormatMoney(kSign, "0.00", q.number("sum1")),
                                               num::FormatMoney(kSign, "0.00", q.number("sum2"))}));
    db::OpenQuerySQL(q, QStringLiteral("SELECT total(amount) as sum1,total(subtotal) as sum2 FROM (order_detail left join "
                                       "orderlist on order_detail.order_id=orderlist.order_id) where date(order_date)>='%1' "
                                       "and date(order_date)<='%2'%3").arg(from, to, cond));
    // The quantity total goes through FormatFloat with "0.0", which the March check expects as
    // 13.5.
    QCOMPARE(f.classFooter(kSign), QStringList({"合计:", num::FormatFloat("0.0", q.number("sum1")),
                                                num::FormatMoney(kSign, "0.00", q.number("sum2"))}));
}

void TestStatistics::rangeCategoriesShownText()
{
    const RangeFigures f = RangeStatistics(QDate(2025, 3, 1), QDate(2025, 3, 31), QString()).run(conn);
    // Deleted goods, no goods id, '' and NULL category are all 未分类; the 2015 order X1's line is
    // counted too, because its number is also the number of an order of this range.
    const QList<QStringList> expected = {
        {"零食", "4", "￥20.00"},
        {"饮料", "4.5", "￥19.10"}, // A1 6, R1 -3, X1 8 + 6.85, M1 1.25
        {"未分类", "5", "￥15.10"}, // A1 goods 4 (NULL class) 4, A2 goods 3 ('') 4.1, A5 3 + 4
    };
    QCOMPARE(shownRows(f.byClass), expected);
    QCOMPARE(f.classFooter(kSign), QStringList({"合计:", "13.5", "￥54.20"}));
    // M1 at the first second of March and M2 at the last give the first and last date groups, so
    // neither bound of the range is lost.
    QCOMPARE(f.byDate.rows.front()[0].toString(), QStringLiteral("2025-03-01"));
    QCOMPARE(f.byDate.rows.back()[0].toString(), QStringLiteral("2025-03-31"));
}

void TestStatistics::yearBounds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // "本年度" takes the year passed in, here 2026; the bounds are half-open, ending on the first day
    // of the next year.
    QTest::newRow("本年度") << "本年度" << true << "2026-01-01" << "2027-01-01";
    QTest::newRow("2025") << "2025" << true << "2025-01-01" << "2026-01-01";
    // A three-digit year gives the text bounds "202-01-01" and "203-01-01". "2020-03-10" lies
    // above the first because '0' sorts after '-', and "2029-12-31" lies below the second. So the
    // whole 2020s match, while "2019-..." does not.
    QTest::newRow("202") << "202" << true << "202-01-01" << "203-01-01";
    // Non-digit and empty text give false, and the bounds are then not checked.
    QTest::newRow("abc") << "abc" << false << "" << "";
    QTest::newRow("empty") << "" << false << "" << "";
}

void TestStatistics::yearBounds()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QString f, t;
    QCOMPARE(YearBounds(text, 2026, &f, &t), ok);
    if (ok) {
        QCOMPARE(f, from);
        QCOMPARE(t, to);
    }
}

void TestStatistics::yearMatchesPlainStatements_data()
{
    QTest::addColumn<QString>("year");
    QTest::addColumn<QStringList>("labels");
    // Only the no-sales row lists labels; the 2025 labels are checked inline, and the other years
    // compare sums only.
    QTest::newRow("2025") << "2025"
                          << QStringList{};
    QTest::newRow("2024") << "2024" << QStringList{};
    QTest::newRow("2015") << "2015" << QStringList{};
    QTest::newRow("202 (the 2020s)") << "202" << QStringList{};
    // With no sales the margin reads 0.00% instead of dividing by zero, while the member count
    // stays 2.
    QTest::newRow("no sales") << "2030" << QStringList{"年销售额:￥0.00", "年毛利润:￥0.00", "销售单数: 0",
                                                       "年利润率: 0.00%", "会员总数: 2", "累计充值:￥0.00",
                                                       "充值赠送:￥0.00"};
}

void TestStatistics::yearMatchesPlainStatements()
{
    QFETCH(QString, year);
    QFETCH(QStringList, labels);
    QString from, to;
    QVERIFY(YearBounds(year, 2026, &from, &to));
    // The year figures use the same half-open bounds as the reference: date(order_date)>=from and
    // <to.
    const YearFigures f = YearStatistics(from, to).run(conn);

    db::Query q(conn);
    // count(total_money) counts orders whose money is not NULL, which every fixture order has.
    db::OpenQuerySQL(q, QStringLiteral("select total(total_money) as yearsum,(total(total_money)-total(total_cost)) as maoli,"
                                       "count(total_money) as stimes from orderlist where date(order_date)>='%1' "
                                       "And date(order_date)<'%2'").arg(from, to));
    // Sums are compared through Format2f, so float noise between the two summing paths cannot fail
    // the check.
    QCOMPARE(num::Format2f(f.yearSum), num::Format2f(q.number("yearsum")));
    QCOMPARE(num::Format2f(f.profit), num::Format2f(q.number("maoli")));
    QCOMPARE(f.orders, q.integer("stimes"));
    db::OpenQuerySQL(q, QStringLiteral("select total(recharge) as chongzhisum,total(gifts) as giftssum from recharge_his "
                                       "where date(recharge_date)>='%1' And date(recharge_date)<'%2'").arg(from, to));
    QCOMPARE(num::Format2f(f.recharge), num::Format2f(q.number("chongzhisum")));
    QCOMPARE(num::Format2f(f.gifts), num::Format2f(q.number("giftssum")));
    QCOMPARE(f.members, qint64(2));
    if (year == QLatin1String("2025")) {
        // In 2025, twelve orders sum to 354.20 and their costs to 168.50, with A5's NULL skipped.
        // That gives a profit of 185.70, and 185.70/354.20 = 52.43%.
        QCOMPARE(f.labels(kSign), QStringList({"年销售额:￥354.20", "年毛利润:￥185.70", "销售单数: 12",
                                               "年利润率: 52.43%", "会员总数: 2", "累计充值:￥150.00",
                                               "充值赠送:￥10.00"}));
    } else if (!labels.isEmpty()) {
        QCOMPARE(f.labels(kSign), labels);
    }
}

void TestStatistics::stockFigures()
{
    // Only goods 1, 3, 4 and 7 pass hide=0 and amount>0.
    const StockFigures f = StockStatistics().run(conn);
    // Hidden goods (5), no stock (2) and negative stock (6) are left out; '' and NULL stay apart.
    const QList<QStringList> expected = {
        {"饮料", "11.5", "￥24.50", "￥36.00", "￥11.50", "31.94%"},
        {"", "5", "￥0.00", "￥0.00", "￥0.00", "0.00%"},
        {"", "4", "￥4.00", "￥8.00", "￥4.00", "50.00%"},
    };
    // The first category is goods 1 and 7: stock 10+1.5, cost 10×2+1.5×3=24.50, price
    // 10×3+1.5×4=36.00, margin 11.50/36.00=31.94%. The empty-category row has price 0, so its
    // margin is the CASE's 0.
    QList<QStringList> rows = shownRows(f.grid);
    QCOMPARE(rows, expected);
    // The footer's stock is 11.5+5+4=20.5, and its margin is 15.50/44.00=35.23%.
    QCOMPARE(f.footer(kSign), QStringList({"合计:", "20.5", "￥28.50", "￥44.00", "￥15.50", "35.23%"}));

    // The sums are made in one pass instead of by SQLite's grouping: the same rows in the same
    // order as the grouping statement.
    db::Query q(conn);
    // Under DESC the NULL category sorts last, after ''. total() adds nothing for a NULL
    // costprice*amount, as the 'Za' row inserted below has.
    const QString grouping = "select class_name,total(amount)as 库存数量,total(costprice*amount) as 进货价值,total(price*amount) "
                        "as 预计销售,(total(price*amount)-total(costprice*amount)) as 预计毛利额,CASE WHEN "
                        "total(price*amount)=0 THEN 0 ELSE ((total(price*amount)-total(costprice*amount))/"
                        "total(price*amount)*100)  END  as maolilv from goods where hide=0 and amount>0 group by "
                        "class_name order by class_name DESC";
    db::OpenQuerySQL(q, grouping);
    QCOMPARE(rows, shownRows(q, f.grid.columns));

    db::OpenQuerySQL(q, "select total(amount)as amountsum,total(costprice*amount) as costsum,total(price*amount) as pricesum,"
                        "(total(price*amount)-total(costprice*amount)) as maolisum,CASE WHEN total(price*amount)=0 THEN 0 "
                        "ELSE (total(price*amount)-total(costprice*amount))/total(price*amount)*100 END as maolilv from goods "
                        "where hide=0 and amount>0");
    QCOMPARE(f.footer(kSign), QStringList({"合计:", num::FormatFloat("0.0", q.number("amountsum")),
                                           num::FormatMoney(kSign, "0.00", q.number("costsum")),
                                           num::FormatMoney(kSign, "0.00", q.number("pricesum")),
                                           num::FormatMoney(kSign, "0.00", q.number("maolisum")),
                                           num::Format2n(q.number("maolilv")) + "%"}));
    // More categories: order by the stored bytes (upper before lower case, ASCII before Chinese).
    exec("insert into goods(name,class_name,amount,costprice,price,hide) values"
         "('a','Z',1,1,2,0),('b','a',2,1,3,0),('c','日用',3,0.1,0.3,0),('d','饮料',0.5,0.1,0.2,0),('e','Za',1,NULL,2,0)");
    db::OpenQuerySQL(q, grouping);
    // A fresh run is needed because f was made before these inserts; only its columns are reused.
    QCOMPARE(shownRows(StockStatistics().run(conn).grid), shownRows(q, f.grid.columns));
}

void TestStatistics::clearing_data()
{
    QTest::addColumn<bool>("keepUnsent");
    QTest::addColumn<QStringList>("ordersLeft");
    QTest::addColumn<QStringList>("linesLeft"); // order numbers of the lines left, sorted
    // Before 2025: X1 of 2015 (sent), B1 (sent), B2 (unsent). X1's lines stay: the 2025 X1 keeps
    // its number. The orphan line ZZ and the order without a date stay.
    QTest::newRow("without a shop id") << false << QStringList{}
                                        << QStringList{"X1", "X1"};
    // When unsent orders are kept, B2 (send NULL) stays with its line, and only the 2015 X1 and B1
    // go.
    QTest::newRow("with a shop id") << true << QStringList{"B2"} << QStringList{"B2", "X1", "X1"};
}

void TestStatistics::clearing()
{
    QFETCH(bool, keepUnsent);
    QFETCH(QStringList, ordersLeft);
    QFETCH(QStringList, linesLeft);
    // There are 16 orders before clearing, and going plus remaining must add up to that.
    const qint64 ordersBefore = count("select count(*) from orderlist");
    // Stock is read before and after clearing, so deleting lines must not move goods amounts.
    const qint64 stock = count("select total(amount)*100 from goods");
    const ClearPlan plan{QStringLiteral("2025-01-01"), keepUnsent};
    // CountOldSales only counts; the database stays unchanged until BackupAndClear.
    const ClearCount c = CountOldSales(conn, plan);
    QCOMPARE(c.going, qint64(keepUnsent ? 2 : 3));
    QCOMPARE(c.keptUnsent, qint64(keepUnsent ? 1 : 0));
    QCOMPARE(c.remaining, ordersBefore - c.going);

    const QString backup = folder->file(QStringLiteral("数据库备份/before.nBAK"));
    // BackupAndClear must report the same count that was predicted, checked field by field below.
    const ClearOutcome out = BackupAndClear(conn, folder->currentKey(), backup, plan);
    QVERIFY2(out.ok, qPrintable(out.error));
    QCOMPARE(out.count.going, c.going);
    QCOMPARE(out.count.remaining, c.remaining);
    QCOMPARE(out.count.keptUnsent, c.keptUnsent);

    db::Query q(conn);
    // This is a text comparison, so A6's NULL date is not selected; it is checked separately
    // below.
    db::OpenQuerySQL(q, "select order_id from orderlist where order_date<'2025-01-01' order by order_id");
    QStringList orders;
    // The loop starts without first(), relying on the query standing on its first row after
    // OpenQuerySQL, as count() does.
    for (; !q.eof(); q.next())
        orders << q.text("order_id");
    QCOMPARE(orders, ordersLeft);
    db::OpenQuerySQL(q, "select order_id from order_detail where order_id in ('B1','B2','X1') order by order_id");
    QStringList lines;
    for (; !q.eof(); q.next())
        lines << q.text("order_id");
    QCOMPARE(lines, linesLeft);
    QCOMPARE(count("select count(*) from orderlist where order_date is null"), qint64(1));
    QCOMPARE(count("select count(*) from order_detail where order_id='ZZ'"), qint64(1));
    QCOMPARE(count("select total(amount)*100 from goods"), stock);

    // The copy holds everything as it was, and opens with the same key.
    db::Connection copy;
    // The copy, opened with the same key, still holds all 16 orders, so it was taken before any
    // deletion.
    copy.open(backup, folder->currentKey());
    db::Query cq(copy, "select count(*) from orderlist");
    cq.open();
    QCOMPARE(cq.value(0).toLongLong(), ordersBefore);

    // A second press finds nothing more to delete.
    QCOMPARE(CountOldSales(conn, plan).going, qint64(0));
    // The same backup path is used again while the earlier copy exists, and the run must still
    // succeed.
    const ClearOutcome again = BackupAndClear(conn, folder->currentKey(), backup, plan);
    QVERIFY(again.ok);
    QCOMPARE(again.count.going, qint64(0));
    QCOMPARE(count("select count(*) from orderlist"), c.remaining);
}

void TestStatistics::clearingFollowsTheDateRule_data()
{
    QTest::addColumn<QString>("date"); // "NULL": no date
    QTest::addColumn<bool>("goes");
    QTest::newRow("last moment before") << "2024-12-31 23:59:59" << true;
    QTest::newRow("bare day before") << "2024-06-01" << true;
    QTest::newRow("years before") << "2015-03-10 10:00:00" << true;
    QTest::newRow("first moment of the year") << "2025-01-01 00:00:00" << false;
    QTest::newRow("bare first day") << "2025-01-01" << false;
    QTest::newRow("this year") << "2025-03-10 10:00:00" << false;
    // Text that sorts before the cut-off but is no date SQLite reads: kept, as date() keeps it.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("no date") << "NULL" << false;
    // "2024/06/01" sorts before "2025-01-01" as text, yet date() gives NULL for it, so the order
    // stays.
    QTest::newRow("slashes before") << "2024/06/01" << false;
    QTest::newRow("slashes this year") << "2025/06/01" << false;
    QTest::newRow("no leading zeros") << "2024-6-1" << false;
    QTest::newRow("blank") << " " << false;
    QTest::newRow("garbage after the day") << "2024-06-01xyz" << false;
}

void TestStatistics::clearingFollowsTheDateRule()
{
    QFETCH(QString, date);
    QFETCH(bool, goes);
    // Both tables are emptied so that only the three orders below decide the counts.
    exec("delete from orderlist");
    exec("delete from order_detail");
    // The case under test, beside one order on each side of the cut-off.
    const QVariant d = date == "NULL" ? QVariant() : QVariant(date);
    // OLD always goes and NEW always stays, so SQLite counts 2 when T goes and 1 when it stays.
    exec("insert into orderlist(order_id,order_date,total_money,send) values('T',:d,1,1),"
         "('OLD','2024-01-02 10:00:00',1,1),('NEW','2025-01-02 10:00:00',1,1)",
         {{"d", d}});
    exec("insert into order_detail(order_id,goods_id,amount,subtotal) values('T',1,1,1),('OLD',1,1,1),('NEW',1,1,1)");
    // What the statement "date(order_date)<cut" selects, asked of SQLite itself.
    const qint64 byStatement = count("select count(*) from orderlist where date(order_date)<'2025-01-01'");
    QCOMPARE(byStatement, qint64(goes ? 2 : 1));

    const ClearPlan plan{QStringLiteral("2025-01-01"), false};
    // CountOldSales must select exactly what the date() statement selects, for every row of the
    // data table.
    const ClearCount asked = CountOldSales(conn, plan);
    QCOMPARE(asked.going, byStatement);
    QCOMPARE(asked.remaining, 3 - byStatement);
    const ClearOutcome out = BackupAndClear(conn, folder->currentKey(), folder->file("数据库备份/d.nBAK"), plan);
    QVERIFY2(out.ok, qPrintable(out.error));
    QCOMPARE(out.count.going, byStatement);
    // The T order and its line either go together or stay together.
    QCOMPARE(count("select count(*) from orderlist where order_id='T'"), qint64(goes ? 0 : 1));
    QCOMPARE(count("select count(*) from order_detail where order_id='T'"), qint64(goes ? 0 : 1));
    QCOMPARE(count("select count(*) from orderlist where order_id='OLD'"), qint64(0));
    QCOMPARE(count("select count(*) from order_detail where order_id='NEW'"), qint64(1));
}

void TestStatistics::clearingFailingMidwayChangesNothing()
{
    // B1 is one of the orders due to go, so clearing hits this trigger. raise(abort) undoes only
    // the failing statement, so the unchanged counts below require clearing to undo its other
    // deletions too.
    exec("create trigger stopdelete before delete on orderlist when old.order_id='B1' "
         "begin select raise(abort,'refused'); end");
    const qint64 orders = count("select count(*) from orderlist");
    const qint64 lines = count("select count(*) from order_detail");
    const ClearOutcome out = BackupAndClear(conn, folder->currentKey(), folder->file("数据库备份/x.nBAK"),
                                            ClearPlan{QStringLiteral("2025-01-01"), false});
    QVERIFY(!out.ok);
    // The trigger's message must reach the outcome's error text.
    QVERIFY2(out.error.contains("refused"), qPrintable(out.error));
    QCOMPARE(count("select count(*) from orderlist"), orders);
    QCOMPARE(count("select count(*) from order_detail"), lines);
}

void TestStatistics::clearingStopsWhenTheCopyFails()
{
    // A file where the backup folder should be: the folder cannot be made.
    QFile blocker(folder->file("数据库备份"));
    // A plain file now takes the folder's path, so the backup cannot be written there.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const qint64 orders = count("select count(*) from orderlist");
    const ClearOutcome out = BackupAndClear(conn, folder->currentKey(), folder->file("数据库备份/x.nBAK"),
                                            ClearPlan{QStringLiteral("2025-01-01"), false});
    QVERIFY(!out.ok);
    // The error starts with the backup-failure text and no order is deleted, so clearing does not
    // go ahead without a copy.
    QVERIFY(out.error.startsWith("备份数据库失败"));
    QCOMPARE(count("select count(*) from orderlist"), orders);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestStatistics)
#include "tst_statistics.moc"
