/*
 * Serves a statistics grid's rows as a read-only table. setRows swaps the whole row set inside a
 * model reset, and data returns the stored QVariant for the display and edit roles.
 * SetUpFiguresGrid binds the model to a FooterGrid with per-column formats, and ShowFooter fills
 * that grid's footer afterwards.
 */
#include "backoffice/reports/figuresmodel.h"

#include <QHeaderView>

namespace tl::reports {

FiguresModel::FiguresModel(std::vector<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns))
{
}

void FiguresModel::setRows(std::vector<std::vector<QVariant>> rows)
{
    // Uses a reset rather than row inserts, because the whole row set is replaced at once.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int FiguresModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int FiguresModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant FiguresModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const auto& row = m_rows[size_t(index.row())];
    // A row shorter than the column list reads as null in its missing cells instead of indexing
    // past its end.
    return size_t(index.column()) < row.size() ? row[size_t(index.column())] : QVariant();
}

QVariant FiguresModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < int(m_columns.size()))
        return m_columns[size_t(section)].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

void FiguresModel::forEachRow(const std::function<void(const std::vector<QVariant>&)>& row) const
{
    for (const auto& r : m_rows)
        row(r);
}

void SetUpFiguresGrid(ui::FooterGrid& grid, FiguresModel& model, const QString& currencySign)
{
    grid.setModel(&model);
    for (int c = 0; c < int(model.columns().size()); ++c) {
        // Each format comes from the column's show setting and the caller's currency sign; widths
        // start at 110 pixels, and the last column takes the rest.
        grid.setColumnFormat(c, FormatOf(model.columns()[size_t(c)].show, currencySign));
        grid.view()->setColumnWidth(c, 110);
    }
    grid.view()->horizontalHeader()->setStretchLastSection(true);
    // Figures keep the order of their statement: no sorting by a title click.
    grid.view()->horizontalHeader()->setSectionsClickable(false);
    grid.view()->horizontalHeader()->setSortIndicatorShown(false);
    grid.setFooterVisible(true);
}

void ShowFooter(ui::FooterGrid& grid, const Footer& footer)
{
    // Cleared first so that cells this footer leaves empty do not keep earlier values; a cell with
    // a value shows it formatted, otherwise its label, if it has one.
    grid.clearFooter();
    for (int c = 0; c < int(footer.size()); ++c) {
        const FooterCell& cell = footer[size_t(c)];
        if (cell.value.isValid())
            grid.setFooterValue(c, cell.value, cell.format);
        else if (!cell.label.isEmpty())
            grid.setFooterText(c, cell.label);
    }
}

} // namespace tl::reports
