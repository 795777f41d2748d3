// The stock sync request "/common/goods/update_goods_number": after a local stock change the
// cloud's copy of the goods row gets the stored stock and sold count again.
#pragma once

#include "common/jsonbody.h"

#include <QString>

namespace tl::db { class Connection; }

namespace tl::stock {

inline constexpr const char* kStockSyncPath = "/common/goods/update_goods_number";

// The body for one goods row as stored now: shopid, fendian "0", goods_id, amount, sold (numbers
// in the general format, NULL as empty text). Throws DbError; a missing row gives empty values.
JsonBody StockSyncBody(db::Connection& conn, const QString& shopId, qint64 goodsId);

// Reads the row and posts the body on a thread of its own (nobody reads the reply). Does nothing
// offline or without a cloud shop id; a database error reading the row sends nothing. Returns
// whether a post was started. Call after the change has been committed.
bool SendStockSync(db::Connection& conn, bool isOnline, const QString& shopId, qint64 goodsId);

}  // namespace tl::stock
