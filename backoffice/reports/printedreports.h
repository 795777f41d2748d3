// The figures of the printed reports as plain classes: each takes its inputs, reads its data in
// one read transaction of the connection it is given and returns rows and totals for its layout
// (reportlayouts.h). Dates are compared as ranges on the stored text so the order date index is
// used; every value is bound.
#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

#include <vector>

namespace tl::db { class Connection; }

namespace tl::reports {

// One order line as the day and salesperson reports show it.
struct ReportLine {
    QString barcode;
    QString goodsName;   // empty when the line's goods row is gone
    QString guige;
    double amount = 0;
    QVariant price;      // the goods row's retail price; null without a row
    double subtotal = 0;
    QVariant discount;   // subtotal / (amount × price) × 100; null when that product is 0 or null
};

struct ReportOrder {
    QString orderId;
    QString time;        // order_date as stored
    QString cardId;
    QString seller;
    QString salesName;   // from the salesperson row; empty without one
    double money = 0;    // total_money
    std::vector<ReportLine> lines;
};

// 详细日报表: the orders of a day (optionally of one cashier) in time order with their lines.
struct DayReportData {
    QString riqi;        // the day, "yyyy-MM-dd"
    std::vector<ReportOrder> orders;
    qint64 count = 0;    // 单数
    double total = 0;    // 合计
};

class DayReport {
public:
    DayReport(const QDate& day, const QString& cashier) : m_day(day), m_cashier(cashier) {}
    DayReportData run(db::Connection& conn) const;   // throws tl::db::DbError

private:
    QDate m_day;
    QString m_cashier;
};

// The month text of the range and ranking reports: "yyyy年MM月" of the end date when both dates
// fall in one month, else the start month and the end month joined by "-".
QString MonthText(const QDate& from, const QDate& to);

// 详细月报表: the orders of a range by day, with day subtotals.
struct MonthOrder {
    QString time, orderId, cardId, seller, salesName;
    double money = 0, cash = 0, yinlian = 0, cost = 0, profit = 0;
};
struct MonthDay {
    QString day;   // "yyyy-MM-dd"
    std::vector<MonthOrder> orders;
    double money = 0, cash = 0, yinlian = 0, cost = 0, profit = 0;   // subtotals
};
struct MonthReportData {
    QString yue;
    std::vector<MonthDay> days;
    double money = 0, cash = 0, yinlian = 0, cost = 0, profit = 0;   // totals
    double totalAmount = 0;   // quantity of the range's order lines
    double chongzhi = 0;      // member top-ups of the range
};

class MonthReport {
public:
    MonthReport(const QDate& from, const QDate& to, const QString& cashier) : m_from(from), m_to(to), m_cashier(cashier) {}
    MonthReportData run(db::Connection& conn) const;

private:
    QDate m_from, m_to;
    QString m_cashier;
};

// 月销售排行报表: goods of the range by takings, grouped by goods row and barcode.
struct RankRow {
    int rank = 0;
    QString barcode, name, goodsNo, className;
    QVariant price;
    double amount = 0, money = 0;
};
struct RankReportData {
    QString yue;
    std::vector<RankRow> rows;
    double sum1 = 0;   // takings of the first 100 goods
    double sum2 = 0;   // takings of the whole range
};

class RankReport {
public:
    RankReport(const QDate& from, const QDate& to, bool top100) : m_from(from), m_to(to), m_top100(top100) {}
    RankReportData run(db::Connection& conn) const;

private:
    QDate m_from, m_to;
    bool m_top100;
};

// 年销售报表: a calendar year by month. A year text that is not four digits gives no rows.
struct YearMonthRow {
    QString month;   // "01".."12"
    double money = 0, cost = 0, profit = 0;
};
struct YearReportData {
    QString nian;    // the year + "年"
    std::vector<YearMonthRow> months;
    double money = 0, cost = 0, profit = 0;   // totals
    double totalAmount = 0;                   // quantity of the year's order lines
};

class YearReport {
public:
    // `year` as the year box gives it once "本年度" is replaced by the current year.
    explicit YearReport(const QString& year) : m_year(year) {}
    YearReportData run(db::Connection& conn) const;

private:
    QString m_year;
};

// 低库存报表: visible goods at or below the threshold (`low_warning`, 3 when empty), each row once
// with the supplier of its newest purchase line; by supplier, then stock.
struct LowStockRow {
    QString barcode, goodsNo, name, guige, supplier, className;
    double stock = 0;
    QVariant cost;
};
struct LowStockData {
    double threshold = 3;
    std::vector<LowStockRow> rows;
};

class LowStockReport {
public:
    LowStockData run(db::Connection& conn) const;
};

// 销售记录: a salesperson's orders of a range with their lines.
struct SalesRecordData {
    QString yue;            // the salesperson's name + "," + the start month "yyyy年MM月"
    std::vector<ReportOrder> orders;
    double sumAmount = 0;   // quantity of the lines
};

class SalesRecordReport {
public:
    SalesRecordReport(qint64 salesId, const QDate& from, const QDate& to) : m_id(salesId), m_from(from), m_to(to) {}
    SalesRecordData run(db::Connection& conn) const;

private:
    qint64 m_id;
    QDate m_from, m_to;
};

}  // namespace tl::reports
