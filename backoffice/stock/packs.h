// Pack split pairs (table `goodsSplit`), the restock of one goods row and the sales history of
// one goods row: the work of the three small goods dialogs, on a connection.
#pragma once

#include "store/db.h"

#include <QDateTime>
#include <QString>

namespace tl::stock {

// One side of a pack split as read from `goods`.
struct PackSide {
    qint64 goodsId = 0;   // 0: none
    QString name, guige, unit;
    double price = 0, costprice = 0;
    int ifaddup = 0, ifdis = 0;
};

// The big pack of a barcode (first row when several); false when no goods row has it.
bool LookupBigPack(db::Connection& conn, const QString& barcode, PackSide& out);
// The small unit: a goods row with that barcode other than the big pack itself.
bool LookupSmallUnit(db::Connection& conn, qint64 bigPackId, const QString& barcode, PackSide& out);

struct SplitInput {
    PackSide big;
    qint64 smallId = 0;        // 0: create the small unit from the fields below
    QString smallBarcode, smallName, smallGuige, smallUnit;
    double smallPrice = 0;
    int multiple = 0;
};
enum class SplitResult { Saved, NoMultiple, DearerUnit, Incomplete };
// Creates the small unit when needed (cost = the pack's cost / units, stock 0, the pack's
// discount and points flags, short name from the name) and stores the pair, in one transaction.
// Throws DbError (nothing written).
SplitResult SaveSplit(db::Connection& conn, const SplitInput& in, qint64* smallId = nullptr);

struct RestockInput {
    qint64 goodsId = 0;
    QString barcode, name;
    double price = 0, price2 = 0;
    QString costText;     // empty: the stored cost stays
    QString amountText;
    bool average = true;
};
enum class RestockResult { Saved, NoBarcode, NoName, NoAmount, GoodsGone };
// The cost stored by a restock with averaging: stock below 0 counts as 0; with nothing in stock
// and nothing added the chosen cost.
double AverageCost(double storedStock, double storedCost, double amount, double cost);
// Adds the amount to the stock and sets barcode, name, prices, cost and stock-in time, visible,
// in one transaction (the average from the stock and cost stored at that moment). Throws DbError.
RestockResult Restock(db::Connection& conn, const RestockInput& in, const QDateTime& now);

// The order lines of one goods row, newest first (bound :goods_id).
QString SalesHistorySql();
struct SalesTotals {
    double amount = 0, money = 0;
};

}  // namespace tl::stock
