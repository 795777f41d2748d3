/*
 * Books and deletes stock movements in table goodschange. BookMovement parses the amount, lowers
 * goods.amount and inserts the movement row, all inside one transaction. DeleteMovement reads the
 * record's goods_id before it deletes the record, so the caller still learns which item was
 * touched.
 */
#include "backoffice/stock/movements.h"

#include "common/numbers.h"
#include "store/db.h"

namespace tl::stock {

MovementResult BookMovement(db::Connection& conn, const MovementInput& in)
{
    bool ok = false;
    // A blank text and an unparsable one both give NoAmount, and this check runs before any
    // database work.
    const double amount = num::StrToFloatDef(in.amountText, 0, &ok);
    if (in.amountText.trimmed().isEmpty() || !ok)
        return MovementResult::NoAmount;
    db::Transaction tx(conn);
    db::Query q(conn);
    // A changed-row count of 0 means the goods_id matched nothing; returning here, before commit,
    // writes nothing.
    if (db::ExecQuerySQL(q, QStringLiteral("update goods set amount=amount-(:amount) where goods_id=:goods_id"),
                         {{QStringLiteral(":amount"), amount}, {QStringLiteral(":goods_id"), in.goodsId}})
        == 0)
        return MovementResult::GoodsGone;
    db::ExecQuerySQL(q,
                     QStringLiteral("insert into goodschange(barcode,amount,name,guige,reason,change_date,goods_id,remark)"
                                    "values(:barcode,:amount,:name,:guige,:reason,:change_date,:goods_id,:remark)"),
                     {{QStringLiteral(":barcode"), in.barcode},
                      {QStringLiteral(":amount"), amount},
                      {QStringLiteral(":name"), in.name},
                      {QStringLiteral(":guige"), in.guige},
                      {QStringLiteral(":reason"), in.reason},
                      {QStringLiteral(":change_date"), in.date.toString(QStringLiteral("yyyy-MM-dd"))},
                      {QStringLiteral(":goods_id"), QString::number(in.goodsId)},
                      {QStringLiteral(":remark"), in.remark}});
    tx.commit();
    return MovementResult::Booked;
}

qint64 DeleteMovement(db::Connection& conn, qint64 changeId)
{
    db::Query q(conn);
    db::OpenReadOnlySQL(q, QStringLiteral("select goods_id from goodschange where change_id=:id"), {{QStringLiteral(":id"), changeId}});
    // An empty result gives 0, the value returned for a record that is already gone; the delete
    // below then removes nothing.
    const qint64 goodsId = q.isEmpty() ? 0 : q.value(0).toLongLong();
    // Only the movement row is removed; goods.amount keeps the lowered stock.
    db::ExecQuerySQL(q, QStringLiteral("delete from goodschange where change_id=:id"), {{QStringLiteral(":id"), changeId}});
    return goodsId;
}

}  // namespace tl::stock
