// The till's cloud link without windows: the shop ranking and the adverts (their requests, how
// their replies are read and shown), the pictures of the ranking and the online status, and the
// changes push frames make in the database.
#pragma once

#include "common/jsonbody.h"
#include "common/pushframe.h"
#include "store/pushactions.h"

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

// ---- push actions on the database (shared with the back office)
using push::AppAddGoods;
using push::AppCheckGoods;
using push::goodsCopyBody;
using push::knownCartRows;
using push::MemberExists;

}  // namespace tl::till::online
