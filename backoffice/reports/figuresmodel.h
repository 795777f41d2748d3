// The rows of a statistics Grid as a read-only table model for the shared grid: raw values
// (numbers stay numbers) under the column titles; the grid formats them by FormatOf.
#pragma once

#include "backoffice/reports/statistics.h"
#include "common/footergrid.h"

#include <QAbstractTableModel>

namespace tl::reports {

class FiguresModel : public QAbstractTableModel, public ui::RowSource {
    Q_OBJECT
public:
    explicit FiguresModel(std::vector<Column> columns, QObject* parent = nullptr);

    void setRows(std::vector<std::vector<QVariant>> rows);
    void clear() { setRows({}); }
    const std::vector<Column>& columns() const { return m_columns; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void forEachRow(const std::function<void(const std::vector<QVariant>&)>& row) const override;

private:
    std::vector<Column> m_columns;
    std::vector<std::vector<QVariant>> m_rows;
};

// Puts a figures model on `grid` with each column's format and the footer row shown.
void SetUpFiguresGrid(ui::FooterGrid& grid, FiguresModel& model, const QString& currencySign);
// Shows a footer row of figures on the grid.
void ShowFooter(ui::FooterGrid& grid, const Footer& footer);

} // namespace tl::reports
