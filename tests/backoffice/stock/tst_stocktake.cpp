// The stocktake: scans and typed counts, the summary, the file "pandian.dat", and writing the
// counts while other work changes the stock.
#include "backoffice/stock/pandianform.h"
#include "backoffice/stock/stocktake.h"
#include "store/db.h"
#include "tests/support/damage.h"
#include "tests/support/goodsfixture.h"
#include "tests/support/messages.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <atomic>
#include <thread>

using namespace tl;
using tl::stock::CountList;
using tl::stock::TpandianForm;

// Each test gets a new goods database from init. The context passes the connection, the folder
// path and a dbKey lambda that reads the folder's current key whenever it is called.
class TestStocktake : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::GoodsDb> g;
    stock::StockContext context()
    {
        stock::StockContext c;
        c.conn = &g->conn;
        c.appPath = g->folder.path();
        c.dbKey = [this] { return g->folder.currentKey(); };
        return c;
    }
    // Types the code into the barcode field and presses Return, as a scanner would.
    static void scan(TpandianForm& f, const QString& code)
    {
        QTest::keyClicks(f.barcodeEdit, code);
        QTest::keyClick(f.barcodeEdit, Qt::Key_Return);
    }
    double amountOf(qint64 id) { return g->value("select amount from goods where goods_id=:id", {{":id", id}}).toDouble(); }
    int hideOf(qint64 id) { return g->value("select hide from goods where goods_id=:id", {{":id", id}}).toInt(); }
    // The form saves its list to this file and reads it back when it is constructed.
    QString file() const { return g->folder.file("pandian.dat"); }

private slots:
    void init()
    {
        g = std::make_unique<test::GoodsDb>();
    }
    void cleanup() { g.reset(); }

    void summaryComparesAsNumbers_data();
    void summaryComparesAsNumbers();
    void scansTypedCountsAndDelete();
    void fileRoundTripAndDamagedLines();
    void applyKeepsWhatWasBookedAfterTheScan_data();
    void applyKeepsWhatWasBookedAfterTheScan();
    void applyFailureRollsBackEverything();
    void applyListNamingGoodsTwiceInListOrder();
    void backupImpossibleWritesNothing_data();
    void backupImpossibleWritesNothing();
    void waitsForAWriterHoldingTheLock_data();
    void waitsForAWriterHoldingTheLock();
    void unlistedTabShowsVisibleUncountedGoods();
};

void TestStocktake::summaryComparesAsNumbers_data()
{
    QTest::addColumn<QVariant>("stock");
    QTest::addColumn<QString>("counted");
    QTest::addColumn<int>("figure");   // 0 相符, 1 少于盘点, -1 多于盘点, 2 none
    QTest::addColumn<QString>("colour");
    QTest::newRow("equal") << QVariant(5) << "5" << 0 << "green";
    QTest::newRow("typed 5.0 on 5") << QVariant(5) << "5.0" << 0 << "green";
    QTest::newRow("counted above") << QVariant(5) << "7" << 1 << "red";
    QTest::newRow("counted below") << QVariant(5) << "2" << -1 << "red";
    QTest::newRow("5 on 5.5") << QVariant(5.5) << "5" << -1 << "red";
    QTest::newRow("empty stock") << QVariant() << "3" << 2 << "black";
}

void TestStocktake::summaryComparesAsNumbers()
{
    QFETCH(QVariant, stock);
    QFETCH(QString, counted);
    QFETCH(int, figure);
    QFETCH(QString, colour);
    CountList list;
    stock::ScannedGoods goods;
    goods.goodsId = 1;
    goods.stockText = stock::StockText(stock);
    list.addScan("1", goods);
    // setCount returns true for numeric text; the figures below depend on the count being
    // accepted.
    QVERIFY(list.setCount(0, counted));
    const stock::CountSummary& s = list.summary();
    QCOMPARE(s.equal, figure == 0 ? 1 : 0);
    QCOMPARE(s.above, figure == 1 ? 1 : 0);
    QCOMPARE(s.below, figure == -1 ? 1 : 0);
    // The total adds the counted value even when the stock is empty and the row is in no group.
    QCOMPARE(s.total, counted.toDouble());   // every row counts in the total
    const QVariant fg = list.data(list.index(0, 1), Qt::ForegroundRole);
    if (colour == "black")
        QVERIFY(!fg.isValid());
    else
        QCOMPARE(fg.value<QBrush>().color(), colour == "green" ? QColor(Qt::darkGreen) : QColor(Qt::red));
}

void TestStocktake::scansTypedCountsAndDelete()
{
    const qint64 cola = g->addGoods("111", "可乐", 5, "饮料");
    g->addGoods("222", "隐藏的", 1, QVariant(), -1);
    const qint64 twinA = g->addGoods("333", "双胞A", 4);
    const qint64 twinB = g->addGoods("333", "双胞B", 9);
    test::MessageRecorder messages;
    TpandianForm f(context());
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));

    // Repeated scans of one barcode add to a single row rather than adding rows, so three scans
    // give a count of 3.
    for (int i = 0; i < 3; ++i)
        scan(f, "111");
    QCOMPARE(f.list->rowCount(), 1);
    QCOMPARE(f.list->row(0).countText, QStringLiteral("3"));
    QCOMPARE(f.list->row(0).goodsId, cola);
    // A count of 3 against a stock of 5 puts the one row in the last group of the label.
    QCOMPARE(f.totalLabel->text(), QStringLiteral("盘点合计：3.0。  0条库存相符,0条库存少于盘点,1条库存多于盘点"));

    // An unknown barcode only changes the name label; no row is added.
    scan(f, "999");
    QCOMPARE(f.nameLabel->text(), QStringLiteral("库存无此条码"));
    QCOMPARE(f.list->rowCount(), 1);

    scan(f, "222");   // hidden goods are counted too
    QCOMPARE(f.list->rowCount(), 2);
    QCOMPARE(f.nameLabel->text(), QStringLiteral("隐藏的"));

    // Two goods rows share barcode 333, so the chooser lists both, and Down then Return picks the
    // second one, twinB.
    scan(f, "333");   // two goods rows: the chooser
    QVERIFY(f.chooserPanel->isVisible());
    QCOMPARE(f.chooser->rowCount(), 2);
    QTest::keyClick(f.chooserGrid, Qt::Key_Down);
    QTest::keyClick(f.chooserGrid, Qt::Key_Return);
    QVERIFY(!f.chooserPanel->isVisible());
    QCOMPARE(f.list->rowCount(), 3);
    QCOMPARE(f.list->row(2).goodsId, twinB);
    QCOMPARE(f.list->row(2).barcode, QStringLiteral("333"));
    QVERIFY(f.list->rowOfGoods(twinA) < 0);

    // Enter in the empty barcode field types the selected row's count.
    f.listview->selectRow(0);
    // The recorder answers the count prompt with this text.
    messages.inputs = QStringList{"5.0"};
    QTest::keyClick(f.barcodeEdit, Qt::Key_Return);
    QCOMPARE(messages.shown.last().caption, QStringLiteral("输入商品库存"));
    QCOMPARE(messages.shown.last().text, QStringLiteral("111:可乐"));
    QCOMPARE(f.list->row(0).countText, QStringLiteral("5.0"));
    // The total is 5 + 1 + 1 = 7. The cola and the hidden goods match their stock, and twinB's
    // count of 1 against a stock of 9 is the one row in the last group.
    QCOMPARE(f.totalLabel->text(), QStringLiteral("盘点合计：7.0。  2条库存相符,0条库存少于盘点,1条库存多于盘点"));
    f.listview->selectRow(0);
    // Non-numeric text is refused with a message, and the row keeps its earlier count.
    messages.inputs = QStringList{"abc"};
    QTest::keyClick(f.barcodeEdit, Qt::Key_Return);
    QCOMPARE(messages.shown.last().text, QStringLiteral("数量输入错误！"));
    QCOMPARE(f.list->row(0).countText, QStringLiteral("5.0"));

    // Delete takes the row out and the summary follows.
    f.listview->selectRow(0);
    QTest::keyClick(f.listview, Qt::Key_Delete);
    QCOMPARE(f.list->rowCount(), 2);
    // With the cola row removed, the total is the two remaining counts of 1.
    QCOMPARE(f.totalLabel->text(), QStringLiteral("盘点合计：2.0。  1条库存相符,0条库存少于盘点,1条库存多于盘点"));
    // After the delete the scan adds a new row at the end instead of adding to a stale row number.
    scan(f, "111");   // the index follows the removed row
    QCOMPARE(f.list->rowCount(), 3);
    QCOMPARE(f.list->row(2).countText, QStringLiteral("1"));
}

void TestStocktake::fileRoundTripAndDamagedLines()
{
    // Tabs and line breaks in the text fields, and a stock that is not an exact decimal, test the
    // file's escaping and number format.
    const qint64 a = g->addGoods("A\t1", "名\t称", 0.1 + 0.2, "类\r\n别");
    const qint64 b = g->addGoods("B2", "空库存", QVariant());
    test::MessageRecorder messages;
    {
        TpandianForm f(context());
        f.show();
        // setText is used because keyClicks cannot put a tab into the line edit.
        f.barcodeEdit->setText("A\t1");   // a tab cannot be typed into the field
        QTest::keyClick(f.barcodeEdit, Qt::Key_Return);
        scan(f, "B2");
        scan(f, "B2");
        QTest::mouseClick(f.saveBtn, Qt::LeftButton);
        QCOMPARE(messages.texts().last(), QStringLiteral("盘点表已保存，下次打开时自动读取"));
    }
    // Each line holds barcode, name, category, stock, count and goods id, separated by tabs and
    // ended by CRLF. Each tab, CR or LF inside a field becomes a space, so the category gets two
    // spaces, and an empty stock becomes an empty field.
    const QByteArray expected = QStringLiteral("A 1\t名 称\t类  别\t0.30000000000000004\t1\t%1\r\nB2\t空库存\t\t\t2\t%2\r\n")
                                    .arg(a)
                                    .arg(b)
                                    .toUtf8();
    QCOMPARE(g->folder.readFile("pandian.dat"), expected);

    {
        // The first form was destroyed at the end of its block; this new form reads the saved file
        // while it is constructed.
        TpandianForm f(context());
        QCOMPARE(f.list->rowCount(), 2);
        QCOMPARE(f.list->row(0).stockText, QStringLiteral("0.30000000000000004"));
        QCOMPARE(f.list->row(1).countText, QStringLiteral("2"));
        // The total is 1 + 2 = 3. Only the first row falls in a group, since its count of 1 is
        // above its stock, and the empty-stock row is in none.
        QCOMPARE(f.totalLabel->text(), QStringLiteral("盘点合计：3.0。  0条库存相符,1条库存少于盘点,0条库存多于盘点"));
        QCOMPARE(f.list->rowOfGoods(b), 1);
    }
    // The only message shown is the one from the save; reading a clean file produces no warning.
    QVERIFY(messages.shown.size() == 1);   // nothing to warn about

    QFile out(file());
    QVERIFY(out.open(QIODevice::WriteOnly));
    // Three extra lines are appended: one with too few fields, one whose id is not a number, and
    // one empty line. The reader keeps the two good rows and reports the three skipped lines.
    out.write(expected + "old format line\r\nX\tn\tc\t1\t1\tnotanid\r\n\r\n");
    out.close();
    TpandianForm f(context());
    QCOMPARE(f.list->rowCount(), 2);
    QCOMPARE(messages.texts().last(), QStringLiteral("盘点表文件中有3行无法读取，已跳过。"));
}

void TestStocktake::applyKeepsWhatWasBookedAfterTheScan_data()
{
    QTest::addColumn<bool>("autoDelete");
    QTest::newRow("keep others") << false;
    QTest::newRow("auto delete") << true;
}

// Applying writes the count plus whatever the stock changed by since the scan. Take the sold
// goods: a count of 8, a stock of 10 at the scan and 8 now, which gives 8 + (8 − 10) = 6. Goods
// with an empty stock, and goods deleted since the scan, are not written.
void TestStocktake::applyKeepsWhatWasBookedAfterTheScan()
{
    QFETCH(bool, autoDelete);
    const qint64 sold = g->addGoods("S", "卖出", 10);
    const qint64 returned = g->addGoods("R", "退回", 10);
    const qint64 moved = g->addGoods("M", "异动", 10);
    const qint64 restocked = g->addGoods("K", "补货", 10, QVariant(), -1);
    const qint64 unchanged = g->addGoods("U", "不变", 3);
    const qint64 empty = g->addGoods("E", "空", QVariant(), QVariant(), -1);
    const qint64 gone = g->addGoods("G", "删了", 1);
    const qint64 other = g->addGoods("O", "未盘点", 7);
    test::MessageRecorder messages;
    TpandianForm f(context());
    f.show();
    // Rows 0 and 4 of the list are S and U; every other row keeps the count of 1 from its single
    // scan.
    for (const char* code : {"S", "R", "M", "K", "U", "E", "G"})
        scan(f, code);
    f.list->setCount(0, "8");
    f.list->setCount(4, "6");
    // Work booked after the scans: a sale of 2, a return of 1, a movement of 3, a restock of 5,
    // and the deletion of a goods row.
    g->sell(sold, 2);
    g->sell(returned, -1);
    g->exec("update goods set amount=amount-3 where goods_id=:id", {{":id", moved}});
    g->exec("update goods set amount=amount+5 where goods_id=:id", {{":id", restocked}});
    g->exec("delete from goods where goods_id=:id", {{":id", gone}});
    // The file is removed before saving, so the check after applying shows that applying deletes
    // the file that was just saved.
    QFile::remove(file());
    QTest::mouseClick(f.saveBtn, Qt::LeftButton);
    f.autodelCheckBox->setChecked(autoDelete);
    QTest::mouseClick(f.updateBtn, Qt::LeftButton);
    QCOMPARE(messages.texts().last(), QStringLiteral("库存已更新"));

    QCOMPARE(amountOf(sold), 8 - 2.0);
    QCOMPARE(amountOf(returned), 1 + 1.0);
    // Moved: a count of 1, plus the stock of 7 now, minus the 10 at the scan.
    QCOMPARE(amountOf(moved), 1 - 3.0);
    QCOMPARE(amountOf(restocked), 1 + 5.0);
    QCOMPARE(amountOf(unchanged), 6.0);
    QVERIFY(g->value("select amount from goods where goods_id=:id", {{":id", empty}}).isNull());
    QCOMPARE(hideOf(restocked), 0);
    QCOMPARE(hideOf(empty), autoDelete ? 0 : -1);   // listed: visible again only with auto delete
    // Goods that were never scanned are hidden only with auto delete, and their stock is not
    // touched either way.
    QCOMPARE(hideOf(other), autoDelete ? -1 : 0);
    QCOMPARE(amountOf(other), 7.0);
    QCOMPARE(g->value("select in_date from goods where goods_id=:id", {{":id", sold}}).toString(),
             QDate::currentDate().toString("yyyy-MM-dd"));
    for (int r = 0; r < f.list->rowCount(); ++r) {
        const bool expected = f.list->row(r).goodsId != empty && f.list->row(r).goodsId != gone;
        QCOMPARE(f.list->row(r).written, expected);
    }
    // After a successful apply the list file is gone and a dated backup exists next to the
    // database.
    QVERIFY(!QFile::exists(file()));
    QVERIFY(QFile::exists(stock::StocktakeBackupPath(g->folder.path(), QDate::currentDate())));
}

void TestStocktake::applyFailureRollsBackEverything()
{
    const qint64 a = g->addGoods("A", "甲", 5);
    const qint64 b = g->addGoods("B", "乙", 5);
    const qint64 other = g->addGoods("O", "其他", 5);
    // The trigger aborts any update of B's amount, so the apply fails partway through its rows.
    g->exec("CREATE TRIGGER refuse BEFORE UPDATE OF amount ON goods WHEN new.goods_id=" + QString::number(b)
            + " BEGIN SELECT RAISE(ABORT,'refused'); END");
    test::MessageRecorder messages;
    TpandianForm f(context());
    f.show();
    scan(f, "A");
    scan(f, "B");
    QTest::mouseClick(f.saveBtn, Qt::LeftButton);
    f.autodelCheckBox->setChecked(true);
    QTest::mouseClick(f.updateBtn, Qt::LeftButton);
    QCOMPARE(messages.texts().last(), QStringLiteral("更新库存时出错。"));
    QCOMPARE(amountOf(a), 5.0);
    // Auto delete was on, and even so the goods row that was never scanned is still visible after
    // the failure.
    QCOMPARE(hideOf(other), 0);   // the hiding went back too
    QVERIFY(!f.list->row(0).written && !f.list->row(1).written);
    QCOMPARE(f.list->rowCount(), 2);
    // A failed apply keeps the saved list file, so the count can be retried.
    QVERIFY(QFile::exists(file()));
}

// A list read from an edited file may name one goods row twice: its rows apply one after the
// other, each moving the stock by what changed since its own scan, as a list of single rows would.
void TestStocktake::applyListNamingGoodsTwiceInListOrder()
{
    const qint64 a = g->addGoods("A", "甲", 10);
    const qint64 b = g->addGoods("B", "乙", 2.5);
    const qint64 hidden = g->addGoods("H", "隐", 1, QVariant(), -1);
    const auto row = [](const char* code, qint64 id, const QString& stock, const QString& counted) {
        stock::CountRow r;
        r.barcode = QString::fromLatin1(code);
        r.goodsId = id;
        r.stockText = stock;
        r.countText = counted;
        return r;
    };
    // X names a goods id that does not exist, and H has neither a stock nor a count; neither is
    // written, which the written indexes below confirm.
    const std::vector<stock::CountRow> rows = {row("A", a, "10", "4"), row("B", b, "2.5", "1.25"), row("A", a, "4", "7"),
                                               row("X", 999, "3", "3"), row("H", hidden, "", "")};
    // The sale takes A's stock from 10 to 9 before the rows are applied.
    g->sell(a, 1);
    // The date is passed explicitly; it is what in_date is set to for each goods row that gets
    // written.
    const stock::ApplyResult r = stock::ApplyCounts(g->conn, rows, true, QDate(2026, 3, 4));
    QVERIFY2(r.ok, qPrintable(r.message));
    QCOMPARE(amountOf(a), 6.0);   // 4 + (9 - 10), then 7 + (3 - 4)
    QCOMPARE(amountOf(b), 1.25);
    QCOMPARE(r.written, (std::vector<int>{0, 1, 2}));
    QCOMPARE(hideOf(hidden), 0);   // listed without a stock: shown again, not counted
    QCOMPARE(amountOf(hidden), 1.0);
    QCOMPARE(g->value("select in_date from goods where goods_id=:id", {{":id", b}}).toString(), QStringLiteral("2026-03-04"));
    QCOMPARE(g->value("select count(*) from sqlite_temp_master").toInt(), 0);   // nothing left on the connection
}

void TestStocktake::backupImpossibleWritesNothing_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<bool>("garbled");   // the damaged page no longer decrypts
    QTest::newRow("folder is a file") << false << false;
    QTest::newRow("damaged page of a late table") << true << false;
    QTest::newRow("page of a late table that does not decrypt") << true << true;
}

// No checked copy, no counts written; a damaged file keeps no copy either.
void TestStocktake::backupImpossibleWritesNothing()
{
    QFETCH(bool, damaged);
    QFETCH(bool, garbled);
    const qint64 a = g->addGoods("A", "甲", 5);
    if (damaged) {
        // Adding a sales row gives that table a page to damage once the connection is closed.
        g->exec("insert into sales(sales_No,sales_name) values('01','小李')");
        g->conn.close();
        if (garbled)
            test::garblePage(g->folder.dbPath(), g->folder.currentKey(), "sales");
        else
            test::damageTablePage(g->folder.dbPath(), g->folder.currentKey(), "sales");
        // The damaged file is reopened with the same key before the form is built.
        g->conn.open(g->folder.dbPath(), g->folder.currentKey());
    } else {
        QFile blocker(g->folder.file("数据库备份"));   // a file where the folder should be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
    }
    test::MessageRecorder messages;
    TpandianForm f(context());
    f.show();
    scan(f, "A");
    scan(f, "A");
    QTest::mouseClick(f.updateBtn, Qt::LeftButton);
    // The message must start with the fixed backup failure text; the joined texts are printed if
    // it does not.
    QVERIFY2(messages.texts().last().startsWith(QStringLiteral("盘点前备份数据库失败，库存没有更新。")), qPrintable(messages.texts().join("/")));
    if (damaged)   // once, in Chinese: the engine's report on the page is for the log
        QCOMPARE(messages.texts().last(), QStringLiteral("盘点前备份数据库失败，库存没有更新。\n数据库文件已损坏"));
    QCOMPARE(amountOf(a), 5.0);
    QVERIFY(!f.list->row(0).written);
    // After a failed check, the backup folder holds no file, not even a hidden one.
    if (damaged)
        QCOMPARE(QDir(g->folder.file("数据库备份")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A lock held for 2 s is waited out and the count applies, while a lock held for 7 s makes the
// apply fail, so the wait ends somewhere between the two.
void TestStocktake::waitsForAWriterHoldingTheLock_data()
{
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<bool>("applied");
    QTest::newRow("2 s") << 2000 << true;
    QTest::newRow("7 s") << 7000 << false;
}

void TestStocktake::waitsForAWriterHoldingTheLock()
{
    QFETCH(int, holdMs);
    QFETCH(bool, applied);
    const qint64 a = g->addGoods("A", "甲", 5);
    test::MessageRecorder messages;
    TpandianForm f(context());
    f.show();
    scan(f, "A");
    std::atomic<bool> locked{false};
    const QString path = g->folder.dbPath();
    const QByteArray key = g->folder.currentKey();
    // The writer opens its own connection, takes the write lock with BEGIN IMMEDIATE, sells one
    // unit, and holds the lock for holdMs before committing.
    std::thread writer([&] {
        db::Connection other;
        other.open(path, key);
        other.execScript("BEGIN IMMEDIATE");
        other.execScript("update goods set amount=amount-1");   // a sale of one during the hold
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        other.execScript("COMMIT");
    });
    // The loop spins until the writer holds the lock, so the click always meets a locked database.
    while (!locked)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QTest::mouseClick(f.updateBtn, Qt::LeftButton);
    writer.join();
    if (applied) {
        QCOMPARE(messages.texts().last(), QStringLiteral("库存已更新"));
        QCOMPARE(amountOf(a), 1.0 - 1.0);   // counted 1, and the sale made after the scan
        QVERIFY(f.list->row(0).written);
    } else {
        QCOMPARE(messages.texts().last(), QStringLiteral("更新库存时出错。"));
        // After the timeout only the writer's committed sale remains: 5 − 1.
        QCOMPARE(amountOf(a), 4.0);
        QVERIFY(!f.list->row(0).written);
    }
}

void TestStocktake::unlistedTabShowsVisibleUncountedGoods()
{
    g->addGoods("A", "甲", 5);
    g->addGoods("B", "乙", 5);
    g->addGoods("H", "隐藏", 5, QVariant(), -1);
    TpandianForm f(context());
    f.show();
    scan(f, "A");
    f.tabs->setCurrentIndex(1);
    // Only B is listed: A was scanned and H is hidden.
    QCOMPARE(f.unlisted->rowCount(), 1);
    QCOMPARE(f.unlisted->item(0, 0)->text(), QStringLiteral("B"));
    // Column 3 shows the goods' current stock.
    QCOMPARE(f.unlisted->item(0, 3)->text(), QStringLiteral("5"));
}

QTEST_MAIN(TestStocktake)
#include "tst_stocktake.moc"
