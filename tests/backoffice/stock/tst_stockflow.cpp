// The stocktake in the real main window, by keys and clicks: the overlay, scans, a typed count,
// saving the list, a restart of the back office, and the update.
#include "backoffice/goods/goodsinsheet.h"
#include "backoffice/goods/goodsquerysheet.h"
#include "backoffice/stock/packdialogs.h"
#include "backoffice/stock/pandianform.h"
#include "backoffice/stock/jinhuosheet.h"
#include "backoffice/stock/yidongsheet.h"
#include "tests/support/backoffice.h"
#include "tests/support/messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace tl;
using tl::stock::TblendForm;
using tl::stock::TpandianForm;

// Runs the stock pages inside a full back office started after login, driving them by key presses
// and clicks. The stocktake helper opens the stocktake dialog through the overlay that the main
// window lays over itself, runs the given steps once the dialog is up, and waits until both are
// gone. One test counts goods and saves the list to a file, then rebuilds the whole back office on
// the same folder to check that the list comes back before writing the counts to the goods table.
// The other adds and deletes a supplier from the goods entry page and restocks an item from the
// goods query page.
class TestStockFlow : public QObject {
    Q_OBJECT

private:
    // Clicks "库存盘点" and runs `work` on the stocktake dialog once it is open; the dialog is
    // closed after it.
    static void stocktake(back::TmainForm& main, const std::function<void(TpandianForm&)>& work)
    {
        main.itemButton("商品管理", "库存盘点")->click();
        auto* blend = main.findChild<TblendForm*>();
        QVERIFY(blend);
        QVERIFY(blend->isVisible());
        // The overlay covers the whole main window.
        QCOMPARE(blend->geometry(), main.rect());
        bool ran = false;
        // The overlay is the connection's context, so the connection ends with it; the timer is
        // tied to the dialog, so the steps run once its event loop is going.
        QObject::connect(blend, &TblendForm::dialogOpened, blend, [&](TpandianForm* d) {
            QTimer::singleShot(0, d, [&, d] {
                d->activateWindow();
                work(*d);
                ran = true;
                d->close();
            });
        });
        // QTRY_VERIFY keeps the event loop running while it polls, which lets the dialog open and
        // the queued steps run.
        QTRY_VERIFY(ran);
        QTRY_VERIFY(!main.findChild<TblendForm*>());   // the overlay goes with the dialog
    }
    static void scan(TpandianForm& f, const char* code)
    {
        f.barcodeEdit->setFocus();
        QTest::keyClicks(f.barcodeEdit, code);
        // Types the code and presses Return, as a barcode scanner does.
        QTest::keyClick(f.barcodeEdit, Qt::Key_Return);
    }

private slots:
    void countSaveRestartAndUpdate();
    void suppliersFromTheEntryPageAndRestockFromTheQueryPage();
};

void TestStockFlow::countSaveRestartAndUpdate()
{
    test::BackOfficeAfterLogin s;
    db::Connection& conn = s.dm->ZConnection;
    auto exec = [&](const QString& sql) {
        db::Query q(conn);
        db::ExecQuerySQL(q, sql);
    };
    exec("insert into goods(barcode,name,amount,hide,price) values('111','可乐',5,0,3)");
    // Barcode 333 is shared by two rows, which makes the dialog ask which one is meant; 444 is
    // never counted.
    exec("insert into goods(barcode,name,amount,hide,price) values('333','小瓶',4,0,1)");
    exec("insert into goods(barcode,name,amount,hide,price) values('333','大瓶',9,0,2)");
    exec("insert into goods(barcode,name,amount,hide,price) values('444','不盘',2,0,2)");
    s.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(s.form.get()));
    test::MessageRecorder messages;

    stocktake(*s.form, [&](TpandianForm& f) {
        QCOMPARE(f.list->rowCount(), 0);
        // Three scans of one barcode make one row with count 3.
        for (int i = 0; i < 3; ++i)
            scan(f, "111");
        scan(f, "333");
        QVERIFY(f.chooserPanel->isVisible());
        // Down then Return picks the second row in the chooser, 大瓶.
        QTest::keyClick(f.chooserGrid, Qt::Key_Down);
        QTest::keyClick(f.chooserGrid, Qt::Key_Return);
        QCOMPARE(f.list->rowCount(), 2);
        QCOMPARE(f.list->row(1).name, QStringLiteral("大瓶"));
        f.listview->selectRow(1);
        // With row 1 selected and the barcode field empty, Return asks for a count, and the
        // recorder answers 8.
        messages.inputs = QStringList{"8"};
        QTest::keyClick(f.barcodeEdit, Qt::Key_Return);
        // Total 3 + 8 = 11; both counted items have more stock than was counted (5 against 3, 9
        // against 8).
        QCOMPARE(f.totalLabel->text(), QStringLiteral("盘点合计：11.0。  0条库存相符,0条库存少于盘点,2条库存多于盘点"));
        QTest::mouseClick(f.saveBtn, Qt::LeftButton);
        QCOMPARE(messages.texts().last(), QStringLiteral("盘点表已保存，下次打开时自动读取"));
    });
    // Saving writes pandian.dat into the data folder.
    QVERIFY(QFile::exists(s.folder.file("pandian.dat")));

    // The back office ends and starts again on the same folder.
    const QString folder = s.folder.path();
    s.form->autoexit = true;
    s.form.reset();
    s.dm.reset();
    // The globals that a login sets are cleared here and set again by hand, so the new main window
    // starts as it would after an admin login.
    back::resetGlobals();
    s.dm = std::make_unique<store::TDM>(folder);
    QCOMPARE(s.dm->DataModuleCreate(), store::TDM::OpenResult::Ok);
    back::loadProgramValues(*s.dm);
    back::LoginOk = true;
    back::CurrentUser = QStringLiteral("admin");
    back::FullRights = true;
    s.form = std::make_unique<back::TmainForm>(*s.dm);
    s.form->FormCreate();
    s.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(s.form.get()));

    stocktake(*s.form, [&](TpandianForm& f) {
        // The saved list is read back when the dialog opens.
        QCOMPARE(f.list->rowCount(), 2);
        QCOMPARE(f.list->row(0).countText, QStringLiteral("3"));
        QCOMPARE(f.list->row(1).countText, QStringLiteral("8"));
        scan(f, "111");   // counting goes on where it stopped
        QCOMPARE(f.list->row(0).countText, QStringLiteral("4"));
        // The update runs with this box ticked.
        QTest::mouseClick(f.autodelCheckBox, Qt::LeftButton);
        QTest::mouseClick(f.updateBtn, Qt::LeftButton);
        QCOMPARE(messages.texts().last(), QStringLiteral("库存已更新"));
        QVERIFY(f.list->row(0).written && f.list->row(1).written);
    });
    db::Query q(s.dm->ZConnection);
    db::OpenQuerySQL(q, "select group_concat(barcode||':'||amount||':'||hide, ' ') from goods");
    // Counted rows take their count and stay shown; the small 333 and 444 were not counted, so
    // they keep 4 and 2 but get hide -1.
    QCOMPARE(q.value(0).toString(), QStringLiteral("111:4.0:0 333:4.0:-1 333:8.0:0 444:2.0:-1"));
    // After the update the saved list is gone, and a dated backup of the database from before the
    // stocktake exists.
    QVERIFY(!QFile::exists(s.folder.file("pandian.dat")));
    QVERIFY(QFile::exists(s.folder.file(QStringLiteral("数据库备份/") + QDate::currentDate().toString("yyyy-MM-dd")
                                        + QStringLiteral("盘点前备份.nbak"))));

    // The other two stock pages open from the bar.
    s.form->itemButton("商品管理", "进货管理")->click();
    QVERIFY(qobject_cast<stock::jinhuoSheet*>(s.form->currentPage()));
    s.form->itemButton("商品管理", "库存异动")->click();
    QVERIFY(qobject_cast<stock::yidongSheet*>(s.form->currentPage()));
}

void TestStockFlow::suppliersFromTheEntryPageAndRestockFromTheQueryPage()
{
    test::BackOfficeAfterLogin s;
    s.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(s.form.get()));
    test::MessageRecorder messages;
    s.form->itemButton("商品管理", "商品录入")->click();
    auto* entry = qobject_cast<bo::GoodsInsheet*>(s.form->currentPage());
    QVERIFY(entry);
    QVERIFY(entry->supplierBtn->isEnabled());
    QVERIFY(!entry->piciEdit->isEnabled());   // no supplier yet
    auto inSupplierDialog = [&](const std::function<void(stock::TjinhuoshangForm&)>& work) {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto* f = qobject_cast<stock::TjinhuoshangForm*>(QApplication::activeModalWidget());
            QVERIFY(f);
            work(*f);
            ran = true;
            QTest::keyClick(f, Qt::Key_Escape);   // Escape closes the dialog
        });
        // The click opens the modal supplier dialog, and the timer queued just before runs inside
        // it.
        QTest::mouseClick(entry->supplierBtn, Qt::LeftButton);
        QVERIFY(ran);
    };
    inSupplierDialog([](stock::TjinhuoshangForm& f) {
        QTest::mouseClick(f.addBtn, Qt::LeftButton);
        f.nameEdit->setText("华联");
        QTest::mouseClick(f.saveBtn, Qt::LeftButton);
    });
    // Once a supplier exists, the batch field, its button and the supplier combo box are enabled.
    QVERIFY(entry->piciEdit->isEnabled() && entry->piciBtn->isEnabled() && entry->jinhuoCbx->isEnabled());
    inSupplierDialog([](stock::TjinhuoshangForm& f) {
        f.tabs->setCurrentIndex(0);
        f.supplierGrid->selectRow(0);
        QTest::keyClick(f.supplierGrid->view(), Qt::Key_Delete);
    });
    // Deleting the only supplier disables them again.
    QVERIFY(!entry->piciEdit->isEnabled() && !entry->piciBtn->isEnabled() && !entry->jinhuoCbx->isEnabled());

    // "补货" on the query page: the dialog, then the search runs again and shows the new stock.
    db::Query q(s.dm->ZConnection);
    // Stock 20 at cost 3.
    db::ExecQuerySQL(q, "insert into goods(barcode,name,amount,costprice,price,price2,hide) values('111','可乐',20,3,5,4.5,0)");
    s.form->itemButton("商品管理", "商品查询")->click();
    auto* query = qobject_cast<bo::goodsquerysheet*>(s.form->currentPage());
    QVERIFY(query);
    QTest::keyClicks(query->queryEdit, "111");
    QTest::keyClick(query->queryEdit, Qt::Key_Return);
    QCOMPARE(query->goodsQuery->rowCount(), 1);
    query->goodsqeyGrid->selectRow(0);
    QVERIFY(query->restockBtn->isEnabled() && query->splitBtn->isEnabled() && query->salesBtn->isEnabled()
            && query->labelBtn->isEnabled());
    bool restocked = false;
    QTimer::singleShot(0, [&] {
        auto* f = qobject_cast<stock::TbuhuoForm*>(QApplication::activeModalWidget());
        QVERIFY(f);
        f->costEdit->setText("6");
        // selectAll makes the typed 10 replace the amount already in the field.
        f->amountEdit->selectAll();
        QTest::keyClicks(f->amountEdit, "10");
        QTest::mouseClick(f->saveBtn, Qt::LeftButton);
        restocked = true;
    });
    QTest::mouseClick(query->restockBtn, Qt::LeftButton);
    QVERIFY(restocked);
    // The query page has searched again after the dialog closed: 20 + 10 = 30, and the cost is
    // (20*3 + 10*6) / 30 = 4.
    QCOMPARE(query->goodsQuery->value(0, "amount").toDouble(), 30.0);
    QCOMPARE(query->goodsQuery->value(0, "costprice").toDouble(), 4.0);
}

QTEST_MAIN(TestStockFlow)
#include "tst_stockflow.moc"
