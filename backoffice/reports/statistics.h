// Figures of the four statistics pages (day, date range, year, stock) as plain classes: each takes
// its inputs and a connection and returns the grid rows and the footer values, read inside one
// read transaction so that rows and footers describe the same state of the file. Dates are
// compared as ranges on the stored text ("yyyy-MM-dd hh:mm:ss" sorts as time does), so the order
// date index is used; the cashier is bound.
#pragma once

#include "common/cellformat.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace tl::db { class Connection; }

namespace tl::reports {

// How a grid column shows its values.
enum class Show {
    Text,       // as stored; null shows empty
    Number,     // general number format; null shows empty
    Money,      // currency sign + "#0.00"; null shows empty
    MoneyField, // currency sign + "0.00"; null shows currency sign + "0.00"
    Percent,    // "0.00%" of the value (already a percentage); null shows "0.00%"
};

struct Column {
    QString field;
    QString title;
    Show show = Show::Text;
};

struct Grid {
    std::vector<Column> columns;
    std::vector<std::vector<QVariant>> rows; // one value per column

    // The text a cell shows.
    QString shown(int row, int column, const QString& currencySign) const;
    QStringList shownRow(int row, const QString& currencySign) const;
};

// The shared grid's format of a column shown so.
ui::ColumnFormat FormatOf(Show show, const QString& currencySign);
QString ShowValue(const QVariant& value, Show show, const QString& currencySign);

// One cell of a grid's footer row: a label ("合计:"), or a figure shown in its format (and
// exported as a number).
struct FooterCell {
    QString label;
    QVariant value;          // the figure; invalid for a label or an empty cell
    ui::ColumnFormat format;
    QString shown() const;
};
using Footer = std::vector<FooterCell>;
QStringList FooterTexts(const Footer& footer);

// The columns of the grids (field, title, format).
std::vector<Column> DayColumns();
std::vector<Column> DateColumns();
std::vector<Column> ClassColumns();
std::vector<Column> StockColumns();

// "所有收银员" (or an empty text) in the cashier box means every cashier.
inline constexpr const char* kAllCashiers = "所有收银员";
// A cashier chosen in a report's filter: anything but empty and "所有收银员" narrows the rows.
bool filtersCashier(const QString& cashier);

// 日统计: the orders of one day.
struct DayFigures {
    Grid grid;              // 流水号, 会员卡, 销售额, 毛利润, 收银员, 销售人员; in time order
    double moneySum = 0;    // footer of 销售额: the sum of the column
    double profitSum = 0;   // footer of 毛利润: total(total_money) - total(total_cost)
    Footer footerCells(const QString& currencySign) const; // one cell per column
    QStringList footer(const QString& currencySign) const { return FooterTexts(footerCells(currencySign)); }
};

class DayStatistics {
public:
    DayStatistics(const QDate& day, const QString& cashier) : m_day(day), m_cashier(cashier) {}
    DayFigures run(db::Connection& conn) const; // throws tl::db::DbError

private:
    QDate m_day;
    QString m_cashier;
};

// 月统计: a range of days, by day and by goods category.
struct RangeFigures {
    Grid byDate;            // 日期, 销售额, 毛利润; dates ascending
    Grid byClass;           // 类别, 销售数量, 销售额; largest takings first
    double moneySum = 0, profitSum = 0;       // footers of the date grid
    double amountSum = 0, classMoneySum = 0;  // footers of the category grid
    Footer dateFooterCells(const QString& currencySign) const;
    Footer classFooterCells(const QString& currencySign) const;
    QStringList dateFooter(const QString& currencySign) const { return FooterTexts(dateFooterCells(currencySign)); }
    QStringList classFooter(const QString& currencySign) const { return FooterTexts(classFooterCells(currencySign)); }
};

class RangeStatistics {
public:
    RangeStatistics(const QDate& from, const QDate& to, const QString& cashier)
        : m_from(from), m_to(to), m_cashier(cashier) {}
    RangeFigures run(db::Connection& conn) const;

private:
    QDate m_from, m_to;
    QString m_cashier;
};

// 年统计: one calendar year in totals.
struct YearFigures {
    double yearSum = 0, profit = 0;
    qint64 orders = 0, members = 0;
    double recharge = 0, gifts = 0;

    // The label texts, in the order 年销售额, 年毛利润, 销售单数, 年利润率, 会员总数, 累计充值, 充值赠送.
    QStringList labels(const QString& currencySign) const;
};

// The first day of the year and of the next year ("yyyy-01-01") for the text of the year box:
// "本年度" is `currentYear`, any other text must be a whole number (used as it stands, so "202"
// gives "202-01-01"). False when it is not.
bool YearBounds(const QString& yearText, int currentYear, QString* from, QString* to);

class YearStatistics {
public:
    // `from` and `to` as YearBounds gives them.
    YearStatistics(const QString& from, const QString& to) : m_from(from), m_to(to) {}
    YearFigures run(db::Connection& conn) const;

private:
    QString m_from, m_to;
};

// 库存统计: stock value by category of visible goods in stock.
struct StockFigures {
    Grid grid; // 商品类别, 库存数量, 进货价值, 预计销售, 预计毛利额, 平均毛利率; categories descending
    double amountSum = 0, costSum = 0, priceSum = 0, profitSum = 0, rate = 0;
    Footer footerCells(const QString& currencySign) const;
    QStringList footer(const QString& currencySign) const { return FooterTexts(footerCells(currencySign)); }
};

class StockStatistics {
public:
    StockFigures run(db::Connection& conn) const;
};

// Clearing the sales of the years before the current one. Orders dated before the cut-off go with
// their lines, except (when `keepUnsent`) orders not yet uploaded to the cloud; lines whose order
// number also belongs to an order that stays are kept; stock is not touched.
struct ClearPlan {
    QString cutoff;         // "yyyy-01-01" of the current year
    bool keepUnsent = false; // the shop has a cloud id: unsent orders wait for their upload
};

struct ClearCount {
    qint64 going = 0;    // orders before the cut-off that are deleted
    qint64 keptUnsent = 0; // orders before the cut-off kept because they are not uploaded yet
    qint64 remaining = 0;  // orders that stay in all
};

ClearCount CountOldSales(db::Connection& conn, const ClearPlan& plan);
// Deletes in one transaction; throws tl::db::DbError and then leaves the file as it was. Returns
// the counts after the deletion (going = the orders deleted).
ClearCount ClearOldSales(db::Connection& conn, const ClearPlan& plan);

// The clearing as the page runs it on its worker: a copy of the database through SQLite into
// `backupPath` (keyed with `key`, checked by opening it), then the deletion. Nothing is deleted
// when the copy fails. `error` holds the message to show when `ok` is false.
struct ClearOutcome {
    bool ok = false;
    QString error;
    ClearCount count;
};
ClearOutcome BackupAndClear(db::Connection& conn, const QByteArray& key, const QString& backupPath,
                            const ClearPlan& plan);

} // namespace tl::reports
