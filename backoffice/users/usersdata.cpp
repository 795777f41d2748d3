/*
 * Validates and stores user accounts in the seller table and salespeople in the sales table, each
 * save inside one transaction, and sums sales from orderlist. Rights levels run 0 to 2 in the
 * order of rightsLevelTexts. saveUser refuses to leave no level-2 account, deleteUser refuses to
 * delete the last one, and saveUser warns after saving when no level-0 account is left.
 */
#include "backoffice/users/usersdata.h"

#include "common/password.h"

namespace tl::bo {

QStringList rightsLevelTexts()
{
    return {QStringLiteral("前台权限"), QStringLiteral("部分后台权限"), QStringLiteral("全部后台权限")};
}

namespace {

// Returns the first column of the first row as an integer; used only with count(*) queries.
qint64 count(db::Connection& conn, const QString& sql, const db::Params& params = {})
{
    db::Query q(conn);
    db::OpenQuerySQL(q, sql, params);
    return q.value(0).toLongLong();
}

}  // namespace

UserSaveResult saveUser(db::Connection& conn, qint64 rowid, const QString& name, const QString& pass,
                        const QString& pass2, int level)
{
    UserSaveResult r;
    const QString user = name.trimmed();
    if (user.isEmpty()) {
        r.warning = QStringLiteral("用户名没有填写，请先填写");
        return r;
    }
    // The confirmation is checked only when a password is typed. An empty password keeps the
    // stored one on update and stores NULL on insert.
    if (!pass.isEmpty() && pass != pass2) {
        r.warning = QStringLiteral("密码不一致，请重新输入。");
        r.clearPasswords = true;
        return r;
    }
    // Out-of-range levels are clamped: 5 becomes 2 and -1 becomes 0.
    level = qBound(0, level, 2);
    db::Transaction t(conn);
    db::Query q(conn);
    // Only a name that is new for this row must be free: users who already share a name (from
    // an older file) can still be given a password or rights.
    const bool sameName = rowid >= 0
        && count(conn, QStringLiteral("select count(*) from seller where rowid=:id and seller=:n"),
                 {{QStringLiteral(":n"), user}, {QStringLiteral(":id"), rowid}})
               > 0;
    // For a new user rowid is negative, so "rowid<>:id" matches every row and any existing name is
    // refused.
    if (!sameName
        && count(conn, QStringLiteral("select count(*) from seller where seller=:n and rowid<>:id"),
                 {{QStringLiteral(":n"), user}, {QStringLiteral(":id"), rowid}})
               > 0) {
        r.warning = QStringLiteral("用户名“%1”已存在，请换一个用户名").arg(user);
        return r;
    }
    // Refused when this row would not be level 2 and no other row is, e.g. demoting the only full
    // account.
    if (level != 2
        && count(conn, QStringLiteral("select count(*) from seller where admin=2 and rowid<>:id"),
                 {{QStringLiteral(":id"), rowid}})
               == 0) {
        r.warning = QStringLiteral("至少需要一个拥有全部管理权限的帐户");
        return r;
    }
    if (rowid < 0) {
        db::ExecQuerySQL(q, QStringLiteral("insert into seller(seller,pass,admin) values(:n,:p,:a)"),
                         {{QStringLiteral(":n"), user},
                          {QStringLiteral(":p"), pass.isEmpty() ? QVariant() : QVariant(password::hash(pass))},
                          {QStringLiteral(":a"), level}});
        rowid = conn.lastInsertId();
    } else {
        db::ExecQuerySQL(q, QStringLiteral("update seller set seller=:n,admin=:a where rowid=:id"),
                         {{QStringLiteral(":n"), user}, {QStringLiteral(":a"), level}, {QStringLiteral(":id"), rowid}});
        if (!pass.isEmpty())
            db::ExecQuerySQL(q, QStringLiteral("update seller set pass=:p where rowid=:id"),
                             {{QStringLiteral(":p"), password::hash(pass)}, {QStringLiteral(":id"), rowid}});
    }
    t.commit();
    r.saved = true;
    r.rowid = rowid;
    r.clearPasswords = true;
    // Checked after the commit, so the save stands and the warning only asks for a correction.
    if (count(conn, QStringLiteral("select count(*) from seller where admin=0")) == 0)
        r.warning = QStringLiteral("至少需要一个前台权限的帐户，请返回修改");
    return r;
}

QString deleteUser(db::Connection& conn, qint64 rowid)
{
    db::Transaction t(conn);
    db::Query q(conn);
    db::OpenQuerySQL(q, QStringLiteral("select admin from seller where rowid=:id"), {{QStringLiteral(":id"), rowid}});
    // A missing row deletes nothing and returns an empty message; the transaction is left
    // uncommitted.
    if (q.isEmpty())
        return {};
    if (q.integer(QStringLiteral("admin")) == 2
        && count(conn, QStringLiteral("select count(*) from seller where admin=2")) <= 1)
        return QStringLiteral("系统只有一个管理员账户，不能删除！");
    db::ExecQuerySQL(q, QStringLiteral("delete from seller where rowid=:id"), {{QStringLiteral(":id"), rowid}});
    t.commit();
    return {};
}

SalesSaveResult saveSalesperson(db::Connection& conn, qint64 salesId, const QString& code, const QString& name)
{
    SalesSaveResult r;
    const QString c = code.trimmed();
    // An empty code saves nothing and gives no warning.
    if (c.isEmpty())
        return r;
    db::Transaction t(conn);
    db::Query q(conn);
    // The code is cut to 10 characters for the check as for the store, so two codes that differ
    // only after the tenth character clash.
    if (count(conn, QStringLiteral("select count(*) from sales where sales_No=:c and sales_id<>:id"),
              {{QStringLiteral(":c"), c.left(10)}, {QStringLiteral(":id"), salesId}})
        > 0) {
        r.warning = QStringLiteral("代码“%1”已被其他销售人员使用").arg(c);
        return r;
    }
    if (salesId < 0) {
        db::ExecQuerySQL(q, QStringLiteral("insert into sales(sales_No,sales_name) values(:c,:n)"),
                         {{QStringLiteral(":c"), c.left(10)}, {QStringLiteral(":n"), name.trimmed().left(16)}});
        salesId = conn.lastInsertId();
    } else {
        db::ExecQuerySQL(q, QStringLiteral("update sales set sales_No=:c,sales_name=:n where sales_id=:id"),
                         {{QStringLiteral(":c"), c.left(10)},
                          {QStringLiteral(":n"), name.trimmed().left(16)},
                          {QStringLiteral(":id"), salesId}});
    }
    t.commit();
    r.saved = true;
    r.salesId = salesId;
    return r;
}

void deleteSalesperson(db::Connection& conn, qint64 salesId)
{
    db::Query q(conn);
    // Deletes with no transaction and no check of orders that name this salesperson.
    db::ExecQuerySQL(q, QStringLiteral("delete from sales where sales_id=:id"), {{QStringLiteral(":id"), salesId}});
}

bool refillSalesTotals(db::Connection& conn)
{
    db::Transaction t(conn);
    db::Query q(conn);
    db::OpenQuerySQL(q, QStringLiteral("select amount from sales order by sales_id limit 1"));
    // Fills the totals only when the row with the lowest sales_id has a NULL amount. With no
    // salespeople or a filled amount, nothing changes and false is returned.
    if (q.isEmpty() || !q.isNull(QStringLiteral("amount")))
        return false;
    db::ExecQuerySQL(q, QStringLiteral("update sales set amount=coalesce((select sum(total_money) from orderlist "
                                       "where orderlist.Sales_id=sales.sales_id),0)"));
    t.commit();
    return true;
}

QHash<qint64, double> salesBetween(db::Connection& conn, const QDate& from, const QDate& to)
{
    QHash<qint64, double> sums;
    // The upper bound is the day after `to`, compared as text, so from = to covers that whole day.
    // Orders without a salesperson are left out, and the result is keyed by sales id.
    db::forEachRow(conn,
                   QStringLiteral("select Sales_id,sum(total_money) from orderlist where order_date>=:f and order_date<:t "
                                  "and Sales_id is not null group by Sales_id"),
                   {{QStringLiteral(":f"), from.toString(QStringLiteral("yyyy-MM-dd"))},
                    {QStringLiteral(":t"), to.addDays(1).toString(QStringLiteral("yyyy-MM-dd"))}},
                   [&](const std::vector<QVariant>& row) { sums.insert(row.at(0).toLongLong(), row.at(1).toDouble()); });
    return sums;
}

}  // namespace tl::bo
