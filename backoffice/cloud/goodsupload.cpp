/*
 * Builds the goods upload body and posts it. body selects the fixed goods columns in goods_id
 * order and writes each row as a JSON object, with today's date added under `in_date` at a fixed
 * key position. upload opens its own connection and turns a database error into Result::dbError
 * without posting. It then posts the body text to the API URL for kPath, leaving the reply empty
 * when there is no URL.
 */
#include "backoffice/cloud/goodsupload.h"

#include "common/cloudops.h"
#include "common/cloudreply.h"
#include "common/cloudsettings.h"
#include "common/getandpost.h"
#include "common/jsonbody.h"
#include "common/numbers.h"

#include <iterator>

namespace tl::bo::goodsupload {

namespace {

// The goods columns sent, in the order of the row keys (`in_date` is today's date instead).
constexpr const char* kColumns[] = {"goods_id", "barcode", "goods_no", "name",   "costprice", "price",   "guige",
                                    "amount",   "class_name", "price2", "sold", "ifaddup",   "ifdis",   "hide"};
constexpr int kColumnCount = int(std::size(kColumns));
// kColumns[13] is "hide", so the keys run ifdis, in_date, hide: 15 keys for 14 selected columns.
constexpr int kInDateBefore = 13;   // `in_date` stands between ifdis and hide

}  // namespace

QByteArray body(db::Connection& conn, const QString& shopId, const QDate& today)
{
    QStringList keys;
    QString sql = QStringLiteral("select ");
    for (int i = 0; i < kColumnCount; ++i) {
        // The key list gets `in_date` but the SQL does not, so the select's column indices stay
        // equal to kColumns indices.
        if (i == kInDateBefore)
            keys << QStringLiteral("in_date");
        keys << QString::fromLatin1(kColumns[i]);
        sql += (i ? QStringLiteral(",") : QString()) + QString::fromLatin1(kColumns[i]);
    }
    sql += QStringLiteral(" from goods order by goods_id");

    const QByteArray day = today.toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
    JsonRows rows(keys);
    db::Query q(conn, sql);
    q.scan([&](const db::RowReader& r) {
        // Reserved on the first row only, so an empty goods table allocates nothing.
        if (rows.isEmpty())
            rows.reserve(qsizetype(1) << 20);
        for (int i = 0; i < kColumnCount; ++i) {
            // Same position as in the key list, so each value lines up with its key.
            if (i == kInDateBefore)
                rows.add(QByteArrayView(day));
            // Null becomes an empty value, a real goes through FloatToStr, and anything else is
            // sent as its stored bytes.
            if (r.isNull(i))
                rows.add(QByteArrayView());
            else if (r.isReal(i))
                rows.add(num::FloatToStr(r.number(i)));
            else
                rows.add(QByteArrayView(r.bytes(i)));
        }
    });
    // No goods gives an empty body; upload still posts it.
    if (rows.rowCount() == 0)
        return {};
    JsonBody b;
    b.add(QStringLiteral("shopid"), shopId).add(QStringLiteral("fendian"), "0").addArray(QStringLiteral("rows"), rows);
    return b.toUtf8();
}

bool Result::accepted() const { return cloud::ReplySaysTrue(reply); }

Result upload(const Input& in)
{
    Result r;
    QByteArray text;
    try {
        db::Connection conn;
        conn.open(in.dbPath, in.key);
        text = body(conn, in.shopId, in.today);
    } catch (const db::DbError& e) {
        r.dbError = db::describe(e);
        return r;
    }
    const QString url = cloud::ApiUrl(QString::fromLatin1(kPath));
    // With no API URL nothing is posted: reply stays empty while sent() is still true.
    if (!url.isEmpty())
        r.reply = HttpPostText(url, QString::fromUtf8(text));
    return r;
}

}  // namespace tl::bo::goodsupload
