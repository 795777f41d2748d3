// A read-only grid of statistics figures with one footer row: shows a Grid of the statistics
// classes in its column formats and writes the whole table, footer included, to .xlsx.
#pragma once

#include "backoffice/reports/statistics.h"

#include <QList>
#include <QVariant>
#include <QWidget>

class QTableView;
class QTableWidget;
class QStandardItemModel;

namespace tl::reports {

class StatsGrid : public QWidget {
    Q_OBJECT
public:
    explicit StatsGrid(const std::vector<Column>& columns, QWidget* parent = nullptr);

    void setFigures(const Grid& grid, const QString& currencySign);
    // The footer texts, one per column; `values` (optional, same length) are the numbers behind
    // them for the export.
    void setFooter(const QStringList& texts, const QList<QVariant>& values = {});
    void clear();

    int rowCount() const;
    QStringList rowTexts(int row) const;
    QStringList footerTexts() const;
    QStringList titles() const;
    QTableView* view() const { return m_view; }

    // Titles, every row and the footer; numbers stay numbers. False with `error` set on failure.
    bool exportXlsx(const QString& path, QString* error = nullptr) const;

private:
    std::vector<Column> m_columns;
    Grid m_grid;
    QList<QVariant> m_footerValues;
    QTableView* m_view;
    QStandardItemModel* m_model;
    QTableWidget* m_footer;
    void syncFooter();
};

} // namespace tl::reports
