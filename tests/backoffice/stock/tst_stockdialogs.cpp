// The goods pages' stock dialogs: pack split, restock with its cost average and the stock sync,
// and the sales history of one item.
#include "backoffice/stock/openers.h"
#include "backoffice/stock/packdialogs.h"
#include "backoffice/stock/packs.h"
#include "backoffice/stock/stocksync.h"
#include "common/cloudpost.h"
#include "tests/support/fakecloud.h"
#include "tests/support/goodsfixture.h"
#include "tests/support/messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace tl;
using namespace tl::stock;

// Drives the pack split dialog, the restock routine with its dialog, and the sales history dialog
// against a goods database that init builds fresh for every test function and data row. The
// context handed to each dialog reads the rights and online fields through lambdas bound to this
// object, so a test can flip them before opening a dialog and the dialog sees the new value.
// Message boxes are captured by a MessageRecorder. Modal dialogs are driven from a zero-delay
// timer that fires inside their own event loop, because the call that opens them blocks until they
// close.
class TestStockDialogs : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::GoodsDb> g;
    bool rights = true;
    bool online = false;
    StockContext context()
    {
        StockContext c;
        c.conn = &g->conn;
        c.appPath = g->folder.path();
        c.isOnline = [this] { return online; };
        c.shopId = [] { return QStringLiteral("S1"); };
        c.requireFullRights = [this](QWidget*) { return rights; };
        return c;
    }
    qint64 goods(const QString& barcode, const QString& name, double price, double cost)
    {
        // The third argument is the starting stock, 10 for every item made here; price and cost
        // pass through unchanged.
        const qint64 id = g->addGoods(barcode, name, 10, QVariant(), 0, price, cost);
        return id;
    }
    static void leave(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        e->setText(text);
        // setText alone does not emit editingFinished, so the signal is sent by hand to run the
        // form's lookup the way leaving the field would.
        emit e->editingFinished();
    }

private slots:
    void init()
    {
        // Runs before every test function and every data row, so each row starts from an empty
        // database, with full rights and offline.
        g = std::make_unique<test::GoodsDb>();
        rights = true;
        online = false;
    }
    void cleanup() { g.reset(); }

    void cartonSplitIntoNewBottles();
    void sharedBarcodeMakesTheDearerRowThePack_data();
    void sharedBarcodeMakesTheDearerRowThePack();
    void dearerUnitAndUnknownPackStoreNothing();
    void newSmallUnitNeedsNameAndPrice_data();
    void newSmallUnitNeedsNameAndPrice();
    void restock_data();
    void restock();
    void restockDialogSendsTheSync();
    void salesHistory();
};

void TestStockDialogs::cartonSplitIntoNewBottles()
{
    const qint64 carton = goods("690", "矿泉水整箱", 48, 36);
    test::MessageRecorder messages;
    TchailingForm f(context());
    f.show();
    PackSide big;
    // The carton is looked up as the big side by barcode and handed to the form directly, not
    // through the barcode field.
    QVERIFY(LookupBigPack(g->conn, "690", big));
    f.setBigPack(big, "690");
    QCOMPARE(f.price1Label->text(), QStringLiteral("￥48.00"));
    // 691 is not in the database, so the form asks for the details of a new small unit.
    leave(f.barcode2Edit, "691");
    QCOMPARE(f.statusRight->text(), QStringLiteral("请填写小包装的商品信息"));
    f.bsSkinEdit1->setText("矿泉水");
    f.bsSkinEdit3->setText(" 瓶 ");
    f.price2Edit->setText("2.5");
    QTest::mouseClick(f.okBtn, Qt::LeftButton);
    // OK without a split count is refused and leaves the goods table at its single row.
    QCOMPARE(messages.texts().last(), QStringLiteral("未填写拆零数量，请返回"));
    QCOMPARE(g->count("goods"), 1);
    f.NumericEdit->setValue(24);
    QTest::mouseClick(f.okBtn, Qt::LeftButton);
    QCOMPARE(f.statusRight->text(), QStringLiteral("已成功设置拆零"));
    // The new bottle gets the trimmed unit, zero stock and a cost derived from the carton: 36 / 24
    // = 1.5; its short name is generated from the name.
    QCOMPARE(g->value("select barcode||'|'||name||'|'||unit||'|'||price||'|'||costprice||'|'||amount||'|'||ifdis||'|'||ifaddup||'|'||"
                      "shortname from goods where goods_id<>:id",
                      {{":id", carton}})
                 .toString(),
             QStringLiteral("691|矿泉水|瓶|2.5|1.5|0.0|-1|-1|KQS"));
    // The bottle's id is carton + 1 because it is the next row inserted into an otherwise empty
    // table.
    QCOMPARE(g->value("select goods_id1||'|'||goods_id2||'|'||multiple from goodsSplit").toString(),
             QStringLiteral("%1|%2|24").arg(carton).arg(carton + 1));
    // After a successful save the big side is cleared for the next split.
    QCOMPARE(f.barcode1Edit->text(), QString());
    QCOMPARE(f.goods_id1, QString());
}

void TestStockDialogs::sharedBarcodeMakesTheDearerRowThePack_data()
{
    QTest::addColumn<bool>("cartonFirst");
    QTest::newRow("carton stored first") << true;
    QTest::newRow("bottle stored first") << false;
}

void TestStockDialogs::sharedBarcodeMakesTheDearerRowThePack()
{
    QFETCH(bool, cartonFirst);
    qint64 carton = 0, bottle = 0;
    // Both rows share barcode 700; only the order in which they are stored changes between the two
    // data rows.
    if (cartonFirst) {
        carton = goods("700", "整箱", 48, 36);
        bottle = goods("700", "单瓶", 2, 1.5);
    } else {
        bottle = goods("700", "单瓶", 2, 1.5);
        carton = goods("700", "整箱", 48, 36);
    }
    test::MessageRecorder messages;
    TchailingForm f(context());
    f.show();
    leave(f.barcode1Edit, "700");
    leave(f.barcode2Edit, "700");
    // Whatever the order, the dearer row (48 against 2) becomes the pack and the cheaper one the
    // unit; the status line reports a swap only when the bottle was stored first.
    QCOMPARE(f.goods_id1, QString::number(carton));
    QCOMPARE(f.goods_id2, QString::number(bottle));
    QCOMPARE(f.name1Label->text(), QStringLiteral("整箱"));
    QCOMPARE(f.bsSkinEdit1->text(), QStringLiteral("单瓶"));
    QCOMPARE(f.statusRight->text(), cartonFirst ? QString() : QStringLiteral("小包装价格高于大包装，已自动调换"));
    f.NumericEdit->setValue(24);
    QTest::mouseClick(f.okBtn, Qt::LeftButton);
    QCOMPARE(g->value("select goods_id1||'|'||goods_id2 from goodsSplit").toString(), QStringLiteral("%1|%2").arg(carton).arg(bottle));
    // Still two goods rows: the existing bottle is linked, not stored again.
    QCOMPARE(g->count("goods"), 2);
    QVERIFY(messages.shown.isEmpty());
}

void TestStockDialogs::dearerUnitAndUnknownPackStoreNothing()
{
    goods("800", "整箱", 48, 36);
    goods("801", "礼盒", 50, 40);
    test::MessageRecorder messages;
    {
        TchailingForm f(context());
        f.show();
        leave(f.barcode1Edit, "800");
        leave(f.barcode2Edit, "801");
        QVERIFY(f.statusRight->text().isEmpty());   // different barcodes: no swap
        f.NumericEdit->setValue(2);
        QTest::mouseClick(f.okBtn, Qt::LeftButton);
        // 800 sells at 48 and 801 at 50, so the unit is dearer than the pack and the split is
        // refused with a message.
        QCOMPARE(messages.texts().last(), QStringLiteral("小包装价格大于大包装价格，无法设置拆零"));
    }
    TchailingForm f(context());
    f.show();
    leave(f.barcode1Edit, "800");
    leave(f.barcode1Edit, "nope");   // the big side is cleared
    QCOMPARE(f.goods_id1, QString());
    QCOMPARE(f.name1Label->text(), QString());
    // 802 is unknown; with no big side and a price of 0, OK stores neither a goods row nor a
    // split.
    leave(f.barcode2Edit, "802");
    f.bsSkinEdit1->setText("散装");
    f.price2Edit->setText("0");
    f.NumericEdit->setValue(2);
    QTest::mouseClick(f.okBtn, Qt::LeftButton);
    QCOMPARE(g->count("goods"), 2);
    QCOMPARE(g->count("goodsSplit"), 0);
    QCOMPARE(f.bsSkinEdit1->text(), QStringLiteral("散装"));   // the dialog keeps its contents
}

void TestStockDialogs::newSmallUnitNeedsNameAndPrice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("warning");
    // Names are trimmed before the check, so two spaces count as no name; a price of 0 is refused
    // like an empty one.
    QTest::newRow("no name") << "" << "2.5" << "未填写小包装商品名称，请返回";
    QTest::newRow("blank name") << "  " << "2.5" << "未填写小包装商品名称，请返回";
    QTest::newRow("price 0") << "矿泉水" << "0" << "未填写小包装售价，请返回";
    QTest::newRow("price empty") << "矿泉水" << "" << "未填写小包装售价，请返回";
}

void TestStockDialogs::newSmallUnitNeedsNameAndPrice()
{
    QFETCH(QString, name);
    QFETCH(QString, price);
    QFETCH(QString, warning);
    goods("690", "矿泉水整箱", 48, 36);
    test::MessageRecorder messages;
    TchailingForm f(context());
    f.show();
    leave(f.barcode1Edit, "690");
    leave(f.barcode2Edit, "691");
    f.bsSkinEdit1->setText(name);
    f.price2Edit->setText(price);
    f.NumericEdit->setValue(24);
    QTest::mouseClick(f.okBtn, Qt::LeftButton);
    // Exactly one message, and it is a warning; nothing is written.
    QCOMPARE(messages.texts(), QStringList{warning});
    QCOMPARE(messages.shown.value(0).icon, msg::Icon::Warning);
    QCOMPARE(g->count("goods"), 1);
    QCOMPARE(g->count("goodsSplit"), 0);
    QCOMPARE(f.barcode2Edit->text(), QStringLiteral("691"));   // the dialog keeps its contents
}

void TestStockDialogs::restock_data()
{
    QTest::addColumn<QVariant>("stock");
    QTest::addColumn<QString>("cost");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("average");
    QTest::addColumn<int>("result");
    QTest::addColumn<double>("newStock");
    QTest::addColumn<double>("newCost");
    // The item starts with cost 3. Averaging weights the old stock: (20*3 + 10*6) / 30 = 4;
    // without it the entered cost 6 replaces the old one.
    QTest::newRow("average") << QVariant(20) << "6" << "10" << true << int(RestockResult::Saved) << 30.0 << 4.0;
    QTest::newRow("no average") << QVariant(20) << "6" << "10" << false << int(RestockResult::Saved) << 30.0 << 6.0;
    // Negative stock is added as it is (-5 + 10 = 5) but weighs 0 in the average, so the cost is
    // 10*6 / 10 = 6.
    QTest::newRow("negative stock counts 0") << QVariant(-5) << "6" << "10" << true << int(RestockResult::Saved) << 5.0 << 6.0;
    // This row and the next end with a total stock of 0, which leaves the average no divisor, so
    // the entered cost 6 is taken.
    QTest::newRow("nothing at all: chosen") << QVariant(0) << "6" << "0" << true << int(RestockResult::Saved) << 0.0 << 6.0;
    QTest::newRow("cancelling amounts") << QVariant(5) << "6" << "-5" << true << int(RestockResult::Saved) << 0.0 << 6.0;
    // An empty cost prices the added units at the current cost 3, so the average stays (20*3 +
    // 10*3) / 30 = 3.
    QTest::newRow("empty cost keeps") << QVariant(20) << "" << "10" << true << int(RestockResult::Saved) << 30.0 << 3.0;
    // (1*3 + 2*1) / 3 = 5/3, stored without rounding.
    QTest::newRow("unrounded") << QVariant(1) << "1" << "2" << true << int(RestockResult::Saved) << 3.0 << 5.0 / 3;
    // An empty or non-numeric amount returns NoAmount and leaves stock and cost as they were.
    QTest::newRow("no amount") << QVariant(20) << "6" << "" << true << int(RestockResult::NoAmount) << 20.0 << 3.0;
    QTest::newRow("amount no number") << QVariant(20) << "6" << "x" << true << int(RestockResult::NoAmount) << 20.0 << 3.0;
}

void TestStockDialogs::restock()
{
    QFETCH(QVariant, stock);
    QFETCH(QString, cost);
    QFETCH(QString, amount);
    QFETCH(bool, average);
    QFETCH(int, result);
    QFETCH(double, newStock);
    QFETCH(double, newCost);
    const qint64 id = g->addGoods("1", "甲", stock, QVariant(), -1, 5, 3);
    // The 4.5 here is the value read back later as price2.
    RestockInput in{id, "1", "甲", 5, 4.5, cost, amount, average};
    // The time is passed in so that the stored in_date can be compared exactly.
    QCOMPARE(int(Restock(g->conn, in, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)))), result);
    QCOMPARE(g->value("select amount from goods").toDouble(), newStock);
    QCOMPARE(g->value("select costprice from goods").toDouble(), newCost);
    if (result == int(RestockResult::Saved))
        QCOMPARE(g->value("select hide||'|'||in_date||'|'||price2 from goods").toString(), QStringLiteral("0|2026-01-02 03:04:05|4.5"));
    in.barcode = " ";
    // A barcode of one space counts as missing even though the id still matches a row.
    QCOMPARE(Restock(g->conn, in, QDateTime::currentDateTime()), RestockResult::NoBarcode);
    in.barcode = "1";
    in.name.clear();
    QCOMPARE(Restock(g->conn, in, QDateTime::currentDateTime()), RestockResult::NoName);
    in.name = "甲";
    g->exec("delete from goods");
    // With the row deleted, an otherwise valid input reports GoodsGone; rows whose amount is
    // invalid skip this check.
    if (result == int(RestockResult::Saved))
        QCOMPARE(Restock(g->conn, in, QDateTime::currentDateTime()), RestockResult::GoodsGone);
}

void TestStockDialogs::restockDialogSendsTheSync()
{
    test::FakeCloud fake;
    QVERIFY(fake.startTls());
    // A local TLS server answers the stock sync path with true, and online makes the dialog send
    // the sync after saving.
    fake.on(kStockSyncPath, "true");
    online = true;
    const qint64 id = g->addGoods("111", "可乐", 20, QVariant(), 0, 5, 3);
    g->exec("update goods set price2=11");
    test::MessageRecorder messages;
    bool done = false;
    // OpenRestock blocks in the dialog's own event loop, so this timer runs while the dialog is
    // the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* f = qobject_cast<TbuhuoForm*>(QApplication::activeModalWidget());
        QVERIFY(f);
        QCOMPARE(f->barcodeEdit->text(), QStringLiteral("111"));
        // Prices are shown with two decimals, and averaging is ticked by default.
        QCOMPARE(f->priceEdit->text(), QStringLiteral("5.00"));
        QCOMPARE(f->price2Edit->text(), QStringLiteral("11.00"));
        QVERIFY(f->avgCheck->isChecked());
        f->costEdit->setText("6");
        f->amountEdit->setText("10");
        QTest::mouseClick(f->saveBtn, Qt::LeftButton);
        done = true;
    });
    QVERIFY(OpenRestock(context(), nullptr, id));
    QVERIFY(done);
    // Posts go out asynchronously; this waits up to 10 seconds for them before the request body is
    // read.
    QVERIFY(cloud::WaitForPosts(10000));
    // The body carries the new stock 30 (20 + 10); goods_id is 1 because this is the only row.
    QCOMPARE(fake.requests(kStockSyncPath).value(0).body,
             QByteArray(R"({"shopid":"S1","fendian":"0","goods_id":"1","amount":"30","sold":"0"})"));
    // (20*3 + 10*6) / 30 = 4, as in the average row of restock.
    QCOMPARE(g->value("select costprice from goods").toDouble(), 4.0);
}

void TestStockDialogs::salesHistory()
{
    const qint64 sold = g->addGoods("1", "甲", 10);
    const qint64 never = g->addGoods("2", "乙", 10);
    g->exec("insert into sales(sales_No,sales_name) values('01','小王')");
    g->exec("insert into orderlist(order_id,seller,order_date,Sales_id) values('A1','admin','2026-01-01 10:00:00',1)");
    g->exec("insert into orderlist(order_id,seller,order_date,Sales_id) values('A2','admin','2026-01-02 10:00:00',NULL)");
    // A1 sells 3 for 15 with salesperson 1; A2, a day later, takes back 1 for -5 and has no
    // salesperson.
    g->exec("insert into order_detail(order_id,barcode,amount,subtotal,goods_id) values('A1','1',3,15,:id)", {{":id", sold}});
    g->exec("insert into order_detail(order_id,barcode,amount,subtotal,goods_id) values('A2','1',-1,-5,:id)", {{":id", sold}});
    test::MessageRecorder messages;

    rights = false;
    // No timer is queued for this call, so a dialog opening here would block the test.
    OpenSalesHistory(context(), nullptr, sold);   // refused: no dialog to close

    rights = true;
    // The check is queued before opening because OpenSalesHistory blocks until the dialog is
    // accepted.
    auto open = [&](qint64 id, const std::function<void(TsalehisForm&)>& check) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* f = qobject_cast<TsalehisForm*>(QApplication::activeModalWidget());
            QVERIFY(f);
            check(*f);
            seen = true;
            f->accept();
        });
        OpenSalesHistory(context(), nullptr, id);
        QVERIFY(seen);
    };
    open(sold, [](TsalehisForm& f) {
        QCOMPARE(f.captionLabel->text(), QStringLiteral("条码：1 名称:甲"));
        QCOMPARE(f.rows->rowCount(), 2);
        QCOMPARE(f.grid->cellText(0, 0), QStringLiteral("A2"));   // newest first
        QCOMPARE(f.grid->cellText(0, 5), QStringLiteral("-￥5.00"));
        // Row 1 is A1, whose salesperson id resolves to the name stored in sales.
        QCOMPARE(f.grid->cellText(1, 3), QStringLiteral("小王"));
        // Footer sums: amount 3 - 1 = 2.0 and subtotal 15 - 5 = 10.
        QCOMPARE(f.grid->footerText(4), QStringLiteral("2.0"));
        QCOMPARE(f.grid->footerText(5), QStringLiteral("￥10.00"));
    });
    open(never, [](TsalehisForm& f) {
        QCOMPARE(f.rows->rowCount(), 0);
        QCOMPARE(f.grid->footerText(4), QStringLiteral("0.0"));
        QCOMPARE(f.grid->footerText(5), QStringLiteral("￥0.00"));
    });
    // Neither the refusal nor the empty history shows a message.
    QVERIFY(messages.shown.isEmpty());
}

QTEST_MAIN(TestStockDialogs)
#include "tst_stockdialogs.moc"
