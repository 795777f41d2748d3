// The figures of the sales analysis charts (业绩分析) as plain classes: each takes its inputs
// (today's date among them) and a connection and returns the chart's title, labels and values,
// read inside one read transaction. Lines are driven from the order date index and summed here,
// so a year of lines is never sorted.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace tl::db { class Connection; }

namespace tl::reports {

struct ChartFigures {
    QString title;
    QString axisTitle;              // left axis
    QStringList seriesTitles;       // one per series
    QStringList labels;             // bottom axis, one per slot
    std::vector<std::vector<double>> series;  // values per series, one per slot
    bool unknownBarcode = false;    // the barcode given is not in goods
};

// The message shown for a barcode that is not in goods.
inline constexpr const char* kUnknownGoods = "未找到该商品,请重新输入!";

// 量化分析: the nine goods sold most (by quantity or by takings) from `from` to `to`, then "其他"
// with everything ranked tenth or lower (0 when nothing is). Goods are told apart by goods row and
// barcode; the bar's label is the goods name.
class GoodsRanking {
public:
    GoodsRanking(const QDate& from, const QDate& to, bool byMoney) : m_from(from), m_to(to), m_money(byMoney) {}
    ChartFigures run(db::Connection& conn) const;

private:
    QDate m_from, m_to;
    bool m_money;
};

// 时间段分析: takings by hour of the day ("00".."23", labelled 0..23) from 1 January to today.
class HourlyTurnover {
public:
    explicit HourlyTurnover(const QDate& today) : m_today(today) {}
    ChartFigures run(db::Connection& conn) const;

private:
    QDate m_today;
};

// 同比分析: the months of this year up to the current one against the same months of last year
// ("一月份".."十二月份"); optionally for one barcode.
class YearOnYear {
public:
    YearOnYear(const QDate& today, const QString& barcode) : m_today(today), m_barcode(barcode.trimmed()) {}
    ChartFigures run(db::Connection& conn) const;

private:
    QDate m_today;
    QString m_barcode;
};

// 日环比分析: the last n days up to today ("MM-dd").
class DayRing {
public:
    DayRing(const QDate& today, int days, const QString& barcode) : m_today(today), m_n(days), m_barcode(barcode.trimmed()) {}
    ChartFigures run(db::Connection& conn) const;

private:
    QDate m_today;
    int m_n;
    QString m_barcode;
};

// 周环比分析: n Monday-to-Sunday weeks, the last one up to today, each labelled "第" + (SQLite's
// %W + 1 of its last day, today for the current week) + "周".
class WeekRing {
public:
    WeekRing(const QDate& today, int weeks, const QString& barcode) : m_today(today), m_n(weeks), m_barcode(barcode.trimmed()) {}
    ChartFigures run(db::Connection& conn) const;

private:
    QDate m_today;
    int m_n;
    QString m_barcode;
};

// 月环比分析: the last n calendar months up to the current one ("一月".."十二月").
class MonthRing {
public:
    MonthRing(const QDate& today, int months, const QString& barcode)
        : m_today(today), m_n(months), m_barcode(barcode.trimmed()) {}
    ChartFigures run(db::Connection& conn) const;

private:
    QDate m_today;
    int m_n;
    QString m_barcode;
};

// 利润分析: the ten goods with the largest profit (takings less the goods row's current cost, a
// missing cost counting as 0) from `from` to `to`.
class ProfitTop10 {
public:
    ProfitTop10(const QDate& from, const QDate& to) : m_from(from), m_to(to) {}
    ChartFigures run(db::Connection& conn) const;

private:
    QDate m_from, m_to;
};

// 滞销分析: every visible goods row with the quantity sold from `from` to `to` (0 when none),
// least first, ties by goods_id, at most 100 rows.
struct SlowSeller {
    qint64 goodsId = 0;
    QString barcode, name;
    double sold = 0;
    QVariant stock;
};
struct SlowSellerFigures {
    std::vector<SlowSeller> rows;
    double soldSum = 0, stockSum = 0;   // footers
};

class SlowSellers {
public:
    SlowSellers(const QDate& from, const QDate& to) : m_from(from), m_to(to) {}
    SlowSellerFigures run(db::Connection& conn) const;

private:
    QDate m_from, m_to;
};

// SQLite's strftime('%W') of a day: the week of the year, weeks starting on Monday, 00 to 53.
int SqliteWeek(const QDate& day);

}  // namespace tl::reports
