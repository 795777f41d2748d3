// Expenses (`extrapay`) and receivables (`regmoney`): the checks, the stored rows and the sums of
// the two bookkeeping pages, apart from their windows. Every statement binds its values; a save or
// delete is one transaction; sums are made in whole cents.
#pragma once

#include <QDate>
#include <QString>

namespace tl::db { class Connection; class Query; }

namespace tl::books {

// The days from..to as a range on the stored text: the same rows as date(x) >= from and
// date(x) <= to, and an index on the column can serve it. `column` is the program's own.
QString dayRangeCondition(const QString& column);
// Binds :dfrom and :dto of that condition on the query.
void bindDayRange(db::Query& q, const QDate& from, const QDate& to);

struct Expense {
    QString name;       // 用途
    double pay = 0;     // 金额
    QString payfrom;    // "钱箱" or "店主自付"
    QString handler;    // 经手人 (`register`)
    QString remark;
};

// The message that refuses the expense, empty when it may be stored (texts are trimmed first).
QString checkExpense(const Expense& e);
// Stores the expense: a new one (id 0) gets `registime` := today; an edit keeps the day the
// expense was paid. Returns the row's `eid`. Throws db::DbError (nothing stored).
qint64 saveExpense(db::Connection& conn, const Expense& e, qint64 id, const QDate& today);
void deleteExpense(db::Connection& conn, qint64 id);
// The expenses of the days from..to in table order.
void openExpenses(db::Query& q, const QDate& from, const QDate& to);
// Their total in cents.
qint64 expenseTotalCents(db::Connection& conn, const QDate& from, const QDate& to);

struct Receivable {
    QString name;
    QString tel;
    double money = 0;   // may be negative, never 0
    QString detail;
    bool received = false;   // `status` -1
    QString remark;          // kept as typed
};

enum class ReceivableField { None, Name, Money };
struct ReceivableCheck {
    ReceivableField field = ReceivableField::None;
    QString message;
};
ReceivableCheck checkReceivable(const Receivable& r);
// Stores the receivable; `register` := the user and `indate` := today at every save. Returns
// the row's `eid`. Throws db::DbError.
qint64 saveReceivable(db::Connection& conn, const Receivable& r, qint64 id, const QString& user, const QDate& today);
void deleteReceivable(db::Connection& conn, qint64 id);
// The receivables of the days from..to with the state (0 open, -1 received).
void openReceivables(db::Query& q, const QDate& from, const QDate& to, int status);

}  // namespace tl::books
