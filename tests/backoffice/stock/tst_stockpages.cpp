// The movements page and its dialog with the stock sync, the purchases page with its searches,
// edit and delete, and the supplier dialog.
#include "backoffice/stock/jinhuosheet.h"
#include "backoffice/stock/movements.h"
#include "backoffice/stock/purchases.h"
#include "backoffice/stock/stocksync.h"
#include "backoffice/stock/yidongsheet.h"
#include "common/cloudpost.h"
#include "tests/support/fakecloud.h"
#include "tests/support/goodsfixture.h"
#include "tests/support/messages.h"

#include <QAction>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace tl;
using namespace tl::stock;

// Each test function and data row gets a new goods database from init, which cleanup destroys. The
// online and rights fields are read through the context's lambdas, so a test can change them after
// a page is built and the page sees the new value on its next check.
class TestStockPages : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::GoodsDb> g;
    // Read only when the page calls isOnline, not when the context is built, so setting it after
    // building the page still takes effect; init resets it to false.
    bool online = false;
    // Both fullRights and requireFullRights answer from this field, so clearing it makes every
    // rights check refuse.
    bool rights = true;
    // The lambdas capture this, so the fixture must outlive every page or dialog built from the
    // returned context.
    StockContext context()
    {
        StockContext c;
        c.conn = &g->conn;
        c.appPath = g->folder.path();
        c.isOnline = [this] { return online; };
        // The fixed shop id "S1" is what the expected sync bodies below carry as shopid.
        c.shopId = [] { return QStringLiteral("S1"); };
        c.fullRights = [this] { return rights; };
        c.requireFullRights = [this](QWidget*) { return rights; };
        return c;
    }
    // The goods-deleted row of bookMovement expects 0.0 here, so a goods row that no longer exists
    // reads as zero.
    double amountOf(qint64 id) { return g->value("select amount from goods where goods_id=:id", {{":id", id}}).toDouble(); }
    // The default supplier is an empty QVariant; the barcode search below shows such a line with
    // an empty supplier name.
    qint64 addLine(const QString& batch, const QString& barcode, qint64 goodsId, double cost, double amount, const QString& date,
                   const QVariant& supplier = QVariant())
    {
        g->exec("insert into goodsIn(in_no,barcode,costprice,amount,in_date,pifa_id,goods_id) values(:n,:b,:c,:a,:d,:s,:g)",
                {{":n", batch}, {":b", barcode}, {":c", cost}, {":a", amount}, {":d", date}, {":s", supplier}, {":g", goodsId}});
        return g->conn.lastInsertId();
    }

private slots:
    // Qt Test runs this before every test function and every data row, so no goods, lines or flags
    // carry over from one run to the next.
    void init()
    {
        g = std::make_unique<test::GoodsDb>();
        online = false;
        rights = true;
    }
    void cleanup() { g.reset(); }

    void bookMovement_data();
    void bookMovement();
    void movementDialogByKeysAndTheSync();
    void movementDeleteSyncsOnlyFromTheButton();
    void purchaseSearches_data();
    void purchaseSearches();
    void purchaseDeleteAndEditRerunTheSearch();
    void purchaseEditFaults_data();
    void purchaseEditFaults();
    void purchaseEditWarns_data();
    void purchaseEditWarns();
    void suppliers();
    void purchaseLabels();
};

// The goods start with a stock of 2, and a booked movement subtracts its amount: 2 - 3 = -1 and 2
// - 0.5 = 1.5. Refused amounts leave 2, and deleted goods read 0.0 because the row is gone.
void TestStockPages::bookMovement_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("deleteGoods");
    QTest::addColumn<int>("result");
    QTest::addColumn<double>("stock");
    QTest::newRow("more than in stock") << "3" << false << int(MovementResult::Booked) << -1.0;
    QTest::newRow("fraction") << "0.5" << false << int(MovementResult::Booked) << 1.5;
    QTest::newRow("empty") << "" << false << int(MovementResult::NoAmount) << 2.0;
    QTest::newRow("no number") << "1.2.3" << false << int(MovementResult::NoAmount) << 2.0;
    QTest::newRow("goods deleted meanwhile") << "1" << true << int(MovementResult::GoodsGone) << 0.0;
}

void TestStockPages::bookMovement()
{
    QFETCH(QString, amount);
    QFETCH(bool, deleteGoods);
    QFETCH(int, result);
    QFETCH(double, stock);
    // In a fresh database this goods row gets id 1, which the expected goodschange text below
    // relies on.
    const qint64 id = g->addGoods("111", "可乐", 2);
    if (deleteGoods)
        g->exec("delete from goods");
    // The reason is an empty QString, so the expected goodschange text starts with the separator
    // "|".
    MovementInput in{id, "111", "可乐", "500ml", amount, QString(), QDate(2026, 3, 4), "备注"};
    // The result is compared as an int because the data column stores the enum as int.
    QCOMPARE(int(BookMovement(g->conn, in)), result);
    QCOMPARE(amountOf(id), stock);
    const bool booked = result == int(MovementResult::Booked);
    // Exactly one goodschange row is written when a movement is booked, and none when it is
    // refused.
    QCOMPARE(g->count("goodschange"), booked ? 1 : 0);
    if (booked)
        QCOMPARE(g->value("select reason||'|'||change_date||'|'||goods_id from goodschange").toString(), QStringLiteral("|2026-03-04|1"));
}

void TestStockPages::movementDialogByKeysAndTheSync()
{
    test::FakeCloud fake;
    QVERIFY(fake.startTls());
    // The fake server answers "true" on the sync path, so the posted sync counts as answered.
    fake.on(kStockSyncPath, "true");
    online = true;
    const qint64 id = g->addGoods("111", "可乐", 2);
    // A nonzero sold value shows that the sync body carries sold next to the new amount.
    g->exec("update goods set sold=4.5 where goods_id=:id", {{":id", id}});
    // The last argument hides this goods row; the dialog then treats its barcode like an unknown
    // one, showing the message and clearing the field.
    g->addGoods("222", "隐藏", 2, QVariant(), -1);
    test::MessageRecorder messages;
    TaddyidongForm f(context());
    f.show();
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    f.barcodeEdit->setFocus();
    QTest::keyClicks(f.barcodeEdit, "222");
    QTest::keyClick(f.barcodeEdit, Qt::Key_Return);
    QCOMPARE(messages.texts(), QStringList{"无此条码商品，请返回"});
    QCOMPARE(f.barcodeEdit->text(), QString());
    QTest::keyClicks(f.barcodeEdit, "111");
    QTest::keyClick(f.barcodeEdit, Qt::Key_Return);
    QCOMPARE(f.nameEdit->text(), QStringLiteral("可乐"));
    QCOMPARE(f.goods_id, QString::number(id));
    // QTRY_COMPARE polls because the focus may reach the amount field only after events are
    // processed.
    QTRY_COMPARE(QApplication::focusWidget(), f.amountEdit);
    QTest::keyClicks(f.amountEdit, "3a.5.");   // letters and a second "." are refused
    QCOMPARE(f.amountEdit->text(), QStringLiteral("3.5"));
    QTest::mouseClick(f.saveBtn, Qt::LeftButton);
    QCOMPARE(f.statusLabel->text(), QStringLiteral("已添加库存异动信息"));
    // The stock of 2 minus the 3.5 typed into the amount field gives -1.5.
    QCOMPARE(amountOf(id), -1.5);
    QCOMPARE(f.goods_id, QString());
    QCOMPARE(f.amountEdit->text(), QStringLiteral("3.5"));   // kept for the next movement
    // The sync is posted in the background; the requests are counted only after WaitForPosts
    // reports that the queued posts have finished within 10 s.
    QVERIFY(cloud::WaitForPosts(10000));
    const auto requests = fake.requests(kStockSyncPath);
    QCOMPARE(requests.size(), 1);
    // The amount and sold values go as text, fendian is fixed at "0", and goods_id 1 is the goods
    // booked above.
    QCOMPARE(requests[0].body, QByteArray(R"({"shopid":"S1","fendian":"0","goods_id":"1","amount":"-1.5","sold":"4.5"})"));

    // NULL stock goes as empty text; offline nothing goes.
    g->exec("update goods set amount=NULL");
    QCOMPARE(StockSyncBody(g->conn, "S1", id).toString(),
             QByteArray(R"({"shopid":"S1","fendian":"0","goods_id":"1","amount":"","sold":"4.5"})"));
    // SendStockSync returns false when offline or when the shop id is empty.
    QVERIFY(!SendStockSync(g->conn, false, "S1", id));
    QVERIFY(!SendStockSync(g->conn, true, QString(), id));
}

// Three movements of 5 each take the stock from 10 to -5. The test checks that deleting a movement
// gives no stock back, and that only the delete button posts a stock sync while the Delete key
// does not.
void TestStockPages::movementDeleteSyncsOnlyFromTheButton()
{
    test::FakeCloud fake;
    QVERIFY(fake.startTls());
    fake.on(kStockSyncPath, "true");
    online = true;
    const qint64 id = g->addGoods("111", "可乐", 10);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(BookMovement(g->conn, {id, "111", "可乐", "", "5", "损坏", QDate(2026, 1, 3 - i), ""}), MovementResult::Booked);
    test::MessageRecorder messages;
    yidongSheet page(context());
    page.show();
    page.pageShown();
    QCOMPARE(page.yidongTbl->rowCount(), 3);
    QCOMPARE(page.yidongDBGridEh->cellText(0, 5), QStringLiteral("2026-01-01"));   // by date

    // With rights cleared, requireFullRights refuses, so the button deletes nothing and all three
    // rows stay.
    rights = false;
    page.yidongDBGridEh->selectRow(0);
    QTest::mouseClick(page.deleteBtn, Qt::LeftButton);
    QCOMPARE(page.yidongTbl->rowCount(), 3);
    rights = true;

    QTest::keyClick(page.yidongDBGridEh->view(), Qt::Key_Delete);
    // The row count drops next, so the recorder's answer to this confirmation lets the delete go
    // ahead.
    QCOMPARE(messages.texts().last(), QStringLiteral("是否确认删除选中数据？"));
    QCOMPARE(page.yidongTbl->rowCount(), 2);
    QVERIFY(cloud::WaitForPosts(10000));
    QCOMPARE(fake.requests(kStockSyncPath).size(), 0);

    page.yidongDBGridEh->selectRow(0);
    QTest::mouseClick(page.deleteBtn, Qt::LeftButton);
    QCOMPARE(page.yidongTbl->rowCount(), 1);
    // After removing two of the three movements, the stock is still 10 - 3 × 5.
    QCOMPARE(amountOf(id), -5.0);   // the stock is not given back
    QVERIFY(cloud::WaitForPosts(10000));
    QCOMPARE(fake.requests(kStockSyncPath).size(), 1);
    QCOMPARE(fake.requests(kStockSyncPath)[0].body,
             QByteArray(R"({"shopid":"S1","fendian":"0","goods_id":"1","amount":"-5","sold":"0"})"));
}

// The lines added in purchaseSearches cost, as cost × amount: ABC 6, abc 2, Abc 4, D1 50, D2 1 and
// E 1. So the batch search finds 6 + 2 + 4 = 12 and the year search finds 2 + 4 + 50 + 1 = 57.
// ABC, stamped at the last second of the year before, and E, at the first second of the year
// after, are outside the period searches.
void TestStockPages::purchaseSearches_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("batches");   // the lines found, in in_id order
    QTest::addColumn<double>("cost");
    QTest::newRow("batch ignores case") << "batch" << "abc" << QStringList{"ABC", "abc", "Abc"} << 2 * 3 + 1 * 2 + 4 * 1.0;
    QTest::newRow("barcode") << "barcode" << "222" << QStringList{"abc", "D1"} << 2 + 5 * 10.0;
    QTest::newRow("supplier") << "supplier" << "甲" << QStringList{"ABC", "D2"} << 2 * 3 + 1 * 1.0;
    QTest::newRow("supplier unknown") << "supplier" << "无" << QStringList{} << 0.0;
    QTest::newRow("day with times") << "day" << "2016-02-29" << QStringList{"Abc", "D1"} << 4 + 50.0;
    QTest::newRow("month") << "month" << "2016-02-10" << QStringList{"Abc", "D1", "D2"} << 4 + 50 + 1.0;
    QTest::newRow("year") << "year" << "2016-07-01" << QStringList{"abc", "Abc", "D1", "D2"} << 2 + 4 + 50 + 1.0;
}

void TestStockPages::purchaseSearches()
{
    QFETCH(QString, kind);
    QFETCH(QString, input);
    QFETCH(QStringList, batches);
    QFETCH(double, cost);
    const qint64 a = g->addGoods("111", "可乐", 10);
    const qint64 b = g->addGoods("222", "雪碧", 10);
    const qint64 sa = g->addSupplier("甲");
    g->addSupplier("乙");
    addLine("ABC", "111", a, 2, 3, "2015-12-31 23:59:59", sa);
    addLine("abc", "222", b, 1, 2, "2016-01-01");
    addLine("Abc", "111", a, 4, 1, "2016-02-29 08:00:00");
    // No supplier with id 99 exists, so this line is found by barcode and period searches but
    // shows no supplier name.
    addLine("D1", "222", b, 5, 10, "2016-02-29 23:59:59", 99);   // its supplier is gone
    addLine("D2", "111", a, 1, 1, "2016-02-01", sa);
    addLine("E", "111", a, 1, 1, "2017-01-01 00:00:00");
    test::MessageRecorder messages;
    jinhuoSheet page(context());
    page.show();
    page.pageShown();
    const QDate day = QDate::fromString(input, "yyyy-MM-dd");
    if (kind == "batch") {
        QTest::keyClicks(page.Edit1, input);
        QTest::keyClick(page.Edit1, Qt::Key_Return);
    } else if (kind == "barcode") {
        QTest::keyClicks(page.barcodeEdit, input);
        QTest::mouseClick(page.barcodeBtn, Qt::LeftButton);
    } else if (kind == "supplier") {
        // The combo offers only stored supplier names, so an unknown name is searched by calling
        // search with SupplierSearch directly.
        if (page.supComboBox->findText(input) >= 0) {
            page.supComboBox->setCurrentText(input);
            page.supplierSearch();
        } else {   // the list offers only stored names: a supplier deleted meanwhile
            page.search(SupplierSearch(g->conn, input));
        }
    } else {
        page.periodSearch(kind == "day" ? PurchaseSearchKind::Today : kind == "month" ? PurchaseSearchKind::Month
                                                                                        : PurchaseSearchKind::Year,
                          day);
    }
    QStringList found;
    // Column 0 of the grid holds the batch number, which the expected lists name.
    for (int r = 0; r < page.goodsInqry->rowCount(); ++r)
        found << page.goodsInqryGrid->cellText(r, 0);
    QCOMPARE(found, batches);
    // Footer column 1 shows the record count, and footer column 5 shows the cost total with two
    // decimals after the currency sign.
    QCOMPARE(page.goodsInqryGrid->footerText(1), QStringLiteral("记录条数%1").arg(batches.size()));
    QCOMPARE(page.goodsInqryGrid->footerText(5), QStringLiteral("￥") + QString::number(cost, 'f', 2));
    // The expected values make goodInqrytype 1 for a batch search, 2 for a supplier search, and 3
    // for barcode and period searches.
    QCOMPARE(page.goodInqrytype, kind == "batch" ? 1 : kind == "supplier" ? 2 : 3);
    if (kind == "barcode")
        QCOMPARE(page.goodsInqryGrid->cellText(1, 1), QString());   // no supplier name
    QVERIFY(messages.shown.isEmpty());
    if (batches.isEmpty())
        return;
    // Delete the first line: the same search runs again, whatever its kind.
    page.goodsInqryGrid->selectRow(0);
    QTest::keyClick(page.goodsInqryGrid->view(), Qt::Key_Delete);
    QCOMPARE(messages.texts(), QStringList{"是否确认删除选中数据？"});
    QCOMPARE(page.goodsInqry->rowCount(), batches.size() - 1);
    QCOMPARE(page.goodsInqryGrid->footerText(1), QStringLiteral("记录条数%1").arg(batches.size() - 1));
    // The two goods rows start at 10 each, and deleting a purchase line leaves their stock at 20.
    QCOMPARE(g->value("select sum(amount) from goods").toDouble(), 20.0);   // the stock stays
}

void TestStockPages::purchaseDeleteAndEditRerunTheSearch()
{
    const qint64 a = g->addGoods("111", "可乐", 10);
    const qint64 sa = g->addSupplier("甲");
    const qint64 sb = g->addSupplier("乙");
    // The first line has a time of day and the others only a date; the day search must find both
    // forms.
    addLine("B1", "111", a, 2, 3, QDate::currentDate().toString("yyyy-MM-dd") + " 09:00:00", sa);
    addLine("B1", "111", a, 2, 4, QDate::currentDate().toString("yyyy-MM-dd"), sa);
    addLine("B2", "111", a, 2, 5, QDate::currentDate().toString("yyyy-MM-dd"), sa);
    test::MessageRecorder messages;
    jinhuoSheet page(context());
    page.show();
    page.pageShown();
    page.periodSearch(PurchaseSearchKind::Today);
    QCOMPARE(page.goodsInqry->rowCount(), 3);
    // Row 2 is the B2 line; after deleting it the day search runs again and finds the two B1
    // lines.
    page.goodsInqryGrid->selectRow(2);
    QTest::keyClick(page.goodsInqryGrid->view(), Qt::Key_Delete);
    QCOMPARE(page.goodsInqry->rowCount(), 2);   // the day's search ran again
    QCOMPARE(page.goodsInqryGrid->footerText(1), QStringLiteral("记录条数2"));
    QCOMPARE(amountOf(a), 10.0);

    // Edit the first line: supplier, cost, amount and date; the stock stays.
    page.goodsInqryGrid->selectRow(0);
    // editClick returns only after the callback queued here has run, so the dialog is filled and
    // saved from a zero timer. A failing QVERIFY inside the lambda only leaves the lambda, which
    // leaves edited false for the check after editClick.
    bool edited = false;
    QTimer::singleShot(0, [&] {
        auto* f = page.findChild<TjinhuoEditForm*>();
        QVERIFY(f);
        QCOMPARE(f->batchEdit->text(), QStringLiteral("B1"));
        QCOMPARE(f->gonghuoCbx->currentText(), QStringLiteral("甲"));
        QCOMPARE(f->amountEdit->text(), QStringLiteral("3"));
        f->gonghuoCbx->setCurrentText("乙");
        f->amountEdit->setText("7");
        f->DateEdit->setDate(QDate(2020, 5, 6));
        QTest::mouseClick(f->saveBtn, Qt::LeftButton);
        edited = true;
    });
    page.editClick();
    QVERIFY(edited);
    // SQLite prints the real amount as 7.0 in the concatenation, and pifa_id now holds the second
    // supplier's id.
    QCOMPARE(g->value("select pifa_id||'|'||amount||'|'||in_date from goodsIn where in_id=1").toString(),
             QStringLiteral("%1|7.0|2020-05-06").arg(sb));
    // The edited line's date is no longer today, so the rerun day search keeps only one line.
    QCOMPARE(page.goodsInqry->rowCount(), 1);   // moved out of today
    QCOMPARE(amountOf(a), 10.0);
}

// The expected text after saving shows that a typed supplier name that is not stored still saves,
// with pifa_id 0 and the new amount 2.
void TestStockPages::purchaseEditFaults_data()
{
    QTest::addColumn<QString>("supplier");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("lineGone");
    QTest::addColumn<int>("result");
    QTest::newRow("no supplier") << "" << "1" << false << int(PurchaseEditResult::NoSupplier);
    QTest::newRow("no amount") << "甲" << "" << false << int(PurchaseEditResult::NoAmount);
    QTest::newRow("amount no number") << "甲" << "1x" << false << int(PurchaseEditResult::BadAmount);
    QTest::newRow("line deleted meanwhile") << "甲" << "1" << true << int(PurchaseEditResult::LineGone);
    QTest::newRow("typed supplier unknown") << "丙" << "2" << false << int(PurchaseEditResult::Saved);
}

void TestStockPages::purchaseEditFaults()
{
    QFETCH(QString, supplier);
    QFETCH(QString, amount);
    QFETCH(bool, lineGone);
    QFETCH(int, result);
    g->addSupplier("甲");
    // The line points at goods 1 and at supplier 1, the supplier added just above in a fresh
    // table.
    const qint64 id = addLine("B", "1", 1, 2, 3, "2020-01-01", 1);
    if (lineGone)
        g->exec("delete from goodsIn");
    QCOMPARE(int(SavePurchaseEdit(g->conn, {id, supplier, 2.5, amount, QDate(2021, 1, 1)})), result);
    // On a refusal the line keeps supplier 1 and amount 3; when the line was deleted there is
    // nothing left to compare.
    if (result == int(PurchaseEditResult::Saved))
        QCOMPARE(g->value("select pifa_id||'|'||amount from goodsIn").toString(), QStringLiteral("0|2.0"));
    else if (!lineGone)
        QCOMPARE(g->value("select pifa_id||'|'||amount from goodsIn").toString(), QStringLiteral("1|3.0"));
}

// These are the same three refusals that purchaseEditFaults checks, this time as the texts the
// edit dialog shows.
void TestStockPages::purchaseEditWarns_data()
{
    QTest::addColumn<QString>("supplier");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("message");
    QTest::newRow("no supplier") << "" << "1" << "供货商没有选择";
    QTest::newRow("no amount") << "甲" << "" << "数量没有填写";
    QTest::newRow("amount no number") << "甲" << "1x" << "数量输入错误！";
}

// The edit dialog's refusals are warnings, and the line stays as it was.
void TestStockPages::purchaseEditWarns()
{
    QFETCH(QString, supplier);
    QFETCH(QString, amount);
    QFETCH(QString, message);
    g->addSupplier("甲");
    const qint64 id = addLine("B", "1", 1, 2, 3, "2020-01-01", 1);
    test::MessageRecorder messages;
    // Setting in_id directly makes the dialog save against the line added above without going
    // through the purchases page.
    TjinhuoEditForm f(context());
    f.in_id = id;
    f.show();
    f.gonghuoCbx->setCurrentText(supplier);
    f.amountEdit->setText(amount);
    QTest::mouseClick(f.saveBtn, Qt::LeftButton);
    QCOMPARE(messages.texts(), QStringList{message});
    QCOMPARE(messages.shown.value(0).icon, msg::Icon::Warning);
    QVERIFY(f.isVisible());
    QCOMPARE(g->value("select amount from goodsIn where in_id=:id", {{":id", id}}).toDouble(), 3.0);
}

// The add button switches to the edit tab. A save with an empty name is refused. A second save
// after changing the phone updates the same supplier rather than adding one, and deleting the
// supplier leaves the purchase lines that point at it unchanged.
void TestStockPages::suppliers()
{
    test::MessageRecorder messages;
    TjinhuoshangForm f(context());
    f.show();
    QTest::mouseClick(f.addBtn, Qt::LeftButton);
    QCOMPARE(f.tabs->currentIndex(), 1);
    QTest::mouseClick(f.saveBtn, Qt::LeftButton);
    QCOMPARE(messages.texts().last(), QStringLiteral("供货商名称为空，请返回修改"));
    f.nameEdit->setText("甲");
    f.telEdit->setText("139");
    QTest::mouseClick(f.saveBtn, Qt::LeftButton);
    QCOMPARE(messages.texts().last(), QStringLiteral("数据已保存"));
    f.telEdit->setText("138");   // the same supplier, changed
    QTest::mouseClick(f.saveBtn, Qt::LeftButton);
    QCOMPARE(g->count("supplier"), 1);
    QCOMPARE(g->value("select tel from supplier").toString(), QStringLiteral("138"));
    // The line points at supplier 1, which in a fresh table is the supplier saved above.
    const qint64 id = addLine("B", "1", 1, 2, 3, "2020-01-01", 1);
    f.tabs->setCurrentIndex(0);
    QCOMPARE(f.SupplierTbl->rowCount(), 1);
    f.supplierGrid->selectRow(0);
    QTest::keyClick(f.supplierGrid->view(), Qt::Key_Delete);
    QCOMPARE(g->count("supplier"), 0);
    QCOMPARE(g->value("select pifa_id from goodsIn where in_id=:id", {{":id", id}}).toInt(), 1);   // lines keep it
}


// "打印条码" of the purchases page queues, for each selected line, labels as many as it brought in.
void TestStockPages::purchaseLabels()
{
    const qint64 a = g->addGoods("111", "可乐", 10);
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    addLine("B1", "111", a, 2, 3, today);
    // This line has a fractional amount; the expected label count below depends on how it is
    // rounded.
    addLine("B1", "111", a, 2, 2.5, today);
    addLine("B1", "111", a, 2, 9, today);
    test::MessageRecorder messages;
    jinhuoSheet page(context());
    page.show();
    page.pageShown();
    page.periodSearch(PurchaseSearchKind::Today);
    QCOMPARE(page.goodsInqry->rowCount(), 3);
    auto* sel = page.goodsInqryGrid->view()->selectionModel();
    // The selection is cleared first so that only the rows chosen in the loop are selected.
    sel->clearSelection();
    // The row whose key is 3 is the third line added, with amount 9, so only the lines of 3 and
    // 2.5 get labels.
    for (int row = 0; row < 3; ++row)
        if (page.goodsInqry->keyAt(row) != 3)
            sel->select(page.goodsInqry->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QVERIFY(page.labelAct->isEnabled());
    page.labelAct->trigger();
    QCOMPARE(g->value("select count(*) from barcode where goods_No='111'").toInt(), 5);   // 3 + 2 (2.5 to even)
    QVERIFY(messages.contains("已添加到待打印条码中，请在“条码打印”中打印出来"));
}

QTEST_MAIN(TestStockPages)
#include "tst_stockpages.moc"
