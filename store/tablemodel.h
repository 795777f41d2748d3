// A grid model over one table that never holds the whole table: the keys of the rows that pass
// the filter are read in the requested order, and each screen's rows are then read by key, a
// page at a time. Filters and orders are SQL written by the program; values are bound.
#pragma once

#include "common/footergrid.h"
#include "store/db.h"

#include <QAbstractTableModel>
#include <QList>
#include <map>
#include <unordered_map>

namespace tl::db {

struct ModelColumn {
    QString field;
    QString title;
    bool editable = true;
};

class KeyedTableModel : public QAbstractTableModel, public ui::RowSource {
    Q_OBJECT
public:
    KeyedTableModel(Connection& conn, const QString& table, const QString& key, const QList<ModelColumn>& columns,
                    QObject* parent = nullptr);

    // The WHERE condition (empty: every row) with its bound values; takes effect at refresh().
    void setFilter(const QString& where, const Params& params = {});
    QString filter() const { return m_where; }
    // The ORDER BY of a column (-1: table order); takes effect at refresh().
    void setOrder(int column, Qt::SortOrder order);
    int orderColumn() const { return m_orderColumn; }
    Qt::SortOrder order() const { return m_order; }

    // Reads the keys again and drops every fetched page; the model is unchanged when it throws.
    void refresh();
    // Forgets the fetched pages (rows changed in place) without reading the keys again.
    void reloadRows();

    // As refresh(), but in key order (no column sort) only the first keys are read at once; the
    // rest follow on the event loop a few milliseconds at a time, appended as rows, so a large
    // table shows its first screen without a wait. In a column's order it is refresh().
    void refreshInSteps();
    bool isLoading() const { return m_loading; }
    // Reads the keys still missing now; throws DbError (the rows read so far stay).
    void finishLoading();
    static constexpr int kFirstKeys = 500;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Sorts by the column in SQL and reads the keys again (a click on a column title).
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    int columnOf(const QString& field) const;
    const QList<ModelColumn>& columns() const { return m_columns; }
    qint64 keyAt(int row) const;
    int rowOfKey(qint64 key) const;   // -1 when not among the rows
    QVariant value(int row, const QString& field) const;

    // Editing: changes of one row are kept until post() writes them or cancel() drops them.
    void setEditable(bool on);
    bool editable() const { return m_editable; }
    bool isDirty() const { return !m_edits.empty(); }
    int dirtyRow() const { return m_editRow; }
    // Writes the changed columns of the edited row, bound by key; throws DbError (edits kept).
    void post();
    void cancel();

    // Every row of the current filter and order, read in one pass (export).
    void forEachRow(const std::function<void(const std::vector<QVariant>&)>& row) const override;

    Connection& connection() const { return m_conn; }
    static constexpr int kPageSize = 100;

signals:
    // The keys read in steps are all in.
    void loadingFinished();
    // Reading the rest of the keys failed; the rows read so far stay.
    void loadingFailed(const QString& message);

private:
    Connection& m_conn;
    QString m_table, m_key;
    QList<ModelColumn> m_columns;
    QString m_where;
    Params m_params;
    int m_orderColumn = -1;
    Qt::SortOrder m_order = Qt::AscendingOrder;
    std::vector<qint64> m_keys;
    mutable std::unordered_map<int, std::vector<std::vector<QVariant>>> m_pages;
    bool m_editable = false;
    int m_editRow = -1;
    std::map<int, QVariant> m_edits;   // column -> new value
    bool m_loading = false;
    quint64 m_generation = 0;   // a newer read of the keys drops the steps of an older one
    std::vector<qint64> m_pendingKeys;   // read in steps, not yet rows

    // Up to `limit` keys after `after` (all keys when `after` is null), in key order.
    std::vector<qint64> readKeys(const QVariant& after, int limit) const;
    void appendKeys(std::vector<qint64>&& keys);
    QVariant lastKeyRead() const;
    void scheduleStep();
    void loadStep();

    const std::vector<QVariant>* rowValues(int row) const;
    QString selectList() const;
    QString orderBy() const;
};

}  // namespace tl::db
