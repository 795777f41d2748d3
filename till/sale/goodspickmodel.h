// The pick grid's rows: the goods a look-up found, fetched from the look-up's own statement a page
// at a time as the grid is scrolled, so a code matching tens of thousands of goods costs one page
// of memory and time. Columns "条码", "名称", "单位", "单价" (price as the currency sign + "#0.00").
#pragma once

#include "till/sale/goodslookup.h"

#include <QAbstractTableModel>
#include <vector>

namespace tl::db { class Connection; class Query; }

namespace tl::till {

class GoodsPickModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // `firstRows` holds the first rows of `search` (as the look-up left them); they are copied.
    GoodsPickModel(db::Connection& conn, GoodsSearch search, db::Query& firstRows, QString currencySign,
                   QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // goods_id of a row; 0 when out of range.
    qint64 goodsId(int row) const;

signals:
    // Fetching further rows failed; no more rows are fetched.
    void fetchFailed(const QString& message);

private:
    struct Row {
        qint64 id = 0;
        QString barcode, name, unit, price;
    };
    db::Connection& m_conn;
    GoodsSearch m_search;
    QString m_sign;
    bool m_more = false;
    std::vector<Row> m_rows;

    void append(db::Query& q);
};

}  // namespace tl::till
