#include "backoffice/reports/salelines.h"

#include "store/db.h"

#include <algorithm>
#include <vector>

namespace tl::reports {

void scanSaleLines(db::Connection& conn, const QDate& from, const QDate& to, const QString& barcode,
                   const std::function<void(const SaleLine&)>& each)
{
    const QString day = QStringLiteral("yyyy-MM-dd");
    QString sql = QStringLiteral("select o.order_date,o.rowid,d.goods_id,d.barcode,d.amount,d.subtotal,d.detail_id from orderlist o "
                                 "cross join order_detail d on d.order_id=o.order_id ");
    if (!barcode.isEmpty())
        sql += QStringLiteral("join goods g on g.goods_id=d.goods_id ");
    sql += QStringLiteral("where o.order_date>=:from and o.order_date<:to");
    if (!barcode.isEmpty())
        sql += QStringLiteral(" and g.barcode=:barcode");
    db::Query q(conn, sql);
    q.bind(QStringLiteral(":from"), from.toString(day)).bind(QStringLiteral(":to"), to.addDays(1).toString(day));
    if (!barcode.isEmpty())
        q.bind(QStringLiteral(":barcode"), barcode);

    // The index gives the orders of one moment by order number; the lines of each moment are held
    // back and put in the order the orders were stored before they are handed over.
    struct Held {
        qint64 orderRow;
        SaleLine line;
    };
    std::vector<Held> held;
    size_t used = 0;
    const auto flush = [&] {
        const auto end = held.begin() + ptrdiff_t(used);
        const auto byRow = [](const Held& a, const Held& b) { return a.orderRow < b.orderRow; };
        if (!std::is_sorted(held.begin(), end, byRow))
            std::stable_sort(held.begin(), end, byRow);
        for (size_t i = 0; i < used; ++i)
            each(held[i].line);
        used = 0;
    };
    q.scan([&](const db::RowReader& r) {
        const QByteArray date = r.bytes(0);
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
    flush();
}

}  // namespace tl::reports
