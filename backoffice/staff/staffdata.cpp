/*
 * Reads and writes the `employee` and `workbook` tables with bound parameters, and builds the JSON
 * bodies and reads the cloud replies of the staff requests. Each save binds its fields with texts
 * trimmed and amounts cent-rounded. It then updates by `eid` when the id is positive, or inserts
 * and takes the new key, inside a db::Transaction committed as the last step. The two absence
 * readers fill a caller's query from the same join with `employee`, so both lists carry the
 * employee's name, tel and id card.
 */
#include "backoffice/staff/staffdata.h"

#include "common/cloudreply.h"
#include "common/numbers.h"
#include "store/db.h"

namespace tl::staff {

namespace {

// ISO day text, the form stored in `indate` and `bookdate` and sent as `work_time`. Its text order
// is date order, which lets openAbsences compare days as plain strings.
QString day(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
// Rounds through num::ToCents and back to units, so the stored columns and the cloud bodies carry
// the same amount to the cent.
double cents(double v) { return double(num::ToCents(v)) / 100.0; }

// The left join keeps absences whose employee row no longer exists (deleteEmployee leaves them);
// for those, name, tel and idcard come back null.
const QString kAbsenceSelect = QStringLiteral(
    "select t.*,t1.name,t1.tel,t1.idcard from workbook t\r\nleft join employee t1 on t.empid=t1.eid\r\n");

}  // namespace

// A positive id updates that row; zero or less inserts a new one.
qint64 saveEmployee(db::Connection& conn, const Employee& e, qint64 id, const QDate& today)
{
    db::Transaction t(conn);
    db::Query q(conn);
    db::Params p = {{QStringLiteral(":workid"), e.workid.trimmed()},  {QStringLiteral(":name"), e.name.trimmed()},
                    {QStringLiteral(":tel"), e.tel.trimmed()},        {QStringLiteral(":addr"), e.addr.trimmed()},
                    {QStringLiteral(":idcard"), e.idcard.trimmed()},  {QStringLiteral(":job"), e.job.trimmed()},
                    {QStringLiteral(":remark"), e.remark.trimmed()},  {QStringLiteral(":basepay"), cents(e.basepay)},
                    {QStringLiteral(":totalbonus"), cents(e.totalbonus)},
                    {QStringLiteral(":otherbonus"), cents(e.otherbonus)}};
    // The update binds no :indate, so an edit keeps the stored hire date.
    if (id > 0) {
        p.push_back({QStringLiteral(":eid"), id});
        db::ExecQuerySQL(q,
                         QStringLiteral("update employee set workid=:workid,name=:name,tel=:tel,addr=:addr,"
                                        "idcard=:idcard,job=:job,remark=:remark,basepay=:basepay,"
                                        "totalbonus=:totalbonus,otherbonus=:otherbonus where eid=:eid"),
                         p);
    } else {
        p.push_back({QStringLiteral(":indate"), day(today)});
        db::ExecQuerySQL(q,
                         QStringLiteral("insert into employee(workid,name,tel,addr,idcard,job,remark,basepay,"
                                        "totalbonus,otherbonus,indate) values(:workid,:name,:tel,:addr,:idcard,:job,"
                                        ":remark,:basepay,:totalbonus,:otherbonus,:indate)"),
                         p);
        // The new key is read on the same connection right after the insert, before the commit.
        id = conn.lastInsertId();
    }
    t.commit();
    return id;
}

void deleteEmployee(db::Connection& conn, qint64 id)
{
    db::Transaction t(conn);
    db::Query q(conn);
    // Only the `employee` row goes; `workbook` rows that point to this eid stay.
    db::ExecQuerySQL(q, QStringLiteral("delete from employee where eid=:eid"), {{QStringLiteral(":eid"), id}});
    t.commit();
}

void storeBinding(db::Connection& conn, qint64 id, const QString& openid, const QString& nickname,
                  const QByteArray& headBmp)
{
    db::Transaction t(conn);
    db::Query q(conn);
    // An empty picture is bound as a null QVariant, so the column gets NULL rather than an empty
    // blob.
    db::ExecQuerySQL(q,
                     QStringLiteral("update employee set wxopenid=:wxopenid,wxnickname=:wxnickname,"
                                    "wxheadpic=:wxheadpic where eid=:eid"),
                     {{QStringLiteral(":wxopenid"), openid},
                      {QStringLiteral(":wxnickname"), nickname},
                      {QStringLiteral(":wxheadpic"), headBmp.isEmpty() ? QVariant() : QVariant(headBmp)},
                      {QStringLiteral(":eid"), id}});
    t.commit();
}

// Texts and amounts pass through the same trim and cents() as in saveEmployee, so the cloud gets
// the values that were stored. `work_id` is the local eid as decimal text.
JsonBody registerBody(const QString& shopId, qint64 id, const Employee& e, const QDate& today)
{
    JsonBody b;
    b.add(QStringLiteral("shopid"), shopId)
        .add(QStringLiteral("fendian"), "0")
        .add(QStringLiteral("job_number"), e.workid.trimmed())
        .add(QStringLiteral("work_id"), QString::number(id))
        .add(QStringLiteral("username"), e.name.trimmed())
        .add(QStringLiteral("tel"), e.tel.trimmed())
        .add(QStringLiteral("address"), e.addr.trimmed())
        .add(QStringLiteral("card_number"), e.idcard.trimmed())
        .add(QStringLiteral("work_time"), day(today))
        .add(QStringLiteral("place"), e.job.trimmed())
        .addNumber(QStringLiteral("basic_wage"), cents(e.basepay))
        .addNumber(QStringLiteral("perfect_wage"), cents(e.totalbonus))
        .addNumber(QStringLiteral("other_wage"), cents(e.otherbonus))
        .add(QStringLiteral("remark"), e.remark.trimmed());
    return b;
}

JsonBody staffBody(const QString& shopId, qint64 id)
{
    JsonBody b;
    // One id goes out as text here, whereas noticeBody sends its ids as an array under the same
    // key.
    b.add(QStringLiteral("shopid"), shopId).add(QStringLiteral("fendian"), "0").add(QStringLiteral("work_id"), QString::number(id));
    return b;
}

// The title is fixed; the message text is sent exactly as given, untrimmed.
JsonBody noticeBody(const QString& shopId, const QStringList& workIds, const QString& text)
{
    JsonBody b;
    b.add(QStringLiteral("shopid"), shopId)
        .add(QStringLiteral("fendian"), "0")
        .addArray(QStringLiteral("work_id"), workIds)
        .add(QStringLiteral("title"), QStringLiteral("员工通知："))
        .add(QStringLiteral("msg"), text);
    return b;
}

Binding readBinding(const QString& reply)
{
    Binding b;
    // A reply without the true marker returns ok false with all three fields empty.
    if (!cloud::ReplySaysTrue(reply))
        return b;
    b.ok = true;
    const cloud::ReplyFields f(reply);
    b.openid = f.str(QStringLiteral("openid"));
    b.nickname = f.str(QStringLiteral("nickname"));
    b.headimgurl = f.str(QStringLiteral("headimgurl"));
    return b;
}

QString bindingUrl(const QString& reply)
{
    if (!cloud::ReplySaysTrue(reply))
        return {};
    return cloud::ReplyFields(reply).str(QStringLiteral("url"));
}

// Same update-or-insert rule as saveEmployee, on `workbook`. The shift text goes into `booktime`
// untrimmed, while reason and remark are trimmed.
qint64 saveAbsence(db::Connection& conn, const Absence& a, qint64 id)
{
    db::Transaction t(conn);
    db::Query q(conn);
    db::Params p = {{QStringLiteral(":empid"), a.empId},
                    {QStringLiteral(":bookdate"), day(a.day)},
                    {QStringLiteral(":booktime"), a.shift},
                    {QStringLiteral(":reason"), a.reason.trimmed()},
                    {QStringLiteral(":remark"), a.remark.trimmed()}};
    if (id > 0) {
        p.push_back({QStringLiteral(":eid"), id});
        db::ExecQuerySQL(q,
                         QStringLiteral("update workbook set empid=:empid,bookdate=:bookdate,booktime=:booktime,"
                                        "reason=:reason,remark=:remark where eid=:eid"),
                         p);
    } else {
        db::ExecQuerySQL(q,
                         QStringLiteral("insert into workbook(empid,bookdate,booktime,reason,remark) "
                                        "values(:empid,:bookdate,:booktime,:reason,:remark)"),
                         p);
        id = conn.lastInsertId();
    }
    t.commit();
    return id;
}

void deleteAbsence(db::Connection& conn, qint64 id)
{
    db::Transaction t(conn);
    db::Query q(conn);
    db::ExecQuerySQL(q, QStringLiteral("delete from workbook where eid=:eid"), {{QStringLiteral(":eid"), id}});
    t.commit();
}

// Read-only lookup with no transaction. When several employees share the name, order by eid makes
// the oldest row win. No match leaves found false, eid 0 and idcard empty.
FoundEmployee findEmployee(db::Connection& conn, const QString& name)
{
    FoundEmployee f;
    db::Query q(conn);
    db::OpenReadOnlySQL(q, QStringLiteral("select eid,idcard from employee where name=:name order by eid limit 1"),
                        {{QStringLiteral(":name"), name.trimmed()}});
    if (q.isEmpty())
        return f;
    f.found = true;
    f.eid = q.integer(QStringLiteral("eid"));
    f.idcard = q.text(QStringLiteral("idcard"));
    return f;
}

// The upper bound is the day after `to`, taken exclusively, so rows of `to` itself are kept even
// when `bookdate` holds a time after the date. With from equal to to, the list is that single day.
void openAbsences(db::Query& q, const QDate& from, const QDate& to)
{
    // The days as a range on the stored text: the same rows as date(t.bookdate) between them.
    db::OpenQuerySQL(q, kAbsenceSelect + QStringLiteral("where t.bookdate >= :dfrom and t.bookdate < :dto order by t.eid"),
                     {{QStringLiteral(":dfrom"), day(from)}, {QStringLiteral(":dto"), day(to.addDays(1))}});
}

// One named placeholder per id, numbered by position: three ids give "in (:e0,:e1,:e2)", each
// bound to its own value.
void openAbsencesOf(db::Query& q, const QList<qint64>& employeeIds)
{
    QStringList marks;
    db::Params p;
    for (int i = 0; i < employeeIds.size(); ++i) {
        marks << QStringLiteral(":e%1").arg(i);
        p.push_back({marks.last(), employeeIds[i]});
    }
    db::OpenQuerySQL(q, kAbsenceSelect + QStringLiteral("where t.empid in (") + marks.join(QLatin1Char(',')) +
                            QStringLiteral(") order by t.eid"),
                     p);
}

}  // namespace tl::staff
