/*
 * Builds the figures of six printed reports from the shop database. Each run() method binds its
 * date range as named parameters, plus a cashier, salesperson or year where it has one. It then
 * opens a db::ReadTransaction that lasts until it returns, and fills the plain structs of
 * printedreports.h. The day and sales-record reports read every matching order line first, in one
 * query through linesOf keyed by order id, and then attach those lines while walking the orders in
 * time order. The month report splits its date-ordered orders into days as they arrive, the rank
 * report sums sale lines per goods key before sorting, and the year report totals orders per
 * month. Every range is half-open text: the start day is included, and the day after the end day
 * is excluded.
 */
#include "backoffice/reports/printedreports.h"

#include "backoffice/reports/goodssums.h"
#include "backoffice/reports/salelines.h"
#include "backoffice/reports/statistics.h"

#include "store/db.h"

#include <QHash>
#include <QMap>

#include <algorithm>

namespace tl::reports {

using db::Query;

namespace {

// Range bounds are bare days in this form. A stored order time such as "D hh:mm:ss" sorts after
// the text "D" and before the next day's text, so ">= day" and "< next day" together cover the
// whole day.
const QString kReportDay = QStringLiteral("yyyy-MM-dd");

// Gives the line's price as a percentage of its undiscounted value. For example, 2 units at price
// 5 with subtotal 8 give 8 / 10 × 100 = 80. A null price (no goods row in the left join) or a zero
// amount × price gives a null QVariant instead of a division by zero, and the layouts print a null
// discount as an empty cell.
QVariant discountOf(double subtotal, double amount, const QVariant& price)
{
    if (price.isNull())
        return {};
    const double base = amount * price.toDouble();
    if (base == 0)
        return {};
    return subtotal / base * 100;
}

// The lines of the orders chosen by `orderWhere` (a condition on orderlist o), by order number in
// the order they were stored.
QHash<QString, std::vector<ReportLine>> linesOf(db::Connection& conn, const QString& orderWhere, const db::Params& params,
                                                double* amountSum)
{
    // Keyed by the order id as text. Within one order, the vector keeps the detail_id order the
    // query sorts by.
    QHash<QString, std::vector<ReportLine>> lines;
    // orderWhere is pasted into the SQL text as the condition of the subquery on orderlist o. It
    // must therefore use only the alias o and placeholders found in params, and all values travel
    // in params.
    db::forEachRow(conn,
                   QStringLiteral("select d.order_id,d.barcode,g.name,g.guige,d.amount,g.price,d.subtotal from order_detail d "
                                  "left join goods g on g.goods_id=d.goods_id where d.order_id in "
                                  "(select o.order_id from orderlist o where ")
                       + orderWhere + QStringLiteral(") order by d.detail_id"),
                   params, [&](const std::vector<QVariant>& r) {
                       ReportLine l;
                       l.barcode = r[1].toString();
                       l.goodsName = r[2].toString();
                       l.guige = r[3].toString();
                       l.amount = r[4].toDouble();
                       // Kept as a QVariant so that a line whose goods row is gone stays null
                       // rather than becoming 0.
                       l.price = r[5];
                       l.subtotal = r[6].toDouble();
                       l.discount = discountOf(l.subtotal, l.amount, l.price);
                       // Optional. When given, it adds every line's amount across all matched
                       // orders to whatever the caller already holds, because it is never reset
                       // here.
                       if (amountSum)
                           *amountSum += l.amount;
                       // operator[] creates an order's vector on its first line.
                       lines[r[0].toString()].push_back(std::move(l));
                   });
    return lines;
}

QString monthOf(const QDate& d) { return d.toString(QStringLiteral("yyyy年MM月")); }

} // namespace

DayReportData DayReport::run(db::Connection& conn) const
{
    DayReportData data;
    // The day text serves both as the report's head and as the :from bound.
    data.riqi = m_day.toString(kReportDay);
    QString where = QStringLiteral("o.order_date>=:from and o.order_date<:to");
    // :to is the following day, so the half-open range covers the whole of m_day.
    db::Params params{{QStringLiteral(":from"), data.riqi}, {QStringLiteral(":to"), m_day.addDays(1).toString(kReportDay)}};
    // The seller condition and its parameter are added together, and only when filtersCashier
    // accepts m_cashier. Otherwise every cashier's orders are included.
    if (filtersCashier(m_cashier)) {
        where += QStringLiteral(" and o.seller=:seller");
        params.emplace_back(QStringLiteral(":seller"), m_cashier);
    }
    db::ReadTransaction read(conn);
    // The lines are read before the orders, so the order loop below can attach them by id.
    QHash<QString, std::vector<ReportLine>> lines = linesOf(conn, where, params, nullptr);
    db::forEachRow(conn,
                   QStringLiteral("select o.order_id,o.order_date,o.card_id,o.seller,s.sales_name,o.total_money from orderlist o "
                                  "left join sales s on s.sales_id=o.Sales_id where ")
                       + where + QStringLiteral(" order by o.order_date,o.rowid"),
                   params, [&](const std::vector<QVariant>& r) {
                       ReportOrder o;
                       o.orderId = r[0].toString();
                       o.time = r[1].toString();
                       o.cardId = r[2].toString();
                       o.seller = r[3].toString();
                       o.salesName = r[4].toString();
                       o.money = r[5].toDouble();
                       // value() returns an empty vector for an order with no lines.
                       o.lines = lines.value(o.orderId);
                       data.total += o.money;
                       ++data.count;
                       data.orders.push_back(std::move(o));
                   });
    return data;
}

// Compares year and month together. Both dates in one month give monthOf(to). Dates in different
// months, even a single month apart, give "monthOf(from)-monthOf(to)".
QString MonthText(const QDate& from, const QDate& to)
{
    if (from.toString(QStringLiteral("yyyyMM")) == to.toString(QStringLiteral("yyyyMM")))
        return monthOf(to);
    return monthOf(from) + QLatin1Char('-') + monthOf(to);
}

MonthReportData MonthReport::run(db::Connection& conn) const
{
    MonthReportData data;
    data.yue = MonthText(m_from, m_to);
    QString where = QStringLiteral("o.order_date>=:from and o.order_date<:to");
    // The order matters: params[0] and params[1] are reused for the top-up query below, so the
    // date bounds must stay the first two entries.
    db::Params params{{QStringLiteral(":from"), m_from.toString(kReportDay)}, {QStringLiteral(":to"), m_to.addDays(1).toString(kReportDay)}};
    if (filtersCashier(m_cashier)) {
        where += QStringLiteral(" and o.seller=:seller");
        params.emplace_back(QStringLiteral(":seller"), m_cashier);
    }
    db::ReadTransaction read(conn);
    db::forEachRow(conn,
                   QStringLiteral("select o.order_date,o.order_id,o.card_id,o.total_money,o.cash,o.yinlian,o.total_cost,"
                                  "o.seller,s.sales_name,date(o.order_date) from orderlist o left join sales s on "
                                  "s.sales_id=o.Sales_id where ")
                       + where + QStringLiteral(" order by o.order_date,o.rowid"),
                   params, [&](const std::vector<QVariant>& r) {
                       MonthOrder o;
                       o.time = r[0].toString();
                       o.orderId = r[1].toString();
                       o.cardId = r[2].toString();
                       o.money = r[3].toDouble();
                       o.cash = r[4].toDouble();
                       o.yinlian = r[5].toDouble();
                       o.cost = r[6].toDouble();
                       o.profit = o.money - o.cost;
                       o.seller = r[7].toString();
                       o.salesName = r[8].toString();
                       const QString day = r[9].toString();
                       // This relies on the query sorting by order_date, so that each day's orders
                       // arrive together. A new MonthDay starts whenever date(order_date) differs
                       // from the last one. The initializer follows MonthDay's field order: day,
                       // orders, then five zero sums.
                       if (data.days.empty() || data.days.back().day != day)
                           data.days.push_back({day, {}, 0, 0, 0, 0, 0});
                       MonthDay& d = data.days.back();
                       d.money += o.money;
                       d.cash += o.cash;
                       d.yinlian += o.yinlian;
                       d.cost += o.cost;
                       d.profit += o.profit;
                       data.money += o.money;
                       data.cash += o.cash;
                       data.yinlian += o.yinlian;
                       data.cost += o.cost;
                       data.profit += o.profit;
                       d.orders.push_back(std::move(o));
                   });
    // Binds the same conditions as the order query, including :seller when present. In SQLite,
    // total() yields 0.0 rather than NULL over no rows, so an empty range gives 0. A CROSS JOIN
    // keeps orderlist as the outer loop.
    Query amount(conn, QStringLiteral("select total(d.amount) from orderlist o cross join order_detail d on d.order_id=o.order_id where ")
                           + where);
    for (const auto& [name, value] : params)
        amount.bind(name, value);
    amount.open();
    data.totalAmount = amount.value(0).toDouble();
    // Top-ups are limited only by the date range, never by cashier.
    Query recharge(conn, QStringLiteral("select total(recharge) from recharge_his where recharge_date>=:from and recharge_date<:to"));
    recharge.bind(QStringLiteral(":from"), params[0].second).bind(QStringLiteral(":to"), params[1].second);
    recharge.open();
    data.chongzhi = recharge.value(0).toDouble();
    return data;
}

RankReportData RankReport::run(db::Connection& conn) const
{
    RankReportData data;
    data.yue = MonthText(m_from, m_to);
    // Plain values, so sorting tens of thousands of them moves no strings.
    struct Sum {
        double amount = 0, money = 0;
        qint64 first = 0;   // the first line's id: a stable order among equal takings
        size_t key = 0;     // position in the index's keys
    };
    GoodsSums index;
    std::vector<Sum> sums;
    db::ReadTransaction read(conn);
    // The lines of the range from the indexes, summed here without a sort.
    scanSaleLines(conn, m_from, m_to, QString(), [&](const SaleLine& l) {
        const size_t i = index.indexOf(l);
        if (i == sums.size())
            sums.push_back({0, 0, l.detailId, i});
        Sum& s = sums[i];
        s.amount += l.amount;
        s.money += l.subtotal;
        // sum2 takes every line of the range, whether or not its goods is shown.
        data.sum2 += l.subtotal;
    });
    // Highest takings come first. Ties go to the key whose first line has the lower detail id.
    std::stable_sort(sums.begin(), sums.end(), [](const Sum& a, const Sum& b) {
        if (a.money != b.money)
            return a.money > b.money;
        return a.first < b.first;
    });
    // sum1 always covers the first 100 ranks, even when m_top100 is false and more rows are shown.
    for (size_t i = 0; i < sums.size() && i < 100; ++i)
        data.sum1 += sums[i].money;
    const size_t shown = m_top100 ? std::min<size_t>(sums.size(), 100) : sums.size();
    Query goods(conn, QStringLiteral("select name,goods_no,class_name,price from goods where goods_id=:id"));
    // The lookup statement is kept prepared across the repeated bind/scan of the loop and released
    // after it.
    goods.keepPrepared();
    for (size_t i = 0; i < shown; ++i) {
        const Sum& s = sums[i];
        const QVariant goodsId = index.goodsId(s.key);
        RankRow row;
        // Ranks are 1-based positions after the sort, so ties still get distinct ranks.
        row.rank = int(i) + 1;
        row.barcode = QString::fromUtf8(index.barcode(s.key));
        row.amount = s.amount;
        row.money = s.money;
        // A null goods id leaves name, goods number, class and price empty or null, and the row is
        // still shown with its barcode and sums.
        if (!goodsId.isNull()) {
            // Read in place: a hundred look-ups through open() would cost more than the lines.
            goods.bind(QStringLiteral(":id"), goodsId);
            // If no goods row matches, the scan calls nothing and the fields keep their defaults.
            goods.scan([&row](const db::RowReader& r) {
                row.name = r.value(0).toString();
                row.goodsNo = r.value(1).toString();
                row.className = r.value(2).toString();
                row.price = r.value(3);
            });
        }
        data.rows.push_back(std::move(row));
    }
    goods.keepPrepared(false);
    return data;
}

YearReportData YearReport::run(db::Connection& conn) const
{
    YearReportData data;
    const QString year = m_year.trimmed();
    // Set before validation, so invalid input still gives a titled report with zero totals and no
    // months.
    data.nian = year + QStringLiteral("年");
    // strftime('%Y') only ever gives four digits, so any other text matches no order.
    bool digits = year.size() == 4;
    for (QChar c : year)
        digits = digits && c.unicode() >= '0' && c.unicode() <= '9';
    if (!digits)
        return data;
    const QString from = year + QStringLiteral("-01-01");
    // The next year is padded back to four digits. For example, "0009" gives 10, which becomes
    // "0010-01-01". Only "9999" yields five digits, and the strftime condition in the query still
    // limits rows to the year.
    const QString to = QString::number(year.toInt() + 1).rightJustified(4, QLatin1Char('0')) + QStringLiteral("-01-01");
    const db::Params params{{QStringLiteral(":from"), from}, {QStringLiteral(":to"), to}};
    db::ReadTransaction read(conn);
    // A QMap keyed by the month text "01".."12" yields the months in ascending order. Months
    // without orders get no row.
    QMap<QString, YearMonthRow> months;
    db::forEachRow(conn,
                   QStringLiteral("select strftime('%m',order_date),total_money,total_cost from orderlist "
                                  "where order_date>=:from and order_date<:to and strftime('%Y',order_date)=substr(:from,1,4)"),
                   params, [&](const std::vector<QVariant>& r) {
                       YearMonthRow& m = months[r[0].toString()];
                       m.month = r[0].toString();
                       m.money += r[1].toDouble();
                       m.cost += r[2].toDouble();
                   });
    // Copies each month so its profit can be set before it is pushed. The map entries themselves
    // stay without profit.
    for (YearMonthRow m : months) {
        m.profit = m.money - m.cost;
        data.money += m.money;
        data.cost += m.cost;
        data.months.push_back(m);
    }
    data.profit = data.money - data.cost;
    Query amount(conn, QStringLiteral("select total(d.amount) from orderlist o cross join order_detail d on d.order_id=o.order_id "
                                      "where o.order_date>=:from and o.order_date<:to and strftime('%Y',o.order_date)=substr(:from,1,4)"));
    amount.bind(QStringLiteral(":from"), from).bind(QStringLiteral(":to"), to);
    amount.open();
    data.totalAmount = amount.value(0).toDouble();
    return data;
}

LowStockData LowStockReport::run(db::Connection& conn) const
{
    LowStockData data;
    db::ReadTransaction read(conn);
    {
        Query q(conn, QStringLiteral("select low_warning from setting limit 1"));
        q.open();
        const QString t = q.isEmpty() ? QString() : q.text(QStringLiteral("low_warning")).trimmed();
        bool ok = false;
        const double v = t.toDouble(&ok);
        data.threshold = ok ? v : 3;
    }
    // Each row read in place (thousands of rows in a large shop).
    Query rows(conn, QStringLiteral("select g.barcode,g.goods_no,g.name,g.guige,g.amount,g.costprice,s.sup_name,g.class_name "
                                    "from goods g left join supplier s on s.sup_id=(select i.pifa_id from goodsIn i where "
                                    "i.goods_id=g.goods_id order by i.in_date desc,i.in_id desc limit 1) "
                                    "where g.hide=0 and g.amount<=:threshold order by s.sup_name,g.amount,g.goods_id"));
    rows.bind(QStringLiteral(":threshold"), data.threshold);
    rows.scan([&data](const db::RowReader& r) {
        LowStockRow& row = data.rows.emplace_back();
        row.barcode = r.value(0).toString();
        row.goodsNo = r.value(1).toString();
        row.name = r.value(2).toString();
        row.guige = r.value(3).toString();
        row.stock = r.value(4).toDouble();
        row.cost = r.value(5);
        row.supplier = r.value(6).toString();
        row.className = r.value(7).toString();
    });
    return data;
}

SalesRecordData SalesRecordReport::run(db::Connection& conn) const
{
    SalesRecordData data;
    // Filters on the salesperson id, not on the seller column used by the day and month reports.
    const QString where = QStringLiteral("o.order_date>=:from and o.order_date<:to and o.Sales_id=:sales");
    const db::Params params{{QStringLiteral(":from"), m_from.toString(kReportDay)},
                            {QStringLiteral(":to"), m_to.addDays(1).toString(kReportDay)},
                            {QStringLiteral(":sales"), m_id}};
    db::ReadTransaction read(conn);
    Query name(conn, QStringLiteral("select sales_name from sales where sales_id=:id"));
    name.bind(QStringLiteral(":id"), m_id);
    name.open();
    // An unknown salesperson id gives an empty name, so the text starts with ",". The month shown
    // is that of m_from only.
    data.yue = (name.isEmpty() ? QString() : name.text(QStringLiteral("sales_name"))) + QLatin1Char(',') + monthOf(m_from);
    // sumAmount starts at 0 from the struct and collects the amount of every line of the matched
    // orders.
    QHash<QString, std::vector<ReportLine>> lines = linesOf(conn, where, params, &data.sumAmount);
    db::forEachRow(conn,
                   QStringLiteral("select o.order_id,o.order_date,o.card_id,o.seller,o.total_money from orderlist o where ")
                       + where + QStringLiteral(" order by o.order_date,o.rowid"),
                   params, [&](const std::vector<QVariant>& r) {
                       ReportOrder o;
                       o.orderId = r[0].toString();
                       o.time = r[1].toString();
                       o.cardId = r[2].toString();
                       o.seller = r[3].toString();
                       o.money = r[4].toDouble();
                       o.lines = lines.value(o.orderId);
                       data.orders.push_back(std::move(o));
                   });
    return data;
}

}  // namespace tl::reports
