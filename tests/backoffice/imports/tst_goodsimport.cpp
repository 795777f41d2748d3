// The goods import without its window: the mapping check, the run's rules on existing and new
// goods, purchase lines, the test run rolled back and a failing row rolling back everything.
#include "backoffice/imports/goodsimport.h"
#include "backoffice/imports/importbackup.h"
#include "tests/support/damage.h"
#include "tests/support/programfolder.h"

#include <QDir>
#include <QtTest>

using namespace tl;
using namespace tl::bo::imports;

namespace {

// Maps each goods field f to the column text f+1 (field 0 to "1", and so on). The fields on
// columns 7 and 8 start unchecked and the rest checked, so the member price and size cells are
// ignored unless a test turns them on.
GoodsImportOptions defaults()
{
    GoodsImportOptions o;
    const char* columns[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    const bool on[] = {true, true, true, true, true, true, false, false, true};
    for (int f = 0; f < GoodsFieldCount; ++f)
        o.fields[f] = {on[f], QString::fromLatin1(columns[f])};
    // A fixed date, so the in_date written for new or updated goods can be compared as the literal
    // 2026-12-14.
    o.today = QDate(2026, 12, 14);
    return o;
}

// Header row put before every sheet. The import numbers rows after it, so the first data row is
// reported as 第1行 and the third as 第3行.
const QStringList kTitles{"条码", "名称", "货号", "数量", "进价", "售价", "会员价", "规格", "类别"};

QList<QStringList> sheetOf(const QList<QStringList>& rows)
{
    QList<QStringList> s{kTitles};
    s += rows;
    return s;
}

// The connection opens the test folder's database with the folder's current key. Tests reach the
// database through it both to set up rows and to read results.
struct Db {
    test::ProgramFolder folder;
    db::Connection c;
    Db() { c.open(folder.dbPath(), folder.currentKey()); }
    void exec(const QString& sql, const db::Params& p = {})
    {
        db::Query q(c);
        db::ExecQuerySQL(q, sql, p);
    }
    // Flattens a query into one string per row, cells joined by '|' and SQL NULL written as the
    // text NULL. For example, a goods row with no class gives "便宜|1|1|2|0|NULL|…".
    QStringList rows(const QString& sql)
    {
        QStringList out;
        db::Query q(c, sql);
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            QStringList cells;
            for (int i = 0; i < q.columns().size(); ++i)
                cells << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            out << cells.join('|');
        }
        return out;
    }
};

}  // namespace

class TestGoodsImport : public QObject {
    Q_OBJECT

private slots:
    // Each case changes one field away from defaults(). An empty message means checkGoodsMapping
    // accepts the mapping. The barcode is required even when unchecked. A checked field needs a
    // non-zero number: a space, "四", "0" or "x" are all refused, while an unchecked field may stay
    // blank.
    void mappingCheck_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("message");
        QTest::newRow("complete") << int(Name) << true << "2" << "";
        QTest::newRow("barcode always") << int(Barcode) << false << "" << "商品条码对应列未填写！";
        QTest::newRow("checked name empty") << int(Name) << true << " " << "商品名称对应列未填写！";
        QTest::newRow("unchecked may be empty") << int(Name) << false << "" << "";
        QTest::newRow("not a number") << int(Amount) << true << "四" << "商品数量对应列未填写！";
        QTest::newRow("zero") << int(Price) << true << "0" << "零售价格对应列未填写！";
        QTest::newRow("member price") << int(Price2) << true << "" << "会员价格对应列未填写！";
        QTest::newRow("size") << int(Guige) << true << "x" << "商品型号对应列未填写！";
        QTest::newRow("class") << int(ClassName) << true << "" << "商品类别对应列未填写！";
    }

    void mappingCheck()
    {
        QFETCH(int, field);
        QFETCH(bool, on);
        QFETCH(QString, column);
        QFETCH(QString, message);
        GoodsImportOptions o = defaults();
        o.fields[field] = {on, column};
        QCOMPARE(checkGoodsMapping(o), message);
    }

    // One existing item (stock 10 at cost 2.5, or as the case says) and one imported row.
    void rules_data()
    {
        QTest::addColumn<QString>("setup");        // SQL run first
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QString>("change");       // option change: "", "avg", "noamount", "nodis"
        QTest::addColumn<QStringList>("expected"); // goods rows of barcode 6901 after the import
        // The stored item has stock 10, cost 2.5 and price 4, with ifdis and ifaddup 0, so the
        // import's changes to them are visible.
        const QString one = "insert into goods(barcode,name,amount,costprice,price,hide,ifdis,ifaddup,class_name) "
                            "values('6901','旧名',10,2.5,4,0,0,0,'旧类')";
        const QString cols = "select name,amount,costprice,price,hide,ifdis,ifaddup,class_name,goods_no,in_date from goods "
                             "where barcode='6901' order by goods_id";
        // Barcode and name carry spaces. The expected rows show "可乐" and a match on 6901, so both
        // cells are trimmed before use. The member price and size cells are empty and unchecked.
        QStringList row{" 6901 ", " 可乐 ", "A1", "10", "5", "6", "", "", "饮料"};
        // With averaging on, stock becomes 10+10=20 and cost (10×2.5 + 10×5)/20 = 75/20 = 3.75.
        // Price, class, goods_no and in_date come from the sheet, and ifdis/ifaddup are set to -1.
        QTest::newRow("cost averaged") << one << row << "avg" << QStringList{"可乐|20|3.75|6|0|-1|-1|饮料|A1|2026-12-14"};
        // Without averaging the sheet cost 5 replaces 2.5, while the amount is still added to the
        // stock.
        QTest::newRow("cost replaced") << one << row << "" << QStringList{"可乐|20|5|6|0|-1|-1|饮料|A1|2026-12-14"};
        // With the amount column unchecked the stored stock of 10 stays, but the other fields
        // still update.
        QTest::newRow("amount unchecked keeps stock") << one << row << "noamount"
                                                      << QStringList{"可乐|10|5|6|0|-1|-1|饮料|A1|2026-12-14"};
        // A new item whose amount column is unchecked starts at stock 0.
        QTest::newRow("new item, amount unchecked: stock 0") << "" << row << "noamount"
                                                             << QStringList{"可乐|0|5|6|0|-1|-1|饮料|A1|2026-12-14"};
        // With discountable off, ifdis is stored as 0 while ifaddup is still -1.
        QTest::newRow("new item") << "" << row << "nodis" << QStringList{"可乐|10|5|6|0|0|-1|饮料|A1|2026-12-14"};
        // A hidden item (hide -1) is shown again (hide 0) and its stock 3 grows by 10 to 13.
        QTest::newRow("hidden item shown, amount added")
            << "insert into goods(barcode,name,amount,costprice,price,hide) values('6901','藏',3,1,2,-1)" << row << ""
            << QStringList{"可乐|13|5|6|0|-1|-1|饮料|A1|2026-12-14"};
        // Of two stored rows with the same barcode, only the one with the higher price (9) is
        // updated. The cheaper one keeps its values and its NULL columns.
        QTest::newRow("the dearer of two rows")
            << "insert into goods(barcode,name,amount,costprice,price,hide) values('6901','便宜',1,1,2,0),('6901','贵',1,1,9,0)"
            << row << "" << QStringList{"便宜|1|1|2|0|NULL|NULL|NULL|NULL|NULL", "可乐|11|5|6|0|-1|-1|饮料|A1|2026-12-14"};
        // Text that is not a number counts as 0 for a new item: "十" gives stock 0 and "abc" gives
        // price 0.
        QTest::newRow("number text that is no number counts 0")
            << "" << QStringList{"6901", "可乐", "A1", "十", "5", "abc", "", "", "饮料"} << ""
            << QStringList{"可乐|0|5|0|0|-1|-1|饮料|A1|2026-12-14"};
        Q_UNUSED(cols);
    }

    void rules()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, row);
        QFETCH(QString, change);
        QFETCH(QStringList, expected);
        Db d;
        // Clears barcode 6901 first so that only the case's setup decides which rows exist.
        d.exec("delete from goods where barcode='6901'");
        if (!setup.isEmpty())
            d.exec(setup);
        GoodsImportOptions o = defaults();
        o.averageCost = change == "avg";
        o.discountable = change != "nodis";
        if (change == "noamount")
            o.fields[Amount].on = false;
        QStringList log;
        // A live run (test flag false) over the header plus one row, with a callback that collects
        // every log line.
        const ImportRun r = importGoods(d.c, sheetOf({row}), o, false, {[&](const QString& l) { log << l; }, {}, nullptr});
        QVERIFY(r.ok);
        QCOMPARE(r.rows, 1);
        // substr keeps only the date part of in_date, so the stored time of day does not affect
        // the comparison.
        QCOMPARE(d.rows("select name,amount,costprice,price,hide,ifdis,ifaddup,class_name,goods_no,substr(in_date,1,10) "
                        "from goods where barcode='6901' order by goods_id"),
                 expected);
        QCOMPARE(log.last(), QStringLiteral("成功导入商品：6901"));
    }

    // On existing goods a cell that is empty, or holds no number in a number column (a date, a
    // formula the reader has no value for), keeps what is stored and the log names row and
    // column; new goods take the empty text and 0 as the sheet gives them.
    void cellsWithoutValueKeepStoredValues_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("average");
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QString>("expected");   // name|goods_no|amount|costprice|price|price2|guige|class_name
        QTest::addColumn<QStringList>("kept");    // the log lines of the cells kept
        // Builds the log line expected for an empty cell from its column number and field name.
        const auto empty = [](int column, const char* field) {
            return QStringLiteral("第1行第%1列（%2）为空，保留原值。").arg(column).arg(QString::fromUtf8(field));
        };
        const auto noNumber = [](int column, const char* field, const char* text) {
            return QStringLiteral("第1行第%1列（%2）“%3”不是数字，保留原值。").arg(column).arg(QString::fromUtf8(field), QString::fromUtf8(text));
        };
        // The name cell holds only a space and is reported as empty, so whitespace counts as no
        // value. Stock goes 10+5=15 and every other stored value is kept.
        QTest::newRow("only barcode and amount")
            << true << false << QStringList{"6901", "", " ", "5", "", "", "", "", ""} << "旧名|G1|15|2.5|4|3.5|500ml|旧类"
            << QStringList{empty(2, "商品名称"), empty(3, "商品货号"), empty(5, "商品进价"), empty(6, "零售价格"),
                           empty(7, "会员价格"), empty(8, "商品规格"), empty(9, "商品类别")};
        // Date texts and "三元" are not numbers, so amount, price and member price keep 10, 4 and
        // 3.5. The text columns take the sheet's values.
        QTest::newRow("a date, a formula without value, text in number columns")
            << true << false << QStringList{"6901", "可乐", "G2", "2026-01-05", "", "2026-01-05 08:30:00", "三元", "1L", "饮料"}
            << "可乐|G2|10|2.5|4|3.5|1L|饮料"
            << QStringList{noNumber(4, "商品数量", "2026-01-05"), empty(5, "商品进价"),
                           noNumber(6, "零售价格", "2026-01-05 08:30:00"), noNumber(7, "会员价格", "三元")};
        // The empty cost cell keeps 2.5 even with averaging on, although the amount still adds 10
        // to reach 20.
        QTest::newRow("averaging leaves a kept cost alone")
            << true << true << QStringList{"6901", "可乐", "G1", "10", "", "6", "3", "500ml", "旧类"}
            << "可乐|G1|20|2.5|6|3|500ml|旧类" << QStringList{empty(5, "商品进价")};
        // A new item takes the empty texts as they are and 0 for every number. A date in the price
        // column gives 0, and nothing is logged as kept.
        QTest::newRow("new goods as the sheet gives them")
            << false << false << QStringList{"6901", "", "", "", "", "2026-01-05", "", "", ""} << "||0|0|0|0||"
            << QStringList{};
    }
    void cellsWithoutValueKeepStoredValues()
    {
        QFETCH(bool, existing);
        QFETCH(bool, average);
        QFETCH(QStringList, row);
        QFETCH(QString, expected);
        QFETCH(QStringList, kept);
        Db d;
        d.exec("delete from goods where barcode='6901'");
        if (existing)
            d.exec("insert into goods(barcode,name,goods_no,amount,costprice,price,price2,guige,class_name,hide) "
                   "values('6901','旧名','G1',10,2.5,4,3.5,'500ml','旧类',0)");
        GoodsImportOptions o = defaults();
        // Every field is checked so all nine columns are read, including member price and size.
        for (FieldColumn& f : o.fields)
            f.on = true;
        o.averageCost = average;
        QStringList log;
        const ImportRun r = importGoods(d.c, sheetOf({row}), o, false, {[&](const QString& l) { log << l; }, {}, nullptr});
        QVERIFY(r.ok);
        QCOMPARE(r.rows, 1);
        QCOMPARE(d.rows("select name,goods_no,amount,costprice,price,price2,guige,class_name from goods where barcode='6901'"),
                 QStringList{expected});
        // Only the kept-cell lines are compared, in the order the columns are read.
        QCOMPARE(log.filter("保留原值"), kept);
    }

    // A test run imports just the first of the two rows and logs the test header before it, yet
    // the table ends unchanged. A sheet holding only the title row succeeds with 0 rows and also
    // changes nothing.
    void testRunRollsBackAndTitlesOnlySucceed()
    {
        Db d;
        const QStringList before = d.rows("select * from goods order by goods_id");
        QStringList log;
        const ImportRun test = importGoods(d.c, sheetOf({{"7001", "甲", "", "1", "1", "2", "", "", "类"},
                                                         {"7002", "乙", "", "1", "1", "2", "", "", "类"}}),
                                           defaults(), true, {[&](const QString& l) { log << l; }, {}, nullptr});
        QVERIFY(test.ok);
        QCOMPARE(test.rows, 1);
        QCOMPARE(log, QStringList({"===测试导入开始===", "成功导入商品：7001"}));
        QCOMPARE(d.rows("select * from goods order by goods_id"), before);

        // Called without callbacks, relying on the default argument.
        const ImportRun titles = importGoods(d.c, sheetOf({}), defaults(), false);
        QVERIFY(titles.ok);
        QCOMPARE(titles.rows, 0);
        QCOMPARE(d.rows("select * from goods order by goods_id"), before);
    }

    // The failure line names the row as the preview numbers it and the column of the last field
    // read: the checked fields are read in the mapping's order, the category last.
    void failingRowRollsBackEverything_data()
    {
        QTest::addColumn<QList<int>>("checked");   // the fields checked besides the barcode
        QTest::addColumn<QString>("line");
        QTest::newRow("category mapped") << QList<int>{Name, GoodsNo, Amount, Costprice, Price, ClassName}
                                         << "导入商品“BAD”失败，错误发生在第3行,第9列。";
        QTest::newRow("规格 last") << QList<int>{Name, Amount, Price, Guige} << "导入商品“BAD”失败，错误发生在第3行,第8列。";
        QTest::newRow("only the barcode") << QList<int>{} << "导入商品“BAD”失败，错误发生在第3行,第1列。";
    }
    void failingRowRollsBackEverything()
    {
        QFETCH(QList<int>, checked);
        QFETCH(QString, line);
        GoodsImportOptions o = defaults();
        // Fields from Name on are set from the case. Fields before Name keep their defaults, so
        // the barcode stays read.
        for (int f = Name; f < GoodsFieldCount; ++f)
            o.fields[f].on = checked.contains(f);
        Db d;
        // The trigger aborts any insert of barcode BAD, so the third data row fails after 7001 has
        // already been logged as imported.
        d.exec("create trigger refuse before insert on goods when new.barcode='BAD' begin select raise(abort,'refused'); end");
        const QStringList before = d.rows("select * from goods order by goods_id");
        QStringList log;
        // The middle row has no barcode but still counts in the numbering, which is why BAD is
        // reported on 第3行.
        const ImportRun r = importGoods(d.c, sheetOf({{"7001", "甲", "", "1", "1", "2", "", "", "类"},
                                                      {"", "空行", "", "", "", "", "", "", ""},
                                                      {"BAD", "坏", "", "1", "1", "2", "", "", "类"}}),
                                        o, false, {[&](const QString& l) { log << l; }, {}, nullptr});
        QVERIFY(!r.ok);
        QVERIFY(log.contains("成功导入商品：7001"));
        QVERIFY2(log.contains(line), qPrintable(log.join('\n')));
        // The table matches its state before the import, so the row already logged for 7001 was
        // rolled back with the failing one.
        QCOMPARE(d.rows("select * from goods order by goods_id"), before);
    }

    void purchaseLines()
    {
        Db d;
        // The supplier's sup_id is read back and expected as pifa_id on each purchase line.
        d.exec("insert into supplier(sup_name) values('华联')");
        const QString supId = d.rows("select sup_id from supplier where sup_name='华联'").value(0);
        d.exec("insert into goods(barcode,name,amount,costprice,price) values('6901','旧',10,2.5,4)");
        GoodsImportOptions o = defaults();
        o.purchase = true;
        // The batch number is stored trimmed as P001.
        o.batch = " P001 ";
        o.supplier = "华联";
        o.averageCost = true;
        const ImportRun r = importGoods(d.c, sheetOf({{"6901", "可乐", "", "10", "5", "6", "", "", "饮料"},
                                                      {"7001", "新", "", "4", "2", "3", "", "", "饮料"}}),
                                        o, false);
        QVERIFY(r.ok);
        // One goodsIn line per sheet row, new goods included. Each line carries the sheet cost (5
        // and 2), not the averaged stored cost, and the row's amount.
        QCOMPARE(d.rows("select i.in_no,i.barcode,i.costprice,i.amount,i.pifa_id,g.barcode from goodsIn i "
                        "join goods g on g.goods_id=i.goods_id order by i.in_id"),
                 QStringList({"P001|6901|5|10|" + supId + "|6901", "P001|7001|2|4|" + supId + "|7001"}));
    }

    void cancelRollsBack()
    {
        Db d;
        const QStringList before = d.rows("select * from goods order by goods_id");
        std::atomic<bool> stop{false};
        ImportCallbacks cb;
        cb.cancel = &stop;
        // The cancel flag is set when progress reports 2 rows done. The run must then report
        // failure and cancellation and leave the table as it was.
        cb.progress = [&](int done, int) {
            if (done == 2)
                stop = true;
        };
        QList<QStringList> rows;
        for (int i = 0; i < 5; ++i)
            rows << QStringList{QString::number(8000 + i), "名", "", "1", "1", "2", "", "", "类"};
        const ImportRun r = importGoods(d.c, sheetOf(rows), defaults(), false, cb);
        QVERIFY(!r.ok);
        QVERIFY(r.cancelled);
        QCOMPARE(d.rows("select * from goods order by goods_id"), before);
    }

    // The copy before an import of a file with one broken page (no b-tree, or not decrypting) is
    // refused: no backup, no import.
    void backupOfDamagedFileRefused_data()
    {
        QTest::addColumn<bool>("garbled");
        QTest::newRow("page of no b-tree") << false;
        QTest::newRow("page that does not decrypt") << true;
    }
    void backupOfDamagedFileRefused()
    {
        QFETCH(bool, garbled);
        test::ProgramFolder folder;
        {
            db::Connection c;
            c.open(folder.dbPath(), folder.currentKey());
            c.execScript("insert into sales(sales_No,sales_name) values('01','小李')");
        }
        if (garbled)
            test::garblePage(folder.dbPath(), folder.currentKey(), "sales");
        else
            test::damageTablePage(folder.dbPath(), folder.currentKey(), "sales");
        db::Connection c;
        c.open(folder.dbPath(), folder.currentKey());
        // The backup must report neither success nor a copy made, give the damaged-file message,
        // and leave the backup folder with no files, hidden ones included.
        const bo::imports::ImportBackup b = bo::imports::backupBeforeImport(c);
        QVERIFY(!b.ok);
        QVERIFY(!b.made);
        QCOMPARE(b.error, QStringLiteral("导入前备份数据库失败：数据库文件已损坏"));
        QCOMPARE(QDir(folder.file("数据库备份")).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
};

// Runs the tests without a GUI application, since no window is opened.
QTEST_GUILESS_MAIN(TestGoodsImport)
#include "tst_goodsimport.moc"
