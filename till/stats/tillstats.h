// The till's day statistics and daily information as plain functions on a connection: the four
// queries of one day (optionally one cashier's), the printed day summary, the day-end push body,
// the low-stock and birthday lists. Days are ranges on the stored "yyyy-MM-dd hh:mm:ss" text.
#pragma once

#include "common/jsonbody.h"
#include "store/db.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace tl::till::stats {

struct Filter {
    QDate day;
    QString seller;   // empty: every cashier
};

struct OrderRow {
    QString orderId;
    double total = 0, cash = 0, yinlian = 0, weixin = 0, zhifb = 0, wxtransfer = 0, alitransfer = 0, kafu = 0;
    QString cardId;
    QString salesNo;   // the salesperson's number
    QString seller;    // the cashier
};
// The day's orders by number. Throws db::DbError.
std::vector<OrderRow> dayOrders(db::Connection& conn, const Filter& f);
// Quantity sold that day.
double dayQuantity(db::Connection& conn, const Filter& f);

struct Sums {
    double money = 0, cash = 0, yinlian = 0, kafu = 0, weixin = 0, zhifb = 0, wxtransfer = 0, alitransfer = 0;
};
Sums daySums(db::Connection& conn, const Filter& f);

struct GoodsRow {
    QString barcode, name, className;
    double quantity = 0, amount = 0;
};
// Goods sold that day, grouped by barcode, name and category (a line whose goods row is gone
// falls into one empty row).
std::vector<GoodsRow> dayGoods(db::Connection& conn, const Filter& f);

// The money texts of the grids: the sign before "#0.00"; empty for an amount that rounds to 0.
QString moneyCell(const QString& sign, double v);
// The footers: "￥0.00".
QString moneyFooter(double v);

// The figures of the day as the window shows them.
struct Summary {
    int orders = 0;
    double quantity = 0;
    Sums sums;
    QString cashier;   // the cashier list's text
};
// "日统计.txt": the lines of the printed day summary.
QString printText(const Summary& s, const QDate& day, const QDateTime& now);
// "日统计通知:..." of the kit and the cloud template's values.
QString smsText(const Summary& s, const QDate& day, const QDateTime& now);
QString smsParm(const Summary& s, const QDate& day, const QDateTime& now);
// Returns of the day (orders with a negative total).
int dayReturns(db::Connection& conn, const QDate& day);
// The body of "/wx/msg/day".
JsonBody pushBody(const QString& shopId, const QString& shopName, const Summary& s, const QString& seller, int returns);

// ---- Daily information ----
// "M月D日" of a civil day and of its lunar day (empty outside the lunar tables).
QString solarText(const QDate& day);
QString lunarText(const QDate& day);
// The stock threshold of `setting.low_warning` ("3" when empty).
double lowWarning(db::Connection& conn);
// Goods at or below the threshold, hidden ones included.
int lowStockCount(db::Connection& conn, double threshold);
struct LowStockRow {
    QString barcode, goodsNo, name, supplier, guige;
    double amount = 0;
};
// Visible goods at or below the threshold, one row per goods with the supplier of its latest
// purchase line, by supplier and stock.
std::vector<LowStockRow> lowStock(db::Connection& conn, double threshold);
struct BirthdayRow {
    QString cardId, name, tel, birthday, regDate, validDate;
    qint64 points = 0;
    qint64 buyTimes = 0;
    bool lunar = false;
};
// Members whose birthday is this day, in the civil or the lunar calendar (by birthday).
std::vector<BirthdayRow> birthdays(db::Connection& conn, const QDate& day);
// The birthday text with "[会员名]" and "[店名]" filled in.
QString birthdayMessage(const QString& text, const QString& memberName, const QString& shopName);
QString defaultBirthdayText();

}  // namespace tl::till::stats
