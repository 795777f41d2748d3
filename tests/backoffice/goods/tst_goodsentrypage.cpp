// The goods entry page through its widgets, and the whole road of a new item: entered with a
// name from the fake cloud, found on the browse page, repriced in the editor, then sold at the
// till on the same file (the till's connection open throughout).
#include "backoffice/goods/goodsbrwsheet.h"
#include "backoffice/goods/goodseditform.h"
#include "backoffice/goods/goodsinsheet.h"
#include "common/cloudpost.h"
#include "tests/support/dialogs.h"
#include "tests/support/fakecloud.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/sale/saleops.h"
#include "till/sale/salestate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QtTest>

using namespace tl;
using namespace tl::bo;

class TestGoodsEntryPage : public QObject {
    Q_OBJECT
    std::unique_ptr<test::ProgramFolder> folder;
    // The till's data module stays open from init to cleanup. That way the till's reads at the end
    // go through a connection opened before any goods were added or edited.
    std::unique_ptr<till::TDM> dm;
    // A second connection to the same database file, used by the back-office pages and by the
    // helpers below.
    db::Connection conn;
    GoodsState state;

    void exec(const QString& sql, const db::Params& p = {})
    {
        db::Query q(conn);
        db::ExecQuerySQL(q, sql, p);
    }
    QVariant value(const QString& sql, const db::Params& p = {})
    {
        db::Query q(conn);
        db::OpenQuerySQL(q, sql, p);
        return q.value(0);
    }
    // The click comes before the typing so that leaving the previous control runs its focus-out
    // handling, as it would for a user; the panel hiding tested below depends on this.
    void typeInto(QWidget* w, const QString& text)
    {
        QTest::mouseClick(w, Qt::LeftButton);
        w->setFocus();
        QTest::keyClicks(w, text);
    }

private slots:
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        dm = std::make_unique<till::TDM>(folder->path());
        // The data module must create and open the database first; conn then opens that file with
        // the folder's current key.
        QCOMPARE(dm->DataModuleCreate(), till::TDM::OpenResult::Ok);
        conn.open(folder->dbPath(), folder->currentKey());
        state = GoodsState{};
        state.FullRights = true;
    }
    void cleanup()
    {
        // The connection and data module are closed before the folder is removed, because the
        // folder holds the database file both of them use.
        conn.close();
        dm.reset();
        folder.reset();
    }

    void restockThroughPanel()
    {
        // Barcode 777 has two visible rows; 旧货B has negative stock and ifdis 0. The purchase line
        // below links 旧货B to the first supplier, 甲, which the page is expected to preselect after
        // the restock choice.
        exec("insert into goods(barcode,name,amount,costprice,price,price2,ifdis,ifaddup,hide,unit,guige,class_name) "
             "values('777','旧货A',5,2,4,3.5,-1,0,0,'瓶','1L','饮料'),('777','旧货B',-2,1,3,3,0,0,0,'个','',''),"
             "('888','别的',1,9,9,9,-1,-1,0,'个','','')");
        exec("insert into supplier(sup_name) values('甲')");
        const qint64 b = value("select goods_id from goods where name='旧货B'").toLongLong();
        exec("insert into goodsIn(in_no,barcode,costprice,amount,in_date,pifa_id,goods_id) values('1','777',1,1,'2024-01-01',1,:g)",
             {{":g", b}});
        GoodsInsheet page(conn, state);
        page.resize(900, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        test::MessageRecorder msgs;

        // Leaving the window is no lookup; moving to another control of the page is.
        page.barcodeinputEdit->setFocus();
        QTest::keyClicks(page.barcodeinputEdit, "777");
        {
            QWidget other;
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            QVERIFY(!page.buhuoPanel->isVisible());
        }
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        page.barcodeinputEdit->setFocus();
        QTest::keyClick(page.barcodeinputEdit, Qt::Key_Return);   // Enter moves on: the lookup runs
        QVERIFY(page.buhuoPanel->isVisible());
        // Both 777 rows are offered. Row 1 is 旧货B; choosing it fills the form from that row, shows
        // its stock of -2, and moves focus to the cost field.
        QCOMPARE(page.buhuoGrid->rowCount(), 2);
        page.buhuoGrid->selectRow(1);
        QTest::mouseClick(page.buhuoBtn, Qt::LeftButton);
        QVERIFY(!page.buhuoPanel->isVisible());
        QCOMPARE(page.addLbl->text(), QString("补货"));
        QCOMPARE(page.kucunLbl->text(), QString("库存:-2"));
        QCOMPARE(page.nameEdit->text(), QString("旧货B"));
        QCOMPARE(page.costpriceEdit->text(), QString("1.00"));
        QCOMPARE(page.jinhuoCbx->currentText(), QString("甲"));
        QVERIFY(page.ifdisNo->isChecked());
        QVERIFY(page.avgPriceChk->isEnabled());
        QCOMPARE(QApplication::focusWidget(), page.costpriceEdit);

        page.costpriceEdit->selectAll();
        // After selectAll, "1.5.0" is typed key by key. The second point is refused, so the keys
        // build "1.5" and then "1.50".
        QTest::keyClicks(page.costpriceEdit, "1.5.0");   // one point at most
        QCOMPARE(page.costpriceEdit->text(), QString("1.50"));
        page.avgPriceChk->setChecked(true);
        typeInto(page.amountEdit, "10");
        QTest::mouseClick(page.saveBtn, Qt::LeftButton);
        QCOMPARE(msgs.texts(), QStringList{"条码为：777名称为\"旧货B\"的商品已入库。"});
        // The stock of -2 plus 10 gives 8. Negative stock counts as none when averaging, so the
        // cost becomes the typed 1.5 rather than a mix with the old 1.00.
        QCOMPARE(value("select amount from goods where goods_id=:g", {{":g", b}}).toDouble(), 8.0);
        QCOMPARE(value("select costprice from goods where goods_id=:g", {{":g", b}}).toDouble(), 1.5);
        // After a save the barcode and stock label are cleared for the next item, while the unit
        // choice is kept.
        QVERIFY(page.barcodeinputEdit->text().isEmpty());
        QVERIFY(page.kucunLbl->text().isEmpty());
        QCOMPARE(page.unitCbx->currentText(), QString("个"));   // kept for the next item

        // A code chosen for restock, then another lookup closed without a choice: a new row.
        page.barcodeinputEdit->setFocus();
        QTest::keyClicks(page.barcodeinputEdit, "888");
        QTest::keyClick(page.barcodeinputEdit, Qt::Key_Return);
        QTest::mouseClick(page.buhuoBtn, Qt::LeftButton);
        page.barcodeinputEdit->setFocus();
        page.barcodeinputEdit->selectAll();
        QTest::keyClicks(page.barcodeinputEdit, "777");
        QTest::keyClick(page.barcodeinputEdit, Qt::Key_Return);
        QVERIFY(page.buhuoPanel->isVisible());
        typeInto(page.nameEdit, "X");   // the panel loses the focus: hidden, no choice
        QVERIFY(!page.buhuoPanel->isVisible());
        typeInto(page.amountEdit, "1");
        QTest::mouseClick(page.saveBtn, Qt::LeftButton);
        QCOMPARE(value("select count(*) from goods where barcode='777'").toInt(), 3);
        QCOMPARE(value("select amount from goods where barcode='888'").toDouble(), 1.0);

        // Empty amount: refused with the message, nothing stored.
        page.barcodeinputEdit->setFocus();
        QTest::keyClicks(page.barcodeinputEdit, "999");
        QTest::mouseClick(page.saveBtn, Qt::LeftButton);
        QCOMPARE(msgs.texts().last(), QString("未填写入库数量，请返回"));
        QCOMPARE(value("select count(*) from goods where barcode='999'").toInt(), 0);
        QCOMPARE(page.barcodeinputEdit->text(), QString("999"));
    }

    void endToEnd()
    {
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        cloud.on("/sh/code/search", R"({"success":true,"name":"农夫山泉"})");
        state.IsOnline = true;
        state.ShopId = "S1";
        test::MessageRecorder msgs;

        GoodsInsheet entry(conn, state);
        entry.resize(900, 700);
        entry.show();
        QVERIFY(QTest::qWaitForWindowActive(&entry));
        entry.barcodeinputEdit->setFocus();
        QTest::keyClicks(entry.barcodeinputEdit, "6901234567892");
        QTest::keyClick(entry.barcodeinputEdit, Qt::Key_Tab);
        // The name arrives from the fake cloud asynchronously, so QTRY_COMPARE polls until it
        // appears. Focus then sits on the name field.
        QTRY_COMPARE(entry.nameEdit->text(), QString("农夫山泉"));   // the cloud answers on a worker
        QCOMPARE(QApplication::focusWidget(), entry.nameEdit);
        typeInto(entry.priceEdit, "3.5");
        // The short name is filled from the cloud name without being typed.
        QCOMPARE(entry.ShortName->text(), QString("NFSQ"));
        typeInto(entry.amountEdit, "24");
        QTest::mouseClick(entry.saveBtn, Qt::LeftButton);
        QCOMPARE(msgs.texts(), QStringList{"条码为：6901234567892名称为\"农夫山泉\"的商品已入库。"});
        QVERIFY(tl::cloud::WaitForPosts(10000));
        QCOMPARE(cloud.requests("/sh/code/add").size(), 0);   // found in the cloud: not sent back
        // ShopId is set, so exactly one goods upload is posted.
        QCOMPARE(cloud.requests("/common/goods/add_one_goods").size(), 1);
        entry.hide();

        Goodsbrwsheet browse(conn, state);
        browse.resize(1200, 500);
        browse.show();
        QVERIFY(QTest::qWaitForWindowActive(&browse));
        const qint64 id = value("select goods_id from goods where barcode='6901234567892'").toLongLong();
        const int row = browse.goodsModel->rowOfKey(id);
        QVERIFY(row >= 0);
        // The handler is registered before the double click that opens the editor, so it can check
        // the loaded name and save a new price while the modal dialog is open.
        test::whenModalShown<TgoodsEditForm>([](TgoodsEditForm& f) {
            QCOMPARE(f.nameEdit->text(), QString("农夫山泉"));
            f.priceEdit->setFocus();
            f.priceEdit->selectAll();
            QTest::keyClicks(f.priceEdit, "4.2");
            QTest::mouseClick(f.saveBtn, Qt::LeftButton);
        });
        QTableView* view = browse.goodsDBGrid->view();
        const QRect cell = view->visualRect(browse.goodsModel->index(row, 2));
        // The first click selects the row, and the double click on the same cell opens the editor
        // for it. Afterwards the grid must be back on that row, and its model must show the new
        // price of 4.2.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(browse.goodsDBGrid->currentRow(), row);   // back on the same row
        QCOMPARE(browse.goodsModel->value(row, "price").toDouble(), 4.2);

        // The till sells it at the new price and finds it by its short name.
        till::resetGlobals();
        till::SaleList list;
        till::SaleState sale;
        till::SaleContext ctx{*dm, list, sale};
        // The till finds the item by barcode through its own connection and prices it at the 4.20
        // saved in the editor.
        auto r = till::enterGoodsCode(ctx, "6901234567892");
        QCOMPARE(r.kind, till::SaleResult::Added);
        QCOMPARE(list.at(0)[till::SaleLine::Name], QString("农夫山泉"));
        QCOMPARE(list.at(0)[till::SaleLine::Price], QString("4.20"));
        // The short name matches only fuzzily, so the till offers a pick grid holding just this
        // row. Adding the picked item raises the line already in the list instead of adding a
        // second line.
        r = till::enterGoodsCode(ctx, "NFSQ");
        QCOMPARE(r.kind, till::SaleResult::PickFuzzy);   // the pick grid offers it
        QCOMPARE(dm->goodsQuery.rowCount(), 1);
        QCOMPARE(dm->goodsQuery.integer("goods_id"), id);
        r = till::AddPickedGoods(ctx, id);
        QCOMPARE(r.kind, till::SaleResult::Raised);
        QCOMPARE(list.count(), 1);
    }
};

QTEST_MAIN(TestGoodsEntryPage)
#include "tst_goodsentrypage.moc"
