/*
 * Shows the goods browse page: a FooterGrid over a keyed goods model, with a toolbar, class and
 * stock filters and an action menu. pageShown refreshes the shared state, sets the actions that
 * need full rights, reads the low-stock threshold and the class list, then calls applyFilter;
 * applyFilter sets the model's filter and reload refetches and reselects a row. Edits made in edit
 * mode stay pending in the model until they are posted. That happens by ✔, by leaving the row, by
 * turning edit mode off, or before any reload or edit form; postPending reports a DbError and
 * returns false so callers stop. Deletes, stock zeroing, special prices and labels call their
 * helpers and then reload, while the stock sync runs goodsupload on a worker.
 */
#include "backoffice/goods/goodsbrwsheet.h"

#include "backoffice/labels/labelqueue.h"
#include "backoffice/cloud/goodsupload.h"

#include "backoffice/goods/goodsactions.h"
#include "backoffice/goods/goodseditform.h"
#include "backoffice/goods/goodsgrid.h"
#include "common/cloudtask.h"
#include "common/dbkeys.h"
#include "common/filedialog.h"
#include "common/msgbox.h"

#include <QAction>
#include <QApplication>
#include <QShowEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

namespace tl::bo {

Goodsbrwsheet::Goodsbrwsheet(db::Connection& conn, GoodsState& state, QWidget* parent)
    : QWidget(parent), m_conn(conn), m_state(state)
{
    setObjectName(QStringLiteral("Goodsbrwsheet"));
    setWindowTitle(QStringLiteral("商品浏览"));
    // The default opens the goods edit form; editGoodsClick always goes through this member.
    editGoods = [this](QWidget* parent, qint64 id) { return TgoodsEditForm::edit(m_conn, parent, id); };

    printBtn = new QPushButton(QStringLiteral("打印"), this);
    actionBtn = new QPushButton(QStringLiteral("操作"), this);
    syncBtn = new QPushButton(QStringLiteral("库存同步到云端"), this);
    syncGauge = new QProgressBar(this);
    // A range of 0 to 0 makes the bar a busy indicator instead of a percentage.
    syncGauge->setRange(0, 0);   // moving while it is shown
    syncGauge->setTextVisible(false);
    syncGauge->setMaximumWidth(120);
    syncGauge->hide();
    exportBtn = new QPushButton(QStringLiteral("导出Excel"), this);
    exportBtn->hide();
    auto navButton = [this](const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(tip);
        return b;
    };
    firstBtn = navButton(QStringLiteral("|◀"), QStringLiteral("第一条"));
    lastBtn = navButton(QStringLiteral("▶|"), QStringLiteral("最后一条"));
    postBtn = navButton(QStringLiteral("✔"), QStringLiteral("保存"));
    cancelBtn = navButton(QStringLiteral("✘"), QStringLiteral("取消"));
    typeCbx = new QComboBox(this);
    typeCbx->setMinimumWidth(120);
    kucunCbx = new QComboBox(this);
    kucunCbx->addItems({kAllStock, kLowStock});
    selectChk = new QCheckBox(QStringLiteral("选择"), this);

    auto* bar = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{printBtn, actionBtn, syncBtn, syncGauge, firstBtn, lastBtn, postBtn, cancelBtn})
        bar->addWidget(w);
    bar->addSpacing(12);
    bar->addWidget(new QLabel(QStringLiteral("类别:"), this));
    bar->addWidget(typeCbx);
    bar->addWidget(new QLabel(QStringLiteral("库存:"), this));
    bar->addWidget(kucunCbx);
    bar->addWidget(selectChk);
    bar->addWidget(exportBtn);
    bar->addStretch();

    goodsDBGrid = new ui::FooterGrid(this);
    goodsModel = makeGoodsModel(m_conn, GoodsGridKind::Browse, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(goodsDBGrid);

    gridMenu = new QMenu(this);
    refreshAct = gridMenu->addAction(QStringLiteral("刷新"));
    editModeAct = gridMenu->addAction(QStringLiteral("编辑模式"));
    editModeAct->setCheckable(true);
    editAct = gridMenu->addAction(QStringLiteral("编辑商品"));
    splitAct = gridMenu->addAction(QStringLiteral("拆零设置"));
    specialAct = gridMenu->addAction(QStringLiteral("设置特价"));
    labelAct = gridMenu->addAction(QStringLiteral("打印条码"));
    salesAct = gridMenu->addAction(QStringLiteral("销售记录"));
    exportAct = gridMenu->addAction(QStringLiteral("导出Excel"));
    zeroAct = gridMenu->addAction(QStringLiteral("库存清零"));
    deleteAct = gridMenu->addAction(QStringLiteral("删除商品"));
    // Built by later work: shown, never pretending to run.
    splitAct->setEnabled(bool(m_state.openPackSplit));
    salesAct->setEnabled(bool(m_state.openSalesHistory));
    connect(splitAct, &QAction::triggered, this, [this] {
        const int row = goodsDBGrid->currentRow();
        // Without the callback the action is disabled, and a trigger does nothing.
        if (row >= 0 && m_state.openPackSplit)
            m_state.openPackSplit(this, goodsModel->keyAt(row));
    });
    connect(salesAct, &QAction::triggered, this, [this] {
        const int row = goodsDBGrid->currentRow();
        if (row >= 0 && m_state.openSalesHistory)
            m_state.openSalesHistory(this, goodsModel->keyAt(row));
    });

    connect(refreshAct, &QAction::triggered, this, &Goodsbrwsheet::refreshClick);
    connect(editModeAct, &QAction::toggled, this, &Goodsbrwsheet::editModeClick);
    connect(editAct, &QAction::triggered, this, &Goodsbrwsheet::editGoodsClick);
    connect(specialAct, &QAction::triggered, this, &Goodsbrwsheet::specialPriceClick);
    connect(labelAct, &QAction::triggered, this, &Goodsbrwsheet::labelClick);
    connect(exportAct, &QAction::triggered, this, [this] { exportClick(); });
    connect(exportBtn, &QPushButton::clicked, this, [this] { exportClick(); });
    connect(zeroAct, &QAction::triggered, this, &Goodsbrwsheet::zeroStockClick);
    connect(deleteAct, &QAction::triggered, this, &Goodsbrwsheet::deleteClick);
    connect(printBtn, &QPushButton::clicked, this, &Goodsbrwsheet::printClick);
    connect(syncBtn, &QPushButton::clicked, this, &Goodsbrwsheet::syncBtnClick);
    // The menu opens on press. updateMenu runs first so its actions match the current rows and
    // rights.
    connect(actionBtn, &QPushButton::pressed, this, [this] {
        updateMenu();
        gridMenu->popup(QCursor::pos());
    });
    connect(firstBtn, &QToolButton::clicked, this, [this] { goodsDBGrid->selectRow(0); });
    connect(lastBtn, &QToolButton::clicked, this, [this] { goodsDBGrid->selectRow(goodsModel->rowCount() - 1); });
    connect(postBtn, &QToolButton::clicked, this, &Goodsbrwsheet::postClick);
    connect(cancelBtn, &QToolButton::clicked, this, &Goodsbrwsheet::cancelClick);
    connect(typeCbx, &QComboBox::activated, this, [this] { applyFilter(); });
    connect(kucunCbx, &QComboBox::activated, this, [this] { applyFilter(); });
    // The check box switches the grid's row check boxes on and off.
    connect(selectChk, &QCheckBox::toggled, goodsDBGrid, &ui::FooterGrid::setRowCheckBoxes);
    connect(goodsDBGrid, &ui::FooterGrid::rowDoubleClicked, this, [this] { editGoodsClick(); });
    connect(goodsModel, &db::KeyedTableModel::loadingFailed, this,
            [this](const QString& message) { msg::failed(this, QStringLiteral("读取商品"), message); });

    QTableView* view = goodsDBGrid->view();
    // Watched so that Escape in the grid can drop pending edits (see eventFilter).
    view->installEventFilter(this);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
        updateMenu();
        gridMenu->popup(view->viewport()->mapToGlobal(at));
    });

    // The same default as lowStockThreshold, used until pageShown reads the setting.
    m_threshold = 3;
    setupGoodsGrid(*goodsDBGrid, *goodsModel, m_state, m_threshold);
    // Leaving an edited row writes it, as a data set posts when the cursor moves.
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now, const QModelIndex& before) {
                // Posts only when the row being left is the dirty one and the row really changed;
                // moving between cells of one row posts nothing.
                if (goodsModel->isDirty() && before.isValid() && before.row() == goodsModel->dirtyRow()
                    && now.row() != before.row())
                    postPending();
            });
}

void Goodsbrwsheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events, which come from the window system, are skipped. Only a show made by
    // the program reloads the page.
    if (!event->spontaneous())
        pageShown();
}

bool Goodsbrwsheet::syncRunning() const { return m_syncTask && m_syncTask->isRunning(); }

void Goodsbrwsheet::syncBtnClick()
{
    // A second click while a sync runs is ignored.
    if (syncRunning())
        return;
    // Refreshed first so the shop id checked below is current.
    m_state.refresh();
    if (m_state.ShopId.trimmed().isEmpty()) {
        msg::warning(this, QStringLiteral("本店还没有店铺ID，无法把商品库存信息上报到云端。请联网后重新启动后台管理系统。"));
        return;
    }
    // The worker gets the database path and key, not m_conn.
    const goodsupload::Input in{m_conn.path(), currentKey(), m_state.ShopId, QDate::currentDate()};
    syncGauge->show();
    m_syncTask = cloud::RunTask(this, [in] { return goodsupload::upload(in); }, [this](const goodsupload::Result& r) {
        syncGauge->hide();
        // Three outcomes: not sent, with the database error text; sent and accepted; sent and
        // refused by the cloud.
        if (!r.sent())
            msg::failed(this, QStringLiteral("上报商品库存"), r.dbError);
        else if (r.accepted())
            msg::info(this, QStringLiteral("商品库存信息已上报到云端"));
        else
            msg::warning(this, QStringLiteral("商品库存信息上报云端失败，请检查网络后重试"));
    });
    m_syncTask->disableWhileRunning({syncBtn});
    // A cancelled task also hides the gauge.
    connect(m_syncTask, &cloud::CloudTask::cancelled, syncGauge, &QWidget::hide);
}

void Goodsbrwsheet::pageShown()
{
    m_state.refresh();
    m_fitColumns = true;
    const bool full = m_state.FullRights;
    editModeAct->setEnabled(full);
    editAct->setEnabled(full);
    exportBtn->setEnabled(full);
    exportAct->setEnabled(full);
    deleteAct->setEnabled(full);
    zeroAct->setEnabled(full);
    // Unchecking emits toggled, so editModeClick(false) runs and posts any pending edit.
    if (!full && editModeAct->isChecked())
        editModeAct->setChecked(false);
    try {
        m_threshold = lowStockThreshold(m_conn);
        setupGoodsGrid(*goodsDBGrid, *goodsModel, m_state, m_threshold);
        // The class list is rebuilt on each show: "all classes" first, then each distinct
        // non-empty name in class_id order, then "no class". The selection goes back to all
        // classes.
        typeCbx->clear();
        typeCbx->addItem(kAllClasses);
        db::Query q(m_conn);
        db::OpenReadOnlySQL(q, QStringLiteral("select class_name from class order by class_id"));
        for (q.first(); !q.eof(); q.next()) {
            const QString name = q.text(QStringLiteral("class_name"));
            if (!name.isEmpty() && typeCbx->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
                typeCbx->addItem(name);
        }
        typeCbx->addItem(kNoClass);
        typeCbx->setCurrentIndex(0);
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取商品分类"), e));
    }
    // Runs after a read error too, with whatever the combo boxes hold.
    applyFilter();
}

void Goodsbrwsheet::applyFilter()
{
    QString where;
    db::Params params;
    // browseFilter turns the chosen class and the low-stock choice into a where clause and its
    // parameters.
    browseFilter(typeCbx->currentText(), kucunCbx->currentText() == kLowStock, m_threshold, &where, &params);
    goodsModel->setFilter(where, params);
    // A filter keeps the current row when it is among the first keys; it reads no further for it.
    reload(goodsModel->keyAt(goodsDBGrid->currentRow()), -1, false);
}

void Goodsbrwsheet::reload(qint64 keepGoodsId, int fallbackRow, bool readOnForRow)
{
    // Pending edits are posted first; if that fails the reload is abandoned so the edits are not
    // lost.
    if (goodsModel->isDirty() && !postPending())
        return;
    int row = -1;
    try {
        // The first screen at once, the rest of a large catalogue while the window stays usable.
        goodsModel->refreshInSteps();
        row = keepGoodsId >= 0 ? goodsModel->rowOfKey(keepGoodsId) : -1;
        // A row to return to beyond the keys read so far (after an edit or a delete): read the
        // rest now.
        if (readOnForRow && goodsModel->isLoading()
            && ((keepGoodsId >= 0 && row < 0) || fallbackRow >= goodsModel->rowCount())) {
            // Reads the remaining keys so rowOfKey can find the goods.
            goodsModel->finishLoading();
            row = keepGoodsId >= 0 ? goodsModel->rowOfKey(keepGoodsId) : -1;
        }
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取商品"), e));
        return;
    }
    // Clamped into the rows read: a fallback of 7 with 5 rows gives 4, and -1 gives 0. An empty
    // model gives -1, and then nothing is selected.
    if (row < 0)
        row = std::min(std::max(fallbackRow, 0), goodsModel->rowCount() - 1);
    if (row >= 0)
        goodsDBGrid->selectRow(row);
    // Columns fitted when the page is shown; a filter or a refresh keeps widths the user set.
    if (std::exchange(m_fitColumns, false))
        goodsDBGrid->fitColumnsToContents();
}

void Goodsbrwsheet::refreshClick()
{
    // Keeps the current goods if it is still shown, else the same row position.
    reload(goodsModel->keyAt(goodsDBGrid->currentRow()), goodsDBGrid->currentRow());
}

void Goodsbrwsheet::editModeClick(bool on)
{
    // The menu cannot turn edit mode on without full rights. Unchecking the action re-enters this
    // method with on false.
    if (on && !m_state.FullRights) {
        editModeAct->setChecked(false);
        return;
    }
    if (!on && goodsModel->isDirty())
        postPending();
    goodsModel->setEditable(on);
    goodsDBGrid->setEditMode(on);
}

bool Goodsbrwsheet::postPending()
{
    try {
        goodsModel->post();
        return true;
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("保存商品"), e));
        return false;
    }
}

void Goodsbrwsheet::postClick()
{
    if (QWidget* editor = QApplication::focusWidget(); editor && goodsDBGrid->view()->isAncestorOf(editor))
        goodsDBGrid->view()->setFocus();   // commits an open cell editor first
    postPending();
}

void Goodsbrwsheet::cancelClick()
{
    // The text in an open cell editor belongs to the edit being dropped.
    goodsDBGrid->dropOpenEditor();
    goodsModel->cancel();
}

bool Goodsbrwsheet::eventFilter(QObject* watched, QEvent* event)
{
    // Escape in the grid drops the row's edits, as ✘ does (Escape in a cell editor closes it).
    if (watched == goodsDBGrid->view() && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && goodsModel->isDirty()) {
        cancelClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void Goodsbrwsheet::editGoodsClick()
{
    const int row = goodsDBGrid->currentRow();
    if (!m_state.FullRights || row < 0 || goodsModel->rowCount() == 0)
        return;
    const qint64 id = goodsModel->keyAt(row);
    // Pending edits are written before the form opens, so it reads the saved row.
    if (goodsModel->isDirty() && !postPending())
        return;
    // Grid painting is held off while the form runs, and turned back on before reload.
    goodsDBGrid->setUpdatesEnabled(false);
    editGoods(this, id);
    goodsDBGrid->setUpdatesEnabled(true);
    // Returns to the edited goods, or to the same position if the filter no longer shows it.
    reload(id, row);
}

void Goodsbrwsheet::deleteClick()
{
    if (!m_state.FullRights || goodsModel->rowCount() == 0)
        return;
    const QList<int> rows = goodsDBGrid->selectedRows();
    QList<qint64> ids;
    int before = -1;
    // Only a multiple selection asks for confirmation.
    if (rows.size() > 1) {
        if (!msg::ask(this, QStringLiteral("是否确认删除选中数据？")))
            return;
        // The keys are collected from the last listed row back to the first, and deleteGoods
        // handles them in that order.
        for (int i = int(rows.size()) - 1; i >= 0; --i)
            ids << goodsModel->keyAt(rows[i]);
        // The selection lands one row before the first listed row. After a single delete it stays
        // at the same position, where the next row slides in.
        before = rows.first() - 1;
    } else {
        const int row = goodsDBGrid->currentRow();
        if (row < 0)
            return;
        ids << goodsModel->keyAt(row);
        before = row;
    }
    try {
        deleteGoods(m_conn, ids);
    } catch (const db::DbError& e) {
        // A failure stops partway; the reload below still shows the rows already deleted or
        // hidden.
        msg::error(this, db::failed(QStringLiteral("删除商品"), e));
    }
    goodsDBGrid->view()->clearSelection();
    reload(-1, before);
}

void Goodsbrwsheet::zeroStockClick()
{
    if (!m_state.FullRights)
        return;
    if (!msg::ask(this, QStringLiteral("库存清零功能将把所有库存清零，此操作不可恢复，确认要进行此操作吗？")))
        return;
    // The wait cursor is restored on both the failure path and the success path.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        zeroAllStock(m_conn);
    } catch (const db::DbError& e) {
        QApplication::restoreOverrideCursor();
        msg::error(this, db::failed(QStringLiteral("库存清零"), e));
        return;
    }
    // Reloads so every row shows zero stock.
    refreshClick();
    QApplication::restoreOverrideCursor();
}

void Goodsbrwsheet::specialPriceClick()
{
    QList<qint64> ids;
    // Only the selected rows are passed to setSpecialPrices.
    for (int row : goodsDBGrid->selectedRows())
        ids << goodsModel->keyAt(row);
    try {
        setSpecialPrices(m_conn, ids);
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("设置特价"), e));
        return;
    }
    msg::info(this, QStringLiteral("已添加到特价商品，请在“促销管理”中查看"));
}

void Goodsbrwsheet::labelClick()
{
    QList<qint64> ids;
    for (int row : goodsDBGrid->selectedRows())
        ids << goodsModel->keyAt(row);
    if (ids.isEmpty())
        return;
    labels::QueueGoodsLabelsAction(this, m_conn, ids, ids.size() == 1, true);
}

// A given path skips the file dialog; an empty one asks the user, and cancelling it does nothing.
void Goodsbrwsheet::exportClick(const QString& givenPath)
{
    if (!m_state.FullRights)
        return;
    QString path = givenPath;
    if (path.isEmpty()) {
        msg::FileRequest r;
        r.save = true;
        r.caption = QStringLiteral("导出Excel");
        r.filter = QStringLiteral("Excel电子表格 (*.xlsx)");
        r.defaultSuffix = QStringLiteral("xlsx");
        r.suffixRequired = true;
        path = msg::chooseFile(this, r);
        if (path.isEmpty())
            return;
    }
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = goodsDBGrid->exportXlsx(path, &error);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        msg::error(this, QStringLiteral("导出失败：") + error);
        return;
    }
    if (msg::ask(this, QStringLiteral("数据已成功导出，是否打开Excel文件？")))
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void Goodsbrwsheet::printClick()
{
    goodsDBGrid->printPreview(QStringLiteral("商品浏览"));
}

void Goodsbrwsheet::updateMenu()
{
    // Called before each popup: editing and deleting need rows and full rights, while printing
    // labels needs only rows.
    const bool empty = goodsModel->rowCount() == 0;
    editAct->setEnabled(!empty && m_state.FullRights);
    deleteAct->setEnabled(!empty && m_state.FullRights);
    labelAct->setEnabled(!empty);
}

}  // namespace tl::bo
