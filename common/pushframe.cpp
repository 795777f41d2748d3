/*
 * Turns one received push text into a typed Frame or an ignored one. CheckFrame applies the size,
 * JSON, shop and action checks in that order, then fills only the Frame member that matches the
 * action. Its helpers accept loosely typed JSON: numbers may arrive as text or as JSON numbers,
 * and rows as arrays or as JSON text. Every refusal goes through ignored(), which returns a fresh
 * Frame, so no partly filled data leaves a refused frame.
 */
#include "common/pushframe.h"

#include "common/numbers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

#include <cmath>

namespace tl::push {

namespace {

Frame ignored(const char* why)
{
    Frame f;
    f.reason = QString::fromLatin1(why);
    return f;
}

// A scalar field as text: strings as sent, JSON numbers in the general format, booleans as
// "true"/"false"; missing, null, arrays and objects give an empty text.
QString scalarText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return num::FloatToStr(v.toDouble());
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// A number field: a decimal text or a finite JSON number.
bool numberOf(const QJsonValue& v, double* out)
{
    // The text "1e3" is refused by ParseDecimal, while the JSON number 1e3 arrives as 1000 and
    // passes; booleans, arrays, objects and null are refused.
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return false;
        *out = d;
        return true;
    }
    if (v.isString())
        return ParseDecimal(v.toString(), out);
    return false;
}

bool idOf(const QJsonValue& v, qint64* out)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        // JSON numbers must be whole and lie between 1 and 9007199254740992, so 42 passes while
        // 42.5, 0 and -3 fail; the negated range test also refuses NaN.
        if (!(d >= 1 && d <= 9007199254740992.0) || std::floor(d) != d)
            return false;
        *out = qint64(d);
        return true;
    }
    if (v.isString())
        return ParseId(v.toString(), out);
    return false;
}

// An amount that is a whole number above 0 and fits an int.
bool quantityOf(const QJsonValue& v, int* out)
{
    qint64 n = 0;
    // For example, 3 and "3" give 3, while 2.5, 0 and 1000001 are refused, which keeps the cast to
    // int in range.
    if (!idOf(v, &n) || n > 1000000)
        return false;
    *out = int(n);
    return true;
}

// An optional number: empty or missing is 0, anything else must parse.
bool optionalNumber(const QJsonObject& o, const char* key, double* out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // Missing, null and blank text such as "  " read as 0, while "abc" or true make the caller
    // refuse the frame.
    if (v.isUndefined() || v.isNull() || (v.isString() && v.toString().trimmed().isEmpty())) {
        *out = 0;
        return true;
    }
    return numberOf(v, out);
}

bool meantForUs(const QJsonObject& o, const QString& text, const QString& shopId)
{
    if (shopId.isEmpty())
        return false;
    const QJsonValue id = o.value(QLatin1String("shopid"));
    // A present shopid decides alone, even when it is null; without it, a match anywhere in the
    // raw text is enough, including inside another field.
    if (!id.isUndefined())
        return scalarText(id) == shopId;
    return text.contains(shopId);
}

// `rows` as an array, also when sent as a text holding one.
bool rowsArray(const QJsonValue& v, QJsonArray* out)
{
    if (v.isArray()) {
        *out = v.toArray();
        return true;
    }
    if (v.isString()) {
        // A text that is not valid JSON, or holds no array, gives false just as a missing field
        // does.
        const QJsonDocument d = QJsonDocument::fromJson(v.toString().toUtf8());
        if (d.isArray()) {
            *out = d.array();
            return true;
        }
    }
    return false;
}

bool rowsObject(const QJsonValue& v, QJsonObject* out)
{
    if (v.isObject()) {
        *out = v.toObject();
        return true;
    }
    if (v.isString()) {
        const QJsonDocument d = QJsonDocument::fromJson(v.toString().toUtf8());
        if (d.isObject()) {
            *out = d.object();
            return true;
        }
    }
    return false;
}

}  // namespace

bool ParseDecimal(const QString& text, double* value)
{
    // "12", "-3.5", "7." and ".5" match, while "1e3", "1,5" and "0x10" do not; trimming comes
    // first, and texts over 40 characters are refused before the regex.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    const QString t = text.trimmed();
    if (t.size() > 40 || !decimal.match(t).hasMatch())
        return false;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    *value = d;
    return true;
}

bool ParseId(const QString& text, qint64* value)
{
    // At most 18 digits after an optional plus, so toLongLong cannot overflow; "0" and "+0" match
    // but fail the n <= 0 test, and "007" gives 7.
    static const QRegularExpression whole(QStringLiteral("^\\+?\\d{1,18}$"));
    const QString t = text.trimmed();
    if (!whole.match(t).hasMatch())
        return false;
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    if (!ok || n <= 0)
        return false;
    *value = n;
    return true;
}

const char* actionName(Action action)
{
    switch (action) {
    case Action::WxMember: return "pc_wx_member";
    case Action::GoodsAdd: return "app_goods_add";
    case Action::CheckGoods: return "pc_check_goods";
    case Action::CartGoods: return "app_goods";
    case Action::Ignored: break;
    }
    return "ignored";
}

Frame CheckFrame(const QString& text, const QString& shopId)
{
    // The two limits differ for non-ASCII text: 400,000 ideographs are 400,000 QChars but
    // 1,200,000 UTF-8 bytes, above 1,048,576, so only the second test refuses them.
    if (text.size() > kMaxFrameBytes || text.toUtf8().size() > kMaxFrameBytes)
        return ignored("oversized");
    if (shopId.isEmpty())
        return ignored("no shop id");
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return ignored("not a JSON object");
    const QJsonObject o = doc.object();
    if (!meantForUs(o, text, shopId))
        return ignored("other shop");

    const QString action = scalarText(o.value(QLatin1String("action")));
    Frame f;
    if (action == QLatin1String("pc_wx_member")) {
        WxMember& m = f.member;
        m.cardId = scalarText(o.value(QLatin1String("card_id"))).trimmed();
        if (m.cardId.isEmpty())
            return ignored("no card_id");
        // Only the text "true" or JSON true set isNew; "TRUE" or "yes" leave it false.
        m.isNew = scalarText(o.value(QLatin1String("new"))) == QLatin1String("true");
        m.openId = scalarText(o.value(QLatin1String("openid")));
        m.nickName = scalarText(o.value(QLatin1String("nickname")));
        m.headImgUrl = scalarText(o.value(QLatin1String("headimgurl")));
        f.action = Action::WxMember;
    } else if (action == QLatin1String("app_goods_add")) {
        QJsonObject row;
        if (!rowsObject(o.value(QLatin1String("rows")), &row))
            return ignored("rows is no goods object");
        NewGoods& g = f.goods;
        g.barcode = scalarText(row.value(QLatin1String("barcode")));
        g.name = scalarText(row.value(QLatin1String("name")));
        g.goodsNo = scalarText(row.value(QLatin1String("goods_no")));
        g.guige = scalarText(row.value(QLatin1String("guige")));
        if (!optionalNumber(row, "price", &g.price) || !optionalNumber(row, "price2", &g.price2) ||
            !optionalNumber(row, "amount", &g.amount))
            return ignored("malformed number");
        f.action = Action::GoodsAdd;
    } else if (action == QLatin1String("pc_check_goods")) {
        QJsonArray rows;
        if (!rowsArray(o.value(QLatin1String("rows")), &rows) || rows.isEmpty())
            return ignored("no rows");
        for (const QJsonValue& v : rows) {
            const QJsonObject r = v.toObject();
            StockRow s;
            // The amount may be any finite number, zero or negative included; the first bad row
            // refuses the whole frame.
            if (!v.isObject() || !idOf(r.value(QLatin1String("goods_id")), &s.goodsId) ||
                !numberOf(r.value(QLatin1String("amount")), &s.amount))
                return ignored("malformed row");
            f.stock.append(s);
        }
        f.action = Action::CheckGoods;
    } else if (action == QLatin1String("app_goods")) {
        QJsonArray rows;
        if (!rowsArray(o.value(QLatin1String("rows")), &rows))
            return ignored("no rows");
        for (const QJsonValue& v : rows) {
            const QJsonObject r = v.toObject();
            CartRow c;
            // An empty array still gives CartGoods with an empty cart, and rows that fail are
            // skipped, so the cart may hold fewer rows than were sent.
            if (v.isObject() && idOf(r.value(QLatin1String("goods_id")), &c.goodsId) &&
                quantityOf(r.value(QLatin1String("amount")), &c.amount))
                f.cart.append(c);
        }
        f.action = Action::CartGoods;
    } else {
        return ignored("unknown action");
    }
    return f;
}

}  // namespace tl::push
