// Returns without the window: a receipt's lines with their prices and points rates, the refund
// state of the returned order, the quantity edit's caps, the sale line a returned line becomes
// (and that the sale's recount keeps its amount), and the list of returned receipts.
#include "common/numbers.h"
#include "store/db.h"
#include "tests/support/programfolder.h"
#include "till/core/globals.h"
#include "till/members/members.h"
#include "till/returns/returns.h"
#include "till/sale/pricing.h"

#include <QtTest>

using namespace tl;
using till::returns::QuantityEdit;
using till::returns::ReturnLine;
using L = till::SaleLine;

namespace {

// The sale fields pricing writes, kept in memory.
struct Fields : till::SaleFields {
    // Tests the return logic without its window, against a small database built fresh for each
    // test. The logic under test loads a receipt's lines, points rates and refund state. It caps
    // and prices an edited quantity, and totals the checked lines. It turns a returned line into a
    // sale line whose recount keeps the refunded amount, and it keeps a text file of returned
    // receipt numbers. `Fields` stands in for the sale screen's fields so that pricing can run
    // with no widgets, and `receiptLine` builds lines as a loaded receipt would.
    QMap<Field, QString> values;
    // A field never written reads as "0", so pricing sees zero rather than an empty string for
    // totals it has not set yet.
    QString text(Field f) const override { return values.value(f, QStringLiteral("0")); }
    void setText(Field f, const QString& t) override { values[f] = t; }
};

// The base quantity and amount are the sold values that `setQuantity` caps against and prices
// from. The cost price defaults to 2, so the cost total the tests expect is always the quantity ×
// 2.
ReturnLine receiptLine(const QString& quantity, const QString& amount, const QString& cost = "2")
{
    ReturnLine l;
    l[ReturnLine::Quantity] = quantity;
    l[ReturnLine::Amount] = amount;
    l[ReturnLine::CostPrice] = cost;
    l.baseQuantity = quantity.toDouble();
    l.baseAmount = amount.toDouble();
    // Marks the line as coming from a receipt; the quantity edit caps only capped lines.
    l.capped = true;
    return l;
}

}  // namespace

class TestReturns : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    std::unique_ptr<db::Connection> conn;

private slots:
    // Every test starts from reset globals and a new database in its own folder, so no test sees
    // rows or settings left by another.
    void init()
    {
        till::resetGlobals();
        // Class 零食 exists but has a null rate, and the test expects an empty points rate for it.
        // Goods whose class is missing (无此类) or null are expected to get this global 7 instead.
        till::PointsRate = 7;
        folder = std::make_unique<test::ProgramFolder>();
        conn = std::make_unique<db::Connection>();
        conn->open(folder->dbPath(), folder->currentKey());
        // Order 20261213001 has five detail rows. Goods 99 does not exist, and the row for order
        // 'other' belongs to a different receipt, so only four lines are expected to load.
        conn->execScript(
            "insert into class(class_name,add_rate) values('饮料',5),('零食',null);"
            "insert into goods(goods_id,barcode,name,guige,unit,price,price2,costprice,ifdis,ifaddup,class_name,amount)"
            " values (1,'690001','可乐','330ml','瓶',3.5,0,2,-1,-1,'饮料',50),"
            "        (2,'690002','饼干','100g','包',10,8.5,6,0,-1,'零食',20),"
            "        (3,'690003','特价糖','','袋',6,5,3.25,-1,0,'无此类',10),"
            "        (4,'690004','散装米','','斤',0,0,1.5,-1,-1,null,100);"
            "insert into tejia(goods_id,tprice) values(3,4.8);"
            "insert into sales(sales_id,sales_No,sales_name) values(2,'S07','小李');"
            "insert into member(card_id,name,balance) values('M01','张三',0);"
            "insert into orderlist(order_id,card_id,total_money,cash,yinlian,weixin,zhifb,wxtransfer,alitransfer,Sales_id)"
            " values('20261213001','M01',55.6,10,0,0,0,0,0,2);"
            "insert into order_detail(order_id,barcode,amount,subtotal,goods_id) values"
            " ('20261213001','690001',2,7,1),('20261213001','690002',1,8.5,2),"
            " ('20261213001','690003',3,14.4,3),('20261213001','690004',2.5,5.7,4),"
            " ('20261213001','gone',1,20,99),('other','690001',1,3.5,1);");
    }
    void cleanup()
    {
        // The connection is closed before its folder is removed.
        conn.reset();
        folder.reset();
    }

    // Every sub-item of a receipt with a class rate, a class without a rate, a missing class, a
    // member price, a special price and goods without a price; a line whose goods is gone is left out.
    void receiptLines()
    {
        const till::returns::Receipt r = till::returns::loadReceipt(*conn, "20261213001");
        QCOMPARE(int(r.lines.size()), 4);
        // Columns after the barcode: name, spec, unit, quantity, amount, price, cost price, cost
        // total, ifdis, ifaddup, points rate, goods id, special flag, special price. The cost
        // total is quantity × cost price, e.g. 3 × 3.25 = 9.75 and 2.5 × 1.5 = 3.75. The last
        // column holds price2 (8.50) or, when the special flag is -1, the tejia price (4.80).
        const QStringList expected[] = {
            {"690001", "可乐", "330ml", "瓶", "2", "7.00", "3.50", "2", "4.00", "-1", "-1", "5", "1", "0", ""},
            {"690002", "饼干", "100g", "包", "1", "8.50", "10.00", "6", "6.00", "0", "-1", "", "2", "0", "8.50"},
            {"690003", "特价糖", "", "袋", "3", "14.40", "6.00", "3.25", "9.75", "-1", "0", "7", "3", "-1", "4.80"},
            {"690004", "散装米", "", "斤", "2.5", "5.70", "0.00", "1.5", "3.75", "-1", "-1", "7", "4", "0", ""},
        };
        for (int i = 0; i < 4; ++i) {
            const ReturnLine& l = r.lines[size_t(i)];
            QStringList got{l.caption};
            for (const QString& s : l.sub)
                got << s;
            QCOMPARE(got, expected[i]);
            // Lines load unchecked; the cashier ticks the ones being returned.
            QVERIFY(!l.checked);
            QVERIFY(l.capped);
        }
        QVERIFY(r.orderFound);
        QCOMPARE(r.cardId, QString("M01"));
        QCOMPARE(r.salesNo, QString("S07"));
        QCOMPARE(r.salesId, 2);
        // The order total is 55.6 with 10 paid in cash and all other tenders at 0; the expected
        // kafu is 45.60, which is 4560 cents.
        QCOMPARE(num::ToCents(r.kafu), 4560);
        QCOMPARE(r.payState, 1);

        // A number with a quote in it is a value, not SQL; unknown numbers give no lines.
        QVERIFY(till::returns::loadReceipt(*conn, "x' or '1'='1").lines.empty());
        QVERIFY(till::returns::loadReceipt(*conn, "nothing").lines.empty());
    }

    // The pay state is 2 for an order paid entirely by WeChat and 3 for one paid entirely by
    // Alipay. It is 1 for a mixed payment or a total of zero or less. The 0.1 + 0.2 rows check
    // that float noise does not turn a full payment into a mixed one.
    void payState_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("weixin");
        QTest::addColumn<double>("zhifb");
        QTest::addColumn<int>("state");
        QTest::newRow("30 of 30 by WeChat") << 30.0 << 30.0 << 0.0 << 2;
        QTest::newRow("30 of 30 by Alipay") << 30.0 << 0.0 << 30.0 << 3;
        QTest::newRow("mixed WeChat and cash") << 30.0 << 20.0 << 0.0 << 1;
        QTest::newRow("mixed WeChat and Alipay") << 30.0 << 15.0 << 15.0 << 1;
        QTest::newRow("zero order") << 0.0 << 0.0 << 0.0 << 1;
        QTest::newRow("negative order") << -5.0 << -5.0 << 0.0 << 1;
        QTest::newRow("0.1+0.2 against 0.3") << 0.3 << 0.1 + 0.2 << 0.0 << 2;
        QTest::newRow("0.1+0.2 against 0.3 Alipay") << 0.1 + 0.2 << 0.0 << 0.3 << 3;
    }
    void payState()
    {
        QFETCH(double, total);
        QFETCH(double, weixin);
        QFETCH(double, zhifb);
        QFETCH(int, state);
        QCOMPARE(till::returns::payStateOf(total, weixin, zhifb), state);
        // The loaded order says the same.
        conn->execScript("delete from orderlist where order_id='20261213001'");
        db::Query q(*conn);
        db::ExecQuerySQL(q, "insert into orderlist(order_id,total_money,weixin,zhifb,cash,yinlian,wxtransfer,alitransfer)"
                            " values('20261213001',:t,:w,:z,0,0,0,0)",
                         {{":t", total}, {":w", weixin}, {":z", zhifb}});
        QCOMPARE(till::returns::loadReceipt(*conn, "20261213001").payState, state);
    }

    // The inline quantity: capped at the sold quantity (a lowered one rises again), priced from
    // the sold amount; no number, 0 or less, or a line sold with 0 or less change nothing.
    void quantityEdit_data()
    {
        QTest::addColumn<QString>("sold");
        QTest::addColumn<QString>("soldAmount");
        QTest::addColumn<bool>("capped");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QList<int>>("results");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("cost");
        // Unchanged means the input was rejected and the line kept. AboveSold means a capped
        // quantity went over the sold one and was refused. Changed means the quantity was taken
        // and repriced.
        const int U = int(QuantityEdit::Unchanged), A = int(QuantityEdit::AboveSold), C = int(QuantityEdit::Changed);
        QTest::newRow("5 over 3 sold") << "3" << "30.00" << true << QStringList{"5"} << QList<int>{A} << "3" << "30.00"
                                       << "6.00";
        QTest::newRow("lowered then back to sold") << "3" << "10.00" << true << QStringList{"1", "3"} << QList<int>{C, C}
                                                   << "3" << "10.00" << "6.00";
        // The price comes from the sold amount: 10.00 / 3 × 1 = 3.333 gives 3.33. The cost total
        // is 1 × 2 = 2.00.
        QTest::newRow("one third of 10.00") << "3" << "10.00" << true << QStringList{"1"} << QList<int>{C} << "1" << "3.33"
                                            << "2.00";
        QTest::newRow("0 and not a number") << "3" << "30.00" << true << QStringList{"0", "", "x", "-1"}
                                            << QList<int>{U, U, U, U} << "3" << "30.00" << "6.00";
        QTest::newRow("sold 0") << "0" << "0.00" << true << QStringList{"1"} << QList<int>{U} << "0" << "0.00" << "0.00";
        QTest::newRow("sold negative") << "-2" << "-7.00" << true << QStringList{"1"} << QList<int>{U} << "-2" << "-7.00"
                                       << "-4.00";
        // An uncapped line takes 4 of 2 sold. Priced from 7.00 / 2, that gives 14.00, and the cost
        // total is 4 × 2 = 8.00.
        QTest::newRow("entered by barcode: no cap") << "2" << "7.00" << false << QStringList{"4"} << QList<int>{C} << "4"
                                                    << "14.00" << "8.00";
    }
    void quantityEdit()
    {
        QFETCH(QString, sold);
        QFETCH(QString, soldAmount);
        QFETCH(bool, capped);
        QFETCH(QStringList, typed);
        QFETCH(QList<int>, results);
        QFETCH(QString, quantity);
        QFETCH(QString, amount);
        QFETCH(QString, cost);
        ReturnLine l = receiptLine(sold, soldAmount);
        // Seeds the cost total so the rows that must change nothing can show it kept at sold × 2.
        l[ReturnLine::CostTotal] = num::Format2f(sold.toDouble() * 2);
        l.capped = capped;
        for (int i = 0; i < typed.size(); ++i)
            QCOMPARE(int(till::returns::setQuantity(l, typed[i])), results[i]);
        QCOMPARE(l[ReturnLine::Quantity], quantity);
        QCOMPARE(l[ReturnLine::Amount], amount);
        QCOMPARE(l[ReturnLine::CostTotal], cost);
    }

    void totals()
    {
        std::vector<ReturnLine> lines{receiptLine("2", "0.10"), receiptLine("1", "0.20"), receiptLine("5", "99.00")};
        // With no line checked, the total is 0 cents, and that shows as "0", not "0.00".
        QCOMPARE(till::returns::moneyText(till::returns::totalsOf(lines).cents), QString("0"));
        lines[0].checked = lines[1].checked = true;
        const till::returns::Totals t = till::returns::totalsOf(lines);
        QCOMPARE(t.quantity, 3.0);
        // The totals are summed in integer cents, so 0.10 + 0.20 is exactly 30. Only checked lines
        // count: quantity 2 + 1 = 3, and the 99.00 line is left out.
        QCOMPARE(t.cents, 30);
        QCOMPARE(till::returns::moneyText(t.cents), QString("0.30"));
        QCOMPARE(till::returns::moneyText(-1250), QString("-12.50"));
    }

    // The sale line of a returned line, and the recount of the sale keeps its amount (also for
    // goods that take no discount, and when a member is attached or dropped).
    void saleLine_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("special");
        QTest::addColumn<QString>("ifdis");
        // Quantity, amount and cost total are negated. The rate is amount / (price × quantity) ×
        // 100, e.g. 18.00 / 20.00 gives 90.
        QTest::addColumn<QStringList>("expected");   // price, rate, quantity, amount, cost total
        QTest::newRow("2 x 10.00 sold for 18.00") << "2" << "18.00" << "10.00" << "" << "-1"
                                                  << QStringList{"10.00", "90", "-2", "-18.00", "-4.00"};
        // With no price, the price is amount / quantity: 5.70 / 2.5 = 2.28. The rate is then 100,
        // and the cost total is -2.5 × 2 = -5.00.
        QTest::newRow("no price: amount / quantity") << "2.5" << "5.70" << "0.00" << "" << "-1"
                                                     << QStringList{"2.28", "100", "-2.5", "-5.70", "-5.00"};
        // 0.50 / 10.00 is 5 percent, and the rate text keeps two digits, so it is "05", not "5".
        QTest::newRow("5 percent keeps two digits") << "1" << "0.50" << "10.00" << "" << "-1"
                                                    << QStringList{"10.00", "05", "-1", "-0.50", "-2.00"};
        // The member price rides along in MemberPrice. The rate still comes from the sold amount
        // (8.50 / 10.00 gives 85), even though the goods take no discount.
        QTest::newRow("member price, no discount") << "1" << "8.50" << "10.00" << "8.50" << "0"
                                                   << QStringList{"10.00", "85", "-1", "-8.50", "-2.00"};
        QTest::newRow("negative text negates") << "-2" << "-7.00" << "3.50" << "" << "-1"
                                               << QStringList{"3.50", "100", "2", "7.00", "4.00"};
        // With a zero quantity and amount there is nothing to divide, so the rate falls back to
        // 100 and every amount stays 0.00.
        QTest::newRow("free: nothing to divide") << "0" << "0.00" << "0.00" << "" << "-1"
                                                 << QStringList{"0.00", "100", "0", "0.00", "0.00"};
    }
    void saleLine()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, amount);
        QFETCH(QString, price);
        QFETCH(QString, special);
        QFETCH(QString, ifdis);
        QFETCH(QStringList, expected);
        ReturnLine r = receiptLine(quantity, amount);
        r.caption = "690001";
        r[ReturnLine::Name] = "可乐";
        r[ReturnLine::Price] = price;
        r[ReturnLine::CostTotal] = num::Format2f(quantity.toDouble() * 2);
        r[ReturnLine::SpecialPrice] = special;
        r[ReturnLine::IfDis] = ifdis;
        r[ReturnLine::IfAddup] = "-1";
        r[ReturnLine::PointsRate] = "5";
        r[ReturnLine::GoodsId] = "1";
        r[ReturnLine::SpecialFlag] = "0";
        const till::SaleLine s = till::returns::saleLineOf(r);
        QCOMPARE(s.marker, till::SaleLine::Returned);
        QCOMPARE(s.caption, QString("690001"));
        QCOMPARE(s[L::Name], QString("可乐"));
        QCOMPARE(s[L::MemberPrice], special);
        QCOMPARE((QStringList{s[L::Price], s[L::Rate], s[L::Quantity], s[L::Amount], s[L::CostAmount]}), expected);
        // The cost price, flags, goods id and the line's points rate (in MoneyPerPoint) are copied
        // over unchanged.
        QCOMPARE((QStringList{s[L::CostPrice], s[L::IfDis], s[L::IfAddup], s[L::MoneyPerPoint], s[L::GoodsId],
                              s[L::SpecialFlag]}),
                 (QStringList{"2", ifdis, "-1", "5", "1", "0"}));

        // The sale's recount keeps the refunded amount, without and with a member.
        for (bool member : {false, true}) {
            till::SaleList list;
            list.append(s);
            till::SaleState state;
            state.ismember = member;
            // A member rate of 80 that the returned line must not take on.
            state.disRate = member ? "80" : "";
            Fields fields;
            const till::PricingOptions opts = till::PricingOptions::fromGlobals(till::RoundingOptions{});
            // A member attached (or dropped) re-prices the sold lines, never a returned one.
            till::repriceForMember(list, state, opts);
            QCOMPARE(list.at(0)[L::Rate], expected[1]);
            // The recount returns true and keeps the returned line's negative amount as both its
            // amount and the payable.
            QVERIFY(till::pricing::GoodsCount(list, state, opts, fields));
            QCOMPARE(list.at(0)[L::Amount], expected[3]);
            QCOMPARE(fields.text(till::SaleFields::Field::Payable), expected[3]);
        }
    }

    void returnedList()
    {
        const QString app = folder->path();
        QVERIFY(!till::returns::wasReturned(app, "20261213001"));
        // Noting a receipt twice stores it once, and an empty number is skipped; the file below
        // holds just two lines.
        QVERIFY(till::returns::noteReturned(app, {"20261213001"}));
        QVERIFY(till::returns::noteReturned(app, {"20261213001", "20261213002", ""}));
        QVERIFY(till::returns::wasReturned(app, "20261213001"));
        QVERIFY(till::returns::wasReturned(app, "20261213002"));
        // Matching is by whole number: a prefix of a stored receipt is not counted as returned.
        QVERIFY(!till::returns::wasReturned(app, "2026121300"));
        QVERIFY(!till::returns::wasReturned(app, ""));
        // The list is plain text with one receipt per CRLF-terminated line, in the order first
        // noted.
        QCOMPARE(folder->readFile("returned.txt"), QByteArray("20261213001\r\n20261213002\r\n"));

        // A stored sale notes its receipts only when it holds returned lines.
        test::ProgramFolder other(false);
        till::SaleList sale;
        sale.append(till::SaleLine{});
        // A sale with no line marked Returned reports success without creating the list file.
        QVERIFY(till::returns::noteStoredReturn(other.path(), sale, {"20261213003"}));
        QVERIFY(!QFile::exists(other.file("returned.txt")));
        sale.at(0).marker = till::SaleLine::Returned;
        QVERIFY(till::returns::noteStoredReturn(other.path(), sale, {"20261213003"}));
        QVERIFY(till::returns::wasReturned(other.path(), "20261213003"));
        // A list that cannot be written says so.
        QVERIFY(QFile::remove(other.file("returned.txt")));
        // A directory in the file's place makes the write fail, and `noteStoredReturn` returns
        // false.
        QVERIFY(QDir(other.path()).mkdir("returned.txt"));
        QVERIFY(!till::returns::noteStoredReturn(other.path(), sale, {"20261213004"}));
    }
};

QTEST_MAIN(TestReturns)
#include "tst_returns.moc"
