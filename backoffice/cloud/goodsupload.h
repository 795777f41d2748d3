// The goods upload "库存同步到云端": every goods row, hidden ones too, sent to the cloud in one
// request. The body is built from one read of the goods table on a worker with a connection of
// its own; the page only waits for the answer.
#pragma once

#include "store/db.h"

#include <QByteArray>
#include <QDate>
#include <QString>

namespace tl::bo::goodsupload {

inline constexpr const char* kPath = "/common/goods/batch_upload_goods";

// {"shopid", "fendian": "0", "rows": [...]}: one object per goods row in table order with the
// keys goods_id, barcode, goods_no, name, costprice, price, guige, amount, class_name, price2,
// sold, ifaddup, ifdis, in_date, hide; each value the stored field's text (reals in the general
// format, empty for null), `in_date` today ("yyyy-MM-dd"). Empty when there are no goods.
// Throws db::DbError.
QByteArray body(db::Connection& conn, const QString& shopId, const QDate& today);

struct Input {
    QString dbPath;
    QByteArray key;
    QString shopId;
    QDate today;
};

struct Result {
    QString dbError;   // the database could not be read (nothing was sent): the reason in Chinese
    QString reply;     // the cloud's reply; empty when it failed
    bool sent() const { return dbError.isEmpty(); }
    bool accepted() const;   // the reply contains "true"
};

// Opens its own connection, builds the body and posts it (an empty body when there are no
// goods). Blocks: run it on a worker.
Result upload(const Input& in);

}  // namespace tl::bo::goodsupload
