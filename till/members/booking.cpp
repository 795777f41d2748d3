/*
 * Books a finished sale on one member row with two statements on a query over the caller's
 * connection, so both join any transaction open there. The first reads the balance. The second
 * adds the points, counts the purchase, sets the discount and stores the new balance. Money is
 * compared and subtracted in whole cents.
 */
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
    const qint64 balance = num::ToCents(q.number(QStringLiteral("balance")));
    const qint64 card = num::ToCents(cardAmount);
    // Example: a balance of 10.00 and a card amount of 10.01 give 1000 < 1001, so the result is
    // BalanceShort and no update runs.
    if (card > balance)
        return MemberBooking::BalanceShort;

    bool ok = false;
    // Text that is not a whole number, such as empty text or "9.5", binds NULL, so coalesce keeps
    // the stored discount.
    const int rate = discount.trimmed().toInt(&ok);
    db::ExecQuerySQL(q,
                     QStringLiteral("update member set addup=ifnull(addup,0)+:thistime,buy_times=ifnull(buy_times,0)+1,"
                                    "discount=coalesce(:discount,discount),balance=:balance "
                                    "where card_id=:card_id"),
                     {{QStringLiteral(":thistime"), points},
                      {QStringLiteral(":discount"), ok ? QVariant(rate) : QVariant()},
                      // In whole cents, as checked above: paying the whole balance leaves 0, not -1.1E-16.
                      {QStringLiteral(":balance"), double(balance - card) / 100.0},
                      {QStringLiteral(":card_id"), cardId}});
    return MemberBooking::Booked;
}

}  // namespace tl::till
