// The preview of a worksheet: row 0 the column titles (column number and the first row's text),
// column 0 the row numbers, grid column k the spreadsheet column k.
#pragma once

#include "common/sheets/sheetreader.h"

#include <QAbstractTableModel>

namespace tl::bo::imports {

class SheetModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setSheet(const sheets::Sheet* sheet)
    {
        beginResetModel();
        m_sheet = sheet;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || !m_sheet ? 0 : int(m_sheet->rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || !m_sheet || m_sheet->rows.isEmpty() ? 0 : m_sheet->columnCount() + 1;
    }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        if (!m_sheet || (role != Qt::DisplayRole && role != Qt::EditRole))   // the grid formats the edit role
            return {};
        const int r = index.row();
        const int c = index.column();
        if (c == 0)
            return r == 0 ? QString() : QString::number(r);
        const QString cell = m_sheet->rows.value(r).value(c - 1);
        return r == 0 ? QString::number(c) + cell : cell;
    }

private:
    const sheets::Sheet* m_sheet = nullptr;
};

}  // namespace tl::bo::imports
