#include "backoffice/reports/chartfigures.h"

#include "store/db.h"

#include <QHash>

#include <string>
#include <unordered_map>

#include <algorithm>
#include <functional>

namespace tl::reports {

namespace {

const QString kDay = QStringLiteral("yyyy-MM-dd");

const char* const kMonths[] = {"一月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月", "十一月", "十二月"};

struct LineRow {
    QString date;   // order_date as stored
    QVariant goodsId;
    QString barcode;
    double amount = 0, subtotal = 0;
};

// The order lines of the days `from` to `to` (optionally of the goods rows with `barcode`), one at
// a time: driven from the order date index, the lines by order number.
void scanLines(db::Connection& conn, const QDate& from, const QDate& to, const QString& barcode,
               const std::function<void(const db::RowReader&)>& row)
{
    QString sql = QStringLiteral("select o.order_date,d.goods_id,d.barcode,d.amount,d.subtotal from orderlist o "
                                 "cross join order_detail d on d.order_id=o.order_id ");
    if (!barcode.isEmpty())
        sql += QStringLiteral("join goods g on g.goods_id=d.goods_id ");
    sql += QStringLiteral("where o.order_date>=:from and o.order_date<:to");
    if (!barcode.isEmpty())
        sql += QStringLiteral(" and g.barcode=:barcode");
    db::Query q(conn, sql);
    q.bind(QStringLiteral(":from"), from.toString(kDay)).bind(QStringLiteral(":to"), to.addDays(1).toString(kDay));
    if (!barcode.isEmpty())
        q.bind(QStringLiteral(":barcode"), barcode);
    q.scan(row);
}

bool knownBarcode(db::Connection& conn, const QString& barcode)
{
    db::Query q(conn, QStringLiteral("select 1 from goods where barcode=:b limit 1"));
    q.bind(QStringLiteral(":b"), barcode);
    q.open();
    return !q.isEmpty();
}

// The stored day of a line ("yyyy-MM-dd").
QDate dayOf(const db::RowReader& r) { return QDate::fromString(QString::fromUtf8(r.bytes(0).left(10)), kDay); }

// Goods summed by goods row and barcode, in the order first met.
struct GoodsSum {
    QVariant goodsId;
    QString barcode;
    double value = 0;
};

// The key of a line's goods: its goods row (or none) and its barcode (or none), as raw bytes.
std::string goodsKey(const db::RowReader& r, int idColumn, int barcodeColumn)
{
    std::string key;
    const bool noId = r.isNull(idColumn);
    const qint64 id = noId ? 0 : r.value(idColumn).toLongLong();
    key.append(noId ? "N" : "I");
    key.append(reinterpret_cast<const char*>(&id), sizeof id);
    key.append(r.isNull(barcodeColumn) ? "N" : "B");
    const QByteArray bytes = r.bytes(barcodeColumn);
    key.append(bytes.constData(), size_t(bytes.size()));
    return key;
}

std::vector<GoodsSum> sumByGoods(db::Connection& conn, const QDate& from, const QDate& to,
                                 const std::function<double(const db::RowReader&)>& value)
{
    std::unordered_map<std::string, size_t> index;
    std::vector<GoodsSum> sums;
    scanLines(conn, from, to, QString(), [&](const db::RowReader& r) {
        auto [it, added] = index.try_emplace(goodsKey(r, 1, 2), sums.size());
        if (added)
            sums.push_back({r.value(1), QString::fromUtf8(r.bytes(2)), 0});
        sums[it->second].value += value(r);
    });
    return sums;
}

QString goodsName(db::Query& q, const QVariant& goodsId)
{
    if (goodsId.isNull())
        return {};
    q.bind(QStringLiteral(":id"), goodsId);
    q.open();
    return q.isEmpty() ? QString() : q.text(QStringLiteral("name"));
}

} // namespace

int SqliteWeek(const QDate& day)
{
    const int yday = day.dayOfYear() - 1;
    const int mondayBased = day.dayOfWeek() - 1;   // Monday 0 .. Sunday 6
    return (yday + 7 - mondayBased) / 7;
}

ChartFigures GoodsRanking::run(db::Connection& conn) const
{
    ChartFigures f;
    f.title = m_money ? QStringLiteral("销售金额分析") : QStringLiteral("销售量分析");
    f.axisTitle = m_money ? QStringLiteral("销售金额") : QStringLiteral("销售数量");
    f.seriesTitles = {f.title};
    f.series.resize(1);
    db::ReadTransaction read(conn);
    std::vector<GoodsSum> sums = sumByGoods(conn, m_from, m_to, [this](const db::RowReader& r) { return r.number(m_money ? 4 : 3); });
    std::stable_sort(sums.begin(), sums.end(), [](const GoodsSum& a, const GoodsSum& b) { return a.value > b.value; });
    db::Query name(conn, QStringLiteral("select name from goods where goods_id=:id"));
    double others = 0;
    for (size_t i = 0; i < sums.size(); ++i) {
        if (i < 9) {
            f.labels << goodsName(name, sums[i].goodsId);
            f.series[0].push_back(sums[i].value);
        } else {
            others += sums[i].value;
        }
    }
    f.labels << QStringLiteral("其他");
    f.series[0].push_back(others);
    return f;
}

ChartFigures HourlyTurnover::run(db::Connection& conn) const
{
    ChartFigures f;
    f.title = QStringLiteral("时间段分析");
    f.axisTitle = QStringLiteral("营业额");
    f.seriesTitles = {QStringLiteral("营业额")};
    f.series.assign(1, std::vector<double>(24, 0));
    for (int h = 0; h < 24; ++h)
        f.labels << QString::number(h);
    db::ReadTransaction read(conn);
    scanLines(conn, QDate(m_today.year(), 1, 1), m_today, QString(), [&f](const db::RowReader& r) {
        // strftime('%H'): a moment's hour, "00" for a bare date.
        const QByteArray stored = r.bytes(0);
        int hour = 0;
        if (stored.size() >= 13 && (stored[10] == ' ' || stored[10] == 'T'))
            hour = stored.mid(11, 2).toInt();
        if (hour >= 0 && hour < 24)
            f.series[0][size_t(hour)] += r.number(4);
    });
    return f;
}

ChartFigures YearOnYear::run(db::Connection& conn) const
{
    ChartFigures f;
    f.title = QStringLiteral("和去年同比分析");
    f.axisTitle = QStringLiteral("营业额");
    const int year = m_today.year();
    db::ReadTransaction read(conn);
    if (!m_barcode.isEmpty() && !knownBarcode(conn, m_barcode)) {
        f.unknownBarcode = true;
        return f;
    }
    f.seriesTitles = {QString::number(year - 1) + QStringLiteral("营业额"), QString::number(year) + QStringLiteral("营业额")};
    const int n = m_today.month();
    f.series.assign(2, std::vector<double>(size_t(n), 0));
    for (int m = 0; m < n; ++m)
        f.labels << QString::fromUtf8(kMonths[m]) + QStringLiteral("份");
    scanLines(conn, QDate(year - 1, 1, 1), m_today, m_barcode, [&](const db::RowReader& r) {
        const QDate d = dayOf(r);
        if (!d.isValid() || d.month() > n)
            return;
        const int s = d.year() == year ? 1 : (d.year() == year - 1 ? 0 : -1);
        if (s >= 0)
            f.series[size_t(s)][size_t(d.month() - 1)] += r.number(4);
    });
    return f;
}

ChartFigures DayRing::run(db::Connection& conn) const
{
    ChartFigures f;
    f.title = QString::number(m_n) + QStringLiteral("天环比分析");
    f.axisTitle = QStringLiteral("营业额");
    f.seriesTitles = {QStringLiteral("营业额")};
    f.series.resize(1);
    db::ReadTransaction read(conn);
    if (!m_barcode.isEmpty() && !knownBarcode(conn, m_barcode)) {
        f.unknownBarcode = true;
        return f;
    }
    const QDate first = m_today.addDays(-(m_n - 1));
    f.series[0].assign(size_t(m_n), 0);
    for (int i = 0; i < m_n; ++i)
        f.labels << first.addDays(i).toString(QStringLiteral("MM-dd"));
    scanLines(conn, first, m_today, m_barcode, [&](const db::RowReader& r) {
        const qint64 i = first.daysTo(dayOf(r));
        if (i >= 0 && i < m_n)
            f.series[0][size_t(i)] += r.number(4);
    });
    return f;
}

ChartFigures WeekRing::run(db::Connection& conn) const
{
    ChartFigures f;
    f.title = QString::number(m_n) + QStringLiteral("周环比分析");
    f.axisTitle = QStringLiteral("营业额");
    f.seriesTitles = {QStringLiteral("营业额")};
    f.series.resize(1);
    db::ReadTransaction read(conn);
    if (!m_barcode.isEmpty() && !knownBarcode(conn, m_barcode)) {
        f.unknownBarcode = true;
        return f;
    }
    const QDate monday = m_today.addDays(-(m_today.dayOfWeek() - 1));
    const QDate first = monday.addDays(-7 * (m_n - 1));
    f.series[0].assign(size_t(m_n), 0);
    for (int i = 0; i < m_n; ++i) {
        const QDate last = i == m_n - 1 ? m_today : first.addDays(7 * i + 6);
        f.labels << QStringLiteral("第%1周").arg(SqliteWeek(last) + 1);
    }
    scanLines(conn, first, m_today, m_barcode, [&](const db::RowReader& r) {
        const qint64 days = first.daysTo(dayOf(r));
        if (days >= 0 && days / 7 < m_n)
            f.series[0][size_t(days / 7)] += r.number(4);
    });
    return f;
}

ChartFigures MonthRing::run(db::Connection& conn) const
{
    ChartFigures f;
    f.title = QString::number(m_n) + QStringLiteral("月环比分析");
    f.axisTitle = QStringLiteral("营业额");
    f.seriesTitles = {QStringLiteral("营业额")};
    f.series.resize(1);
    db::ReadTransaction read(conn);
    if (!m_barcode.isEmpty() && !knownBarcode(conn, m_barcode)) {
        f.unknownBarcode = true;
        return f;
    }
    const QDate first = QDate(m_today.year(), m_today.month(), 1).addMonths(-(m_n - 1));
    f.series[0].assign(size_t(m_n), 0);
    for (int i = 0; i < m_n; ++i)
        f.labels << QString::fromUtf8(kMonths[first.addMonths(i).month() - 1]);
    scanLines(conn, first, m_today, m_barcode, [&](const db::RowReader& r) {
        const QDate d = dayOf(r);
        if (!d.isValid())
            return;
        const int i = (d.year() - first.year()) * 12 + d.month() - first.month();
        if (i >= 0 && i < m_n)
            f.series[0][size_t(i)] += r.number(4);
    });
    return f;
}

ChartFigures ProfitTop10::run(db::Connection& conn) const
{
    ChartFigures f;
    f.title = QStringLiteral("销售利润前十名分析");
    f.axisTitle = QStringLiteral("营业额");
    f.seriesTitles = {QStringLiteral("利润")};
    f.series.resize(1);
    db::ReadTransaction read(conn);
    // The cost of each goods row met, read once.
    QHash<qint64, double> costs;
    db::Query cost(conn, QStringLiteral("select ifnull(costprice,0) as c,name from goods where goods_id=:id"));
    cost.keepPrepared();
    std::vector<GoodsSum> sums = sumByGoods(conn, m_from, m_to, [&](const db::RowReader& r) {
        double c = 0;
        if (!r.isNull(1)) {
            const qint64 id = r.value(1).toLongLong();
            auto it = costs.find(id);
            if (it == costs.end()) {
                cost.bind(QStringLiteral(":id"), id);
                cost.open();
                it = costs.insert(id, cost.isEmpty() ? 0 : cost.number(QStringLiteral("c")));
            }
            c = *it;
        }
        return r.number(4) - c * r.number(3);
    });
    cost.keepPrepared(false);
    std::stable_sort(sums.begin(), sums.end(), [](const GoodsSum& a, const GoodsSum& b) { return a.value > b.value; });
    db::Query name(conn, QStringLiteral("select name from goods where goods_id=:id"));
    for (size_t i = 0; i < sums.size() && i < 10; ++i) {
        f.labels << goodsName(name, sums[i].goodsId);
        f.series[0].push_back(sums[i].value);
    }
    return f;
}

SlowSellerFigures SlowSellers::run(db::Connection& conn) const
{
    SlowSellerFigures f;
    db::ReadTransaction read(conn);
    QHash<qint64, double> sold;
    scanLines(conn, m_from, m_to, QString(), [&sold](const db::RowReader& r) {
        if (!r.isNull(1))
            sold[r.value(1).toLongLong()] += r.number(3);
    });
    std::vector<SlowSeller> all;
    db::forEachRow(conn, QStringLiteral("select goods_id,barcode,name,amount from goods where hide=0"), {},
                   [&](const std::vector<QVariant>& r) {
                       SlowSeller s;
                       s.goodsId = r[0].toLongLong();
                       s.barcode = r[1].toString();
                       s.name = r[2].toString();
                       s.stock = r[3];
                       s.sold = sold.value(s.goodsId, 0);
                       all.push_back(std::move(s));
                   });
    const auto less = [](const SlowSeller& a, const SlowSeller& b) {
        return a.sold != b.sold ? a.sold < b.sold : a.goodsId < b.goodsId;
    };
    const size_t keep = std::min<size_t>(all.size(), 100);
    std::partial_sort(all.begin(), all.begin() + ptrdiff_t(keep), all.end(), less);
    all.resize(keep);
    for (const SlowSeller& s : all) {
        f.soldSum += s.sold;
        f.stockSum += s.stock.toDouble();
    }
    f.rows = std::move(all);
    return f;
}

}  // namespace tl::reports
