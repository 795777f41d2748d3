/*
 * Copies every row of a query into memory and shows a chosen subset of its fields as grid columns.
 * setRows() records the query's field list, maps each configured column to a field index in
 * m_shown and copies all values of every row; data(), forEachRow() and value() then read only
 * those copies.
 */
#include "store/rowsmodel.h"

namespace tl::db {

RowsModel::RowsModel(QList<Column> columns, QObject* parent) : QAbstractTableModel(parent), m_columns(std::move(columns))
{
    // Until setRows() runs, every column maps to -1 and shows null.
    m_shown.assign(m_columns.size(), -1);
}

void RowsModel::setRows(Query& cursor)
{
    beginResetModel();
    m_fields = cursor.columns();
    m_shown.clear();
    for (const Column& c : m_columns)
        m_shown.push_back(cursor.columnIndex(c.field));
    m_rows.clear();
    // The cursor's position is saved and restored, so the caller's current row survives the full
    // scan.
    const int keep = cursor.at();
    for (cursor.first(); !cursor.eof(); cursor.next()) {
        std::vector<QVariant> row;
        row.reserve(m_fields.size());
        for (int i = 0; i < m_fields.size(); ++i)
            row.push_back(cursor.value(i));
        m_rows.push_back(std::move(row));
    }
    cursor.seek(keep);
    endResetModel();
}

void RowsModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int RowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }
int RowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

QVariant RowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()) || index.column() >= int(m_shown.size()))
        return {};
    // Only display and edit roles carry values; EditRole returns the same value as DisplayRole.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const int f = m_shown[index.column()];
    return f < 0 ? QVariant() : m_rows[index.row()][f];
}

QVariant RowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns[section].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

void RowsModel::forEachRow(const std::function<void(const std::vector<QVariant>&)>& row) const
{
    for (const auto& r : m_rows) {
        std::vector<QVariant> out;
        for (int f : m_shown)
            out.push_back(f < 0 ? QVariant() : r[f]);
        row(out);
    }
}

QVariant RowsModel::value(int row, const QString& field) const
{
    // Looks up by the query's own field list, so fields without a shown column are readable too.
    const int f = m_fields.indexOf(field);
    if (row < 0 || row >= int(m_rows.size()) || f < 0)
        return {};
    return m_rows[row][f];
}

int RowsModel::columnOf(const QString& field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].field == field)
            return i;
    return -1;
}

}  // namespace tl::db
