/*
 * These functions read a goods row's stored amount and sold count and post them to the cloud's
 * stock sync path on a detached thread. SendStockSync checks that the program is online and has a
 * shop id before it touches the database. It catches a DbError from reading the row and returns
 * false, so a failed read posts nothing.
 */
#include "backoffice/stock/stocksync.h"

#include "common/cloudpost.h"
#include "common/numbers.h"
#include "store/db.h"

namespace tl::stock {

JsonBody StockSyncBody(db::Connection& conn, const QString& shopId, qint64 goodsId)
{
    db::Query q(conn);
    db::OpenReadOnlySQL(q, QStringLiteral("select amount,sold from goods where goods_id=:id"), {{QStringLiteral(":id"), goodsId}});
    JsonBody body;
    body.add(QStringLiteral("shopid"), shopId)
        .add(QStringLiteral("fendian"), "0")
        .add(QStringLiteral("goods_id"), goodsId)
        .add(QStringLiteral("amount"), q.isEmpty() ? QString() : num::StoredText(q.value(0)))
        .add(QStringLiteral("sold"), q.isEmpty() ? QString() : num::StoredText(q.value(1)));
    return body;
}

bool SendStockSync(db::Connection& conn, bool isOnline, const QString& shopId, qint64 goodsId)
{
    if (!isOnline || shopId.isEmpty())
        return false;
    try {
        return cloud::PostDetached(isOnline, shopId, QString::fromLatin1(kStockSyncPath), StockSyncBody(conn, shopId, goodsId));
    } catch (const db::DbError&) {
        return false;
    }
}

}  // namespace tl::stock
