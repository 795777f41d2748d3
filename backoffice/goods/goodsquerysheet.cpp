/*
 * Builds the goods query page: a search bar for a code, number or name (with a fuzzy switch) or
 * for a date range, a goods grid fed by a keyed table model, and a floating action panel placed
 * under the clicked row. A text search runs the steps from searchSteps in order and stops at the
 * first step that returns rows. The last step run is kept in m_last so that deleting can repeat
 * it. The named click methods each hide the floating panel first. Editing, restocking and deleting
 * run a search again so the grid shows the saved data.
 */
#include "backoffice/goods/goodsquerysheet.h"

#include "backoffice/labels/labelqueue.h"

#include "backoffice/goods/goodsactions.h"
#include "backoffice/goods/goodseditform.h"
#include "common/msgbox.h"

#include <QCheckBox>
#include <QShowEvent>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tl::bo {

goodsquerysheet::goodsquerysheet(db::Connection& conn, GoodsState& state, QWidget* parent)
    : QWidget(parent), m_conn(conn), m_state(state)
{
    setObjectName(QStringLiteral("goodsquerysheet"));
    setWindowTitle(QStringLiteral("商品查询"));
    // This is a public member, so it can be replaced to change what editGoodsClick opens;
    // editGoodsClick ignores the returned bool and always searches again.
    editGoods = [this](QWidget* parent, qint64 id) { return TgoodsEditForm::edit(m_conn, parent, id); };

    searchPanel = new QWidget(this);
    queryEdit = new QLineEdit(searchPanel);
    queryBtn = new QPushButton(QStringLiteral("查询"), searchPanel);
    fuzzyChk = new QCheckBox(QStringLiteral("模糊查询"), searchPanel);
    fuzzyChk->setChecked(true);
    formdate = new QDateEdit(searchPanel);
    todate = new QDateEdit(searchPanel);
    for (QDateEdit* d : {formdate, todate}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    dateQueryBtn = new QPushButton(QStringLiteral("查询"), searchPanel);
    auto* bar = new QHBoxLayout(searchPanel);
    bar->addWidget(new QLabel(QStringLiteral("条码/货号/名称:"), searchPanel));
    bar->addWidget(queryEdit);
    bar->addWidget(queryBtn);
    bar->addWidget(fuzzyChk);
    bar->addSpacing(20);
    bar->addWidget(new QLabel(QStringLiteral("从"), searchPanel));
    bar->addWidget(formdate);
    bar->addWidget(new QLabel(QStringLiteral("至"), searchPanel));
    bar->addWidget(todate);
    bar->addWidget(dateQueryBtn);
    bar->addStretch();

    goodsqeyGrid = new ui::FooterGrid(this);
    goodsQuery = makeGoodsModel(m_conn, GoodsGridKind::Query, this);
    setupGoodsGrid(*goodsqeyGrid, *goodsQuery, m_state, 3);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(searchPanel);
    layout->addWidget(goodsqeyGrid);

    goodsqrypanel = new QFrame(this);
    goodsqrypanel->setFrameShape(QFrame::StyledPanel);
    goodsqrypanel->setAutoFillBackground(true);
    auto* actions = new QHBoxLayout(goodsqrypanel);
    actions->setContentsMargins(4, 2, 4, 2);
    auto button = [&](const QString& text) {
        auto* b = new QPushButton(text, goodsqrypanel);
        actions->addWidget(b);
        return b;
    };
    editBtn = button(QStringLiteral("编辑商品"));
    splitBtn = button(QStringLiteral("设置拆零"));
    specialBtn = button(QStringLiteral("设置特价"));
    salesBtn = button(QStringLiteral("销售记录"));
    labelBtn = button(QStringLiteral("打印条码"));
    restockBtn = button(QStringLiteral("补货"));
    deleteBtn = button(QStringLiteral("删除"));
    // Built by later work: shown, never pretending to run.
    splitBtn->setEnabled(bool(m_state.openPackSplit));
    salesBtn->setEnabled(bool(m_state.openSalesHistory));
    restockBtn->setEnabled(bool(m_state.openRestock));
    // Returns -1 when no row is current, else the model key of that row. It is read when the
    // button is clicked, not when the panel is placed.
    auto currentGoods = [this] {
        const int row = goodsqeyGrid->currentRow();
        return row < 0 ? qint64(-1) : goodsQuery->keyAt(row);
    };
    connect(splitBtn, &QPushButton::clicked, this, [this, currentGoods] {
        if (currentGoods() >= 0 && m_state.openPackSplit)
            m_state.openPackSplit(this, currentGoods());
    });
    connect(salesBtn, &QPushButton::clicked, this, [this, currentGoods] {
        if (currentGoods() >= 0 && m_state.openSalesHistory)
            m_state.openSalesHistory(this, currentGoods());
    });
    connect(restockBtn, &QPushButton::clicked, this, [this, currentGoods] {
        // Short-circuit order matters: openRestock is called only when it is set, and the search
        // runs again only when it reports that stock was added.
        if (currentGoods() >= 0 && m_state.openRestock && m_state.openRestock(this, currentGoods()))
            queryBtnClick();
    });
    // The panel starts hidden; placeActions shows it when a grid row is clicked.
    goodsqrypanel->hide();

    connect(queryBtn, &QPushButton::clicked, this, &goodsquerysheet::queryBtnClick);
    connect(queryEdit, &QLineEdit::returnPressed, this, &goodsquerysheet::queryBtnClick);
    connect(dateQueryBtn, &QPushButton::clicked, this, &goodsquerysheet::dateQueryClick);
    connect(editBtn, &QPushButton::clicked, this, &goodsquerysheet::editGoodsClick);
    connect(specialBtn, &QPushButton::clicked, this, &goodsquerysheet::specialPriceClick);
    connect(labelBtn, &QPushButton::clicked, this, &goodsquerysheet::labelClick);
    connect(deleteBtn, &QPushButton::clicked, this, &goodsquerysheet::deleteClick);
    connect(goodsqeyGrid, &ui::FooterGrid::rowDoubleClicked, this, [this] { editGoodsClick(); });
    connect(goodsqeyGrid->view(), &QAbstractItemView::clicked, this, [this] { placeActions(); });
    // The panel's position comes from the row's rectangle at click time, so any vertical scroll
    // hides it rather than leave it under the wrong row.
    connect(goodsqeyGrid->view()->verticalScrollBar(), &QScrollBar::valueChanged, goodsqrypanel, &QWidget::hide);
}

void goodsquerysheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only a show made by the program calls pageShown. A spontaneous show from the window system,
    // such as restoring a minimized window, keeps the dates and focus the user left.
    if (!event->spontaneous())
        pageShown();
}

void goodsquerysheet::pageShown()
{
    // Reload first, so the rights and currency sign read below belong to the current login.
    m_state.refresh();
    for (const QString& f : {QStringLiteral("price2"), QStringLiteral("price"), QStringLiteral("costprice")})
        goodsqeyGrid->setColumnFormat(goodsQuery->columnOf(f), {ui::ColumnKind::Money, 2, m_state.CurrencySign});
    // Without full rights the cost column is hidden and deleting is not offered.
    goodsqeyGrid->setColumnHidden(goodsQuery->columnOf(QStringLiteral("costprice")), !m_state.FullRights);
    deleteBtn->setVisible(m_state.FullRights);
    const QDate today = QDate::currentDate();
    // The range covers the whole current month; in a 30-day month it runs from day 1 to day 30.
    formdate->setDate(QDate(today.year(), today.month(), 1));
    todate->setDate(QDate(today.year(), today.month(), today.daysInMonth()));
    queryEdit->setFocus();
}

void goodsquerysheet::run(const SearchStep& step)
{
    goodsQuery->setFilter(step.where, step.params);
    goodsQuery->refreshInSteps();
    goodsqeyGrid->fitColumnsToContents();
}

void goodsquerysheet::queryBtnClick()
{
    goodsqrypanel->hide();
    try {
        // m_last is set before each run, so after a loop where no step finds rows it holds the
        // final step and the grid shows that step's empty result. If searchSteps returns no steps,
        // nothing runs and the grid keeps its old rows.
        const QList<SearchStep> steps = searchSteps(queryEdit->text(), fuzzyChk->isChecked());
        for (const SearchStep& s : steps) {
            m_last = s;
            m_hasSearch = true;
            run(s);
            if (goodsQuery->rowCount() > 0)
                break;
        }
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("查询商品"), e));
    }
}

void goodsquerysheet::dateQueryClick()
{
    goodsqrypanel->hide();
    try {
        // If dateSearch throws, m_last and m_hasSearch keep their earlier values.
        m_last = dateSearch(formdate->date(), todate->date());
        m_hasSearch = true;
        run(m_last);
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("查询商品"), e));
    }
}

void goodsquerysheet::placeActions()
{
    const int row = goodsqeyGrid->currentRow();
    if (row < 0) {
        goodsqrypanel->hide();
        return;
    }
    QTableView* view = goodsqeyGrid->view();
    // The panel is placed at the left edge of the viewport, one pixel below the bottom of the
    // clicked row's first cell, mapped into page coordinates.
    const QRect cell = view->visualRect(goodsQuery->index(row, 0));
    const int top = view->viewport()->mapTo(this, QPoint(0, cell.bottom() + 1)).y();
    // The size is fitted before moving because the button set changes: deleteBtn is shown only
    // with full rights.
    goodsqrypanel->adjustSize();
    goodsqrypanel->move(view->viewport()->mapTo(this, QPoint(0, 0)).x(), top);
    goodsqrypanel->show();
    // The panel and the grid are siblings in this page, so the panel is raised to draw above the
    // grid.
    goodsqrypanel->raise();
}

void goodsquerysheet::editGoodsClick()
{
    goodsqrypanel->hide();
    const int row = goodsqeyGrid->currentRow();
    if (!m_state.FullRights || row < 0 || goodsQuery->rowCount() == 0)
        return;
    editGoods(this, goodsQuery->keyAt(row));
    // This searches again with the current query text, not m_last, so editing after a date search
    // runs a text search.
    queryBtnClick();
}

void goodsquerysheet::specialPriceClick()
{
    goodsqrypanel->hide();
    QList<qint64> ids;
    // Special prices are set for every selected row, not only the current one.
    for (int row : goodsqeyGrid->selectedRows())
        ids << goodsQuery->keyAt(row);
    try {
        setSpecialPrices(m_conn, ids);
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("设置特价"), e));
        return;
    }
    msg::info(this, QStringLiteral("已添加到特价商品，请在“促销管理”中查看"));
}

void goodsquerysheet::labelClick()
{
    goodsqrypanel->hide();
    const int row = goodsqeyGrid->currentRow();
    if (row < 0 || goodsQuery->rowCount() == 0)
        return;
    labels::QueueGoodsLabelsAction(this, m_conn, {goodsQuery->keyAt(row)}, true, false);
}

void goodsquerysheet::deleteClick()
{
    goodsqrypanel->hide();
    const int row = goodsqeyGrid->currentRow();
    // Unlike editing, this has no row-count check; it needs full rights and a current row.
    if (!m_state.FullRights || row < 0)
        return;
    try {
        deleteGoods(m_conn, {goodsQuery->keyAt(row)});
        // This repeats the last search of either kind, so a date search is rerun as a date search.
        if (m_hasSearch)
            run(m_last);
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("删除商品"), e));
    }
}

}  // namespace tl::bo
