// The uploads after a sale, byte for byte: stock numbers, the electronic receipt, the member's
// purchase and points and the owner's order notice; which of them go up with the services on or
// off, offline and without a shop id.
#include "common/cloudpost.h"
#include "store/db.h"
#include "tests/support/fakecloud.h"
#include "tests/support/programfolder.h"
#include "till/cloud/saleuploads.h"

#include <QtTest>

using namespace tl;
using namespace tl::till;

namespace {

// Builds one sale line with quantity and amount as text; the caption is "69" followed by the goods
// id, the same form as the barcodes '691' and '692' stored in init.
SaleLine line(const QString& goodsId, const QString& name, const QString& qty, const QString& amount)
{
    SaleLine l;
    l.caption = "69" + goodsId;
    l[SaleLine::Name] = name;
    l[SaleLine::Quantity] = qty;
    l[SaleLine::Amount] = amount;
    l[SaleLine::GoodsId] = goodsId;
    return l;
}

// A cash sale of two lines: 2 x 3.50 and a goods at 5.00; 20 given, 8 back.
FinishedSale cashSale()
{
    FinishedSale s;
    s.order.orderId = "61214093005";
    s.order.orderDate = "2026-12-14 09:30:05";
    s.order.totalMoney = 12;
    s.order.payableText = "12.00 ";
    // totalMoney 12 and totalCost 7.35 are what the order notice turns into profit "4.65", as 12 -
    // 7.35.
    s.order.totalCost = 7.35;
    s.order.seller = "小王";
    s.list.append(line("1", "可乐", "2", "7.00"));
    s.list.append(line("2", "面包", "1", "5.00"));
    s.listTotalText = "12.00";
    s.cashText = "20";
    // The receipt writes this as "8", without the trailing zeros, and cashText "20" goes through
    // as given.
    s.changeText = "8.00";
    // The member order body sends this as goods_num "3": it counts goods, two cans and one loaf,
    // not the two lines.
    s.quantity = 3;
    return s;
}

online::UploadContext context()
{
    online::UploadContext c;
    c.shopId = "S1";
    c.shopName = "小店";
    c.cashier = "小王";
    c.printTitle = "欢迎光临";
    c.welcome = "谢谢惠顾";
    // The receipt's "additional" field drops the trailing CRLF and keeps the inner one,
    // JSON-escaped as \r\n.
    c.extraText = "第一行\r\n第二行\r\n";
    // These flags, together with shopId, decide which uploads startSaleUploads posts; whatGoesUp
    // turns them off case by case.
    c.online = true;
    c.memberService = true;
    c.orderService = true;
    return c;
}

}  // namespace

class TestSaleUploads : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    // Opened on each test's fresh folder in init, so every test starts from the same goods and
    // member rows.
    db::Connection conn;

private slots:
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        conn.open(folder->dbPath(), folder->currentKey());
        // Goods 1 and 2 hold the stock numbers the stock body echoes (18 and 12.5, -1 and 3);
        // member M8 holds the addup, discount and balance that the member bodies read back.
        conn.execScript("insert into goods(goods_id,barcode,name,price,amount,sold) values(1,'691','可乐',3.5,18,12.5);"
                        "insert into goods(goods_id,barcode,name,price,amount,sold) values(2,'692','面包',5,-1,3);"
                        "insert into member(card_id,addup,discount,balance) values('M8',130.5,95,40)");
    }
    void cleanup()
    {
        // The connection is closed before the folder is reset, so the database is no longer open
        // when its folder goes.
        conn.close();
        folder.reset();
    }

    void cashSaleBodies()
    {
        const FinishedSale s = cashSale();
        // Each price is the line's amount over its quantity (7.00 / 2 = 3.5); seller stays empty
        // because the sale has no salesName, and the card and points fields are empty or 0 without
        // a member.
        QCOMPARE(QString::fromUtf8(online::salesDataBody(s, context()).toUtf8()),
                 QString(R"({"shopid":"S1","fendian":"0","shopname":"小店","cashier":"小王","title":"欢迎光临",)"
                         R"("order_id":"61214093005","order_date":"2026-12-14","order_time":"09:30:05","normal_price":"12",)"
                         R"("current_price":"12","union_pay":"0","card_pay":"0","cash":"20","change":"8","seller":"",)"
                         R"("card_id":"","card_type":"","current_jifen":"0","exchange_jifen":"0","balance":"0",)"
                         R"("welcome":"谢谢惠顾","additional":"第一行\r\n第二行","openid":"","rows":[)"
                         R"({"name":"可乐","number":"2","price":"3.5","money":"7.00"},)"
                         R"({"name":"面包","number":"1","price":"5","money":"5.00"}]})"));
        // A goods on two lines goes twice; the stored numbers after the sale.
        FinishedSale twice = s;
        twice.list.append(line("1", "可乐", "1", "3.50"));
        // stockBody sends one row per sale line, in list order, with amount and sold as the goods
        // table holds them; nothing here changes the table, so both goods-1 rows carry 18 and
        // 12.5.
        QCOMPARE(QString::fromUtf8(online::stockBody(conn, twice, "S1").toUtf8()),
                 QString(R"({"shopid":"S1","fendian":"0","rows":[{"goods_id":"1","amount":"18","sold":"12.5"},)"
                         R"({"goods_id":"2","amount":"-1","sold":"3"},{"goods_id":"1","amount":"18","sold":"12.5"}]})"));
        // sales_name is empty for the same reason as the receipt's seller, while seller is "小王".
        QCOMPARE(QString::fromUtf8(online::orderNoticeBody(s, context()).toUtf8()),
                 QString(R"({"shopid":"S1","seller":"小王","sales_name":"","order_id":"61214093005","fendian":"0",)"
                         R"("card_id":"","sale":"12","profit":"4.65"})"));
    }

    // A member paying part by card: the receipt carries the member, the member bodies the row.
    void cardWithMember()
    {
        FinishedSale s = cashSale();
        s.order.cardId = "M8";
        s.order.card = 10;
        s.order.member = OrderMember{"M8", 12, "95", 10};
        s.memberOpenId = "oX1";
        s.salesName = "阿芳";
        s.state.ismember = true;
        s.state.mtype = "金卡";
        s.state.jifen = 118;
        s.state.jf_addup = 12;
        s.state.kayuE = 50;
        s.cashText = "2";
        s.changeText = "0.00";
        const QString receipt = QString::fromUtf8(online::salesDataBody(s, context()).toUtf8());
        // salesDataBody gets no connection, so these come from the sale: card_pay is order.card
        // 10, exchange_jifen 130 matches jifen 118 plus jf_addup 12, and balance 40 matches kayuE
        // 50 less the 10 paid by card.
        QVERIFY(receipt.contains(R"("card_pay":"10","cash":"2","change":"0","seller":"阿芳","card_id":"M8","card_type":"金卡",)"
                                 R"("current_jifen":"12","exchange_jifen":"130","balance":"40",)"));
        QVERIFY(receipt.contains(R"("openid":"oX1")"));
        // this_addup 12 comes from the sale's member, while addup 130.5 and balance 40 can only
        // come from the member row inserted in init.
        QCOMPARE(QString::fromUtf8(online::memberOrderBody(conn, s, context()).toUtf8()),
                 QString(R"({"shopid":"S1","shopname":"小店","order_id":"61214093005","card_id":"M8","total_money":"12.00",)"
                         R"("goods_num":"3","this_addup":"12","addup":"130.5","balance":"40"})"));
        // addup, discount and balance here are the stored member row of init.
        QCOMPARE(QString::fromUtf8(online::memberAddupBody(conn, s, "S1").toUtf8()),
                 QString(R"({"shopid":"S1","card_id":"M8","addup":"130.5","discount":"95","balance":"40"})"));
        QVERIFY(QString::fromUtf8(online::orderNoticeBody(s, context()).toUtf8()).contains(R"("card_id":"M8")"));
    }

    // Only "银联支付" counts as the union pay of the receipt.
    void unionPay_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("unionPay");
        // Each row sets other to 10; only this mode shows it as union_pay, and the two other modes
        // leave union_pay at 0.
        QTest::newRow("银联支付") << "银联支付" << "10";
        QTest::newRow("微信转账") << "微信转账" << "0";
        QTest::newRow("微信支付") << "微信支付" << "0";
    }
    void unionPay()
    {
        QFETCH(QString, mode);
        QFETCH(QString, unionPay);
        FinishedSale s = cashSale();
        s.order.payMode = mode;
        s.order.other = 10;
        s.cashText = "2";
        QVERIFY(QString::fromUtf8(online::salesDataBody(s, context()).toUtf8())
                    .contains(QString(R"("union_pay":"%1","card_pay":"0","cash":"2")").arg(unionPay)));
    }

    // A line's price is its amount over its quantity; no quantity, or 0, divides by 1.
    void linePrice_data()
    {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("price");
        QTest::newRow("2 at 7.00") << "2" << "7.00" << "3.5";
        // 3.00 / 0.250 = 12; the number field keeps the quantity text exactly as given.
        QTest::newRow("weighed") << "0.250" << "3.00" << "12";
        QTest::newRow("quantity 0") << "0" << "4.00" << "4";
        QTest::newRow("no quantity") << "" << "4.00" << "4";
        // 10 / 3 is printed to 15 significant digits.
        QTest::newRow("thirds") << "3" << "10.00" << "3.33333333333333";
    }
    void linePrice()
    {
        QFETCH(QString, qty);
        QFETCH(QString, amount);
        QFETCH(QString, price);
        FinishedSale s = cashSale();
        // Clearing first leaves a single row, so endsWith also checks that rows is the last field
        // of the body.
        s.list.clear();
        s.list.append(line("1", "可乐", qty, amount));
        QVERIFY(QString::fromUtf8(online::salesDataBody(s, context()).toUtf8())
                    .endsWith(QString(R"("rows":[{"name":"可乐","number":"%1","price":"%2","money":"%3"}]})").arg(qty, price, amount)));
    }

    // What goes up: services on or off, member or not, offline, no shop id.
    void whatGoesUp_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("shopId");
        QTest::addColumn<bool>("member");
        QTest::addColumn<bool>("services");
        QTest::addColumn<QStringList>("paths");
        // Short names for the five upload paths: member order, member addup, order notice, stock
        // numbers and receipt.
        const QString mo = "/wx/member/order", ma = "/common/member/update_member_addup", no = "/wx/msg/order",
                      st = "/common/goods/batch_update_goods_number", rc = "/bill/wx/add";
        QTest::newRow("member, services on") << true << "S1" << true << true << QStringList{mo, ma, no, st, rc};
        // With the services off only the member order and the order notice drop out; the addup,
        // stock and receipt still go up.
        QTest::newRow("member, services off") << true << "S1" << true << false << QStringList{ma, st, rc};
        // Without a member card both member paths are skipped.
        QTest::newRow("no member") << true << "S1" << false << true << QStringList{no, st, rc};
        // Offline, or with an empty shop id, nothing is posted at all.
        QTest::newRow("offline") << false << "S1" << true << true << QStringList{};
        QTest::newRow("no shop id") << true << "" << true << true << QStringList{};
    }
    void whatGoesUp()
    {
        QFETCH(bool, online);
        QFETCH(QString, shopId);
        QFETCH(bool, member);
        QFETCH(bool, services);
        QFETCH(QStringList, paths);
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        // The fake cloud answers "true" on the expected paths only.
        for (const QString& p : paths)
            cloud.on(p, "true");
        FinishedSale s = cashSale();
        if (member) {
            s.order.cardId = "M8";
            s.order.member = OrderMember{"M8", 12, "95", 0};
        }
        online::UploadContext c = context();
        c.online = online;
        c.shopId = shopId;
        c.memberService = c.orderService = services;
        online::startSaleUploads(conn, s, c);
        // Waits for the started posts to end before reading what the fake cloud recorded.
        QVERIFY(cloud::WaitForPosts(20000));
        QStringList got;
        for (const test::RecordedRequest& r : cloud.requests())
            got << r.path;
        // Both lists are sorted because the uploads run on their own and may reach the fake cloud
        // in any order.
        got.sort();
        paths.sort();
        QCOMPARE(got, paths);
    }
};

// A test without widgets; a core application runs the event loop the uploads need.
QTEST_GUILESS_MAIN(TestSaleUploads)
#include "tst_saleuploads.moc"
