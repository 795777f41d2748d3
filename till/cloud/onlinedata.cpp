/*
 * Builds the cloud request bodies for the shop rank and the adverts, reads their replies, and
 * paints the rank medals and the online dot in code. GetShopRank and QueryAdverts post through
 * cloud::PostApi and pass the reply to a reader. Each reader returns nullopt unless the reply says
 * true. rankView turns the "number,money,percent" text made by shopRankText into an index into
 * rankPictures plus a hint. ReportAdvertShown posts through cloud::PostDetached.
 */
#include "till/cloud/onlinedata.h"

#include "common/cloudops.h"
#include "common/cloudpost.h"
#include "common/cloudreply.h"
#include "common/numbers.h"
#include "store/db.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace tl::till::online {

JsonBody shopRankBody(const QString& shopId)
{
    JsonBody b;
    b.add(QStringLiteral("shopid"), shopId);
    return b;
}

std::optional<QString> shopRankText(const QString& reply)
{
    if (!cloud::ReplySaysTrue(reply))
        return std::nullopt;
    const cloud::ReplyFields f(reply);
    const QString number = f.str(QStringLiteral("number"));
    const QString money = f.str(QStringLiteral("total_money"));
    const QString percent = f.str(QStringLiteral("percent"));
    // All three fields are read first, and f.ok() is checked once after them. If it reports a
    // problem, no partial text is returned.
    if (!f.ok())
        return std::nullopt;
    return number + QLatin1Char(',') + money + QLatin1Char(',') + percent;
}

std::optional<QString> GetShopRank(const QString& shopId)
{
    return shopRankText(cloud::PostApi(QStringLiteral("/common/shop/bank"), shopRankBody(shopId)));
}

RankView rankView(const QString& text)
{
    RankView v;
    if (text.isEmpty())
        return v;
    const QStringList parts = text.split(QLatin1Char(','));
    // The text needs exactly three non-empty parts. The money part is only checked for being
    // non-empty and never appears in the hint.
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty() || parts[2].isEmpty())
        return v;
    const QString& number = parts[0];
    const QString& percent = parts[2];
    v.show = true;
    v.hint = QStringLiteral("排名：") + number + QStringLiteral("，超过") + percent + QStringLiteral("%的店铺。");
    bool ok = false;
    // A percent that is not a whole number, such as "85.5", reads as 0 and falls into the lowest
    // band. For example, "12,3500,85" gives picture 0 and the full hint, while "12,3500,25" gives
    // picture 2 and only the rank. A negative percent lands in the last branch.
    int p = percent.trimmed().toInt(&ok);
    if (!ok)
        p = 0;   // not a whole number
    if (p >= 0 && p <= 10) {
        v.picture = 3;
        v.hint = QStringLiteral("排名：") + number;
    } else if (p >= 11 && p <= 30) {
        v.picture = 2;
        v.hint = QStringLiteral("排名：") + number;
    } else if (p >= 31 && p <= 70) {
        v.picture = 1;
    } else {
        v.picture = 0;
    }
    // A rank containing '+' always gets the short hint, whatever the percent.
    if (number.contains(QLatin1Char('+')))
        v.hint = QStringLiteral("排名：") + number;
    return v;
}

namespace {

// A medal: a ribbon and a disc with stars, the better ranks in warmer metals.
QPixmap medal(const QColor& disc, const QColor& rim, int stars)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 40, 40));
    p.drawPolygon(QPolygonF({QPointF(9, 0), QPointF(15, 0), QPointF(18, 12), QPointF(12, 12)}));
    p.setBrush(QColor(40, 80, 190));
    p.drawPolygon(QPolygonF({QPointF(17, 0), QPointF(23, 0), QPointF(20, 12), QPointF(14, 12)}));
    p.setBrush(rim);
    p.drawEllipse(QRectF(5, 10, 22, 22));
    p.setBrush(disc);
    p.drawEllipse(QRectF(8, 13, 16, 16));
    p.setBrush(Qt::white);
    // The stars are spread evenly across the 16-pixel disc. With three stars the step is 4, so the
    // centres sit at x 12, 16 and 20 on y 21. With zero stars the loop draws nothing.
    const double step = 16.0 / (stars + 1);
    for (int i = 0; i < stars; ++i) {
        const QPointF c(8 + step * (i + 1), 21);
        QPainterPath star;
        // Ten points alternate between an outer radius of 3.2 and an inner radius of 1.4, 36
        // degrees apart. The first point is straight up.
        for (int k = 0; k < 10; ++k) {
            const double r = (k % 2) ? 1.4 : 3.2;
            const double a = -M_PI / 2 + k * M_PI / 5;
            const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
            k ? star.lineTo(pt) : star.moveTo(pt);
        }
        star.closeSubpath();
        p.drawPath(star);
    }
    return pm;
}

}  // namespace

// The order matches rankView's picture index: 0 is the three-star medal and 3 is the plain one.
QList<QPixmap> rankPictures()
{
    return {medal(QColor(240, 190, 30), QColor(190, 140, 10), 3), medal(QColor(200, 200, 210), QColor(140, 140, 150), 2),
            medal(QColor(205, 127, 50), QColor(150, 90, 30), 1), medal(QColor(150, 190, 150), QColor(100, 140, 100), 0)};
}

QPixmap onlinePicture(bool online)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(online ? QColor(20, 120, 40) : QColor(120, 120, 120), 1.2));
    p.setBrush(online ? QColor(40, 190, 70) : QColor(190, 190, 190));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    // Two arcs of a signal over the disc when online, a cross when not.
    p.setPen(QPen(Qt::white, 1.6));
    p.setBrush(Qt::NoBrush);
    if (online) {
        // drawArc takes angles in sixteenths of a degree. A start of 45 degrees with a span of 90
        // draws an arc over the top.
        p.drawArc(QRectF(4.5, 5.5, 7, 7), 45 * 16, 90 * 16);
        p.drawArc(QRectF(6.5, 8, 3, 3), 45 * 16, 90 * 16);
        p.drawPoint(QPointF(8, 11));
    } else {
        p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    }
    return pm;
}

JsonBody advertQueryBody(const QString& shopId)
{
    JsonBody b;
    b.add(QStringLiteral("shopid"), shopId).add(QStringLiteral("fendian"), "0");
    return b;
}

JsonBody advertShownBody(const QString& shopId, const QString& advertId)
{
    JsonBody b;
    b.add(QStringLiteral("shopid"), shopId).add(QStringLiteral("fendian"), "0").add(QStringLiteral("advert_id"), advertId);
    return b;
}

std::optional<Adverts> readAdverts(const QString& reply)
{
    if (!cloud::ReplySaysTrue(reply))
        return std::nullopt;
    const cloud::ReplyFields f(reply);
    const QString total = f.str(QStringLiteral("total_number"));
    const QList<cloud::ReplyFields> rows = f.objects(QStringLiteral("rows"));
    Adverts a;
    // A field holding the line's separator or a line break would split the line wrongly.
    static const QRegularExpression unsafe(QStringLiteral("[|\\r\\n]"));
    for (const cloud::ReplyFields& r : rows) {
        const QString id = r.str(QStringLiteral("Id"));
        const QString title = r.str(QStringLiteral("title"));
        const QString url = r.str(QStringLiteral("url"));
        // Rows without an id or url are dropped, and so are rows whose fields contain a separator
        // or a line break.
        if (id.trimmed().isEmpty() || url.trimmed().isEmpty() || id.contains(unsafe) || title.contains(unsafe) ||
            url.contains(unsafe))
            continue;
        a.lines << id + QLatin1Char('|') + title + QLatin1Char('|') + url;
    }
    bool ok = false;
    const int n = total.trimmed().toInt(&ok);
    // The count is capped by the lines kept. For example, a total of "5" with 3 usable rows gives
    // 3; a missing, non-numeric or non-positive total gives 0.
    a.num = ok && n > 0 ? std::min<int>(n, int(a.lines.size())) : 0;
    return a;
}

std::optional<Adverts> QueryAdverts(const QString& shopId)
{
    return readAdverts(cloud::PostApi(QStringLiteral("/ad/advert/query"), advertQueryBody(shopId)));
}

bool ReportAdvertShown(bool online, const QString& shopId, const QString& advertId)
{
    // An empty advert id posts nothing and returns false.
    if (advertId.isEmpty())
        return false;
    return cloud::PostDetached(online, shopId, QStringLiteral("/ad/advert/add"), advertShownBody(shopId, advertId));
}

}  // namespace tl::till::online
