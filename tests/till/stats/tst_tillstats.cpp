// The day statistics and the daily information as plain functions on a small database: the
// edges of a day, a bare date, a return, a cashier with a quote, a line whose goods row is gone,
// goods without a barcode, an empty day; the printed summary and the push body; the low-stock
// list; birthdays by civil and lunar calendar on fixed days.
#include "common/jsonbody.h"
#include "store/db.h"
#include "tests/support/programfolder.h"
#include "till/members/lunar.h"
#include "till/stats/tillstats.h"

#include <QtTest>

using namespace tl;
using namespace tl::till;

class TestTillStats : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    // Opened in initTestCase and closed in cleanupTestCase, so every slot reads the same fixture
    // rows.
    db::Connection conn;

private slots:
    void initTestCase()
    {
        // The program folder owns the database file, so it must exist before the connection opens
        // and outlive it.
        folder = std::make_unique<test::ProgramFolder>();
        // The key comes from the folder itself, so the test never hard-codes one.
        conn.open(folder->dbPath(), folder->currentKey());
        // Day 2026-03-04 holds orders at 00:00:00, at 23:59:59, one with a bare date and a return
        // of -20. D0-1 and D2-1 sit one second outside the day with 999 each, so any leak shows in
        // the totals. 'O''Neil' doubles the quote for SQL. Goods 5 is hidden (hide -1). The final
        // delete leaves only the lines inserted below.
        conn.execScript(
            "insert into goods(goods_id,barcode,goods_no,name,class_name,guige,amount,hide) values"
            " (1,'690001','A1','可乐','饮料','500ml',2,0),(2,'690002','A2','饼干','食品','',50,0),"
            " (3,'','A3','散装糖','食品','',1,0),(4,'','A4','散装米','粮油','',0,0),(5,'690005','A5','旧货','其他','',1,-1);"
            "insert into supplier(sup_id,sup_name) values (1,'甲供应'),(2,'乙供应');"
            "insert into goodsIn(goods_id,pifa_id,amount) values (1,1,10),(1,2,5),(1,2,6),(3,1,3);"
            "insert into sales(sales_id,sales_No,sales_name) values (7,'S07','小李');"
            "insert into orderlist(order_id,card_id,total_money,seller,order_date,Sales_id,cash,yinlian,weixin,zhifb,"
            " wxtransfer,alitransfer) values"
            " ('D1-1','',100,'张三','2026-03-04 00:00:00',7,100,0,0,0,0,0),"
            " ('D1-2','M01',50.5,'O''Neil','2026-03-04 23:59:59',null,20,10,0,0,0,0),"
            " ('D1-3','',10,'张三','2026-03-04',null,0,0,10,0,0,0),"
            " ('D1-4','',-20,'张三','2026-03-04 12:00:00',null,-20,0,0,0,0,0),"
            " ('D0-1','',999,'张三','2026-03-03 23:59:59',null,999,0,0,0,0,0),"
            " ('D2-1','',999,'张三','2026-03-05 00:00:00',null,999,0,0,0,0,0);"
            "delete from order_detail;");
        // Lines go in without the stock trigger's effect on this fixture's figures.
        conn.execScript("drop trigger if exists detail_after_insertnew;"
                        "insert into order_detail(order_id,barcode,amount,subtotal,goods_id) values"
                        " ('D1-1','690001',2,60,1),('D1-1','690002',1,40,2),('D1-2','690001',1,30,1),"
                        " ('D1-2','',1,20.5,99),('D1-3','',1,4,3),('D1-3','',1,6,4),('D1-4','690002',-1,-20,2),"
                        " ('D0-1','690001',5,999,1),('D2-1','690001',5,999,1);");
    }
    void cleanupTestCase()
    {
        // The connection closes before the folder is reset because the database file lies inside
        // the folder.
        conn.close();
        folder.reset();
    }

    void orders()
    {
        // An empty cashier string in the filter selects every cashier.
        const auto rows = stats::dayOrders(conn, {QDate(2026, 3, 4), QString()});
        QStringList ids;
        for (const auto& r : rows)
            ids << r.orderId;
        // Neither 999 order appears, so both day edges exclude their neighbours while 00:00:00,
        // 23:59:59 and the bare date fall inside.
        QCOMPARE(ids, (QStringList{"D1-1", "D1-2", "D1-3", "D1-4"}));
        // S07 reaches the row through D1-1's Sales_id 7 in the sales table.
        QCOMPARE(rows[0].salesNo, QStringLiteral("S07"));
        QCOMPARE(rows[0].seller, QStringLiteral("张三"));
        // 20.5 equals D1-2's total of 50.5 less its 20 cash and 10 yinlian.
        QCOMPARE(rows[1].kafu, 20.5);
        QCOMPARE(rows[1].seller, QStringLiteral("O'Neil"));
        // Filtering by a cashier whose name holds a quote must still find that cashier's single
        // order.
        const auto oneil = stats::dayOrders(conn, {QDate(2026, 3, 4), QStringLiteral("O'Neil")});
        QCOMPARE(oneil.size(), size_t(1));
        // D1-2 has two lines of quantity 1 each, giving 2.
        QCOMPARE(stats::dayQuantity(conn, {QDate(2026, 3, 4), QStringLiteral("O'Neil")}), 2.0);
        QCOMPARE(stats::daySums(conn, {QDate(2026, 3, 4), QStringLiteral("O'Neil")}).money, 50.5);
    }

    void sums()
    {
        const stats::Filter f{QDate(2026, 3, 4), QString()};
        // Line quantities 2+1 (D1-1), 1+1 (D1-2), 1+1 (D1-3) and -1 (the return) add up to 6.
        QCOMPARE(stats::dayQuantity(conn, f), 6.0);
        const stats::Sums s = stats::daySums(conn, f);
        // The order totals 100 + 50.5 + 10 - 20 give 140.5, so the return is subtracted. In the
        // same way cash is 100 + 20 - 20 = 100.
        QCOMPARE(s.money, 140.5);
        QCOMPARE(s.cash, 100.0);
        QCOMPARE(s.yinlian, 10.0);
        QCOMPARE(s.weixin, 10.0);
        QCOMPARE(s.kafu, 20.5);
        // Only D1-4, whose total is negative, counts as a return.
        QCOMPARE(stats::dayReturns(conn, QDate(2026, 3, 4)), 1);
    }

    // Goods by barcode, name and category: the goods without a barcode stay apart, a line whose
    // goods row is gone is one empty row.
    void goods()
    {
        const auto rows = stats::dayGoods(conn, {QDate(2026, 3, 4), QString()});
        QStringList got;
        for (const auto& g : rows)
            got << QStringLiteral("%1|%2|%3|%4|%5").arg(g.barcode, g.name, g.className).arg(g.quantity).arg(g.amount);
        // 可乐 sums 2+1 units for 60+30. 饼干 nets 1-1 = 0 units but 40-20 = 20 in money. The line
        // pointing at the missing goods_id 99 keeps its 20.5 under empty fields.
        QCOMPARE(got, (QStringList{"|||1|20.5", "|散装米|粮油|1|6", "|散装糖|食品|1|4", "690001|可乐|饮料|3|90",
                                   "690002|饼干|食品|0|20"}));
    }

    // A day without orders after a full one: nothing left over.
    void emptyDay()
    {
        const stats::Filter f{QDate(2026, 3, 6), QString()};
        QVERIFY(stats::dayOrders(conn, f).empty());
        QVERIFY(stats::dayGoods(conn, f).empty());
        QCOMPARE(stats::dayQuantity(conn, f), 0.0);
        QCOMPARE(stats::daySums(conn, f).money, 0.0);
        stats::Summary s;
        // A default Summary still prints every line, with a count of 0.
        QVERIFY(stats::printText(s, f.day, QDateTime(f.day, QTime(9, 0))).contains("本日销售单数：0\r\n"));
    }

    void cells()
    {
        // Amounts that round to 0.00, of either sign, print as an empty cell.
        QCOMPARE(stats::moneyCell("￥", 0.004), QString());
        QCOMPARE(stats::moneyCell("￥", -0.004), QString());
        QCOMPARE(stats::moneyCell("$", 12.5), QStringLiteral("$12.50"));
        // For a negative amount the minus sign comes before the currency symbol.
        QCOMPARE(stats::moneyCell("￥", -20), QStringLiteral("-￥20.00"));
        // The footer shows zero as ￥0.00 instead of leaving the cell empty.
        QCOMPARE(stats::moneyFooter(0), QStringLiteral("￥0.00"));
    }

    void printAndPush()
    {
        stats::Summary s;
        s.orders = 4;
        s.quantity = 6;
        s.sums = stats::daySums(conn, {QDate(2026, 3, 4), QString()});
        s.cashier = QStringLiteral("所有收银员");
        const QDateTime now(QDate(2026, 3, 4), QTime(21, 5, 9));
        const QString sep(30, QLatin1Char('-'));
        // Every printed line ends in CRLF, the rules are 30 dashes, and the slip ends with blank
        // lines that each hold a single space.
        QCOMPARE(stats::printText(s, QDate(2026, 3, 4), now),
                 QStringLiteral("            日小结\r\n") + sep + "\r\n打印日期:2026-03-04\r\n打印时间:21:05:09\r\n收银员:所有收银员\r\n"
                     + sep + "\r\n本日销售单数：4\r\n销售商品数量：6\r\n  本日销售额：￥140.50\r\n    收来现金：￥100.00\r\n"
                             "    银联支付：￥10.00\r\n  充值卡支付：￥20.50\r\n    微信支付：￥10.00\r\n  支付宝支付：￥0.00\r\n \r\n \r\n签字：\r\n"
                             " \r\n \r\n \r\n \r\n \r\n");
        QCOMPARE(stats::smsText(s, QDate(2026, 3, 4), now),
                 QStringLiteral("日统计通知:累计销售单数:4,卖出商品数量:6销售额:￥140.50(03月04日21:05)"));
        // smsParm carries the same four values as smsText, joined by "|&|".
        QCOMPARE(stats::smsParm(s, QDate(2026, 3, 4), now), QStringLiteral("4|&|6|&|￥140.50|&|(03月04日21:05)"));
        // In the push body every value is a JSON string. The money prints without trailing zeros
        // (140.5, 100), and the last argument becomes "back".
        QCOMPARE(stats::pushBody("S1", "小店", s, "张三", 1).toUtf8(),
                 QByteArray("{\"shopid\":\"S1\",\"shopname\":\"小店\",\"sale\":\"140.5\",\"number\":\"4\",\"amount\":\"6\","
                            "\"cash\":\"100\",\"bank\":\"10\",\"card\":\"20.5\",\"seller\":\"张三\",\"back\":\"1\"}"));
    }

    // One row per goods with the supplier of its latest purchase line; hidden goods counted, not listed.
    void lowStock()
    {
        conn.execScript("update setting set low_warning=null");
        // When low_warning is null, the threshold falls back to 3.
        QCOMPARE(stats::lowWarning(conn), 3.0);
        conn.execScript("update setting set low_warning=5");
        QCOMPARE(stats::lowWarning(conn), 5.0);
        // With stocks 2, 50, 1, 0 and 1, four goods fall under 3. The hidden goods 5 is among the
        // four.
        QCOMPARE(stats::lowStockCount(conn, 3), 4);
        const auto rows = stats::lowStock(conn, 3);
        QStringList got;
        for (const auto& r : rows)
            got << r.name + "|" + r.supplier;
        // 可乐 has goodsIn rows from suppliers 1, 2 and 2, and shows 乙供应 from its last row. 散装米 has
        // no purchase rows and gets an empty supplier.
        QCOMPARE(got, (QStringList{"散装米|", "可乐|乙供应", "散装糖|甲供应"}));
    }

    void birthdays_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QStringList>("cards");
        QTest::newRow("solar today") << QDate(2026, 11, 30) << QStringList{"B-SOLAR"};
        QTest::newRow("29 February, leap year") << QDate(2028, 2, 29) << QStringList{"B-0229"};
        // In 2027 there is no 29 February, and the 2月29日 member is not moved to 1 March.
        QTest::newRow("1 March, not 29 February") << QDate(2027, 3, 1) << QStringList{};
        QTest::newRow("31 December") << QDate(2026, 12, 31) << QStringList{"B-1231"};
        // Lunar 4月8日, in an ordinary 4th month and in 2020's leap 4th month. "5月8日" of a lunar
        // member never matches the civil 8 May.
        QTest::newRow("lunar") << lunar::toCivil({2026, 4, 8, false}) << QStringList{"B-LUNAR"};
        QTest::newRow("lunar, leap month") << lunar::toCivil({2020, 4, 8, true}) << QStringList{"B-LUNAR"};
        // In 2058 no lunar date can be found (lunarText returns empty), and the civil 5月8日 still
        // does not match the lunar member.
        QTest::newRow("past the lunar tables") << QDate(2058, 5, 8) << QStringList{};
        QTest::newRow("civil day of a lunar text") << QDate(2026, 5, 8) << QStringList{};
    }

    void birthdays()
    {
        QFETCH(QDate, day);
        QFETCH(QStringList, cards);
        // A lunar row whose conversion gives no valid date fails here, with a clear cause, rather
        // than at the list comparison.
        QVERIFY(day.isValid());
        // Each data row starts from the same five members, whatever the previous row left behind.
        db::Query q(conn, "delete from member");
        q.exec();
        conn.execScript("insert into member(card_id,name,tel,birthday,lunar,addup,exchange) values"
                        " ('B-SOLAR','甲','13800000001','11月30日',0,10,2),('B-0229','乙','13800000002','2月29日',0,0,0),"
                        " ('B-1231','丙','13800000003','12月31日',0,0,0),('B-LUNAR','丁','13800000004','4月8日',-1,0,0),"
                        " ('B-SOLAR-AS-LUNAR','戊','13800000005','5月8日',-1,0,0);");
        QStringList got;
        for (const auto& b : stats::birthdays(conn, day))
            got << b.cardId;
        QCOMPARE(got, cards);
        if (day == QDate(2026, 11, 30))
            QCOMPARE(stats::birthdays(conn, day).front().points, qint64(8));
    }

    void texts()
    {
        // Month and day are not zero-padded.
        QCOMPARE(stats::solarText(QDate(2026, 1, 5)), QStringLiteral("1月5日"));
        QCOMPARE(stats::lunarText(QDate(2058, 1, 1)), QString());
        // The default text places the member's name and the shop's name into the greeting.
        QCOMPARE(stats::birthdayMessage(stats::defaultBirthdayText(), "王五", "小店"),
                 QStringLiteral("亲爱的王五,今天是你的生日.在这个特别的日子里,小店全体员工衷心地祝福你:生日快乐!天天开心!"));
    }
};

// The generated main runs the private slots in declaration order, between initTestCase and
// cleanupTestCase.
QTEST_MAIN(TestTillStats)
#include "tst_tillstats.moc"
