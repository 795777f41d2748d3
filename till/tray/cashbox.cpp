/*
 * Reads and writes the drawer's daily rows in table cashbox, and sums the day's takings from the
 * order, top-up, receivables and expense tables. refresh, saveOpening and book first call
 * ensureRow so that today's row exists and the update that follows has a row to change.
 * writeBalance skips that step and changes nothing when the day has no row. Amounts go into the
 * table in yuan (cents divided by 100) and come back as cents through num::ToCents, so Summary
 * holds only integers.
 */
#include "till/tray/cashbox.h"

#include "common/numbers.h"
#include "till/core/globals.h"

namespace tl::till::cashbox {

namespace {

QString dayText(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// Runs one aggregate query whose single column must be aliased s. An empty result counts as 0
// cents.
qint64 sumCents(db::Connection& c, const QString& sql, const db::Params& params)
{
    db::Query q(c);
    db::OpenReadOnlySQL(q, sql, params);
    return q.isEmpty() ? 0 : num::ToCents(q.number(QStringLiteral("s")));
}

// Looks for any row whose cash_date falls on day, and inserts one with only cash_date set when
// none is found. A second call for the same day finds the first row and adds nothing.
void ensureRow(db::Connection& c, const QString& day)
{
    db::Query q(c);
    db::OpenReadOnlySQL(q, QStringLiteral("select cid from cashbox where date(cash_date)=:d limit 1"),
                        {{QStringLiteral(":d"), day}});
    if (q.isEmpty())
        db::ExecQuerySQL(q, QStringLiteral("insert into cashbox(cash_date) values(:d)"), {{QStringLiteral(":d"), day}});
}

}  // namespace

Summary refresh(db::Connection& c, const QDate& today)
{
    const QString day = dayText(today);
    const db::Params d{{QStringLiteral(":d"), day}};
    // Today's row is made before the read transaction opens, so the reads that follow see it.
    ensureRow(c, day);

    Summary s;
    s.day = today;
    db::ReadTransaction read(c);
    db::Query q(c);
    // Yesterday's balance is found by the previous day's date. With no such row s.yesterday stays
    // empty, and the dialog's fill() then leaves its field untouched.
    db::OpenReadOnlySQL(q, QStringLiteral("select jieyu from cashbox where date(cash_date)=:d limit 1"),
                        {{QStringLiteral(":d"), dayText(today.addDays(-1))}});
    if (!q.isEmpty())
        s.yesterday = num::ToCents(q.number(QStringLiteral("jieyu")));
    db::OpenReadOnlySQL(q, QStringLiteral("select chushi,jiezhang from cashbox where date(cash_date)=:d limit 1"), d);
    if (!q.isEmpty()) {
        s.opening = num::ToCents(q.number(QStringLiteral("chushi")));
        s.takenOut = num::ToCents(q.number(QStringLiteral("jiezhang")));
    }
    // Order dates are "yyyy-MM-dd hh:mm:ss" text, which sorts as time does: a range on the text
    // reads the date index and finds the same orders as date(order_date) = today.
    s.cash = sumCents(c, QStringLiteral("select total(cash) as s from orderlist where order_date>=:from and order_date<:to"),
                      {{QStringLiteral(":from"), day}, {QStringLiteral(":to"), dayText(today.addDays(1))}});
    s.recharge = sumCents(c, QStringLiteral("select total(recharge) as s from recharge_his where date(recharge_date)=:d"), d);
    s.collected = sumCents(c, QStringLiteral("select total(money) as s from regmoney where status=-1 and date(indate)=:d"), d);
    // Only expenses whose payfrom is "钱箱" leave the drawer; expenses paid from anywhere else stay
    // out of the balance.
    s.expenses = sumCents(c, QStringLiteral("select total(pay) as s from extrapay where payfrom=:from and date(registime)=:d"),
                          {{QStringLiteral(":from"), QStringLiteral("钱箱")}, {QStringLiteral(":d"), day}});
    return s;
}

void saveOpening(db::Connection& c, const QDate& today, qint64 cents)
{
    const QString day = dayText(today);
    db::Transaction t(c);
    ensureRow(c, day);
    db::Query q(c);
    // The float is stored in yuan: 1250 cents is written as 12.5.
    db::ExecQuerySQL(q, QStringLiteral("update cashbox set chushi=:chushi where date(cash_date)=:d"),
                     {{QStringLiteral(":chushi"), double(cents) / 100.0}, {QStringLiteral(":d"), day}});
    t.commit();
}

bool book(db::Connection& c, const QDate& today, qint64 cents)
{
    const QString day = dayText(today);
    db::Transaction t(c);
    ensureRow(c, day);
    db::Query q(c);
    // The stored sum stays whole cents: the old value is taken to cents before the addition.
    const int changed = db::ExecQuerySQL(
        q, QStringLiteral("update cashbox set jiezhang=round(jiezhang*100+:new)/100.0 where date(cash_date)=:d"),
        {{QStringLiteral(":new"), cents}, {QStringLiteral(":d"), day}});
    // With 12.50 stored and 250 cents booked, round(1250+250)/100.0 stores 15.0. When no row
    // matched, the call returns before commit, so this call commits nothing.
    if (changed == 0)
        return false;
    t.commit();
    return true;
}

// Runs outside a transaction and without ensureRow.
void writeBalance(db::Connection& c, const QDate& today, qint64 cents)
{
    db::Query q(c);
    db::ExecQuerySQL(q, QStringLiteral("update cashbox set jieyu=:jieyu where date(cash_date)=:d"),
                     {{QStringLiteral(":jieyu"), double(cents) / 100.0}, {QStringLiteral(":d"), dayText(today)}});
}

QString money(qint64 cents) { return CurrencySign + num::FormatFloat(QStringLiteral("0.00"), double(cents) / 100.0); }

}  // namespace tl::till::cashbox
