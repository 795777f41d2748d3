// Purchase lines (table `goodsIn`) as the purchases page searches, totals, edits and deletes
// them, and the suppliers (table `supplier`).
#pragma once

#include "store/db.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace tl::stock {

enum class PurchaseSearchKind { None, Batch, Supplier, Barcode, Today, Month, Year };

// One search of the page: the condition on `goodsIn` with its bound values. The same condition
// filters the list and its footers.
struct PurchaseSearch {
    PurchaseSearchKind kind = PurchaseSearchKind::None;
    QString where;
    db::Params params;
    bool valid() const { return kind != PurchaseSearchKind::None; }
    // `goodInqrytype`: 1 batch, 2 supplier, 3 barcode or period.
    int queryType() const;
};

// Empty input gives an invalid search. A supplier name no supplier has finds nothing.
PurchaseSearch BatchSearch(const QString& batch);
PurchaseSearch BarcodeSearch(const QString& barcode);
PurchaseSearch SupplierSearch(db::Connection& conn, const QString& supplierName);   // throws DbError
// Today, this month, this year (from `day`): ranges on the stored text, so dates with a time
// of day count and an index serves.
PurchaseSearch PeriodSearch(PurchaseSearchKind kind, const QDate& day);

struct PurchaseTotals {
    int lines = 0;
    double cost = 0;     // total(costprice*amount)
    double amount = 0;   // total(amount)
};
PurchaseTotals SearchTotals(db::Connection& conn, const PurchaseSearch& search);   // throws DbError

// The table and fields of the list (a join the paged model reads by `in_id`).
QString PurchaseListTable();

// Supplier names in table order.
QStringList SupplierNames(db::Connection& conn);   // throws DbError

struct PurchaseEdit {
    qint64 inId = 0;
    QString supplierName;
    double cost = 0;
    QString amountText;
    QDate date;
};
enum class PurchaseEditResult { Saved, NoSupplier, NoAmount, BadAmount, LineGone };
// Writes supplier, cost, amount and date of one line; the stock is left alone. Throws DbError.
PurchaseEditResult SavePurchaseEdit(db::Connection& conn, const PurchaseEdit& edit);

void DeletePurchaseLine(db::Connection& conn, qint64 inId);   // throws DbError

}  // namespace tl::stock
