// The cash drawer's daily account (table `cashbox`, one row per day): what came in today, what
// went out, the opening float and the bookings of money taken out. Every amount is whole cents:
// the sums are taken to cents one by one and added as integers, so the balance is exact.
#pragma once

#include "store/db.h"

#include <QDate>
#include <QString>
#include <optional>

namespace tl::till::cashbox {

struct Summary {
    QDate day;
    qint64 cash = 0;        // "收银现金": cash taken at the till
    qint64 recharge = 0;    // "会员充值": member top-ups
    qint64 collected = 0;   // "欠款收回": receivables collected
    qint64 expenses = 0;    // "财务支出": expenses paid from the drawer
    qint64 takenOut = 0;    // "钱箱日结": bookings of money taken out
    qint64 opening = 0;     // "今日备用金": opening float
    std::optional<qint64> yesterday;   // "昨日结余": yesterday's stored balance, when it has a row

    qint64 cashIn() const { return cash + recharge + collected; }
    qint64 cashOut() const { return expenses + takenOut; }
    qint64 balance() const { return opening + cashIn() - cashOut(); }
};

// Today's summary; today's row is made first when it is missing. Throws db::DbError.
Summary refresh(db::Connection& c, const QDate& today);

// Sets today's opening float (making today's row when missing). Throws db::DbError.
void saveOpening(db::Connection& c, const QDate& today, qint64 cents);

// Books money taken out today in one transaction: today's row is made when missing, then the
// amount is added. False when no row took the booking. Throws db::DbError.
bool book(db::Connection& c, const QDate& today, qint64 cents);

// Stores today's balance. Throws db::DbError.
void writeBalance(db::Connection& c, const QDate& today, qint64 cents);

// CurrencySign and the amount in "0.00" form ("￥12.50", "￥-3.00").
QString money(qint64 cents);

}  // namespace tl::till::cashbox
