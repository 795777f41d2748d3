/*
 * Stores and reads expense (`extrapay`) and receivable (`regmoney`) rows. The two check functions
 * look only at the values passed in. A save or delete opens a db::Transaction, runs one bound
 * statement and reaches commit() only after that statement, and for an insert lastInsertId(), has
 * returned. An update never reaches lastInsertId(). The two list functions reuse the caller's
 * query: they close it, set the SQL with dayRangeCondition, bind both days and open it. Amounts
 * are passed through cents() before they are stored, and expense totals are added up as whole
 * cents.
 */
#include "backoffice/books/bookkeeping.h"

#include "common/numbers.h"
#include "store/db.h"

namespace tl::books {

namespace {

// The same "yyyy-MM-dd" text is used for the bound range limits and for the stored `registime` and
// `indate`, so stored days and bound limits compare as equal strings.
QString day(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// Amounts are stored as whole cents divided by 100, so sums in cents come back exact.
double cents(double v) { return double(num::ToCents(v)) / 100.0; }

}  // namespace

// The condition is half-open. For a range ending on the last day of a month, :dto is bound to the
// first of the next month. A stored "yyyy-MM-dd hh:mm:ss" on that last day still sorts below it
// and is included, and nothing from the next day is.
QString dayRangeCondition(const QString& column)
{
    // "yyyy-MM-dd" and "yyyy-MM-dd hh:mm:ss" sort as time does: every moment of the last day
    // lies below the next day's text.
    return column + QStringLiteral(" >= :dfrom and ") + column + QStringLiteral(" < :dto");
}

void bindDayRange(db::Query& q, const QDate& from, const QDate& to)
{
    q.bind(QStringLiteral(":dfrom"), day(from));
    // The upper limit is the day after `to` because the condition uses "<". addDays carries the
    // value over month and year ends.
    q.bind(QStringLiteral(":dto"), day(to.addDays(1)));
}

QString checkExpense(const Expense& e)
{
    // size() counts UTF-16 units of the trimmed text. Twenty Chinese characters pass and a
    // twenty-first is refused. Surrounding spaces do not count, because the save also trims.
    if (e.name.trimmed().size() > 20)
        return QStringLiteral("用途字数不能超过20个字符!");
    if (e.payfrom.trimmed().size() > 10)
        return QStringLiteral("来源字数不能超过10个字符!");
    // The test is made on whole cents. Negative amounts are refused, and so is any amount whose
    // cent count is 0.
    if (num::ToCents(e.pay) <= 0)
        return QStringLiteral("金额必须大于0!");
    return {};
}

qint64 saveExpense(db::Connection& conn, const Expense& e, qint64 id, const QDate& today)
{
    // The transaction is opened before the statement. If ExecQuerySQL or lastInsertId throws,
    // t.commit() below is never reached.
    db::Transaction t(conn);
    db::Query q(conn);
    // These values are shared by the insert and the update. Texts are trimmed and the amount is
    // passed through cents() before binding.
    const db::Params values = {{QStringLiteral(":name"), e.name.trimmed()},
                               {QStringLiteral(":pay"), cents(e.pay)},
                               {QStringLiteral(":payfrom"), e.payfrom.trimmed()},
                               {QStringLiteral(":register"), e.handler.trimmed()},
                               {QStringLiteral(":remark"), e.remark.trimmed()}};
    // `registime` is not in the update, so an edited expense keeps the day it was first stored.
    if (id > 0) {
        db::Params p = values;
        p.push_back({QStringLiteral(":eid"), id});
        db::ExecQuerySQL(q,
                         QStringLiteral("update extrapay set name=:name,pay=:pay,payfrom=:payfrom,register=:register,"
                                        "remark=:remark where eid=:eid"),
                         p);
    } else {
        db::Params p = values;
        // Only a new expense gets a day, and it is the `today` the caller passed in.
        p.push_back({QStringLiteral(":registime"), day(today)});
        db::ExecQuerySQL(q,
                         QStringLiteral("insert into extrapay(name,pay,payfrom,register,registime,remark) "
                                        "values(:name,:pay,:payfrom,:register,:registime,:remark)"),
                         p);
        // The new `eid` is read on the same connection before commit. It becomes the return value,
        // so the caller can refer to the row afterwards.
        id = conn.lastInsertId();
    }
    t.commit();
    return id;
}

void deleteExpense(db::Connection& conn, qint64 id)
{
    db::Transaction t(conn);
    db::Query q(conn);
    // An `eid` with no row matches nothing, so the statement deletes nothing.
    db::ExecQuerySQL(q, QStringLiteral("delete from extrapay where eid=:eid"), {{QStringLiteral(":eid"), id}});
    t.commit();
}

void openExpenses(db::Query& q, const QDate& from, const QDate& to)
{
    // The query is closed first so a query that is already open can take the new statement and its
    // bindings.
    q.close();
    q.setSql(QStringLiteral("select * from extrapay where ") + dayRangeCondition(QStringLiteral("registime")) +
             QStringLiteral(" order by eid"));
    bindDayRange(q, from, to);
    q.open();
}

qint64 expenseTotalCents(db::Connection& conn, const QDate& from, const QDate& to)
{
    // The total uses the same range condition as openExpenses, so it covers exactly the rows the
    // list shows.
    db::Query q(conn, QStringLiteral("select pay from extrapay where ") + dayRangeCondition(QStringLiteral("registime")));
    bindDayRange(q, from, to);
    qint64 sum = 0;
    // Each `pay` is turned into cents before it is added. For example, 0.10 and 0.20 add up as 10
    // + 20 = 30 cents, with no floating-point remainder.
    q.scan([&sum](const db::RowReader& r) { sum += num::ToCents(r.number(0)); });
    return sum;
}

ReceivableCheck checkReceivable(const Receivable& r)
{
    // Only the name is required. `tel`, `detail` and `remark` may be empty.
    if (r.name.trimmed().isEmpty())
        return {ReceivableField::Name, QStringLiteral("姓名不能为空!")};
    // Zero is the only amount refused, so negative receivables can be stored.
    if (num::ToCents(r.money) == 0)
        return {ReceivableField::Money, QStringLiteral("金额不能为0!")};
    return {};
}

qint64 saveReceivable(db::Connection& conn, const Receivable& r, qint64 id, const QString& user, const QDate& today)
{
    db::Transaction t(conn);
    db::Query q(conn);
    // The same parameters serve insert and update. `register` and `indate` are therefore rewritten
    // on every edit, which moves an edited row to today's date range. `remark` is stored without
    // trimming.
    db::Params p = {{QStringLiteral(":name"), r.name.trimmed()},
                    {QStringLiteral(":tel"), r.tel.trimmed()},
                    {QStringLiteral(":money"), cents(r.money)},
                    {QStringLiteral(":register"), user},
                    {QStringLiteral(":indate"), day(today)},
                    {QStringLiteral(":detail"), r.detail.trimmed()},
                    {QStringLiteral(":status"), r.received ? -1 : 0},
                    {QStringLiteral(":remark"), r.remark}};
    if (id > 0) {
        p.push_back({QStringLiteral(":eid"), id});
        db::ExecQuerySQL(q,
                         QStringLiteral("update regmoney set name=:name,tel=:tel,money=:money,register=:register,"
                                        "indate=:indate,detail=:detail,status=:status,remark=:remark where eid=:eid"),
                         p);
    } else {
        db::ExecQuerySQL(q,
                         QStringLiteral("insert into regmoney(name,tel,money,register,indate,detail,status,remark) "
                                        "values(:name,:tel,:money,:register,:indate,:detail,:status,:remark)"),
                         p);
        id = conn.lastInsertId();
    }
    t.commit();
    return id;
}

void deleteReceivable(db::Connection& conn, qint64 id)
{
    db::Transaction t(conn);
    db::Query q(conn);
    db::ExecQuerySQL(q, QStringLiteral("delete from regmoney where eid=:eid"), {{QStringLiteral(":eid"), id}});
    t.commit();
}

// `status` selects one tab's rows. The date range is applied in the same way as for expenses.
void openReceivables(db::Query& q, const QDate& from, const QDate& to, int status)
{
    q.close();
    q.setSql(QStringLiteral("select * from regmoney where ") + dayRangeCondition(QStringLiteral("indate")) +
             QStringLiteral(" and status=:status order by eid"));
    bindDayRange(q, from, to);
    q.bind(QStringLiteral(":status"), status);
    q.open();
}

}  // namespace tl::books
