#include "till/members/booking.h"

#include "common/numbers.h"
#include "store/db.h"

namespace tl::till {

MemberBooking bookMemberSale(db::Connection& conn, const QString& cardId, double points, const QString& discount,
                             double cardAmount)
{
    db::Query q(conn);
    db::OpenQuerySQL(q, QStringLiteral("select ifnull(balance,0) as balance from member where card_id=:card_id"),
                     {{QStringLiteral(":card_id"), cardId}});
    if (q.isEmpty())
        return MemberBooking::NoMember;
    if (num::ToCents(cardAmount) > num::ToCents(q.number(QStringLiteral("balance"))))
        return MemberBooking::BalanceShort;

    bool ok = false;
    const int rate = discount.trimmed().toInt(&ok);
    db::ExecQuerySQL(q,
                     QStringLiteral("update member set addup=ifnull(addup,0)+:thistime,buy_times=ifnull(buy_times,0)+1,"
                                    "discount=coalesce(:discount,discount),balance=ifnull(balance,0)-(:cash2) "
                                    "where card_id=:card_id"),
                     {{QStringLiteral(":thistime"), points},
                      {QStringLiteral(":discount"), ok ? QVariant(rate) : QVariant()},
                      {QStringLiteral(":cash2"), cardAmount},
                      {QStringLiteral(":card_id"), cardId}});
    return MemberBooking::Booked;
}

}  // namespace tl::till
