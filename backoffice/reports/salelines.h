// The order lines of a range of days for the rankings and charts, read from the indexes alone
// (orders by time, each order's lines as stored) and handed over one at a time. Orders stored at
// the same moment come in the order they were stored, so sums and first-met order never depend
// on the index chosen.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

namespace tl::db { class Connection; }

namespace tl::reports {

struct SaleLine {
    QByteArray date;        // order_date as stored
    QVariant goodsId;       // as stored
    bool noGoodsId = false; // NULL: no goods row
    QByteArray barcode;     // UTF-8 as stored
    bool noBarcode = false;
    double amount = 0;      // as SQLite converts them: NULL and text that is no number give 0
    double subtotal = 0;
    qint64 detailId = 0;
};

// The lines of the orders of the days `from` to `to`, optionally only of goods rows with
// `barcode`. Throws tl::db::DbError.
void scanSaleLines(db::Connection& conn, const QDate& from, const QDate& to, const QString& barcode,
                   const std::function<void(const SaleLine&)>& each);

// The same lines for the charts by time slot, only their order dates and subtotals: each moment
// once, with the subtotals of its lines in the order above.
void scanMomentTotals(db::Connection& conn, const QDate& from, const QDate& to, const QString& barcode,
                      const std::function<void(const QByteArray& date, const std::vector<double>& subtotals)>& each);

}  // namespace tl::reports
