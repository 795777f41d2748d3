#include "backoffice/app/badge.h"

#include "common/numbers.h"
#include "store/db.h"

namespace tl::back {

DateRange lastMonth(const QDate& today)
{
    const QDate firstOfThis(today.year(), today.month(), 1);
    const QDate firstOfLast = firstOfThis.addMonths(-1);
    return {firstOfLast, firstOfThis.addDays(-1)};
}

MonthSums monthSums(db::Connection& conn, const DateRange& range)
{
    // The day range as a range on the stored text ("yyyy-MM-dd hh:mm:ss" sorts as time does), so
    // the order-date index serves it; the sums are those of a filter on date(order_date).
    db::Query q(conn);
    db::OpenReadOnlySQL(q,
                        QStringLiteral("SELECT total(total_money) as sum1,(total(total_money)-total(total_cost)) as sum2 "
                                       "FROM orderlist where order_date>=:from and order_date<:until"),
                        {{QStringLiteral(":from"), range.from.toString(QStringLiteral("yyyy-MM-dd"))},
                         {QStringLiteral(":until"), range.to.addDays(1).toString(QStringLiteral("yyyy-MM-dd"))}});
    return {q.number(QStringLiteral("sum1")), q.number(QStringLiteral("sum2"))};
}

Badge badgeFor(double profit)
{
    const double p = num::RoundTo(profit, 0);
    struct Band {
        double upTo;
        const char* hint;
    };
    static const Band bands[] = {
        {5000, "上月利润低于5000,无星级"},     {10000, "上月利润超过5000,一星商店"},
        {20000, "上月利润超过10000,二星商店"}, {40000, "上月利润超过20000,三星商店"},
        {80000, "上月利润超过40000,四星商店"}, {500000, "上月利润超过80000,五星商店"},
    };
    Badge b;
    if (p < 0)
        return b;
    for (int i = 0; i < 6; ++i)
        if (p <= bands[i].upTo) {
            b.level = i;
            b.picture = QStringLiteral("img/jibie%1.png").arg(i);
            b.hint = QString::fromUtf8(bands[i].hint);
            return b;
        }
    return b;
}

}  // namespace tl::back
