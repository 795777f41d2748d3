/*
 * Reads the order lines of a date range by joining each order to its lines. Rows that share one
 * stored order date are buffered and sorted by the order's rowid before being handed on.
 * scanSaleLines passes the lines one by one; scanMomentTotals makes one call for each moment, with
 * the subtotals of its lines. Both treat a change of date from one row to the next as the end of a
 * moment.
 */
#include "backoffice/reports/salelines.h"

#include "store/db.h"

#include <algorithm>
#include <vector>

namespace tl::reports {

namespace {

// The lines of the range (optionally of goods rows with `barcode`), driven from the order date.
QString linesSql(const QString& columns, const QString& barcode)
{
    // In SQLite, cross join keeps orderlist as the outer loop, so rows arrive by order date,
    // whatever index the planner would otherwise choose.
    QString sql = QStringLiteral("select ") + columns +
                  QStringLiteral(" from orderlist o cross join order_detail d on d.order_id=o.order_id ");
    // goods is joined only when a barcode filters the lines.
    if (!barcode.isEmpty())
        sql += QStringLiteral("join goods g on g.goods_id=d.goods_id ");
    sql += QStringLiteral("where o.order_date>=:from and o.order_date<:to");
    if (!barcode.isEmpty())
        sql += QStringLiteral(" and g.barcode=:barcode");
    return sql;
}

void bindRange(db::Query& q, const QDate& from, const QDate& to, const QString& barcode)
{
    const QString day = QStringLiteral("yyyy-MM-dd");
    // The end is exclusive and one day later, so the whole last day counts whatever time its text
    // carries: a range ending on the 5th binds the 6th.
    q.bind(QStringLiteral(":from"), from.toString(day)).bind(QStringLiteral(":to"), to.addDays(1).toString(day));
    if (!barcode.isEmpty())
        q.bind(QStringLiteral(":barcode"), barcode);
}

} // namespace

void scanSaleLines(db::Connection& conn, const QDate& from, const QDate& to, const QString& barcode,
                   const std::function<void(const SaleLine&)>& each)
{
    db::Query q(conn, linesSql(QStringLiteral("o.order_date,o.rowid,d.goods_id,d.barcode,d.amount,d.subtotal,d.detail_id"), barcode));
    bindRange(q, from, to, barcode);

    // The index gives the orders of one moment by order number; the lines of each moment are held
    // back and put in the order the orders were stored before they are handed over.
    struct Held {
        qint64 orderRow;
        SaleLine line;
    };
    std::vector<Held> held;
    // used counts the filled slots of held; slots are overwritten from one moment to the next, and
    // the vector grows only when a moment has more lines than any before.
    size_t used = 0;
    const auto flush = [&] {
        const auto end = held.begin() + ptrdiff_t(used);
        const auto byRow = [](const Held& a, const Held& b) { return a.orderRow < b.orderRow; };
        // stable_sort keeps the lines of one order in their scanned order; the is_sorted check
        // skips the sort when the rows already come by rowid.
        if (!std::is_sorted(held.begin(), end, byRow))
            std::stable_sort(held.begin(), end, byRow);
        for (size_t i = 0; i < used; ++i)
            each(held[i].line);
        used = 0;
    };
    q.scan([&](const db::RowReader& r) {
        const QByteArray date = r.bytes(0);
        // held[0] is the first line of the moment being collected.
        if (used > 0 && held[0].line.date != date)
            flush();
        if (used == held.size())
            held.emplace_back();
        Held& h = held[used++];
        h.orderRow = r.value(1).toLongLong();
        h.line.date = date;
        h.line.goodsId = r.value(2);
        h.line.noGoodsId = r.isNull(2);
        h.line.noBarcode = r.isNull(3);
        h.line.barcode = r.bytes(3);
        h.line.amount = r.number(4);
        h.line.subtotal = r.number(5);
        h.line.detailId = r.value(6).toLongLong();
    });
    // Hands over the last moment; with no rows, used is 0 and nothing is passed.
    flush();
}

void scanMomentTotals(db::Connection& conn, const QDate& from, const QDate& to, const QString& barcode,
                      const std::function<void(const QByteArray& date, const std::vector<double>& subtotals)>& each)
{
    db::Query q(conn, linesSql(QStringLiteral("o.order_date,o.rowid,d.subtotal"), barcode));
    bindRange(q, from, to, barcode);
    struct Held {
        qint64 orderRow;
        double subtotal;
    };
    std::vector<Held> held;
    std::vector<double> subtotals;
    QByteArray date;
    const auto flush = [&] {
        const auto byRow = [](const Held& a, const Held& b) { return a.orderRow < b.orderRow; };
        if (!std::is_sorted(held.begin(), held.end(), byRow))
            std::stable_sort(held.begin(), held.end(), byRow);
        subtotals.clear();
        for (const Held& h : held)
            subtotals.push_back(h.subtotal);
        each(date, subtotals);
        held.clear();
    };
    q.scan([&](const db::RowReader& r) {
        QByteArray stored = r.bytes(0);
        if (!held.empty() && stored != date)
            flush();
        // A moment's date is taken from its first row, so a moment's date is stored once however
        // many lines it has.
        if (held.empty())
            date = std::move(stored);
        held.push_back({r.value(1).toLongLong(), r.number(2)});
    });
    // Without this check, an empty range would still make one call, with an empty date.
    if (!held.empty())
        flush();
}

}  // namespace tl::reports
