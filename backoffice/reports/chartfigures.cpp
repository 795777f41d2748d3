/*
 * Computes each sales-analysis chart's title, axis title, series titles, slot labels and values,
 * each run inside one read transaction on the given connection. The goods charts collect lines
 * through scanSaleLines into GoodsTotals, which keeps one running sum per goods, numbered by
 * GoodsSums in the order first met. They then sort those sums by value and look up goods names
 * only for the slots shown. The turnover charts take per-moment subtotals from scanMomentTotals
 * and add them into fixed slots by hour, month, day or week. The year and ring charts check an
 * optional barcode first and stop with unknownBarcode set when goods has no such barcode.
 */
#include "backoffice/reports/chartfigures.h"

#include "backoffice/reports/goodssums.h"
#include "backoffice/reports/salelines.h"

#include "store/db.h"



#include <algorithm>
#include <functional>

namespace tl::reports {

namespace {

// The format of the first ten characters of a stored date, which DayOf parses.
const QString kChartDay = QStringLiteral("yyyy-MM-dd");

// Indexed by month - 1; YearOnYear appends 份 to each name, while MonthRing uses them as they are.
const char* const kMonths[] = {"一月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月", "十一月", "十二月"};

bool knownBarcode(db::Connection& conn, const QString& barcode)
{
    // True when at least one goods row carries the barcode; limit 1 stops at the first match.
    db::Query q(conn, QStringLiteral("select 1 from goods where barcode=:b limit 1"));
    q.bind(QStringLiteral(":b"), barcode);
    q.open();
    return !q.isEmpty();
}

// The stored day of a line ("yyyy-MM-dd"). Lines come order by order and orders by time, so the
// text is parsed only when it differs from the previous line's.
class DayOf {
public:
    QDate operator()(const QByteArray& date)
    {
        // Only the day part counts, so a "yyyy-MM-dd HH:mm" moment and a bare date give the same
        // day and share one cached parse.
        const QByteArray head = date.left(10);
        // m_parsed makes the first call parse even when its head equals the default-empty m_head.
        if (!m_parsed || head != m_head) {
            m_head = head;
            m_day = QDate::fromString(QString::fromUtf8(head), kChartDay);
            m_parsed = true;
        }
        return m_day;
    }

private:
    QByteArray m_head;
    QDate m_day;
    bool m_parsed = false;
};

// Goods summed by goods row and barcode, in the order first met; plain values, so sorting tens
// of thousands of them moves no strings.
struct GoodsSum {
    double value = 0;
    // The sums get reordered by value later; key keeps the link back to the goods in index.
    size_t key = 0;   // position in the index's keys
};
struct GoodsTotals {
    GoodsSums index;
    std::vector<GoodsSum> sums;
    QVariant goodsId(size_t i) const { return index.goodsId(sums[i].key); }
};

GoodsTotals sumByGoods(db::Connection& conn, const QDate& from, const QDate& to,
                       const std::function<double(const SaleLine&)>& value)
{
    GoodsTotals t;
    scanSaleLines(conn, from, to, QString(), [&](const SaleLine& l) {
        // indexOf numbers goods from 0 in first-met order, so a new goods gets exactly
        // sums.size(). For example, the third distinct goods gets 2 while sums holds two entries,
        // and one slot is appended for it.
        const size_t i = t.index.indexOf(l);
        if (i == t.sums.size())
            t.sums.push_back({0, i});
        t.sums[i].value += value(l);
    });
    return t;
}

// A column read as Query::number reads it: NULL or text that is no number gives 0.
double numberOf(const QVariant& v)
{
    if (v.isNull())
        return 0;
    bool ok = false;
    // Strings are trimmed first so padded numbers still count; other types convert as QVariant
    // does, and any failed conversion yields 0.
    const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    return ok ? d : 0;
}

QString goodsName(db::Query& q, const QVariant& goodsId)
{
    // A line without a goods row has no name, and an id that matches no goods row also gives an
    // empty label.
    if (goodsId.isNull())
        return {};
    q.bind(QStringLiteral(":id"), goodsId);
    q.open();
    return q.isEmpty() ? QString() : q.text(QStringLiteral("name"));
}

} // namespace

// Counts the Mondays up to and including the day, so days before the year's first Monday are week
// 0. With 1 January a Tuesday: yday 0, mondayBased 1, (0+7-1)/7 = 0; the next Monday has yday 6,
// mondayBased 0, (6+7-0)/7 = 1. With 1 January a Monday it is already (0+7)/7 = 1.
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
    GoodsTotals t = sumByGoods(conn, m_from, m_to, [this](const SaleLine& l) { return m_money ? l.subtotal : l.amount; });
    std::vector<GoodsSum>& sums = t.sums;
    // Largest first; stable_sort keeps goods with equal sums in the order first met, so ties rank
    // the same on every run.
    std::stable_sort(sums.begin(), sums.end(), [](const GoodsSum& a, const GoodsSum& b) { return a.value > b.value; });
    db::Query name(conn, QStringLiteral("select name from goods where goods_id=:id"));
    double others = 0;
    for (size_t i = 0; i < sums.size(); ++i) {
        // Slots 0..8 are the top nine goods, and every goods from rank ten on adds into others.
        // With 12 goods the last three sums go into 其他; with fewer than ten goods, 其他 is still
        // appended, holding 0.
        if (i < 9) {
            f.labels << goodsName(name, t.goodsId(i));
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
    // All 24 hour slots exist from the start, so hours without sales show 0.
    f.series.assign(1, std::vector<double>(24, 0));
    for (int h = 0; h < 24; ++h)
        f.labels << QString::number(h);
    db::ReadTransaction read(conn);
    scanMomentTotals(conn, QDate(m_today.year(), 1, 1), m_today, QString(), [&f](const QByteArray& stored, const std::vector<double>& subtotals) {
        // strftime('%H'): a moment's hour, "00" for a bare date.
        int hour = 0;
        // A moment is read as a date, then ' ' or 'T', then the hour at offset 11; "yyyy-MM-dd
        // 14:30" adds into slot 14. Shorter text or another separator stays at hour 0.
        if (stored.size() >= 13 && (stored[10] == ' ' || stored[10] == 'T'))
            hour = stored.mid(11, 2).toInt();
        if (hour >= 0 && hour < 24)
            for (double v : subtotals)
                f.series[0][size_t(hour)] += v;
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
    // The barcode is checked inside the read transaction before any scan; an unknown one returns
    // only the title and axis title, with unknownBarcode set.
    if (!m_barcode.isEmpty() && !knownBarcode(conn, m_barcode)) {
        f.unknownBarcode = true;
        return f;
    }
    f.seriesTitles = {QString::number(year - 1) + QStringLiteral("营业额"), QString::number(year) + QStringLiteral("营业额")};
    // The slots are months 1 to the current month; in March, n = 3 and both series get three
    // slots.
    const int n = m_today.month();
    f.series.assign(2, std::vector<double>(size_t(n), 0));
    for (int m = 0; m < n; ++m)
        f.labels << QString::fromUtf8(kMonths[m]) + QStringLiteral("份");
    DayOf dayOf;
    // The scan starts on 1 January of last year, so lines from both years arrive in one pass.
    scanMomentTotals(conn, QDate(year - 1, 1, 1), m_today, m_barcode, [&](const QByteArray& date, const std::vector<double>& subtotals) {
        const QDate d = dayOf(date);
        // Drops days that do not parse and last year's months after the current one, such as a May
        // line when n is 3. Last year's current month is taken whole, whatever today's day of the
        // month.
        if (!d.isValid() || d.month() > n)
            return;
        // Series 0 is last year and series 1 this year; any other year gives -1 and is ignored.
        const int s = d.year() == year ? 1 : (d.year() == year - 1 ? 0 : -1);
        if (s >= 0)
            for (double v : subtotals)
                f.series[size_t(s)][size_t(d.month() - 1)] += v;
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
    // first is n - 1 days back so that today is the last slot: with n = 7, slots run from six days
    // ago (0) to today (6).
    const QDate first = m_today.addDays(-(m_n - 1));
    f.series[0].assign(size_t(m_n), 0);
    for (int i = 0; i < m_n; ++i)
        f.labels << first.addDays(i).toString(QStringLiteral("MM-dd"));
    DayOf dayOf;
    scanMomentTotals(conn, first, m_today, m_barcode, [&](const QByteArray& date, const std::vector<double>& subtotals) {
        // Lines outside first..today fall outside 0..n-1 and are skipped.
        const qint64 i = first.daysTo(dayOf(date));
        if (i >= 0 && i < m_n)
            for (double v : subtotals)
                f.series[0][size_t(i)] += v;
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
    // dayOfWeek is 1 for Monday, so this is the Monday of today's week.
    const QDate monday = m_today.addDays(-(m_today.dayOfWeek() - 1));
    // With n = 3 and today a Wednesday, first is the Monday two weeks back; slots 0, 1 and 2 cover
    // days 0–6, 7–13 and 14–16 after it.
    const QDate first = monday.addDays(-7 * (m_n - 1));
    f.series[0].assign(size_t(m_n), 0);
    for (int i = 0; i < m_n; ++i) {
        // Each week is labelled by its Sunday, except the current week, which is labelled by
        // today. Because the label is SqliteWeek + 1, a day before the year's first Monday shows
        // as 第1周.
        const QDate last = i == m_n - 1 ? m_today : first.addDays(7 * i + 6);
        f.labels << QStringLiteral("第%1周").arg(SqliteWeek(last) + 1);
    }
    DayOf dayOf;
    scanMomentTotals(conn, first, m_today, m_barcode, [&](const QByteArray& date, const std::vector<double>& subtotals) {
        const qint64 days = first.daysTo(dayOf(date));
        // days / 7 picks the week slot; for example, day 9 after first lands in slot 1.
        if (days >= 0 && days / 7 < m_n)
            for (double v : subtotals)
                f.series[0][size_t(days / 7)] += v;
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
    // The first day of the month n - 1 months before the current one; with n = 3 in February, it
    // is 1 December of last year.
    const QDate first = QDate(m_today.year(), m_today.month(), 1).addMonths(-(m_n - 1));
    f.series[0].assign(size_t(m_n), 0);
    for (int i = 0; i < m_n; ++i)
        f.labels << QString::fromUtf8(kMonths[first.addMonths(i).month() - 1]);
    DayOf dayOf;
    scanMomentTotals(conn, first, m_today, m_barcode, [&](const QByteArray& date, const std::vector<double>& subtotals) {
        const QDate d = dayOf(date);
        if (!d.isValid())
            return;
        // Months are counted across the year boundary: in the example above, a January line gives
        // 1*12 + 1 - 12 = 1, the middle slot.
        const int i = (d.year() - first.year()) * 12 + d.month() - first.month();
        if (i >= 0 && i < m_n)
            for (double v : subtotals)
                f.series[0][size_t(i)] += v;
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
    // Every goods row's cost read in one pass: looking each row up as its first line comes costs
    // far more once a range meets most of the catalogue.
    PerGoods costs;   // a goods row without a cost, or no row, counts 0
    // ifnull turns a null cost into 0, and numberOf also turns text that is no number into 0; rows
    // with a null goods_id are skipped.
    db::Query cost(conn, QStringLiteral("select goods_id,ifnull(costprice,0) from goods"));
    cost.scan([&costs](const db::RowReader& r) {
        if (!r.isNull(0))
            costs[r.value(0).toLongLong()] = numberOf(r.value(1));
    });
    GoodsTotals t = sumByGoods(conn, m_from, m_to, [&](const SaleLine& l) {
        // A line's profit is its takings less the current cost times its quantity. A line without
        // a goods row costs nothing, and a row missing from costs reads 0 from PerGoods.
        const double c = l.noGoodsId ? 0 : costs.value(l.goodsId.toLongLong());
        return l.subtotal - c * l.amount;
    });
    std::vector<GoodsSum>& sums = t.sums;
    std::stable_sort(sums.begin(), sums.end(), [](const GoodsSum& a, const GoodsSum& b) { return a.value > b.value; });
    db::Query name(conn, QStringLiteral("select name from goods where goods_id=:id"));
    // Only the ten largest profits are shown, with no 其他 slot for the rest. Goods with a loss
    // still appear when fewer than ten goods were sold.
    for (size_t i = 0; i < sums.size() && i < 10; ++i) {
        f.labels << goodsName(name, t.goodsId(i));
        f.series[0].push_back(sums[i].value);
    }
    return f;
}

SlowSellerFigures SlowSellers::run(db::Connection& conn) const
{
    SlowSellerFigures f;
    db::ReadTransaction read(conn);
    PerGoods sold;
    // Quantities are summed per goods row; lines without a goods row match no visible goods and
    // are left out.
    scanSaleLines(conn, m_from, m_to, QString(), [&sold](const SaleLine& l) {
        if (!l.noGoodsId)
            sold[l.goodsId.toLongLong()] += l.amount;
    });
    // The visible rows' ids alone (read from an index, not the whole catalogue), the least sold
    // kept, then only those rows read.
    struct Ranked {
        double sold;
        qint64 goodsId;
    };
    std::vector<Ranked> all;
    db::Query visible(conn, QStringLiteral("select goods_id from goods where hide=0"));
    visible.scan([&](const db::RowReader& r) {
        const qint64 id = r.value(0).toLongLong();
        // A visible goods never sold reads 0 from PerGoods, so unsold goods rank first.
        all.push_back({sold.value(id), id});
    });
    // Ties on quantity break by goods_id, so the cut at 100 is the same on every run.
    const auto less = [](const Ranked& a, const Ranked& b) { return a.sold != b.sold ? a.sold < b.sold : a.goodsId < b.goodsId; };
    const size_t keep = std::min<size_t>(all.size(), 100);
    // partial_sort orders only the first keep entries, which is all the cut needs; with fewer than
    // 100 visible goods, all of them are kept and sorted.
    std::partial_sort(all.begin(), all.begin() + ptrdiff_t(keep), all.end(), less);
    all.resize(keep);
    db::Query row(conn, QStringLiteral("select barcode,name,amount from goods where goods_id=:id"));
    // keepPrepared is switched on for the loop of up to 100 single-row reads and off again after
    // it.
    row.keepPrepared();
    for (const Ranked& k : all) {
        SlowSeller s;
        s.goodsId = k.goodsId;
        s.sold = k.sold;
        row.bind(QStringLiteral(":id"), k.goodsId);
        row.open();
        s.barcode = row.text(QStringLiteral("barcode"));
        s.name = row.text(QStringLiteral("name"));
        s.stock = row.value(QStringLiteral("amount"));
        f.soldSum += s.sold;
        // A null or non-numeric stock adds 0 to the footer, while the row keeps the value as read.
        f.stockSum += s.stock.toDouble();
        f.rows.push_back(std::move(s));
    }
    row.keepPrepared(false);
    return f;
}

}  // namespace tl::reports
