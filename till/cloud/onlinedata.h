// The till's cloud link without windows: the shop ranking and the adverts (their requests, how
// their replies are read and shown), the pictures of the ranking and the online status, and the
// changes push frames make in the database.
#pragma once

#include "common/jsonbody.h"
#include "common/pushframe.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tl::db { class Connection; }

namespace tl::till::online {

// ---- ranking ("/common/shop/bank")
JsonBody shopRankBody(const QString& shopId);
// The text handed to the sale screen: number + "," + total_money + "," + percent; nothing when
// the reply does not say "true" or lacks a field.
std::optional<QString> shopRankText(const QString& reply);
// Blocking: the request and its reading (worker thread).
std::optional<QString> GetShopRank(const QString& shopId);

struct RankView {
    bool show = false;   // false: the text was empty or incomplete, nothing changes
    int picture = 0;     // 0 (best) to 3
    QString hint;
};
// What `topImage` shows for a ranking text.
RankView rankView(const QString& text);
// The four ranking pictures (32 x 32), index 0 the best; and the online status pictures.
QList<QPixmap> rankPictures();
QPixmap onlinePicture(bool online);

// ---- adverts ("/ad/advert/query", "/ad/advert/add")
struct Adverts {
    QStringList lines;   // Id + "|" + title + "|" + url
    int num = 0;         // how many of them the checkout picks from (never more than the lines)
};
JsonBody advertQueryBody(const QString& shopId);
JsonBody advertShownBody(const QString& shopId, const QString& advertId);
std::optional<Adverts> readAdverts(const QString& reply);
std::optional<Adverts> QueryAdverts(const QString& shopId);
// Posts "/ad/advert/add" on a thread of its own when online with a shop id and an advert id;
// true when a post was started.
bool ReportAdvertShown(bool online, const QString& shopId, const QString& advertId);

// ---- push actions on the database
// A member row with this card number exists.
bool MemberExists(db::Connection& conn, const QString& cardId);
// The goods of "app_goods_add" as a new row; its goods id. Throws db::DbError.
qint64 AppAddGoods(db::Connection& conn, const push::NewGoods& goods);
// The cloud copy of a goods row ("/common/goods/add_one_goods"), read back from the database.
JsonBody goodsCopyBody(db::Connection& conn, qint64 goodsId, const QString& shopId);
// "pc_check_goods": every known goods gets its amount, in one transaction; unknown goods are
// skipped. Returns how many rows changed. Throws db::DbError (nothing changed then).
int AppCheckGoods(db::Connection& conn, const QList<push::StockRow>& rows);
// The cart rows whose goods exist, in order.
QList<push::CartRow> knownCartRows(db::Connection& conn, const QList<push::CartRow>& rows);

}  // namespace tl::till::online
