// A read-only grid model over the rows of one query, held in memory: for the small lists of the
// bookkeeping and staff pages (a month of expenses, the shop's employees). The columns shown are
// chosen by field name; every field of the query stays readable by name (keys, hidden columns).
#pragma once

#include "common/footergrid.h"
#include "store/db.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

namespace tl::db {

class RowsModel : public QAbstractTableModel, public ui::RowSource {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString title;
    };
    explicit RowsModel(QList<Column> columns, QObject* parent = nullptr);

    // Takes every row of an opened query (the query keeps its rows).
    void setRows(Query& q);
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void forEachRow(const std::function<void(const std::vector<QVariant>&)>& row) const override;

    // A field of a row by name; null when the row or the field is not there.
    QVariant value(int row, const QString& field) const;
    int columnOf(const QString& field) const;
    const QList<Column>& columns() const { return m_columns; }

private:
    QList<Column> m_columns;
    QStringList m_fields;                      // the query's fields
    std::vector<int> m_shown;                  // for each shown column, its field index (-1 none)
    std::vector<std::vector<QVariant>> m_rows;
};

}  // namespace tl::db
