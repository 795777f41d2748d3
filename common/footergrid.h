// The grid of both programs: a QTableView with row numbers, "无数据" when empty, the selected
// row in RGB(247,162,126) with black text, per-column display formats (numbers, money with the
// currency sign, percentages, -1/0 check boxes), an optional footer row that stays under its
// columns, an optional selection check box in each row's number cell, printing and .xlsx export
// (footer included).
//
// The grid shows any QAbstractItemModel; the model gives raw values (numbers as numbers) and the
// grid formats them. A click on a column title calls the model's sort().
#pragma once

#include "common/cellformat.h"

#include <QColor>
#include <QItemSelection>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

class QPainter;
class QPrinter;

namespace tl::ui {

// The selected row of every grid the programs draw: RGB(247,162,126) with black text, also while
// the grid has no focus.
inline const QColor kSelectedRowBack{247, 162, 126};
void setSelectedRowColours(QWidget* view);

// A model that can hand over all its rows in one pass (in column order) instead of row by row;
// export uses it for large tables. A failure throws a std::exception whose what() is the reason
// for the user (UTF-8).
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual void forEachRow(const std::function<void(const std::vector<QVariant>&)>& row) const = 0;
};

class FooterRow;
class RowNumberHeader;

class FooterGrid : public QWidget {
    Q_OBJECT
public:
    explicit FooterGrid(QWidget* parent = nullptr);

    QTableView* view() const { return m_view; }
    void setModel(QAbstractItemModel* model);
    QAbstractItemModel* model() const;

    void setColumnFormat(int column, const ColumnFormat& format);
    ColumnFormat columnFormat(int column) const;
    void setColumnHidden(int column, bool hidden);
    bool isColumnHidden(int column) const;

    // Background of single cells (a low stock in red); an invalid colour leaves the default.
    void setCellColour(std::function<QColor(const QModelIndex&)> colour);
    QColor cellColour(const QModelIndex& index) const;

    // The footer row, hidden at start; its cells sit under the grid's columns.
    void setFooterVisible(bool visible);
    bool isFooterVisible() const;
    void setFooterText(int column, const QString& text);
    // A footer figure: shows `value` in `format` and goes to the export as a number.
    void setFooterValue(int column, const QVariant& value, const ColumnFormat& format);
    QString footerText(int column) const;
    void clearFooter();
    // Where the footer cell of a column lies, in the grid's coordinates.
    QRect footerCellRect(int column) const;

    void setEmptyText(const QString& text);
    QString emptyText() const { return m_emptyText; }

    // Edit mode: cells editable, single cells selected; off: read-only, whole rows selected.
    void setEditMode(bool on);
    bool editMode() const { return m_editMode; }
    // Closes an open cell editor without handing its text to the model.
    void dropOpenEditor();

    // A selection check box in each row's number cell; a click on it adds or removes the row.
    // The ticks are the selection: turning the boxes on starts with nothing ticked.
    void setRowCheckBoxes(bool on);
    bool rowCheckBoxes() const { return m_rowChecks; }

    // Sizes each shown column to its title and the texts of the rows of one screen from the top
    // row (at least 40 rows), in the column's format; a column is never wider than a third of
    // the grid (at least 240 pixels). Only the rows of that screen are read from the model.
    void fitColumnsToContents();

    // The text a cell shows in its column's format.
    QString cellText(int row, int column) const;

    // Rows that are selected, in ascending order (none when nothing is selected).
    QList<int> selectedRows() const;
    // The same rows in the order they were selected (ticked): rows selected at one go in
    // ascending order, a row unticked and ticked again at its new place.
    QList<int> selectedRowsInTickOrder() const;
    int currentRow() const;
    void selectRow(int row);

    // Writes the visible columns with their titles, then every row of the model in its order,
    // then the footer when it is shown. Text columns go as text cells, number, money and percent
    // columns (and footer figures) as numbers, check columns as "是"/"否". False and `error` set
    // when the file could not be written.
    bool exportXlsx(const QString& path, QString* error = nullptr) const;

    // Renders the grid (titles, every row, footer) on the printer, landscape, the columns at
    // their natural width scaled to the page width, as many pages as needed.
    void print(QPrinter* printer) const;
    // The print preview dialog of the grid.
    void printPreview(const QString& title);

signals:
    void rowDoubleClicked(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void noteTicks(const QItemSelection& selected);

    QTableView* m_view;
    FooterRow* m_footer;
    RowNumberHeader* m_rowHeader;
    std::map<int, ColumnFormat> m_formats;
    std::map<int, QString> m_footerTexts;
    std::map<int, std::pair<QVariant, ColumnFormat>> m_footerValues;
    std::function<QColor(const QModelIndex&)> m_colour;
    QString m_emptyText = QStringLiteral("无数据");
    bool m_editMode = false;
    bool m_rowChecks = false;
    QList<QPersistentModelIndex> m_tickOrder;   // rows as they were selected; kept across sorting

    friend class FooterRow;
    friend class RowNumberHeader;
    friend class GridDelegate;
    void updateFooterGeometry();
    QList<int> visibleColumns() const;
};

// Draws and edits cells by the grid's column formats.
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(FooterGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    FooterGrid* m_grid;
};

}  // namespace tl::ui
