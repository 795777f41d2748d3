// Stock movements (stock taken out without a sale) in table `goodschange`.
#pragma once

#include <QDate>
#include <QString>

namespace tl::db { class Connection; }

namespace tl::stock {

struct MovementInput {
    qint64 goodsId = 0;
    QString barcode, name, guige;
    QString amountText;
    QString reason;
    QDate date;
    QString remark;
};

enum class MovementResult { Booked, NoAmount, GoodsGone };

// Lowers the goods row's stock by the amount and stores the movement, in one transaction.
// NoAmount when the amount text is empty or no number; GoodsGone (nothing written) when the goods
// row no longer exists. Throws DbError (nothing written).
MovementResult BookMovement(db::Connection& conn, const MovementInput& in);

// Deletes one movement record (the stock is not given back); returns its goods_id (0 when the
// record was gone). Throws DbError.
qint64 DeleteMovement(db::Connection& conn, qint64 changeId);

}  // namespace tl::stock
