// Every write of special prices (`tejia`): from the goods pages ("设置特价") and from the
// promotions page (a typed price, one discount for all, deleting). Each runs in one transaction.
#pragma once

#include "store/db.h"

#include <QList>
#include <QString>

namespace tl::bo {

// The retail price of each row becomes its special price (a row already there is replaced),
// all or nothing.
void setSpecialPrices(db::Connection& conn, const QList<qint64>& goodsIds);

// A typed special price: a number ≥ 0 with at most two decimals. Empty when it was stored, else
// the warning. Throws db::DbError.
QString setSpecialPrice(db::Connection& conn, qint64 goodsId, const QString& text);

// Every special price whose goods row exists with a retail price becomes that price × percent /
// 100, rounded to one decimal; special prices of missing goods or goods without a price stay.
// Returns the number of changed rows. Throws db::DbError.
int applyUniformDiscount(db::Connection& conn, int percent);

// Deletes the special prices of these goods, all or nothing. Throws db::DbError.
void deleteSpecialPrices(db::Connection& conn, const QList<qint64>& goodsIds);

}  // namespace tl::bo
