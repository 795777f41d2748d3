// The goods query window and the quick entry of unknown codes, driven from the sale screen as a
// cashier would, with the cloud's barcode library played by the fake cloud.
#include "common/cloudtask.h"
#include "store/db.h"
#include "tests/support/dialogs.h"
#include "tests/support/fakecloud.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/query/addgoods.h"
#include "till/query/goodsquery.h"
#include "till/sale/goodslookup.h"
#include "till/sale/inputpriceform.h"
#include "till/sale/mainform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace tl;
using till::SaleLine;

class TestGoodsQuery : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    std::unique_ptr<test::MessageRecorder> messages;
    std::unique_ptr<till::TillApp> app;
    till::TmainForm* form = nullptr;

    // Gives the barcode edit focus, types the code key by key and presses Return, so the code
    // takes the same path through the sale screen's key handling as a scan.
    void scan(const QString& code)
    {
        form->barcodeinputEdit->setFocus();
        QTest::keyClicks(form->barcodeinputEdit, code);
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Return);
    }
    // Runs the SQL on the form's own connection and returns the first column of the first row.
    // With no row it returns an invalid QVariant, so toInt() gives 0 and toString() gives an empty
    // string.
    QVariant scalar(const QString& sql)
    {
        db::Query q(form->dm().ZConnection);
        db::OpenQuerySQL(q, sql);
        return q.isEmpty() ? QVariant() : q.value(0);
    }
    // Runs the query without opening the window. RunGoodsQuery returns the row count, and each row
    // is sought in turn to read its barcode, so the list keeps the query's own row order.
    QStringList hits(const QString& text, bool fuzzy)
    {
        QStringList out;
        till::TDM& dm = form->dm();
        const int n = till::RunGoodsQuery(dm, text, fuzzy);
        for (int i = 0; i < n; ++i) {
            dm.goodsQuery.seek(i);
            out << dm.goodsQuery.text("barcode");
        }
        return out;
    }

private slots:
    // Qt Test calls this before every test slot, so each test starts from its own program folder
    // and database. The seeded rows are chosen for the query cases. Row 3's barcode holds % and _
    // to test that they match literally. Row 4 is hidden. Row 2's goods number is lower case.
    // ifdis and ifaddup use -1 for ticked and 0 for unticked, as the grid checks show.
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        db::Connection c;
        c.open(folder->dbPath(), folder->currentKey());
        c.execScript("insert into goods(goods_id,barcode,goods_no,name,guige,class_name,price,price2,costprice,amount,sold,"
                     "ifdis,ifaddup,in_date,hide) values"
                     " (1,'690001','A1','Cola 可乐','500ml','饮料',9.99,8.5,6,50,3,-1,0,'2026-12-01 08:00:00',0),"
                     " (2,'690002','a2','饼干',NULL,NULL,20,0,12,50,0,0,-1,NULL,0),"
                     " (3,'ab%_1','B1','cola light',NULL,NULL,4.5,0,2,50,0,-1,-1,NULL,0),"
                     " (4,'690004','X9','可乐隐藏',NULL,NULL,3,0,1,50,0,-1,-1,NULL,1),"
                     " (5,'abc91','Z1','牙膏',NULL,NULL,8,0,4,50,0,-1,-1,NULL,0)");
        // Two classes, so the quick entry's class box has exactly two items, with 日用 at index 1.
        c.execScript("insert into class(class_name) values ('饮料'),('日用')");
        // The seeding connection is closed before startTill opens the same database file.
        c.close();
        messages = std::make_unique<test::MessageRecorder>();
        app = std::make_unique<till::TillApp>();
        test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
        QCOMPARE(till::startTill(folder->path(), *app), till::StartResult::Started);
        form = app->mainForm.get();
        form->activateWindow();
        // The form must be the active window before key clicks are sent to its widgets.
        QVERIFY(QTest::qWaitForWindowActive(form));
    }
    // The app is released before the folder whose database it uses. The two globals are cleared
    // because the cloud test sets them and they outlive the app.
    void cleanup()
    {
        app.reset();
        messages.reset();
        folder.reset();
        till::IsOnline = false;
        till::ShopId.clear();
    }

    // Rows run in goods_id order. Hidden goods never appear: "X" and "X9" match only row 4. A text
    // that would match every row if it were spliced into SQL finds nothing.
    void queryFuzzyAndExact_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fuzzy");
        QTest::addColumn<QStringList>("barcodes");
        QTest::newRow("fuzzy barcode part") << "6900" << true << QStringList{"690001", "690002"};
        // "1" occurs in the barcodes or goods numbers of rows 1, 3 and 5, and nowhere in row 2
        // ("690002", "a2").
        QTest::newRow("fuzzy barcode first") << "1" << true << QStringList{"690001", "ab%_1", "abc91"};
        QTest::newRow("fuzzy goods number") << "X" << true << QStringList{};   // only the hidden goods has it
        QTest::newRow("fuzzy name, any case") << "COLA" << true << QStringList{"690001", "ab%_1"};
        QTest::newRow("fuzzy percent is literal") << "%_" << true << QStringList{"ab%_1"};
        // If "_" were a wildcard, "b_" would match "ab%_1" and "abc91"; taken literally, no
        // barcode contains "b_".
        QTest::newRow("fuzzy underscore is literal") << "b_" << true << QStringList{};
        QTest::newRow("fuzzy trimmed") << "  饼干 " << true << QStringList{"690002"};
        QTest::newRow("exact barcode part finds nothing") << "6900" << false << QStringList{};
        QTest::newRow("exact barcode") << "690001" << false << QStringList{"690001"};
        QTest::newRow("exact goods number any case") << "A2" << false << QStringList{"690002"};
        QTest::newRow("exact name any case") << "COLA LIGHT" << false << QStringList{"ab%_1"};
        QTest::newRow("exact hidden") << "X9" << false << QStringList{};
        QTest::newRow("quote in text") << "x' or '1'='1" << false << QStringList{};
        QTest::newRow("empty") << "   " << true << QStringList{};
    }
    void queryFuzzyAndExact()
    {
        QFETCH(QString, text);
        QFETCH(bool, fuzzy);
        QFETCH(QStringList, barcodes);
        QCOMPARE(hits(text, fuzzy), barcodes);
    }

    // whenModalShown drives the window inside its modal loop. The flag proves the handler ran
    // before F3 returned.
    void queryWindowSendsTheCodeBack()
    {
        bool checked = false;
        test::whenModalShown<till::TgoodsqueryForm>([&](till::TgoodsqueryForm& d) {
            QCOMPARE(d.windowTitle(), QString("商品查询"));
            // Fuzzy search is on by default, and the text edit has focus when the window opens.
            QVERIFY(d.CheckBox1->isChecked());
            QCOMPARE(QApplication::focusWidget(), d.Edit1);
            QTest::keyClicks(d.Edit1, "cola");
            QTest::keyClick(d.Edit1, Qt::Key_Return);
            // Enter in the text edit runs the query, leaves the window open and moves focus to the
            // grid.
            QVERIFY(d.isVisible());
            QCOMPARE(d.Label2->text(), QString("2项结果符合查询要求"));
            QCOMPARE(QApplication::focusWidget(), d.DBGrid1);
            QCOMPARE(d.DBGrid1->columnCount(), 12);
            QStringList heads;
            for (int c = 0; c < 12; ++c)
                heads << d.DBGrid1->horizontalHeaderItem(c)->text();
            QCOMPARE(heads, (QStringList{"条码", "货号", "名称", "规格", "类别", "库存", "已卖出", "会员价", "零售价",
                                          "打折", "积分", "更新"}));
            // Row 0 is goods 1: price2 8.5 fills the member price column and price 9.99 the retail
            // price column. Its ifdis of -1 shows ticked and its ifaddup of 0 unticked.
            QCOMPARE(d.DBGrid1->item(0, 7)->text(), QString("￥8.50"));
            QCOMPARE(d.DBGrid1->item(0, 8)->text(), QString("￥9.99"));
            QCOMPARE(d.DBGrid1->item(0, 9)->checkState(), Qt::Checked);
            QCOMPARE(d.DBGrid1->item(0, 10)->checkState(), Qt::Unchecked);
            QCOMPARE(d.DBGrid1->item(0, 11)->text(), QString("2026-12-01 08:00:00"));
            // Down to the second hit and send it with Enter.
            QTest::keyClick(d.DBGrid1, Qt::Key_Down);
            // The hits are goods 1 and then goods 3, so Down then Enter sends "ab%_1", which
            // becomes the sale line's caption.
            QTest::keyClick(d.DBGrid1, Qt::Key_Return);
            checked = true;
        });
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_F3);
        QVERIFY(checked);
        // The line is added after the window closes, so the count is polled.
        QTRY_COMPARE(form->Sale.count(), 1);
        QCOMPARE(form->Sale.at(0).caption, QString("ab%_1"));
        QCOMPARE(form->Sale.at(0)[SaleLine::Name], QString("cola light"));
        QVERIFY(form->barcodeinputEdit->text().isEmpty());

        // Exact query by name, then the goods number column double-clicked: looked up as typed.
        test::whenModalShown<till::TgoodsqueryForm>([&](till::TgoodsqueryForm& d) {
            // With fuzzy search off, the whole name must match. insert() puts in the text at once,
            // as an input method would.
            d.CheckBox1->setChecked(false);
            d.Edit1->insert("饼干");
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            QCOMPARE(d.Label2->text(), QString("1项结果符合查询要求"));
            d.DBGrid1->setCurrentCell(0, 1);
            emit d.DBGrid1->cellDoubleClicked(0, 1);
        });
        // The query button opens the same window as F3.
        form->queryBtn->click();
        QTRY_COMPARE(form->Sale.count(), 2);
        QCOMPARE(form->Sale.at(1)[SaleLine::GoodsId], QString("2"));

        // Nothing found: the count says 0 and Esc leaves the sale alone.
        test::whenModalShown<till::TgoodsqueryForm>([&](till::TgoodsqueryForm& d) {
            d.Edit1->insert("无此商品");
            QTest::keyClick(d.Edit1, Qt::Key_Return);
            QCOMPARE(d.Label2->text(), QString("0项结果符合查询要求"));
            // Esc on the grid closes the window without sending a code.
            QTest::keyClick(d.DBGrid1, Qt::Key_Escape);
            QVERIFY(!d.isVisible());
        });
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_F3);
        QCOMPARE(form->Sale.count(), 2);
        QVERIFY(messages->shown.isEmpty());
    }

    // Offline: the question, then the quick entry with the name field focused; "添 加" stores the
    // row with its short name and the goods go into the sale.
    void unknownCodeOfflineQuickEntry()
    {
        // The scanned code is unknown. The recorder's default answer to the question lets the
        // quick entry open, with the code filled in.
        bool driven = false;
        test::whenModalShown<till::TaddgoodsForm>([&](till::TaddgoodsForm& d) {
            QCOMPARE(d.windowTitle(), QString("快速录入商品"));
            QCOMPARE(d.barcodeEdit->text(), QString("777001"));
            QCOMPARE(QApplication::focusWidget(), d.nameEdit);
            QVERIFY(d.ifdisCheck->isChecked() && d.ifaddupCheck->isChecked());
            QCOMPARE(d.statusLabel->text(), QString("点击添加按钮即可添加商品信息到库存中"));
            d.nameEdit->insert("农夫山泉");   // typed through the input method
            QTest::keyClick(d.nameEdit, Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), d.priceEdit);
            QTest::keyClick(d.priceEdit, Qt::Key_Return);   // leaving the price at 0 warns
            QCOMPARE(d.statusLabel->text(), QString("提示：商品零售价为0，无法正常收款"));
            QCOMPARE(QApplication::focusWidget(), d.price2Edit);
            // Tab leaves the member price without Enter. Typing 2.5 into the price and pressing
            // Enter then clears the zero-price warning.
            QTest::keyClick(d.price2Edit, Qt::Key_Tab);
            d.priceEdit->setFocus();
            QTest::keyClicks(d.priceEdit, "2.5");
            QTest::keyClick(d.priceEdit, Qt::Key_Return);
            QCOMPARE(d.statusLabel->text(), QString("点击添加按钮即可添加商品信息到库存中"));
            QTest::keyClick(d.price2Edit, Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), d.amountEdit);
            QTest::keyClick(d.amountEdit, Qt::Key_Return);   // left empty: "0" comes back
            QCOMPARE(d.amountEdit->text(), QString("0"));
            QCOMPARE(d.classBox->count(), 2);
            // Index 1 is 日用, and unticking ifaddup stores 0. ifdis stays ticked, so -1 is stored.
            d.classBox->setCurrentIndex(1);
            d.ifaddupCheck->setChecked(false);
            QTest::mouseClick(d.addBtn, Qt::LeftButton);
            driven = true;
        });
        scan("777001");
        QVERIFY(driven);
        QCOMPARE(messages->texts(), QStringList{"无此条码，是否现在启用快速录入？"});
        QCOMPARE(form->Sale.count(), 1);
        QCOMPARE(form->Sale.at(0).caption, QString("777001"));
        QCOMPARE(form->Sale.at(0)[SaleLine::Name], QString("农夫山泉"));
        // One unit at the entered price of 2.5.
        QCOMPARE(form->Sale.at(0)[SaleLine::Amount], QString("2.50"));
        QCOMPARE(form->realmoneyEdit->text(), QString("2.50"));
        QVERIFY(form->barcodeinputEdit->text().isEmpty());
        // NFSQ is built from the initials of 农夫山泉. The empty amount was stored as 0.
        QCOMPARE(scalar("select shortname||'|'||class_name||'|'||ifdis||'|'||ifaddup||'|'||hide||'|'||amount from goods "
                        "where barcode='777001'").toString(),
                 QString("NFSQ|日用|-1|0|0|0.0"));
        // Adding the goods writes no goodsIn row; its stock amount is 0.
        QCOMPARE(scalar("select count(*) from goodsIn").toInt(), 0);
        // The new goods are found by their initials from now on.
        QCOMPARE(till::FindGoodsLike(form->dm(), "nfsq"), 1);

        // Answering No leaves the sale as it was and asks nothing more.
        messages->answers = {msg::Answer::No};
        // The recorder answers No, so the quick entry never opens and nothing is stored.
        scan("777002");
        QCOMPARE(form->Sale.count(), 1);
        QVERIFY(form->barcodeinputEdit->text().isEmpty());
        QCOMPARE(scalar("select count(*) from goods where barcode='777002'").toInt(), 0);
    }

    // A quick entry without a price opens the price dialog when the goods go into the sale.
    void quickEntryWithoutPriceAsksThePrice()
    {
        // The price dialog handler is set before the add click, because that click opens it.
        // Rejecting it keeps the stored goods row out of the sale.
        test::whenModalShown<till::TaddgoodsForm>([&](till::TaddgoodsForm& d) {
            d.nameEdit->insert("散装糖");
            test::whenModalShown<till::TinputPriceForm>([](till::TinputPriceForm& p) { p.reject(); });
            QTest::mouseClick(d.addBtn, Qt::LeftButton);
        });
        scan("777003");
        QCOMPARE(scalar("select count(*) from goods where barcode='777003'").toInt(), 1);
        QCOMPARE(form->Sale.count(), 0);
    }

    // The quick entry is skipped only for a 200 reply with success true and a name. A 500 with a
    // name, or true without a name, falls back to the question.
    void unknownCodeAgainstTheCloud_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("asked");
        QTest::newRow("known") << QByteArray(R"({"success":true,"name":"康师傅红烧牛肉面"})") << 200 << false;
        QTest::newRow("unknown") << QByteArray(R"({"success":false})") << 200 << true;
        QTest::newRow("server error") << QByteArray(R"({"success":true,"name":"x"})") << 500 << true;
        QTest::newRow("true without a name") << QByteArray(R"({"success":true})") << 200 << true;
    }
    void unknownCodeAgainstTheCloud()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(bool, asked);
        // The fake cloud serves each path with a fixed body and status. The upload path always
        // answers "true".
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        cloud.on("/sh/code/search", reply, status);
        cloud.on("/common/goods/add_one_goods", "true");
        // Both globals must be set for the scan to ask the cloud. ShopId comes back as "shopid" in
        // the upload body.
        till::IsOnline = true;
        till::ShopId = "S9";

        QString title;
        bool focusOnPrice = false;
        QString name;
        // The handler only records what the dialog opened with. For known codes it also fills in
        // prices and stock and presses Enter on the add button.
        test::whenModalShown<till::TaddgoodsForm>([&](till::TaddgoodsForm& d) {
            title = d.windowTitle();
            focusOnPrice = QApplication::focusWidget() == d.priceEdit;
            name = d.nameEdit->text();
            if (!asked) {
                QTest::keyClicks(d.priceEdit, "4.5");
                QTest::keyClick(d.priceEdit, Qt::Key_Return);
                QTest::keyClicks(d.price2Edit, "4");
                QTest::keyClick(d.price2Edit, Qt::Key_Return);
                QTest::keyClicks(d.amountEdit, "12");
                // Index 0 is 饮料, which the upload body expects as class_name.
                d.classBox->setCurrentIndex(0);
                d.addBtn->setFocus();
                QTest::keyClick(d.addBtn, Qt::Key_Return);
            }
        });
        scan("6921234567890");
        // The code library is asked on a worker: the screen is live until its answer opens the entry.
        QVERIFY(form->barcodeinputEdit->isReadOnly());
        QVERIFY(cloud::WaitForTasks(10000));
        // value(0) yields an empty request if none arrived, so this also fails when the code
        // library was never asked.
        QCOMPARE(cloud.requests("/sh/code/search").value(0).body, QByteArray(R"({"barcode":"6921234567890"})"));
        QVERIFY(form->barcodeinputEdit->text().isEmpty());
        // Unknown answers lead to the question, then the plain quick entry with an empty name, and
        // nothing is uploaded.
        if (asked) {
            QCOMPARE(messages->texts(), QStringList{"无此条码，是否现在启用快速录入？"});
            QCOMPARE(title, QString("快速录入商品"));
            QCOMPARE(name, QString());
            QVERIFY(cloud.requests("/common/goods/add_one_goods").isEmpty());
            return;
        }
        QVERIFY(messages->shown.isEmpty());
        QCOMPARE(title, QString("条码智能查询"));
        QCOMPARE(name, QString("康师傅红烧牛肉面"));
        QVERIFY(focusOnPrice);
        QCOMPARE(form->Sale.count(), 1);
        QCOMPARE(form->Sale.at(0)[SaleLine::Name], QString("康师傅红烧牛肉面"));
        // The id and in_date are assigned by the till, so they are read back to build the expected
        // upload body.
        const qint64 id = scalar("select goods_id from goods where barcode='6921234567890'").toLongLong();
        const QString inDate = scalar("select in_date from goods where goods_id=" + QString::number(id)).toString();
        // The initials of 康师傅红烧牛肉面: K S F H S N R M.
        QCOMPARE(scalar("select shortname from goods where goods_id=" + QString::number(id)).toString(), QString("KSFHSNRM"));
        // Fields left blank (goods_no, costprice, guige, sold) are sent as empty strings. ifdis
        // and ifaddup are -1 from their default ticked boxes.
        const QByteArray expected = QStringLiteral(
            R"({"shopid":"S9","fendian":"0","goods_id":"%1","barcode":"6921234567890","goods_no":"",)"
            R"("name":"康师傅红烧牛肉面","costprice":"","price":"4.5","guige":"","amount":"12","class_name":"饮料",)"
            R"("price2":"4","sold":"","ifaddup":"-1","ifdis":"-1","in_date":"%2","hide":"0"})")
            .arg(id).arg(inDate).toUtf8();
        // The upload comes after the sale line is added, so its arrival is polled.
        QTRY_COMPARE(cloud.requests("/common/goods/add_one_goods").size(), 1);
        QCOMPARE(cloud.requests("/common/goods/add_one_goods").value(0).body, expected);
    }
};

// Creates the application object that the widgets need and runs every private slot with init and
// cleanup around each.
QTEST_MAIN(TestGoodsQuery)
#include "tst_goodsquery.moc"
