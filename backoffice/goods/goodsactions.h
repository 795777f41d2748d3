// Changes of goods rows shared by the browse and query pages: deleting (a sold row is only
// hidden, so the statistics keep its name and price), clearing all stock and special prices.
#pragma once

#include "backoffice/goods/tejiaprices.h"
#include "store/db.h"

#include <QList>

namespace tl::bo {

// True when any order line names the row.
bool goodsSold(db::Connection& conn, qint64 goodsId);

// Deletes each row never sold and hides (hide=-1) each sold one, in the order given. A failure
// throws DbError; the rows handled before it stay handled.
void deleteGoods(db::Connection& conn, const QList<qint64>& goodsIds);

// Sets the stock of every goods row to 0, hidden rows too.
void zeroAllStock(db::Connection& conn);

// The low-stock threshold: `low_warning` of `setting`; 3 when it is empty.
double lowStockThreshold(db::Connection& conn);

// Fuzzy search text for LIKE ... ESCAPE '\': "%" and "_" match themselves.
QString likePattern(const QString& text);

}  // namespace tl::bo
