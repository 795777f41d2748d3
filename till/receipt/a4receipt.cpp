/*
 * Lays out and stores the A4 receipt of a sale. The order's lines come from the database through
 * orderRows, and the sale's values come in as an A4Receipt. saveA4Receipt and loadA4Receipt
 * round-trip that struct through a JSON file, so a reprint can draw the same page again. A4Report
 * turns an A4Receipt into a list of bands stacked top to bottom. Each band holds items placed in
 * millimetres from the band's top-left corner across the kWidth printable width.
 */
#include "till/receipt/a4receipt.h"
#include "common/livefile.h"

#include "common/numbers.h"
#include "common/printfonts.h"
#include "store/db.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace tl::till {

namespace {

const QString kYaHei = printfonts::sans();   // "微软雅黑"
const QString kSong = printfonts::serif();   // "宋体"
// Every full-width item and the dotted rules span this width. The four row columns end exactly on
// it: 80 + 25 + 30 + 35 = 170.
const double kWidth = 170;   // A4 210 mm less 20 mm margins on both sides

// Builds one text item with the receipt's usual defaults: 10 point, left and vertically centred,
// not bold, serif family. Callers override only what differs, such as the right-aligned number
// columns.
report::Item text(double x, double y, double w, double h, const QString& s, double points = 10,
                  int align = Qt::AlignLeft | Qt::AlignVCenter, bool bold = false, const QString& family = kSong)
{
    report::Item i;
    i.kind = report::Item::Text;
    i.rect = QRectF(x, y, w, h);
    i.text = s;
    i.points = points;
    i.align = align;
    i.bold = bold;
    i.family = family;
    return i;
}

// A 3-high band holding one dotted rule across the whole width, used to separate header, rows and
// footer.
report::Band rule()
{
    report::Item i;
    i.kind = report::Item::DottedRule;
    i.rect = QRectF(0, 0, kWidth, 3);
    return report::Band{3, {i}};
}

bool loadable(const QString& file)
{
    // A stored path that names the live database is no picture: reading it would drop our locks.
    return !file.isEmpty() && QFileInfo::exists(file) && !livefile::isLive(file);
}

}  // namespace

std::vector<A4Receipt::Row> orderRows(db::Connection& conn, const QString& orderNo)
{
    // The left join keeps an order line whose goods row is gone, with its name coming back empty.
    // There is no order by, so rows arrive in whatever order the query returns them.
    db::Query q(conn, QStringLiteral("select order_detail.goods_id,name,price,order_detail.amount as amount,"
                                     "subtotal as total from order_detail left join goods on "
                                     "goods.goods_id=order_detail.goods_id where order_id=:order_id"));
    q.bind(QStringLiteral("order_id"), orderNo);
    q.open();
    std::vector<A4Receipt::Row> rows;
    for (q.first(); !q.eof(); q.next())
        rows.push_back({q.text(QStringLiteral("name")), q.number(QStringLiteral("amount")),
                        q.number(QStringLiteral("price")), q.number(QStringLiteral("total"))});
    return rows;
}

bool saveA4Receipt(const QString& path, const A4Receipt& r)
{
    QJsonObject values;
    for (auto it = r.values.cbegin(); it != r.values.cend(); ++it)
        values.insert(it.key(), it.value());
    QJsonArray rows;
    // Each row is stored as a positional array [name, amount, price, total]. loadA4Receipt reads
    // it back by these indexes, so the two must keep the same order.
    for (const A4Receipt::Row& row : r.rows)
        rows.append(QJsonArray{row.name, row.amount, row.price, row.total});
    // The moment keeps whole seconds only; milliseconds are lost on the round trip.
    QJsonObject o{{QStringLiteral("moment"), r.moment.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
                  {QStringLiteral("values"), values},
                  {QStringLiteral("rows"), rows},
                  {QStringLiteral("logo"), r.logo},
                  {QStringLiteral("qrcode"), r.qrcode}};
    const QByteArray bytes = QJsonDocument(o).toJson();
    QSaveFile f(path);
    // QSaveFile replaces the target only on commit, after every byte was written. A short write or
    // failed open leaves any earlier prev file untouched.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

bool loadA4Receipt(const QString& path, A4Receipt& r)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    // The receipt is cleared only once the file parsed as a JSON object, so an unreadable file
    // leaves the caller's receipt as it was.
    r = A4Receipt{};
    r.moment = QDateTime::fromString(o.value(QStringLiteral("moment")).toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QJsonObject values = o.value(QStringLiteral("values")).toObject();
    for (auto it = values.begin(); it != values.end(); ++it)
        r.values.insert(it.key(), it.value().toString());
    for (const QJsonValue& v : o.value(QStringLiteral("rows")).toArray()) {
        const QJsonArray a = v.toArray();
        // A short or malformed row array still yields a row: missing entries read as an empty name
        // or 0.
        r.rows.push_back({a.at(0).toString(), a.at(1).toDouble(), a.at(2).toDouble(), a.at(3).toDouble()});
    }
    r.logo = o.value(QStringLiteral("logo")).toString();
    r.qrcode = o.value(QStringLiteral("qrcode")).toString();
    // Success hangs on the moment alone. A file with values and rows but no parsable moment
    // returns false, even though the receipt has already been filled from it.
    return r.moment.isValid();
}

report::Report A4Report(const A4Receipt& r)
{
    // A missing key yields an empty string, so its label prints with nothing after it.
    auto v = [&r](const char* key) { return r.values.value(QString::fromUtf8(key)); };
    report::Report rep;
    std::vector<report::Band>& bands = rep.bands;

    // Header.
    if (loadable(r.logo)) {
        report::Item logo;
        logo.kind = report::Item::Picture;
        logo.rect = QRectF(0, 0, 40, 20);
        logo.text = r.logo;
        // The band is 21 high for the 20-high picture, leaving 1 below it. No band at all is added
        // when the logo cannot be loaded.
        bands.push_back({21, {logo}});
    }
    bands.push_back({12, {text(0, 0, kWidth, 12, v("小票标题"), 18, Qt::AlignCenter, true, kYaHei)}});
    bands.push_back(rule());
    bands.push_back({7,
                     {text(0, 0, 50, 7, QStringLiteral("单号:") + v("dh")),
                      text(50, 0, 40, 7, QStringLiteral("收银员:") + v("syy")),
                      text(90, 0, 40, 7, QStringLiteral("日期:") + r.moment.toString(QStringLiteral("yyyy-MM-dd"))),
                      text(130, 0, 40, 7, QStringLiteral("时间:") + r.moment.toString(QStringLiteral("hh:mm:ss")))}});
    bands.push_back({7,
                     {text(0, 0, 50, 7, QStringLiteral("客户:") + v("hy")),
                      text(50, 0, 40, 7, QStringLiteral("类型:") + v("lx")),
                      text(90, 0, 80, 7, QStringLiteral("销售:") + v("xsy"))}});
    bands.push_back(rule());
    const int right = Qt::AlignRight | Qt::AlignVCenter;
    bands.push_back({7,
                     {text(0, 0, 80, 7, QStringLiteral("商品名称")), text(80, 0, 25, 7, QStringLiteral("数量"), 10, right),
                      text(105, 0, 30, 7, QStringLiteral("单价"), 10, right),
                      text(135, 0, 35, 7, QStringLiteral("金额"), 10, right)}});

    // Rows.
    double count = 0;
    for (const A4Receipt::Row& row : r.rows) {
        // The 总数 footer is the sum of quantities, not of line counts. For example, rows with
        // amounts 2 and 1.5 print 3.5.
        count += row.amount;
        bands.push_back({6,
                         {text(0, 0, 80, 6, row.name), text(80, 0, 25, 6, num::FloatToStr(row.amount), 10, right),
                          text(105, 0, 30, 6, num::Format2f(row.price), 10, right),
                          text(135, 0, 35, 6, num::Format2f(row.total), 10, right)}});
    }

    // Footer.
    bands.push_back(rule());
    bands.push_back({7,
                     {text(0, 0, 50, 7, QStringLiteral("总数: ") + num::FloatToStr(count)),
                      text(50, 0, 60, 7, QStringLiteral("应收:") + v("ysje")),
                      text(110, 0, 60, 7, QStringLiteral("实收:") + v("ssje"))}});
    bands.push_back({7,
                     {text(0, 0, 50, 7, QStringLiteral("银联:") + v("yl")),
                      text(50, 0, 60, 7, QStringLiteral("收来现金:") + v("xj")),
                      text(110, 0, 60, 7, QStringLiteral("找零:") + v("zl"))}});
    bands.push_back({7,
                     {text(0, 0, 50, 7, QStringLiteral("卡付:") + v("kf")),
                      text(50, 0, 60, 7, QStringLiteral("卡余额:") + v("kye"))}});
    bands.push_back({7,
                     {text(0, 0, 50, 7, QStringLiteral("本次积分:") + v("bcjf")),
                      text(50, 0, 60, 7, QStringLiteral("可兑积分:") + v("kdjf"))}});
    bands.push_back({8, {text(0, 0, kWidth, 8, v("底部欢迎词"), 11, Qt::AlignCenter)}});
    const QString extra = v("附加文本");
    if (!extra.trimmed().isEmpty()) {
        // The height grows with the line count of the trimmed text. For example, "a\nb" gives 2
        // lines, so a 12-high band; a wrapped long line can still need more room than this.
        const int lines = int(extra.trimmed().count(QLatin1Char('\n'))) + 1;
        report::Item item = text(0, 0, kWidth, 6.0 * lines, extra.trimmed(), 10, Qt::AlignLeft | Qt::AlignTop);
        item.wrap = true;
        bands.push_back({6.0 * lines, {item}});
    }
    if (loadable(r.qrcode)) {
        report::Item qr;
        qr.kind = report::Item::Picture;
        // The 42-square code sits 2 down in a 45 band, leaving 1 below it.
        qr.rect = QRectF(0, 2, 42, 42);
        qr.text = r.qrcode;
        bands.push_back({45, {qr}});
    }
    return rep;
}

}  // namespace tl::till
