// The browse and query pages through their widgets: filters, colours, sorting, edit mode,
// deletes, stock zeroing, special prices, export, searches and rights.
#include "backoffice/goods/goodsactions.h"
#include "backoffice/goods/goodsbrwsheet.h"
#include "backoffice/goods/goodsgrid.h"
#include "backoffice/goods/goodsquerysheet.h"
#include "tests/support/goodsfixture.h"
#include "tests/support/messages.h"
#include "tests/support/xlsxread.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QtTest>

using namespace tl;
using namespace tl::bo;

// Each test builds its own browse or query page over a fresh database, drives it through widgets
// or its public slots, then checks the page's model and the database.
class TestGoodsPages : public QObject {
    Q_OBJECT
    std::unique_ptr<test::GoodsDb> d;
    // init gives every test FullRights and the ￥ sign; rightsFollowTheLogin also sets a reload
    // callback on it.
    GoodsState state;

    // Returns the barcodes in model row order, so filters, sorts and deletes can be compared as
    // one list.
    QStringList codes(const db::KeyedTableModel& m)
    {
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r)
            out << m.value(r, "barcode").toString();
        return out;
    }

    // A small catalogue: categories NULL and empty, fractional and negative stock, a hidden row.
    void catalogue()
    {
        // Two categories for the rows below to use.
        d->exec("insert into class(class_name,add_rate) values('饮料',1),('零食',1)");
        // With the threshold at 3: A (2), C (-1), E (3) and G (NULL stock) count as low, while B
        // (3.5), D (10) and H (3.05) do not.
        d->addGoods("A", "可乐", 2, "饮料");
        d->addGoods("B", "雪碧", 3.5, "饮料");
        // C has a NULL category and D an empty one; the no-category filter must find both.
        d->addGoods("C", "散装", -1, QVariant());
        d->addGoods("D", "毛巾", 10, "");
        d->addGoods("E", "薯片", 3, "零食");
        // The -1 marks F as hidden, so no filter ever lists it, yet stock zeroing still reaches
        // it.
        d->addGoods("F", "旧货", 1, "饮料", -1);
        d->addGoods("G", "瓜子", QVariant(), "零食");
        d->addGoods("H", "口香糖", 3.05, "零食");
    }

    void clickAt(QTableView* view, int row, int column, bool doubleClick = false)
    {
        // visualRect is in viewport coordinates, so the click goes to the viewport, and the cell
        // must be on screen.
        const QRect cell = view->visualRect(view->model()->index(row, column));
        if (doubleClick)
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        else
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Types a new text into a cell as a person does: click the cell, double-click, type, Enter.
    bool editCell(QTableView* view, int row, int column, const QString& text)
    {
        // The first click makes the cell current; the double-click then opens its editor when edit
        // mode is on.
        clickAt(view, row, column);
        clickAt(view, row, column, true);
        QLineEdit* editor = nullptr;
        // The open editor is taken to be the visible QLineEdit under the viewport; if several are
        // visible, the last one found is used.
        for (auto* e : view->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                editor = e;
        // Returns false when no editor opened, for instance when edit mode is off.
        if (!editor)
            return false;
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        return true;
    }

private slots:
    void init()
    {
        d = std::make_unique<test::GoodsDb>();
        state = GoodsState{};
        state.FullRights = true;
        state.CurrencySign = "￥";
        // Makes sure a setting row exists, so the update below always has a row and every test
        // starts with a threshold of 3.
        if (d->count("setting") == 0)
            d->exec("insert into setting(low_warning) values(3)");
        d->exec("update setting set low_warning=3");
    }
    void cleanup() { d.reset(); }

    void filters_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("low");
        QTest::addColumn<QStringList>("expected");
        // Every row except F, which is hidden.
        QTest::newRow("all") << kAllClasses << false << QStringList{"A", "B", "C", "D", "E", "G", "H"};
        QTest::newRow("one category") << "饮料" << false << QStringList{"A", "B"};
        // The no-category entry gathers both the NULL category (C) and the empty one (D).
        QTest::newRow("no category") << kNoClass << false << QStringList{"C", "D"};
        QTest::newRow("low") << kAllClasses << true << QStringList{"A", "C", "E", "G"};
        QTest::newRow("category and low") << "零食" << true << QStringList{"E", "G"};
        QTest::newRow("no category and low") << kNoClass << true << QStringList{"C"};
    }
    void filters()
    {
        QFETCH(QString, category);
        QFETCH(bool, low);
        QFETCH(QStringList, expected);
        catalogue();
        Goodsbrwsheet page(d->conn, state);
        page.show();
        // The category box lists the all entry first and the no-category entry last.
        QCOMPARE(page.typeCbx->itemText(0), kAllClasses);
        QCOMPARE(page.typeCbx->itemText(page.typeCbx->count() - 1), kNoClass);
        page.typeCbx->setCurrentText(category);
        page.kucunCbx->setCurrentText(low ? kLowStock : kAllStock);
        // The filter is applied by a direct call once both boxes are set.
        page.applyFilter();
        QCOMPARE(codes(*page.goodsModel), expected);
        // The red stock cells are exactly the rows the low-stock filter keeps.
        const int amount = page.goodsModel->columnOf("amount");
        for (int r = 0; r < page.goodsModel->rowCount(); ++r) {
            const bool red = page.goodsDBGrid->cellColour(page.goodsModel->index(r, amount)) == QColor(Qt::red);
            const QString code = page.goodsModel->value(r, "barcode").toString();
            QCOMPARE(red, QStringList({"A", "C", "E", "G"}).contains(code));
        }
    }

    void emptyThresholdMeansThree()
    {
        catalogue();
        d->exec("update setting set low_warning=NULL");
        // A NULL low_warning reads as 3; a set value is used as stored.
        QCOMPARE(lowStockThreshold(d->conn), 3.0);
        d->exec("update setting set low_warning=5");
        QCOMPARE(lowStockThreshold(d->conn), 5.0);
    }

    void formatsSortAndRights()
    {
        catalogue();
        Goodsbrwsheet page(d->conn, state);
        page.resize(1200, 500);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const int price = page.goodsModel->columnOf("price");
        // The price prefix comes from state.CurrencySign.
        QCOMPARE(page.goodsDBGrid->columnFormat(price).prefix, QString("￥"));
        QCOMPARE(ui::formatCell(5.0, page.goodsDBGrid->columnFormat(price)), QString("￥5.00"));
        // The stock column shows one decimal: 3.05 becomes "3.1".
        QCOMPARE(ui::formatCell(3.05, page.goodsDBGrid->columnFormat(page.goodsModel->columnOf("amount"))), QString("3.1"));
        QVERIFY(!page.goodsDBGrid->isColumnHidden(page.goodsModel->columnOf("costprice")));

        QHeaderView* h = page.goodsDBGrid->view()->horizontalHeader();
        const int stock = page.goodsModel->columnOf("amount");
        // The first header click sorts by stock in ascending order, with NULL first: G, C (-1), A
        // (2), E (3), H (3.05), B (3.5), D (10).
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(stock) + 5, 5));
        QCOMPARE(codes(*page.goodsModel), (QStringList{"G", "C", "A", "E", "H", "B", "D"}));
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(stock) + 5, 5));
        // A second click on the same header reverses the order, so D (10) comes first.
        QCOMPARE(codes(*page.goodsModel).first(), QString("D"));

        state.FullRights = false;
        // A second page built with FullRights off hides the cost column and disables the actions
        // listed below.
        Goodsbrwsheet limited(d->conn, state);
        limited.show();
        QVERIFY(limited.goodsDBGrid->isColumnHidden(limited.goodsModel->columnOf("costprice")));
        for (QAction* a : {limited.editModeAct, limited.editAct, limited.exportAct, limited.deleteAct, limited.zeroAct})
            QVERIFY(!a->isEnabled());
        QVERIFY(!limited.exportBtn->isVisible());
        QVERIFY(!limited.splitAct->isEnabled() && !limited.salesAct->isEnabled());
        test::MessageRecorder msgs;
        limited.goodsDBGrid->selectRow(0);
        // Calling the delete and zero slots directly on a limited page changes nothing and asks
        // nothing: 8 rows remain and no message is shown.
        limited.deleteClick();
        limited.zeroStockClick();
        QCOMPARE(d->count("goods"), 8);
        QVERIFY(msgs.shown.isEmpty());
    }

    void rightsFollowTheLogin()
    {
        catalogue();
        bool full = true;
        // The pages call this callback, so rights and the currency sign are taken from it instead
        // of the GoodsState given at construction.
        state.reload = [&full](GoodsState& s) {
            s.FullRights = full;
            s.CurrencySign = "$";
        };
        Goodsbrwsheet browse(d->conn, state);
        goodsquerysheet query(d->conn, state);
        browse.show();
        query.show();
        QVERIFY(browse.deleteAct->isEnabled());
        // The "$" here, not init's "￥", shows the callback ran before the grid was formatted.
        QCOMPARE(query.goodsqeyGrid->columnFormat(query.goodsQuery->columnOf("price")).prefix, QString("$"));
        browse.hide();
        query.hide();
        full = false;   // another user logs in
        // Showing the pages again reapplies the callback's new rights.
        browse.show();
        query.show();
        QVERIFY(!browse.deleteAct->isEnabled());
        QVERIFY(browse.goodsDBGrid->isColumnHidden(browse.goodsModel->columnOf("costprice")));
        QVERIFY(query.goodsqeyGrid->isColumnHidden(query.goodsQuery->columnOf("costprice")));
        QVERIFY(!query.deleteBtn->isVisibleTo(&query));
    }

    void editModePostAndCancel()
    {
        catalogue();
        Goodsbrwsheet page(d->conn, state);
        page.resize(1200, 500);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        // Checking edit mode turns on the grid's edit triggers, which editCell needs.
        page.editModeAct->setChecked(true);
        QTableView* view = page.goodsDBGrid->view();
        const int name = page.goodsModel->columnOf("name");
        const int ifdis = page.goodsModel->columnOf("ifdis");
        QVERIFY(editCell(view, 0, name, "Pepsi"));
        clickAt(view, 0, ifdis);   // the check box flips to 0
        // A sale booked meanwhile: the post writes only the changed columns.
        d->exec("update goods set amount=amount-1 where barcode='A'");
        QTest::mouseClick(page.postBtn, Qt::LeftButton);
        QCOMPARE(d->value("select name from goods where barcode='A'").toString(), QString("Pepsi"));
        QCOMPARE(d->value("select ifdis from goods where barcode='A'").toInt(), 0);
        // The post left the stock alone: 2 minus the sale is 1, not the model's older 2.
        QCOMPARE(d->value("select amount from goods where barcode='A'").toDouble(), 1.0);

        QVERIFY(editCell(view, 1, name, "nope"));
        // Cancel drops the edit that was not posted, from both the model and the database.
        QTest::mouseClick(page.cancelBtn, Qt::LeftButton);
        QCOMPARE(page.goodsModel->value(1, "name").toString(), QString("雪碧"));
        QCOMPARE(d->value("select name from goods where barcode='B'").toString(), QString("雪碧"));

        // Moving to another row posts the edited one.
        QVERIFY(editCell(view, 1, name, "7up"));
        clickAt(view, 2, name);
        QCOMPARE(d->value("select name from goods where barcode='B'").toString(), QString("7up"));
        page.editModeAct->setChecked(false);
        // Leaving edit mode removes the edit triggers again.
        QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    // Text typed into a cell and not confirmed is dropped by ✘ or Escape: moving on afterwards
    // (Up, which would post the row) stores nothing. Escape in the grid drops a confirmed cell too.
    void openEditIsDropped_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("✘ on an open editor") << "cancel" << false;
        QTest::newRow("Escape in the editor") << "escape" << false;
        QTest::newRow("✘ after Enter") << "cancel" << true;
        QTest::newRow("Escape in the grid after Enter") << "escape" << true;
    }
    void openEditIsDropped()
    {
        QFETCH(QString, how);
        QFETCH(bool, confirmed);
        catalogue();
        Goodsbrwsheet page(d->conn, state);
        page.resize(1200, 500);
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        page.editModeAct->setChecked(true);
        QTableView* view = page.goodsDBGrid->view();
        const int name = page.goodsModel->columnOf("name");
        // The same steps as editCell, but the editor is left open so the drop can be tested before
        // and after Enter.
        clickAt(view, 1, name);
        clickAt(view, 1, name, true);
        QLineEdit* editor = nullptr;
        for (auto* e : view->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                editor = e;
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, "nope");
        if (confirmed)
            QTest::keyClick(editor, Qt::Key_Return);
        if (how == "cancel")
            QTest::mouseClick(page.cancelBtn, Qt::LeftButton);
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // QTRY waits, because the editor closes through the event loop.
        QTRY_VERIFY(!view->indexWidget(page.goodsModel->index(1, name)));   // the editor is closed
        QCOMPARE(page.goodsModel->value(1, "name").toString(), QString("雪碧"));
        // A clean model proves the typed text was dropped and not just hidden.
        QVERIFY(!page.goodsModel->isDirty());
        // Moving up from row 1 would post a dirty row, so the database check below proves nothing
        // was left to post.
        QTest::keyClick(view, Qt::Key_Up);
        QCOMPARE(page.goodsDBGrid->currentRow(), 0);
        QCOMPARE(d->value("select name from goods where barcode='B'").toString(), QString("雪碧"));
    }

    void deletes()
    {
        catalogue();
        // A and E get sales; a sold row is hidden on delete instead of removed.
        const qint64 soldA = d->value("select goods_id from goods where barcode='A'").toLongLong();
        d->sell(soldA);
        const qint64 soldE = d->value("select goods_id from goods where barcode='E'").toLongLong();
        d->sell(soldE);
        Goodsbrwsheet page(d->conn, state);
        page.show();
        test::MessageRecorder msgs;
        // Single rows: no question; sold hidden, unsold deleted.
        page.goodsDBGrid->selectRow(0);   // A, sold
        page.deleteClick();
        QCOMPARE(d->value("select hide from goods where barcode='A'").toInt(), -1);
        // The hidden A leaves the model.
        QCOMPARE(codes(*page.goodsModel).first(), QString("B"));
        page.goodsDBGrid->selectRow(0);   // B, unsold
        page.deleteClick();
        QCOMPARE(d->count("goods", "barcode='B'"), 0);
        QVERIFY(msgs.shown.isEmpty());
        // Several rows: asked; No changes nothing, Yes deletes or hides each.
        QTableView* view = page.goodsDBGrid->view();
        // After the single deletes the model is C, D, E, G, H, so rows 1 and 2 are D (unsold) and
        // E (sold).
        auto selectTwo = [&] {
            view->clearSelection();
            view->selectionModel()->select(page.goodsModel->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            view->selectionModel()->select(page.goodsModel->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        };
        QCOMPARE(codes(*page.goodsModel), (QStringList{"C", "D", "E", "G", "H"}));
        selectTwo();
        // The recorder answers the next question, so the delete goes ahead with no dialog on
        // screen.
        msgs.answers = {msg::Answer::No};
        page.deleteClick();
        QCOMPARE(msgs.texts(), QStringList{"是否确认删除选中数据？"});
        // 7 is the catalogue's 8 minus B; the No changed nothing.
        QCOMPARE(d->count("goods"), 7);
        selectTwo();
        msgs.answers = {msg::Answer::Yes};
        page.deleteClick();
        QCOMPARE(d->count("goods", "barcode='D'"), 0);
        QCOMPARE(d->value("select hide from goods where barcode='E'").toInt(), -1);
        QCOMPARE(codes(*page.goodsModel), (QStringList{"C", "G", "H"}));
        QCOMPARE(page.goodsDBGrid->currentRow(), 0);   // the row before the first selected one
    }

    void zeroStock()
    {
        catalogue();
        Goodsbrwsheet page(d->conn, state);
        page.show();
        test::MessageRecorder msgs;
        // No leaves every stock as it was; no catalogue row starts at 0.
        msgs.answers = {msg::Answer::No};
        page.zeroStockClick();
        QCOMPARE(d->count("goods", "amount=0"), 0);
        msgs.answers = {msg::Answer::Yes};
        page.zeroStockClick();
        QCOMPARE(msgs.texts().last(), QString("库存清零功能将把所有库存清零，此操作不可恢复，确认要进行此操作吗？"));
        QCOMPARE(d->count("goods", "amount=0"), 8);   // hidden row too
        // The page reloads after zeroing, so its model shows 0 too.
        QCOMPARE(page.goodsModel->value(0, "amount").toDouble(), 0.0);
    }

    void specialPrices_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("failing");
        QTest::newRow("none selected") << 0 << false;
        QTest::newRow("one") << 1 << false;
        QTest::newRow("two") << 2 << false;
        QTest::newRow("a failing statement") << 2 << true;
    }
    void specialPrices()
    {
        QFETCH(int, rows);
        QFETCH(bool, failing);
        catalogue();
        d->exec("update goods set price=7.5 where barcode='B'");
        const qint64 b = d->value("select goods_id from goods where barcode='B'").toLongLong();
        // B's only entry in this table, with tprice 1.
        d->exec("insert into tejia(goods_id,tprice) values(:id,1)", {{":id", b}});   // reset to the retail price
        if (failing)
            d->exec("create trigger nope before insert on tejia when new.goods_id=(select goods_id from goods where barcode='B') "
                    "begin select raise(abort,'refused'); end");
        Goodsbrwsheet page(d->conn, state);
        page.show();
        QTableView* view = page.goodsDBGrid->view();
        view->clearSelection();
        for (int r = 0; r < rows; ++r)
            view->selectionModel()->select(page.goodsModel->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        test::MessageRecorder msgs;
        page.specialPriceClick();
        if (failing) {
            // The failure shows a single error message.
            QCOMPARE(msgs.shown.size(), 1);
            QCOMPARE(msgs.shown[0].icon, msg::Icon::Error);
            QCOMPARE(d->count("tejia"), 1);   // the first REPLACE rolled back too
            QCOMPARE(d->value("select tprice from tejia").toDouble(), 1.0);
            return;
        }
        QCOMPARE(msgs.texts(), QStringList{"已添加到特价商品，请在“促销管理”中查看"});
        // No selection leaves only B's entry. One row adds A. Two rows add A and replace B, so the
        // count is 2 in both cases.
        QCOMPARE(d->count("tejia"), rows == 0 ? 1 : 2);   // B had one already
        if (rows == 2)
            QCOMPARE(d->value("select tprice from tejia where goods_id=:id", {{":id", b}}).toDouble(), 7.5);
    }

    // "选择" by clicks: the boxes appear in the row number cells, clicks on them tick rows, clicks
    // in the cells and the context menu keep the ticks, and "设置特价" sets exactly the ticked rows.
    void tickedRowsGetSpecialPrices()
    {
        catalogue();
        Goodsbrwsheet page(d->conn, state);
        page.resize(1366, 768);
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QHeaderView* rows = page.goodsDBGrid->view()->verticalHeader();
        // The width of the row-number header without boxes, used to check that it widens and later
        // shrinks back.
        const int plainWidth = rows->width();
        const int box = page.style()->pixelMetric(QStyle::PM_IndicatorWidth);
        // The click lands near the left edge of the check box, where its indicator is.
        QTest::mouseClick(page.selectChk, Qt::LeftButton, {}, QPoint(5, page.selectChk->height() / 2));
        QVERIFY(page.selectChk->isChecked());
        QTRY_VERIFY(rows->width() >= plainWidth + box);   // room for the box beside the number
        QVERIFY(page.goodsDBGrid->rowCheckBoxes());

        QTableView* view = page.goodsDBGrid->view();
        view->clearSelection();
        // Each tick clicks 5 pixels in from the left and 4 below the top of the row's number cell,
        // where the box sits.
        auto tick = [&](int r) {
            QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, QPoint(5, rows->sectionViewportPosition(r) + 4));
        };
        tick(1);
        tick(3);
        tick(4);
        tick(4);   // ticked again: off
        // Row 4 was ticked twice and is off again, so only rows 1 and 3 stay ticked.
        QCOMPARE(page.goodsDBGrid->selectedRows(), (QList<int>{1, 3}));
        // The boxes are painted: a frame in every row's cell, a mark in the ticked ones.
        auto boxPicture = [&](int r) {
            // The box is grabbed at x 3, centred in the row's height and one indicator wide.
            const int top = rows->sectionViewportPosition(r) + (rows->sectionSize(r) - box) / 2;
            return rows->viewport()->grab(QRect(3, top, box, box)).toImage();
        };
        const QImage unticked = boxPicture(0), ticked = boxPicture(1);
        bool frame = false;
        // A frame exists if some pixel on the box's middle line differs from the centre pixel.
        for (int x = 0; x < unticked.width(); ++x)
            frame = frame || unticked.pixel(x, unticked.height() / 2) != unticked.pixel(unticked.width() / 2, unticked.height() / 2);
        QVERIFY2(frame, "no box drawn");
        QVERIFY(ticked != unticked);
        // Unticked rows look the same: row 2 matches row 0.
        QCOMPARE(boxPicture(2), unticked);
        // A click in a cell moves the current row but keeps the ticks.
        clickAt(view, 0, 2);
        QCOMPARE(page.goodsDBGrid->currentRow(), 0);
        QCOMPARE(page.goodsDBGrid->selectedRows(), (QList<int>{1, 3}));
        const QRect cell = view->visualRect(page.goodsModel->index(2, 2));
        // A right click opens the grid menu, which is closed again so the test can go on; the
        // ticks stay.
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, cell.center());
        page.gridMenu->hide();
        QCOMPARE(page.goodsDBGrid->selectedRows(), (QList<int>{1, 3}));

        test::MessageRecorder msgs;
        page.specialAct->trigger();
        QCOMPARE(msgs.texts(), QStringList{"已添加到特价商品，请在“促销管理”中查看"});
        db::Query q(d->conn);
        db::OpenQuerySQL(q, "select barcode,tprice from tejia join goods using(goods_id) order by barcode");
        QStringList set;
        for (; !q.eof(); q.next())
            set << q.text("barcode") + "=" + QString::number(q.number("tprice"));
        // Rows 1 and 3 are B and D, each priced at the catalogue's price of 5.
        QCOMPARE(set, (QStringList{"B=5", "D=5"}));

        // Turning the option off again restores the header's plain width.
        QTest::mouseClick(page.selectChk, Qt::LeftButton, {}, QPoint(5, page.selectChk->height() / 2));
        QTRY_COMPARE(rows->width(), plainWidth);
    }

    // Turning "选择" on ticks nothing, not even the row the user stands on; the user's first tick
    // of that row ticks it and "设置特价" prices exactly that row.
    void selectStartsWithNoTicks()
    {
        catalogue();
        Goodsbrwsheet page(d->conn, state);
        page.resize(1366, 768);
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QTableView* view = page.goodsDBGrid->view();
        // A plain click selects row 2, which is C.
        clickAt(view, 2, 2);
        QCOMPARE(page.goodsDBGrid->selectedRows(), QList<int>{2});
        QTest::mouseClick(page.selectChk, Qt::LeftButton, {}, QPoint(5, page.selectChk->height() / 2));
        QVERIFY(page.selectChk->isChecked());
        // Turning the option on clears that selection but keeps row 2 current.
        QCOMPARE(page.goodsDBGrid->selectedRows(), QList<int>{});
        QCOMPARE(page.goodsDBGrid->currentRow(), 2);
        QHeaderView* rows = view->verticalHeader();
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, QPoint(5, rows->sectionViewportPosition(2) + 4));
        QCOMPARE(page.goodsDBGrid->selectedRows(), QList<int>{2});

        test::MessageRecorder msgs;
        page.specialAct->trigger();
        QCOMPARE(d->value("select group_concat(barcode) from tejia join goods using(goods_id)").toString(), QString("C"));
    }

    // Columns as wide as their texts on the first screen: a 13-digit barcode shows whole at
    // 1366x768, and so do the other columns' texts and titles.
    void columnsFitTheirTexts()
    {
        catalogue();
        // A 13-digit barcode and a long name, the widest texts in the grid.
        d->addGoods("6901234567892", "农夫山泉天然饮用水550ml", 12, "饮料");
        Goodsbrwsheet page(d->conn, state);
        page.resize(1366, 768);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTableView* view = page.goodsDBGrid->view();
        const QFontMetrics fm(view->font());
        const int barcode = page.goodsModel->columnOf("barcode");
        const int row = codes(*page.goodsModel).indexOf("6901234567892");
        QVERIFY(row >= 0);
        for (int c = 0; c < page.goodsModel->columnCount(); ++c) {
            if (view->isColumnHidden(c))
                continue;
            const QString title = page.goodsModel->headerData(c, Qt::Horizontal).toString();
            // Each visible column is at least as wide as its title, and as each cell's text plus a
            // margin of 6.
            QVERIFY2(view->columnWidth(c) >= fm.horizontalAdvance(title), qPrintable(title));
            for (int r = 0; r < page.goodsModel->rowCount(); ++r)
                QVERIFY2(view->columnWidth(c) >= fm.horizontalAdvance(page.goodsDBGrid->cellText(r, c)) + 6,
                         qPrintable(page.goodsDBGrid->cellText(r, c)));
        }
        QVERIFY(view->columnWidth(barcode) >= fm.horizontalAdvance("6901234567892") + 6);
        QVERIFY(view->columnWidth(barcode) < 300);   // sized, not stretched
    }

    void exportAll()
    {
        catalogue();
        // Leading zeros must survive the export, so the barcode must be written as text.
        d->exec("update goods set barcode='0012345' where barcode='A'");
        Goodsbrwsheet page(d->conn, state);
        page.show();
        page.typeCbx->setCurrentText("饮料");
        // The filter keeps A and B, because F is hidden; the export follows the filtered model.
        page.applyFilter();
        QTemporaryDir dir;
        test::MessageRecorder msgs;
        // The recorder's No declines opening the file once it is written.
        msgs.answers = {msg::Answer::No};
        // Passing the path calls the export directly, without a file dialog.
        page.exportClick(dir.filePath("goods.xlsx"));
        QCOMPARE(msgs.texts(), QStringList{"数据已成功导出，是否打开Excel文件？"});
        const auto rows = test::readXlsx(dir.filePath("goods.xlsx"));
        // A title row plus A and B, with 15 columns.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0][0].text, QString("条码"));
        QCOMPARE(rows[0].size(), 15);
        QCOMPARE(rows[1][0].text, QString("0012345"));
        // The barcode cell is text, not a number, so "0012345" keeps its zeros.
        QVERIFY(!rows[1][0].number);
        // Column 5 holds stock as numbers: 2 for A and 3.5 for B.
        QVERIFY(rows[1][5].number);
        QCOMPARE(rows[1][5].text.toDouble(), 2.0);
        QCOMPARE(rows[2][5].text.toDouble(), 3.5);
        QCOMPARE(rows[1][11].text, QString("是"));
    }

    void querySearches()
    {
        catalogue();
        // X12 has 12 in its barcode and Y9 has 12 in its name; "50%" and "5a0" test a literal
        // percent sign.
        d->addGoods("X12", "壹", 1);
        d->addGoods("Y9", "含12的名字", 1);
        d->addGoods("50%", "百分", 1);
        d->addGoods("5a0", "非百分", 1);
        d->addGoods("Z1", "ABC", 1);
        goodsquerysheet page(d->conn, state);
        page.show();
        // Showing a page that is already shown must not break it.
        page.show();   // shown again: fine
        auto search = [&](const QString& text, bool fuzzy) {
            page.queryEdit->setText(text);
            page.fuzzyChk->setChecked(fuzzy);
            QTest::keyClick(page.queryEdit, Qt::Key_Return);
            return codes(*page.goodsQuery);
        };
        QCOMPARE(search("12", true), QStringList{"X12"});   // a barcode hit hides name hits
        QCOMPARE(search("的名", true), QStringList{"Y9"});
        QCOMPARE(search("0%", true), QStringList{"50%"});   // "%" matches itself
        QCOMPARE(search("abc", false), QStringList{"Z1"});   // exact, case ignored
        // An exact search does not match part of a name.
        QCOMPARE(search("ab", false), QStringList{});
        QCOMPARE(search(" ABC", false), QStringList{});      // not trimmed
        QCOMPARE(search("旧货", true), QStringList{});        // hidden rows never

        const QDate today = QDate::currentDate();
        // The date range defaults to the current month, from its first day to its last.
        QCOMPARE(page.formdate->date(), QDate(today.year(), today.month(), 1));
        QCOMPARE(page.todate->date(), QDate(today.year(), today.month(), today.daysInMonth()));
        // A time on the first day is still inside the range, and 1 April falls outside it, so A
        // and B match but C does not.
        d->exec("update goods set in_date='2024-03-05 10:00:00' where barcode='A'");
        d->exec("update goods set in_date='2024-03-31' where barcode='B'");
        d->exec("update goods set in_date='2024-04-01' where barcode='C'");
        page.formdate->setDate(QDate(2024, 3, 5));
        page.todate->setDate(QDate(2024, 3, 31));
        QTest::mouseClick(page.dateQueryBtn, Qt::LeftButton);
        QCOMPARE(codes(*page.goodsQuery), (QStringList{"A", "B"}));
    }

    void queryActions()
    {
        catalogue();
        const qint64 a = d->value("select goods_id from goods where barcode='A'").toLongLong();
        // Another row with the same barcode was sold; A itself never: the delete looks at goods_id.
        const qint64 other = d->addGoods("A", "同码", 1, QVariant(), -1);
        d->sell(other);
        goodsquerysheet page(d->conn, state);
        page.resize(1000, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.queryEdit->setText("A");
        page.fuzzyChk->setChecked(false);
        // An exact search finds only the visible A; the hidden twin is never listed.
        page.queryBtnClick();
        QCOMPARE(page.goodsQuery->rowCount(), 1);
        // Clicking a row shows the action panel.
        clickAt(page.goodsqeyGrid->view(), 0, 2);
        QVERIFY(page.goodsqrypanel->isVisible());
        const QRect cell = page.goodsqeyGrid->view()->visualRect(page.goodsQuery->index(0, 0));
        // The panel sits one pixel below the bottom of the clicked row.
        QCOMPARE(page.goodsqrypanel->y(), page.goodsqeyGrid->view()->viewport()->mapTo(&page, cell.bottomLeft()).y() + 1);
        QVERIFY(!page.restockBtn->isEnabled());
        test::MessageRecorder msgs;
        QTest::mouseClick(page.deleteBtn, Qt::LeftButton);
        QVERIFY(!page.goodsqrypanel->isVisible());
        // A had no sales of its own, so its row is deleted, not hidden.
        QCOMPARE(d->count("goods", "goods_id=:id", {{":id", a}}), 0);
        QCOMPARE(page.goodsQuery->rowCount(), 0);   // the search ran again

        // The editor is opened for the row, then the search runs again.
        page.queryEdit->setText("E");
        page.queryBtnClick();
        qint64 opened = -1;
        // The editor hook is replaced, so no real editor opens; the hook records the id and
        // renames the row.
        page.editGoods = [&](QWidget*, qint64 id) {
            opened = id;
            d->exec("update goods set barcode='EE' where goods_id=:id", {{":id", id}});
            return true;
        };
        clickAt(page.goodsqeyGrid->view(), 0, 2);
        QTest::mouseClick(page.editBtn, Qt::LeftButton);
        QCOMPARE(opened, d->value("select goods_id from goods where barcode='EE'").toLongLong());
        // The search reruns with fuzzy off, so exact "E" no longer matches "EE".
        QCOMPARE(page.goodsQuery->rowCount(), 0);

        // A limited query page hides the delete button and the cost column.
        state.FullRights = false;
        goodsquerysheet limited(d->conn, state);
        limited.show();
        QVERIFY(!limited.deleteBtn->isVisibleTo(&limited));
        QVERIFY(limited.goodsqeyGrid->isColumnHidden(limited.goodsQuery->columnOf("costprice")));
    }
};

// QTEST_MAIN builds the application object and runs every private slot, wrapping each in init and
// cleanup.
QTEST_MAIN(TestGoodsPages)
#include "tst_goodspages.moc"
