// The changes the phone's push frames make in the database, shared by the till and the back
// office (whichever of the two acts on a frame). Every statement binds its values.
#pragma once

#include "common/jsonbody.h"
#include "common/pushframe.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

namespace tl::db {
class Connection;
class Query;
}  // namespace tl::db

namespace tl::push {

// The end date of a card made today.
inline QDate defaultEndDate(const QDate& today) { return today.addDays(730); }

// A member row with this card number exists.
bool MemberExists(db::Connection& conn, const QString& cardId);

// Inserts a WeChat member row (today, today + 730 days, exchange 0) with its nickname and
// head-picture bitmap (empty: none). Throws db::DbError (a taken card number among others).
void insertWxMember(db::Query& q, const QString& cardId, const QString& openId, const QString& nickName,
                    const QByteArray& headPicture, const QDate& today);

// Stores a member's head-picture bitmap, fetched after the row was written.
void storeHeadPicture(db::Query& q, const QString& cardId, const QByteArray& headPicture);

// The goods of "app_goods_add" as a new row (short name from the name's pinyin initials); its
// goods id. Throws db::DbError.
qint64 AppAddGoods(db::Connection& conn, const NewGoods& goods);

// The cloud copy of a goods row ("/common/goods/add_one_goods"), read back from the database.
JsonBody goodsCopyBody(db::Connection& conn, qint64 goodsId, const QString& shopId);

// "pc_check_goods": every known goods gets its amount, in one transaction; unknown goods are
// skipped. Returns how many rows changed. Throws db::DbError (nothing changed then).
int AppCheckGoods(db::Connection& conn, const QList<StockRow>& rows);

// The cart rows whose goods exist, in order.
QList<CartRow> knownCartRows(db::Connection& conn, const QList<CartRow>& rows);

}  // namespace tl::push
