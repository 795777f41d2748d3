/*
 * Builds the grid widget. It is made of a QTableView subclass that paints a placeholder text when
 * the model has no rows and keeps clicks from changing the selection while row ticks are shown, a
 * vertical header that draws row numbers and tick boxes, and a footer strip drawn under the
 * columns. FooterGrid owns these parts and holds the per-column formats, the footer texts and
 * values, and the order in which rows were ticked; the delegate reads the formats back through the
 * grid to format, align and toggle cells. Header, scroll and resize signals repaint the footer,
 * because its cells are recomputed from the header's positions on every paint. Export and print
 * read the model directly and lay out the shown columns in their visual order.
 */
#include "common/footergrid.h"
#include "common/livefile.h"

#include "common/msgbox.h"
#include "common/numbers.h"
#include "common/xlsxexport.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tl::ui {

namespace {


// Null, or a string of nothing but whitespace; a numeric zero is not blank, which lets export tell
// an empty cell from a real 0.
bool isBlank(const QVariant& value)
{
    return value.isNull() || (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty());
}

// The kinds that are right-aligned in cells, footer and print, and that export writes as numbers.
bool isNumericKind(ColumnKind k)
{
    return k == ColumnKind::Number || k == ColumnKind::Money || k == ColumnKind::Percent;
}


// Any value that converts to a non-zero number counts as ticked, so -1 and 1 are both checked;
// text that does not convert and null come out unchecked, e.g. "-1" gives true and QVariant()
// gives false.
bool checkedValue(const QVariant& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && d != 0;
}

}  // namespace

// The footer: one row of cells painted at the positions of the grid's columns.
class FooterRow : public QWidget {
public:
    // One text line plus 8 pixels, the same formula the constructor uses for the grid's row
    // height.
    explicit FooterRow(FooterGrid* grid) : QWidget(grid), m_grid(grid)
    {
        setFixedHeight(fontMetrics().height() + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().button());
        QTableView* v = m_grid->m_view;
        // The x of the view's viewport in the footer's own coordinates; everything to its left is
        // the row-number column.
        const int left = v->viewport()->mapTo(m_grid, QPoint(0, 0)).x() - x();
        p.setPen(palette().mid().color());
        p.drawLine(0, 0, width(), 0);
        QAbstractItemModel* model = v->model();
        if (!model)
            return;
        // Clipping at the viewport's left edge keeps cells that are scrolled to the left from
        // painting under the row-number column.
        p.setClipRect(left, 0, width() - left, height());
        for (int c = 0; c < model->columnCount(); ++c) {
            if (v->isColumnHidden(c))
                continue;
            // footerCellRect() answers in grid coordinates; subtracting the footer's position
            // turns them into this widget's coordinates.
            const QRect cell = m_grid->footerCellRect(c).translated(-pos());
            p.setPen(palette().mid().color());
            p.drawLine(cell.topRight(), cell.bottomRight());
            const auto it = m_grid->m_footerTexts.find(c);
            // A column without footer text still gets its separator line drawn above.
            if (it == m_grid->m_footerTexts.end())
                continue;
            p.setPen(palette().buttonText().color());
            const auto f = m_grid->columnFormat(c);
            const Qt::Alignment align = isNumericKind(f.kind) ? (Qt::AlignRight | Qt::AlignVCenter)
                                                              : (Qt::AlignLeft | Qt::AlignVCenter);
            p.drawText(cell.adjusted(3, 0, -3, 0), int(align), it->second);
        }
    }

private:
    FooterGrid* m_grid;
};

// Row numbers, and with row check boxes on a check box that shows and toggles the selection.
class RowNumberHeader : public QHeaderView {
public:
    explicit RowNumberHeader(FooterGrid* grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid)
    {
        setSectionsClickable(true);
        setHighlightSections(true);
        setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Set only by setRowCheckBoxes(); painting, size hint and mouse handling all branch on it.
    bool checks = false;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        // The header style leaves the painter clipped to nothing when it had no clip before; the
        // saved state brings the painter back for the box.
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        if (!checks)
            return;
        QStyleOptionButton box;
        box.initFrom(this);   // the palette: without it the box is drawn in no colour at all
        const int side = style()->pixelMetric(QStyle::PM_IndicatorWidth);
        // The box sits 3 pixels in from the section's left edge and is centred vertically;
        // sizeHint() reserves its side plus 6 pixels.
        box.rect = QRect(rect.left() + 3, rect.top() + (rect.height() - side) / 2, side, side);
        const QTableView* v = m_grid->m_view;
        // The box shows the selection model's state, so a tick and a selected row are one and the
        // same thing.
        const bool selected = v->selectionModel() && v->model()
            && v->selectionModel()->isRowSelected(logicalIndex, QModelIndex());
        box.state = QStyle::State_Enabled | (selected ? QStyle::State_On : QStyle::State_Off);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter);
    }
    // The room for the box is added here rather than per section: the header keeps its measured
    // size in a cache that a switch of the boxes would not clear.
    QSize sizeHint() const override
    {
        QSize s = QHeaderView::sizeHint();
        if (checks)
            s.rwidth() += style()->pixelMetric(QStyle::PM_IndicatorWidth) + 6;
        return s;
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (!checks) {
            QHeaderView::mousePressEvent(e);
            return;
        }
        // In check mode a press anywhere in the row's number cell toggles that row, and the
        // header's own press handling, which would select, is never run.
        const int row = logicalIndexAt(e->position().toPoint());
        QTableView* v = m_grid->m_view;
        if (row < 0 || !v->model() || !v->selectionModel())
            return;
        const QModelIndex idx = v->model()->index(row, 0);
        // The current index moves without touching the selection, so that the Toggle below flips
        // only this row and leaves the other ticks as they are.
        v->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
        v->selectionModel()->select(idx, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
        viewport()->update();
    }

private:
    FooterGrid* m_grid;
};

class EmptyAwareView : public QTableView {
public:
    explicit EmptyAwareView(FooterGrid* grid) : QTableView(grid), m_grid(grid) {}
    // closeEditor() is protected in the view, which is why the grid reaches it through this
    // subclass; RevertModelCache closes the editor without writing its text to the model.
    void dropEditor()
    {
        if (state() != EditingState)
            return;
        if (QWidget* editor = indexWidget(currentIndex()))
            closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }

protected:
    // With the row check boxes shown the ticks are the selection: clicks and keys in the cells
    // move the current row only, so a click (or a right click for the menu) keeps the ticks.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override
    {
        // In edit mode the normal selection rules apply even when the boxes are switched on.
        if (m_grid->rowCheckBoxes() && !m_grid->editMode())
            return QItemSelectionModel::NoUpdate;
        return QTableView::selectionCommand(index, event);
    }
    void paintEvent(QPaintEvent* e) override
    {
        QTableView::paintEvent(e);
        // The placeholder is drawn over the painted viewport only when there is no model or the
        // model has no rows.
        if (model() && model()->rowCount() > 0)
            return;
        QPainter p(viewport());
        p.setPen(palette().placeholderText().color());
        p.drawText(viewport()->rect(), Qt::AlignCenter, m_grid->emptyText());
    }

private:
    FooterGrid* m_grid;
};

FooterGrid::FooterGrid(QWidget* parent) : QWidget(parent)
{
    m_view = new EmptyAwareView(this);
    m_rowHeader = new RowNumberHeader(this);
    m_view->setVerticalHeader(m_rowHeader);
    // This default row height also serves as the row height in fitColumnsToContents().
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 8);
    m_view->setItemDelegate(new GridDelegate(this));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Read-only until setEditMode(true) turns the edit triggers on.
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view never sorts by itself; the sectionClicked handler below passes the header's sort
    // mark to the model, and the indicator starts at -1 so that no column is marked.
    m_view->setSortingEnabled(false);
    m_view->horizontalHeader()->setSectionsClickable(true);
    m_view->horizontalHeader()->setSortIndicatorShown(true);
    m_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_view->setAlternatingRowColors(false);
    setSelectedRowColours(m_view);

    m_footer = new FooterRow(this);
    m_footer->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    layout->addWidget(m_footer);

    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // The header has already flipped its sort mark: the first click ascending, the next
        // one on the same title descending.
        if (m_view->model())
            m_view->model()->sort(column, m_view->horizontalHeader()->sortIndicatorOrder());
    });
    // Column widths, column moves and horizontal scrolling all shift the footer cells, which are
    // recomputed on every paint.
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, m_footer, [this] { m_footer->update(); });
    connect(m_view->horizontalHeader(), &QHeaderView::sectionMoved, m_footer, [this] { m_footer->update(); });
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, [this] { m_footer->update(); });
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // In edit mode a double click on an editable cell opens its editor and emits no signal; on
        // any other valid cell the row number is emitted.
        if (index.isValid() && !(m_editMode && (m_view->model()->flags(index) & Qt::ItemIsEditable)))
            emit rowDoubleClicked(index.row());
    });
    // A resize of the row-number column, from wider numbers or from the boxes being switched,
    // moves the viewport's left edge and so the footer cells.
    m_view->verticalHeader()->installEventFilter(this);
}

bool FooterGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->verticalHeader() && event->type() == QEvent::Resize)
        m_footer->update();
    // The event is never consumed; the filter only schedules a footer repaint.
    return QWidget::eventFilter(watched, event);
}

void FooterGrid::setModel(QAbstractItemModel* model)
{
    // setModel() creates a new selection model, so the selectionChanged connection below has to be
    // made after it.
    m_view->setModel(model);
    if (model) {
        auto repaint = [this] { m_footer->update(); m_view->viewport()->update(); };
        connect(model, &QAbstractItemModel::modelReset, this, repaint);
        // Rows appended below a filled grid (a large table arriving in steps) need no repaint of
        // the whole grid; the first rows replace the "无数据" text.
        connect(model, &QAbstractItemModel::rowsInserted, this, [repaint](const QModelIndex&, int first, int) {
            if (first == 0)
                repaint();
        });
        // Removing rows may empty the grid, and the placeholder text then has to appear.
        connect(model, &QAbstractItemModel::rowsRemoved, this, repaint);
        connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this](const QItemSelection& selected, const QItemSelection&) {
                    // Records the tick order first, then repaints the header so that its boxes
                    // follow the selection.
                    noteTicks(selected);
                    m_view->verticalHeader()->viewport()->update();
                });
    }
}

QAbstractItemModel* FooterGrid::model() const { return m_view->model(); }

void FooterGrid::setColumnFormat(int column, const ColumnFormat& format)
{
    // Keyed by logical column; both the cells and the footer use the format, so both are
    // repainted.
    m_formats[column] = format;
    m_view->viewport()->update();
    m_footer->update();
}

ColumnFormat FooterGrid::columnFormat(int column) const
{
    const auto it = m_formats.find(column);
    // A column with no format set gets a default-constructed ColumnFormat.
    return it == m_formats.end() ? ColumnFormat{} : it->second;
}

void FooterGrid::setColumnHidden(int column, bool hidden)
{
    m_view->setColumnHidden(column, hidden);
    m_footer->update();
}

bool FooterGrid::isColumnHidden(int column) const { return m_view->isColumnHidden(column); }

void FooterGrid::setCellColour(std::function<QColor(const QModelIndex&)> colour)
{
    m_colour = std::move(colour);
    m_view->viewport()->update();
}

QColor FooterGrid::cellColour(const QModelIndex& index) const
{
    // Without a colour function the colour is invalid and the delegate keeps the default
    // background.
    return m_colour ? m_colour(index) : QColor();
}

void FooterGrid::setFooterVisible(bool visible) { m_footer->setVisible(visible); }
// isHidden() reports the flag even before the grid itself has been shown, where isVisible() would
// report false.
bool FooterGrid::isFooterVisible() const { return !m_footer->isHidden(); }

void FooterGrid::setFooterText(int column, const QString& text)
{
    m_footerTexts[column] = text;
    // A plain-text footer drops any figure stored for the column, so export writes it as text.
    m_footerValues.erase(column);
    m_footer->update();
}

void FooterGrid::setFooterValue(int column, const QVariant& value, const ColumnFormat& format)
{
    m_footerTexts[column] = formatCell(value, format);
    // The value and its format are kept beside the shown text so that export can write a number
    // instead of the formatted string.
    m_footerValues[column] = {value, format};
    m_footer->update();
}

QString FooterGrid::footerText(int column) const
{
    const auto it = m_footerTexts.find(column);
    return it == m_footerTexts.end() ? QString() : it->second;
}

void FooterGrid::clearFooter()
{
    m_footerTexts.clear();
    m_footerValues.clear();
    m_footer->update();
}

QRect FooterGrid::footerCellRect(int column) const
{
    const int left = m_view->viewport()->mapTo(this, QPoint(0, 0)).x();
    // sectionViewportPosition() is negative for columns scrolled off to the left; e.g. a viewport
    // left at 40 and a section at 120 give x = 160.
    const int x = left + m_view->horizontalHeader()->sectionViewportPosition(column);
    // Starts one pixel below the footer's top, leaving room for the separator line the footer
    // draws there.
    return QRect(x, m_footer->y() + 1, m_view->columnWidth(column), m_footer->height() - 1);
}

void FooterGrid::setEmptyText(const QString& text)
{
    m_emptyText = text;
    m_view->viewport()->update();
}

void FooterGrid::setEditMode(bool on)
{
    // The selection is not cleared on a switch, so a row selection carries over into single-item
    // mode and back.
    m_editMode = on;
    if (on) {
        m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
        m_view->setSelectionMode(QAbstractItemView::SingleSelection);
        m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    } else {
        m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
}

void FooterGrid::dropOpenEditor()
{
    static_cast<EmptyAwareView*>(m_view)->dropEditor();
}

void FooterGrid::setRowCheckBoxes(bool on)
{
    m_rowChecks = on;
    // The grid's flag drives selectionCommand() and selectRow(); the header's copy drives the box
    // painting and clicks.
    m_rowHeader->checks = on;
    // The current row was selected to show where the user is; as a tick it would be one the user
    // never made.
    if (on && m_view->selectionModel())
        m_view->selectionModel()->clearSelection();
    // The view lays out its margins again when the header says its geometry changed.
    emit m_rowHeader->geometriesChanged();
    m_rowHeader->viewport()->update();
    m_view->viewport()->update();
    m_footer->update();
}

void FooterGrid::fitColumnsToContents()
{
    QAbstractItemModel* model = m_view->model();
    if (!model)
        return;
    // At least 1, so the division below can never be by zero.
    const int rowHeight = std::max(1, m_view->verticalHeader()->defaultSectionSize());
    // Rows on one screen plus one, and never fewer than 40: a 600-pixel view with 24-pixel rows
    // gives 26, which is raised to 40.
    const int screen = std::max(40, m_view->height() / rowHeight + 1);
    // rowAt(0) is -1 when there are no rows, so the scan then starts at row 0.
    const int top = std::max(0, m_view->rowAt(0));
    const int last = std::min(model->rowCount(), top + screen);
    // A grid 900 pixels wide caps each column at 300 pixels; a 600-pixel grid stays at the 240
    // minimum.
    const int cap = std::max(240, width() / 3);
    QHeaderView* header = m_view->horizontalHeader();
    QStyleOptionViewItem option;
    option.initFrom(m_view);
    option.font = m_view->font();
    QAbstractItemDelegate* delegate = m_view->itemDelegate();
    for (int c = 0; c < model->columnCount(); ++c) {
        if (m_view->isColumnHidden(c))
            continue;
        const QString title = model->headerData(c, Qt::Horizontal).toString();
        // The title's width plus the header margin on both sides, room for the sort mark, and 8
        // pixels.
        int w = header->fontMetrics().horizontalAdvance(title) + 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin)
                + header->style()->pixelMetric(QStyle::PM_HeaderMarkSize) + 8;
        for (int r = top; r < last; ++r)
            w = std::max(w, delegate->sizeHint(option, model->index(r, c)).width() + 1);
        const int footer = m_footerTexts.count(c) ? fontMetrics().horizontalAdvance(m_footerTexts.at(c)) + 8 : 0;
        // The footer text can widen a column, but the cap still applies to the result.
        m_view->setColumnWidth(c, std::min(cap, std::max(w, footer)));
    }
}

QString FooterGrid::cellText(int row, int column) const
{
    const QAbstractItemModel* model = m_view->model();
    if (!model)
        return {};
    // The raw edit value is formatted the same way the delegate formats it for display.
    return formatCell(model->data(model->index(row, column), Qt::EditRole), columnFormat(column));
}

QList<int> FooterGrid::selectedRows() const
{
    QList<int> rows;
    if (!m_view->selectionModel() || !m_view->model())
        return rows;
    // From the selection's ranges, not its cells: 全选 on 20,000 rows stays linear.
    for (const QItemSelectionRange& r : m_view->selectionModel()->selection())
        for (int row = r.top(); row <= r.bottom(); ++row)
            rows << row;
    // Ranges may cover the same row more than once, for instance several cells of one row in item
    // selection, so the list is sorted and duplicates are removed.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void FooterGrid::noteTicks(const QItemSelection& selected)
{
    QItemSelectionModel* sm = m_view->selectionModel();
    // Forget rows no longer selected (and rows gone with a reset), then add the new ones.
    m_tickOrder.removeIf([sm](const QPersistentModelIndex& i) { return !i.isValid() || !sm->isRowSelected(i.row(), QModelIndex()); });
    QList<int> rows;
    for (const QItemSelectionRange& r : selected)
        for (int row = r.top(); row <= r.bottom(); ++row)
            rows << row;
    // Only the newly selected ranges arrive here; sorting them means a block selected at one go
    // enters in ascending order.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QSet<int> known;
    for (const QPersistentModelIndex& i : m_tickOrder)
        known.insert(i.row());
    for (int row : rows)
        if (!known.contains(row))
            m_tickOrder << QPersistentModelIndex(m_view->model()->index(row, 0));
}

QList<int> FooterGrid::selectedRowsInTickOrder() const
{
    const QList<int> selected = selectedRows();
    QItemSelectionModel* sm = m_view->selectionModel();
    QList<int> rows;
    QSet<int> taken;
    // Listed rows still selected come first, with taken guarding against duplicates; e.g. ticking
    // 5, then 2, then selecting all of 0..6 gives 5, 2, 0, 1, 3, 4, 6.
    for (const QPersistentModelIndex& i : m_tickOrder)
        if (i.isValid() && sm && sm->isRowSelected(i.row(), QModelIndex()) && !taken.contains(i.row())) {
            rows << i.row();
            taken.insert(i.row());
        }
    // Rows selected while the order was not followed (a reset selection) follow in row order.
    for (int row : selected)
        if (!taken.contains(row))
            rows << row;
    return rows;
}

int FooterGrid::currentRow() const
{
    const QModelIndex i = m_view->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void FooterGrid::selectRow(int row)
{
    if (!m_view->model() || row < 0 || row >= m_view->model()->rowCount())
        return;
    // Keeps the current column, so that in edit mode a row change does not jump back to the first
    // column; with no current index the column is 0.
    const int column = std::max(0, m_view->currentIndex().column());
    const QModelIndex idx = m_view->model()->index(row, column);
    m_view->setCurrentIndex(idx);
    if (!m_editMode && !m_rowChecks)   // with the boxes shown a selection is a tick
        m_view->selectRow(row);
    m_view->scrollTo(idx);
}

QList<int> FooterGrid::visibleColumns() const
{
    QList<int> cols;
    if (!m_view->model())
        return cols;
    const QHeaderView* h = m_view->horizontalHeader();
    // Walks the visual order, so export and print follow the columns as they are arranged on
    // screen; logical numbers are returned.
    for (int visual = 0; visual < h->count(); ++visual) {
        const int c = h->logicalIndex(visual);
        if (!m_view->isColumnHidden(c))
            cols << c;
    }
    return cols;
}

bool FooterGrid::exportXlsx(const QString& path, QString* error) const
{
    QAbstractItemModel* model = m_view->model();
    XlsxWriter out(path);
    QString readError;
    if (out.ok() && model) try {
        const QList<int> cols = visibleColumns();
        for (int i = 0; i < cols.size(); ++i) {
            // Pixels divided by 7 give Excel's character width, at least 8: a 140-pixel column
            // becomes 20.
            out.setColumnWidth(i, std::max(8.0, m_view->columnWidth(cols[i]) / 7.0));
        }
        for (int i = 0; i < cols.size(); ++i)
            out.text(0, i, model->headerData(cols[i], Qt::Horizontal).toString());
        int r = 1;
        auto writeRow = [&](const std::function<QVariant(int column)>& value) {
            for (int i = 0; i < cols.size(); ++i) {
                const ColumnFormat f = columnFormat(cols[i]);
                const QVariant v = value(cols[i]);
                // A numeric column writes a convertible value as a number in the column's Excel
                // format, a blank as 0 only when nullAsZero is set, and anything else as its raw
                // text.
                if (isNumericKind(f.kind)) {
                    bool ok = false;
                    const double d = v.toDouble(&ok);
                    if (!isBlank(v) && ok)
                        out.number(r, i, d, excelNumberFormat(f));
                    else if (isBlank(v) && f.nullAsZero)
                        out.number(r, i, 0, excelNumberFormat(f));
                    else
                        out.text(r, i, v.toString());
                } else {
                    out.text(r, i, formatCell(v, f));
                }
            }
            ++r;
        };
        // A RowSource hands over its values by logical column; a row shorter than a shown column's
        // index gives null there.
        if (const auto* source = dynamic_cast<const RowSource*>(model)) {
            source->forEachRow([&](const std::vector<QVariant>& values) {
                writeRow([&values](int c) { return c < int(values.size()) ? values[size_t(c)] : QVariant(); });
            });
        } else {
            const int rows = model->rowCount();
            for (int row = 0; row < rows; ++row)
                writeRow([&](int c) { return model->data(model->index(row, c), Qt::EditRole); });
        }
        if (isFooterVisible()) {
            for (int i = 0; i < cols.size(); ++i) {
                const auto value = m_footerValues.find(cols[i]);
                bool ok = false;
                const double d = value != m_footerValues.end() ? value->second.first.toDouble(&ok) : 0;
                // ok can only become true when a stored value was found, so value is never
                // dereferenced at the map's end; a text-only footer cell is written as text.
                if (ok && isNumericKind(value->second.second.kind))
                    out.number(r, i, d, excelNumberFormat(value->second.second));
                else
                    out.text(r, i, footerText(cols[i]));
            }
        }
    } catch (const std::exception& e) {
        readError = msg::chineseReason(QString::fromUtf8(e.what()));
    }
    // The writer is closed even after a read failure; the partly written file is then removed and
    // the call reports failure.
    bool ok = out.close();
    if (ok && !readError.isEmpty()) {
        QFile::remove(path);
        ok = false;
    }
    if (!ok && error)
        *error = readError.isEmpty() ? out.error() : readError;
    return ok;
}

void FooterGrid::print(QPrinter* printer) const
{
    QAbstractItemModel* model = m_view->model();
    // Landscape is set before the painter begins, so the page rectangle read below is the
    // landscape one.
    printer->setPageOrientation(QPageLayout::Landscape);
    if (livefile::refuseOutput(window(), *printer))   // a print-to-file aimed at the database
        return;
    QPainter p;
    // When the painter cannot begin on the printer, nothing is printed.
    if (!p.begin(printer))
        return;
    const QList<int> cols = visibleColumns();
    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
    // The same size as the page's paint rectangle, but based at 0,0, which is where the painter's
    // origin starts.
    const QRectF area(0, 0, page.width(), page.height());
    QFont font = m_view->font();
    font.setPointSizeF(9);
    p.setFont(font);
    // Metrics at the printer's resolution, so that widths are in printer pixels.
    const QFontMetricsF fm(font, printer);
    const int rows = model ? model->rowCount() : 0;

    // Natural widths: the widest of the title and the first rows' texts of each column.
    const int sample = std::min(rows, 500);
    std::vector<double> widths(size_t(cols.size()), 0.0);
    // Each cell gets the width of two zeros as padding.
    const double pad = fm.horizontalAdvance(QStringLiteral("00"));
    auto cellText = [&](int r, int c) {
        return formatCell(model->data(model->index(r, c), Qt::EditRole), columnFormat(c));
    };
    for (int i = 0; i < cols.size(); ++i) {
        widths[size_t(i)] = fm.horizontalAdvance(model->headerData(cols[i], Qt::Horizontal).toString()) + pad;
        for (int r = 0; r < sample; ++r)
            widths[size_t(i)] = std::max(widths[size_t(i)], fm.horizontalAdvance(cellText(r, cols[i])) + pad);
        if (isFooterVisible())
            widths[size_t(i)] = std::max(widths[size_t(i)], fm.horizontalAdvance(footerText(cols[i])) + pad);
    }
    double total = 0;
    for (double w : widths)
        total += w;
    // The widths are scaled to fill exactly the page width, stretching narrow tables and shrinking
    // wide ones: a total of 3000 on a 2400 page gives 0.8.
    const double scale = total > 0 ? area.width() / total : 1.0;
    for (double& w : widths)
        w *= scale;
    if (scale < 1.0) {
        // Only shrinking changes the font: 9 pt times 0.8 is 7.2 pt, and the font is never below 4
        // pt.
        font.setPointSizeF(std::max(4.0, 9 * scale));
        p.setFont(font);
    }
    // Line height is 1.4 times the height of the possibly shrunken font.
    const double lineH = QFontMetricsF(p.font(), printer).height() * 1.4;

    auto drawRow = [&](double y, const QStringList& texts, bool bold) {
        double x = 0;
        QFont f = p.font();
        f.setBold(bold);
        p.setFont(f);
        for (int i = 0; i < cols.size(); ++i) {
            const QRectF cell(x, y, widths[size_t(i)], lineH);
            p.drawRect(cell);
            // Titles are bold and left-aligned; numeric cells, footer cells included, are
            // right-aligned.
            const bool right = isNumericKind(columnFormat(cols[i]).kind) && !bold;
            p.drawText(cell.adjusted(2, 0, -2, 0), int((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter),
                       texts.value(i));
            x += widths[size_t(i)];
        }
        f.setBold(false);
        p.setFont(f);
    };
    QStringList titles;
    for (int c : cols)
        titles << model->headerData(c, Qt::Horizontal).toString();

    double y = 0;
    drawRow(y, titles, true);
    y += lineH;
    for (int r = 0; r < rows; ++r) {
        // A row that would overflow the page starts a new page, and the title row is repeated at
        // its top.
        if (y + lineH > area.height()) {
            printer->newPage();
            y = 0;
            drawRow(y, titles, true);
            y += lineH;
        }
        QStringList texts;
        for (int c : cols)
            texts << cellText(r, c);
        drawRow(y, texts, false);
        y += lineH;
    }
    if (isFooterVisible()) {
        // The footer moves to a new page when there is no room left for it, and that page has no
        // title row.
        if (y + lineH > area.height()) {
            printer->newPage();
            y = 0;
        }
        QStringList texts;
        for (int c : cols)
            texts << footerText(c);
        drawRow(y, texts, false);
    }
    p.end();
}

void FooterGrid::printPreview(const QString& title)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setWindowTitle(title);
    // The preview calls print() whenever it needs pages, so the preview and the printout come from
    // the same code.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* pr) { print(pr); });
    dialog.exec();
}

void GridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const ColumnFormat f = m_grid->columnFormat(index.column());
    const QVariant v = index.data(Qt::EditRole);
    // Check columns show only an indicator, ticked by checkedValue(); every other column shows its
    // value formatted by the column's format.
    if (f.kind == ColumnKind::Check) {
        option->features |= QStyleOptionViewItem::HasCheckIndicator;
        option->checkState = checkedValue(v) ? Qt::Checked : Qt::Unchecked;
        option->text.clear();
    } else {
        option->text = formatCell(v, f);
        if (isNumericKind(f.kind))
            option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }
    const QColor back = m_grid->cellColour(index);
    // An invalid colour leaves the style's background unchanged.
    if (back.isValid())
        option->backgroundBrush = back;
}

bool GridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                               const QModelIndex& index)
{
    const ColumnFormat f = m_grid->columnFormat(index.column());
    if (f.kind != ColumnKind::Check)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    // Outside edit mode, or on a cell that is not editable, check cells take no input at all.
    if (!m_grid->editMode() || !(model->flags(index) & Qt::ItemIsEditable))
        return false;
    const bool click = event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    const bool space = event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
    // A double click is swallowed so the view opens no text editor on a check cell.
    if (event->type() == QEvent::MouseButtonDblClick)
        return true;   // no text editor for a check box
    if (!click && !space)
        return false;
    // Writes 0 when the cell was checked and -1 when it was not, following the -1/0 convention;
    // the model's setData() result is returned.
    return model->setData(index, checkedValue(index.data(Qt::EditRole)) ? 0 : -1, Qt::EditRole);
}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // No editor is created for check cells; they toggle only through editorEvent().
    if (m_grid->columnFormat(index.column()).kind == ColumnKind::Check)
        return nullptr;
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void setSelectedRowColours(QWidget* view)
{
    QPalette pal = view->palette();
    // The same colours for Active and Inactive keep the selected row's colour when the grid loses
    // focus.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Highlight, kSelectedRowBack);
        pal.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    view->setPalette(pal);
}

}  // namespace tl::ui
