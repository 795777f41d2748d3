// Goods entry: lookup, restock choice, averaging, the save with its purchase line in one
// transaction, and the cloud calls around it (fake cloud).
#include "backoffice/goods/goodsentry.h"
#include "common/cloudpost.h"
#include "tests/support/fakecloud.h"
#include "tests/support/goodsfixture.h"

#include <QDate>
#include <QtTest>

using namespace tl;
using namespace tl::bo;

class TestGoodsEntry : public QObject {
    Q_OBJECT
    std::unique_ptr<test::GoodsDb> d;
    // Shared with each GoodsEntry built in a test. init resets it, so rights, online state and
    // shop id set by one test never leak into the next.
    GoodsState state;

    // The trailing spaces in shortName and size are there on purpose. Later checks show shortName
    // is stored trimmed ("KKKL"), while guige is stored as typed and is trimmed only in the
    // barcode-library upload body.
    EntryInput input(const QString& code, const QString& amount = "4")
    {
        EntryInput in;
        in.barcode = code;
        in.name = "可口可乐";
        in.shortName = "KKKL ";
        in.size = "500ml ";
        in.unit = "瓶";
        in.cost = 2;
        in.price = 3.5;
        in.price2 = 3;
        in.amountText = amount;
        return in;
    }

private slots:
    void init()
    {
        d = std::make_unique<test::GoodsDb>();
        state = GoodsState{};
        state.FullRights = true;
    }
    void cleanup() { d.reset(); }

    // Expected values are the stock-weighted mean of old and new cost, rounded to two places. For
    // example (3×2.00 + 4×3.00) / 7 = 18/7 = 2.571…, which gives 2.57.
    void averaging_data()
    {
        QTest::addColumn<double>("oldPrice");
        QTest::addColumn<double>("oldAmount");
        QTest::addColumn<double>("cost");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("expected");
        QTest::newRow("3 at 2.00 + 4 at 3.00") << 2.0 << 3.0 << 3.0 << 4.0 << 2.57;
        // (1.00 + 1.01) / 2 = 1.005. The row expects 1.01, so this halfway value must round up and
        // not fall to 1.00.
        QTest::newRow("1 at 1.00 + 1 at 1.01") << 1.0 << 1.0 << 1.01 << 1.0 << 1.01;
        QTest::newRow("no old stock") << 2.0 << 0.0 << 3.0 << 10.0 << 3.0;
        // Both amounts are 0, so there is nothing to weight by; the expected result is the newly
        // chosen cost instead of a division by zero.
        QTest::newRow("0 + 0 keeps chosen cost") << 2.0 << 0.0 << 3.3 << 0.0 << 3.3;
    }
    void averaging()
    {
        QFETCH(double, oldPrice);
        QFETCH(double, oldAmount);
        QFETCH(double, cost);
        QFETCH(double, amount);
        QFETCH(double, expected);
        QCOMPARE(GoodsEntry::averageCost(oldPrice, oldAmount, cost, amount), expected);
    }

    // parseAmount accepts only digits with at most one point, and at least one digit. It rejects a
    // sign, so negative stock cannot be entered. The second argument is passed as nullptr because
    // only the accept/refuse result is checked.
    void amountText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::newRow("whole") << "12" << true;
        QTest::newRow("fraction") << "12.5" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("two points") << "1.2.3" << false;
        QTest::newRow("point only") << "." << false;
        QTest::newRow("letters") << "1a" << false;
        QTest::newRow("negative") << "-1" << false;
    }
    void amountText()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QCOMPARE(GoodsEntry::parseAmount(text, nullptr), ok);
    }

    // The refusals come first, and the goods count is checked at 0 afterwards to prove none of
    // them wrote a row. A barcode of only spaces counts as missing, while " 690123 " is trimmed
    // and accepted.
    void newGoodsAndRequiredFields()
    {
        GoodsEntry e(d->conn, state);
        QVERIFY(e.lookup("690123").rows.isEmpty());
        QCOMPARE(e.save(input("690123", "")), GoodsEntry::Result::NoAmount);
        QCOMPARE(e.save(input("690123", "1.2.3")), GoodsEntry::Result::NoAmount);
        QCOMPARE(e.save(input("  ", "3")), GoodsEntry::Result::NoBarcode);
        QCOMPARE(d->count("goods"), 0);

        QCOMPARE(e.save(input(" 690123 ", "4")), GoodsEntry::Result::Saved);
        const qint64 id = d->value("select max(goods_id) from goods").toLongLong();
        // After a new item is saved, RestockGoodsId holds the id of the row just inserted.
        QCOMPARE(e.RestockGoodsId, QString::number(id));
        db::Query q(d->conn);
        db::OpenQuerySQL(q, "select * from goods where goods_id=:id", {{":id", id}});
        QCOMPARE(q.text("barcode"), QString("690123"));
        QCOMPARE(q.number("amount"), 4.0);
        QCOMPARE(q.number("costprice"), 2.0);
        QCOMPARE(q.text("shortname"), QString("KKKL"));
        QCOMPARE(q.text("guige"), QString("500ml "));   // as typed
        // A new row gets today's date without a time, ifdis -1 and sold 0.
        QCOMPARE(q.text("in_date"), QDate::currentDate().toString("yyyy-MM-dd"));
        QCOMPARE(q.integer("ifdis"), -1);
        QCOMPARE(q.integer("sold"), 0);
        QCOMPARE(d->count("goodsIn"), 0);   // no batch: no purchase line
        QCOMPARE(GoodsEntry::savedMessage("690123", "可口可乐"), QString("条码为：690123名称为\"可口可乐\"的商品已入库。"));
    }

    // Three rows share barcode 111. The third is hidden by the -1 flag, so the lookup offers only
    // two, and their order puts 乙 second.
    void restockOneOfSeveral()
    {
        d->addGoods("111", "甲", 5, QVariant(), 0, 5, 2);
        const qint64 second = d->addGoods("111", "乙", -3, QVariant(), 0, 6, 1.5);
        d->addGoods("111", "隐藏", 5, QVariant(), -1);
        GoodsEntry e(d->conn, state);
        const auto found = e.lookup("111");
        QCOMPARE(found.rows.size(), 2);   // the hidden row is not offered
        QCOMPARE(found.rows[1].name, QString("乙"));
        e.restock(found.rows[1]);
        QVERIFY(e.RestockMode);
        // 乙 holds -3 in stock. old_amount is clamped to 0, so averaging treats the row as empty
        // and keeps the new cost of 3 (see the "no old stock" row above).
        QCOMPARE(e.old_amount, 0.0);   // negative stock counts as none
        QCOMPARE(e.old_price, 1.5);
        // A sale booked meanwhile is kept: stock is added in the statement.
        d->sell(second, 1);
        auto in = input("111", "10");
        in.average = true;
        in.cost = 3;
        QCOMPARE(e.save(in), GoodsEntry::Result::Saved);
        // The sale takes 乙 from -3 to -4. Adding 10 inside the update statement gives 6; writing
        // old_amount + 10 would have given 10 and lost the sale.
        QCOMPARE(d->value("select amount from goods where goods_id=:id", {{":id", second}}).toDouble(), 6.0);
        QCOMPARE(d->value("select costprice from goods where goods_id=:id", {{":id", second}}).toDouble(), 3.0);
        QCOMPARE(d->count("goods"), 3);
    }

    // Old stock 3 at cost 2 plus 4 at cost 3 averages to 18/7, stored as 2.57, and the stock
    // becomes 3 + 4 = 7.
    void averagedRestock()
    {
        const qint64 id = d->addGoods("222", "丙", 3, QVariant(), 0, 5, 2);
        GoodsEntry e(d->conn, state);
        e.restock(e.lookup("222").rows[0]);
        auto in = input("222", "4");
        in.cost = 3;
        in.average = true;
        QCOMPARE(e.save(in), GoodsEntry::Result::Saved);
        QCOMPARE(d->value("select costprice from goods where goods_id=:id", {{":id", id}}).toDouble(), 2.57);
        QCOMPARE(d->value("select amount from goods where goods_id=:id", {{":id", id}}).toDouble(), 7.0);
    }

    // A hidden row is never a restock candidate. Saving its barcode inserts a second row and
    // leaves the hidden row's stock of 5 alone.
    void hiddenRowIsNewAndNewChoice()
    {
        const qint64 hidden = d->addGoods("333", "旧", 5, QVariant(), -1);
        const qint64 visible = d->addGoods("444", "丁", 5, QVariant(), 0, 5, 9);
        GoodsEntry e(d->conn, state);
        QVERIFY(e.lookup("333").rows.isEmpty());
        QCOMPARE(e.save(input("333")), GoodsEntry::Result::Saved);
        QCOMPARE(d->count("goods", "barcode='333'"), 2);
        QCOMPARE(d->value("select amount from goods where goods_id=:id", {{":id", hidden}}).toDouble(), 5.0);

        // "补货" chosen, then a new lookup whose panel is closed without a choice: a new row,
        // never the row chosen before, and no old cost or stock carried over.
        e.restock(e.lookup("444").rows[0]);
        // A new lookup drops the restock state left by the earlier choice: the mode, the chosen id
        // and the old cost. A save after a panel closed without a choice therefore inserts a row
        // and can never add to the row picked before.
        QVERIFY(e.lookup("444").rows.size() == 1);
        QVERIFY(!e.RestockMode);
        QVERIFY(e.RestockGoodsId.isEmpty());
        QCOMPARE(e.old_price, 0.0);
        auto in = input("444", "1");
        in.average = true;
        QCOMPARE(e.save(in), GoodsEntry::Result::Saved);
        QCOMPARE(d->value("select amount from goods where goods_id=:id", {{":id", visible}}).toDouble(), 5.0);
        QCOMPARE(d->count("goods", "barcode='444'"), 2);

        e.restock(e.lookup("444").rows[0]);
        // addNew undoes a restock choice on the same lookup, so the save inserts a third 444 row.
        e.addNew();
        QVERIFY(!e.RestockMode);
        QCOMPARE(e.old_amount, 0.0);
        QCOMPARE(e.save(input("444", "1")), GoodsEntry::Result::Saved);
        QCOMPARE(d->count("goods", "barcode='444'"), 3);
    }

    // Without full rights the entered cost is 0. The row's existing cost travels as hiddenCost, so
    // the goods row keeps 4.25, while the purchase line records only the entered 0.
    void partialRights()
    {
        state.FullRights = false;
        const qint64 id = d->addGoods("555", "戊", 2, QVariant(), 0, 5, 4.25);
        const qint64 sup = d->addSupplier("供货商甲");
        GoodsEntry e(d->conn, state);
        const auto row = e.lookup("555").rows[0];
        e.restock(row);
        auto in = input("555", "3");
        in.cost = 0;
        in.hiddenCost = row.costPrice;
        in.batch = " B1 ";
        in.supplier = "供货商甲";
        QCOMPARE(e.save(in), GoodsEntry::Result::Saved);
        QCOMPARE(d->value("select costprice from goods where goods_id=:id", {{":id", id}}).toDouble(), 4.25);
        db::Query q(d->conn);
        db::OpenQuerySQL(q, "select * from goodsIn");
        QCOMPARE(q.rowCount(), 1);
        QCOMPARE(q.number("costprice"), 0.0);   // the entered cost, not the hidden one
        // The batch number is trimmed from " B1 ", and the supplier name is resolved to its key
        // before it is stored in pifa_id.
        QCOMPARE(q.text("in_no"), QString("B1"));
        QCOMPARE(q.integer("pifa_id"), sup);
        QCOMPARE(q.integer("goods_id"), id);
        QCOMPARE(q.number("amount"), 3.0);
    }

    void purchaseLineAllOrNothing()
    {
        GoodsEntry e(d->conn, state);
        auto in = input("666", "2");
        in.batch = "20240101";
        // With a batch but no supplier, a purchase line is still written, with supplier key "0".
        QCOMPARE(e.save(in), GoodsEntry::Result::Saved);   // no supplier: key "0"
        QCOMPARE(d->value("select pifa_id from goodsIn").toString(), QString("0"));

        // A supplier deleted meanwhile: neither the goods row nor the purchase line is stored.
        e.lookup("777");
        in = input("777", "2");
        in.batch = "20240101";
        in.supplier = "已删除";
        // The supplier name matches no supplier row, so the purchase line fails. The goods insert
        // made in the same transaction is undone, and only the earlier purchase line remains.
        QCOMPARE(e.save(in), GoodsEntry::Result::PurchaseError);
        QCOMPARE(d->count("goods", "barcode='777'"), 0);
        QCOMPARE(d->count("goodsIn"), 1);
    }

    // The row chosen for restock is deleted before saving. The update then fails with GoodsError
    // and no purchase line is written. The chosen id is kept, so a retry still targets that row.
    void restockOfDeletedRowFails()
    {
        const qint64 id = d->addGoods("888", "己");
        GoodsEntry e(d->conn, state);
        e.restock(e.lookup("888").rows[0]);
        d->exec("delete from goods where goods_id=:id", {{":id", id}});
        auto in = input("888", "2");
        in.batch = "B";
        QCOMPARE(e.save(in), GoodsEntry::Result::GoodsError);
        QCOMPARE(e.RestockGoodsId, QString::number(id));   // a retry restocks the same row
        QCOMPARE(d->count("goods"), 0);
        QCOMPARE(d->count("goodsIn"), 0);
    }

    // A cloud name counts only when the status is 200 and the reply has success true together with
    // a name. A miss, a server error, or success without a name all leave cloudName empty and
    // CloudBarcodeHit false.
    void cloudLookup_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("name");
        QTest::newRow("hit") << QByteArray(R"({"success":true,"name":"农夫山泉"})") << 200 << "农夫山泉";
        QTest::newRow("miss") << QByteArray(R"({"success":false})") << 200 << "";
        QTest::newRow("500") << QByteArray(R"({"success":true,"name":"X"})") << 500 << "";
        QTest::newRow("true without name") << QByteArray(R"({"success":true})") << 200 << "";
    }
    void cloudLookup()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QString, name);
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        cloud.on("/sh/code/search", reply, status);
        state.IsOnline = true;
        GoodsEntry e(d->conn, state);
        const auto r = e.lookup(" 6901234567892 ");
        QCOMPARE(r.cloudName, name);
        QCOMPARE(e.CloudBarcodeHit, !name.isEmpty());
        // The barcode is sent trimmed of the spaces it was looked up with.
        QCOMPARE(cloud.requests("/sh/code/search").value(0).body, QByteArray(R"({"barcode":"6901234567892"})"));
    }

    // Columns: the code, online state, whether the cloud knows the code, whether an existing row
    // is restocked, and whether /sh/code/add must be posted. Only a 13-digit all-digit code is
    // sent, only when online, and only when the cloud did not already know it. A restock still
    // sends it.
    void barcodeLibrary_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("cloudHit");
        QTest::addColumn<bool>("restock");
        QTest::addColumn<bool>("sent");
        QTest::newRow("13 digits") << "6901234567892" << true << false << false << true;
        QTest::newRow("12 digits") << "690123456789" << true << false << false << false;
        QTest::newRow("a letter") << "690123456789A" << true << false << false << false;
        QTest::newRow("cloud hit") << "6901234567892" << true << true << false << false;
        QTest::newRow("offline") << "6901234567892" << false << false << false << false;
        QTest::newRow("restock") << "6901234567892" << true << false << true << true;
    }
    void barcodeLibrary()
    {
        QFETCH(QString, code);
        QFETCH(bool, online);
        QFETCH(bool, cloudHit);
        QFETCH(bool, restock);
        QFETCH(bool, sent);
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        // Any reply other than success with a name acts as a miss; the literal "false" is used for
        // that.
        cloud.on("/sh/code/search", cloudHit ? QByteArray(R"({"success":true,"name":"云名"})") : QByteArray("false"));
        if (restock)
            d->addGoods(code, "已有");
        state.IsOnline = online;
        GoodsEntry e(d->conn, state);
        const auto found = e.lookup(code);
        if (restock)
            e.restock(found.rows[0]);
        const auto in = input(code, "1");
        QCOMPARE(e.save(in), GoodsEntry::Result::Saved);
        e.uploadSaved(in);
        // Uploads are posted in the background, so the wait, limited by 10000, must finish before
        // the fake server's request log is read.
        QVERIFY(tl::cloud::WaitForPosts(10000));
        const auto add = cloud.requests("/sh/code/add");
        QCOMPARE(add.size(), sent ? 1 : 0);
        if (sent)
            QCOMPARE(add[0].body, QByteArray(R"({"barcode":"6901234567892","name":"可口可乐","unit":"","guige":"500ml","pym":"KKKL"})"));
        // ShopId is empty in this test, so the goods upload is never posted. Offline, not even the
        // search request is made.
        QVERIFY(cloud.requests("/common/goods/add_one_goods").isEmpty());   // no shop id
        if (!online)
            QVERIFY(cloud.requests().isEmpty());
    }

    // With a shop id set, uploadSaved posts the whole saved row and then clears RestockGoodsId.
    // That is why the id is copied before the call. The body shows guige untrimmed, amounts as
    // text, ifaddup false as "0", and sold as an empty string.
    void goodsUploadExactBody()
    {
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        state.IsOnline = true;
        state.ShopId = "S100";
        GoodsEntry e(d->conn, state);
        e.lookup("12345");
        auto in = input("12345", "2.5");
        in.className = "饮料";
        in.goodsNo = "G1";
        in.price = 12.5;
        in.price2 = 0;
        in.ifaddup = false;
        QCOMPARE(e.save(in), GoodsEntry::Result::Saved);
        const QString id = e.RestockGoodsId;
        e.uploadSaved(in);
        QVERIFY(e.RestockGoodsId.isEmpty());
        QVERIFY(tl::cloud::WaitForPosts(10000));
        const auto sent = cloud.requests("/common/goods/add_one_goods");
        QCOMPARE(sent.size(), 1);
        const QString today = QDate::currentDate().toString("yyyy-MM-dd");
        QCOMPARE(QString::fromUtf8(sent[0].body),
                 QString(R"({"shopid":"S100","fendian":"0","goods_id":"%1","barcode":"12345","goods_no":"G1","name":"可口可乐",)"
                         R"("costprice":"2","price":"12.5","guige":"500ml ","amount":"2.5","class_name":"饮料","price2":"0",)"
                         R"("sold":"","ifaddup":"0","ifdis":"-1","in_date":"%2","hide":"0"})")
                     .arg(id, today));

        // A failed save posts nothing.
        cloud.clearRequests();
        // The save is refused for the empty barcode. The check confirms that this failed save
        // posts nothing, because nothing was saved to upload.
        QCOMPARE(e.save(input("", "1")), GoodsEntry::Result::NoBarcode);
        QVERIFY(cloud.requests().isEmpty());
    }
};

QTEST_MAIN(TestGoodsEntry)
#include "tst_goodsentry.moc"
