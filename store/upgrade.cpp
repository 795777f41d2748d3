#include "store/upgrade.h"

#include "store/schema.h"

namespace tl::store {

using db::DbError;
using db::Query;

namespace {

void reach(const UpgradeHooks& hooks, const char* point)
{
    if (hooks.reached)
        hooks.reached(point);
}

void exec(db::Connection& conn, const QString& sql, const db::Params& params = {})
{
    Query q(conn);
    db::ExecQuerySQL(q, sql, params);
}

// A table (or view) of that name exists: the presence test of the upgrade, by bound name.
bool tableExists(db::Connection& conn, const QString& table)
{
    Query q(conn);
    db::OpenReadOnlySQL(q, QStringLiteral("select * from sqlite_master where tbl_name=:n"), {{QStringLiteral(":n"), table}});
    return !q.isEmpty();
}

// An index or trigger of that name exists.
bool namedObjectExists(db::Connection& conn, const QString& name)
{
    Query q(conn);
    db::OpenReadOnlySQL(q, QStringLiteral("select * from sqlite_master where name=:n"), {{QStringLiteral(":n"), name}});
    return !q.isEmpty();
}

// A guarded step ignores its failure, but not a file that another program holds: the whole
// upgrade stops then, so that the caller can wait for that program and run it again.
void rethrowBusy(const DbError& e)
{
    if (e.isBusy())
        throw e;
}

// Test-and-create in its own guard: a failure is ignored and retried at the next start, whose
// presence test still fails.
void createTableWhenMissing(db::Connection& conn, const QString& table, const QString& statement)
{
    try {
        if (!tableExists(conn, table))
            conn.execScript(statement);
    } catch (const DbError& e) {
        rethrowBusy(e);
    }
}

void createIndexWhenMissing(db::Connection& conn, const QString& name, const QString& statement)
{
    try {
        if (!namedObjectExists(conn, name))
            conn.execScript(statement);
    } catch (const DbError& e) {
        rethrowBusy(e);
    }
}

// Text of the first row's column, empty when there is no row or no such column.
QString firstRowText(db::Connection& conn, const QString& sql, const QString& column)
{
    Query q(conn);
    db::OpenQuerySQL(q, sql);
    return q.isEmpty() ? QString() : q.text(column);
}

void addColumns(db::Connection& conn, std::initializer_list<schema::AddedColumn> adds)
{
    for (const schema::AddedColumn& c : adds)
        addColumn(conn, QString::fromLatin1(c.table), QString::fromLatin1(c.column), QString::fromLatin1(c.statement));
}

QString quoted(const QString& identifier)
{
    QString s = identifier;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QStringList columnsOf(db::Connection& conn, const QString& table)
{
    QStringList names;
    Query q(conn, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
    q.open();
    for (q.first(); !q.eof(); q.next())
        names << q.text(QStringLiteral("name"));
    return names;
}

void stepA(db::Connection& conn, const UpgradeHooks& hooks)
{
    addColumn(conn, QStringLiteral("shop_info"), QStringLiteral("checkdate"),
              QStringLiteral("ALTER TABLE shop_info add checkdate varchar(10)"));
    if (firstRowText(conn, QStringLiteral("select * from shop_info"), QStringLiteral("checkdate"))
        == QLatin1String(schema::kCheckdateMarker))
        return;
    for (const schema::AddedColumn& c : schema::kCheckdateColumns)
        addColumn(conn, QString::fromLatin1(c.table), QString::fromLatin1(c.column), QString::fromLatin1(c.statement));
    reach(hooks, "A.columns");
    createTableWhenMissing(conn, QStringLiteral("extrapay"), schema::kCreateExtrapay);
    createTableWhenMissing(conn, QStringLiteral("regmoney"), schema::kCreateRegmoney);
    createTableWhenMissing(conn, QStringLiteral("employee"), schema::kCreateEmployee);
    createTableWhenMissing(conn, QStringLiteral("workbook"), schema::kCreateWorkbook);
    reach(hooks, "A.tables");
    exec(conn, QStringLiteral("update shop_info set checkdate=:m"),
         {{QStringLiteral(":m"), QString::fromLatin1(schema::kCheckdateMarker)}});
    reach(hooks, "A.marker");
}

void stepB(db::Connection& conn, const UpgradeHooks& hooks)
{
    createTableWhenMissing(conn, QStringLiteral("services"), schema::kCreateServices);
    createIndexWhenMissing(conn, QStringLiteral("idx_sername"), schema::kIndexSername);
    reach(hooks, "B");
}

// C7: the stock movements get the goods id, name and size of the goods with the same bar code.
// Adding and filling is one transaction, so a half-filled column never stays behind.
void stepC7(db::Connection& conn, const UpgradeHooks& hooks)
{
    db::Transaction tx(conn);
    if (hasColumn(conn, QStringLiteral("goodschange"), QStringLiteral("goods_id")))
        return;
    if (!namedObjectExists(conn, QStringLiteral("gbarcode")))
        conn.execScript(QStringLiteral("CREATE INDEX gbarcode On goods(barcode);"));
    exec(conn, QStringLiteral("alter TABLE goodschange add goods_id Integer"));
    addColumns(conn, {
        {"goodschange", "name", "alter TABLE goodschange add name varchar(50)"},
        {"goodschange", "guige", "alter TABLE goodschange add guige varchar(15)"},
    });
    reach(hooks, "C7.added");
    exec(conn, QStringLiteral(
        "update goodschange set goods_id=(select goods_id from goods where barcode=goodschange.barcode),\r\n"
        "name=(select name from goods where barcode=goodschange.barcode),\r\n"
        "guige=(select guige from goods where barcode=goodschange.barcode)"));
    tx.commit();
}

void addGoodsId(db::Connection& conn, const QString& table, const UpgradeHooks& hooks)
{
    db::Transaction tx(conn);
    if (hasColumn(conn, table, QStringLiteral("goods_id")))
        return;
    exec(conn, QStringLiteral("alter TABLE %1 add goods_id Integer").arg(table));
    reach(hooks, "C8.added");
    exec(conn, QStringLiteral("update %1 set goods_id=(select goods_id from goods where barcode=%1.barcode)").arg(table));
    tx.commit();
}

void stepC(db::Connection& conn, const UpgradeHooks& hooks)
{
    if (hasColumn(conn, QStringLiteral("setting"), QStringLiteral("checkfield"))
        && firstRowText(conn, QStringLiteral("select * from setting"), QStringLiteral("checkfield"))
               == QLatin1String(schema::kCheckfieldMarker))
        return;

    // C1
    addColumns(conn, {
        {"shop_info", "utf8", "alter TABLE shop_info add utf8 integer default 0"},
        {"shop_info", "ver", "alter TABLE shop_info add ver varchar(10)"},
    });
    exec(conn, QStringLiteral("update shop_info set ver=:v"), {{QStringLiteral(":v"), QString::fromLatin1(schema::kEdition)}});
    reach(hooks, "C1");
    // C2
    createTableWhenMissing(conn, QStringLiteral("barcode"), schema::kCreateBarcode);
    // C3: the special-price view is made together with its table, in one transaction, so a table
    // never stays behind without its view.
    try {
        if (!tableExists(conn, QStringLiteral("tejia"))) {
            db::Transaction tx(conn);
            conn.execScript(schema::kCreateTejia);
            conn.execScript(schema::kCreateTejiaView);
            tx.commit();
        }
    } catch (const DbError& e) {
        rethrowBusy(e);
    }
    // C4, C5, C6
    createIndexWhenMissing(conn, QStringLiteral("settingindex"), schema::kIndexSetting);
    createIndexWhenMissing(conn, QStringLiteral("gbarcode"), schema::kIndexGbarcode);
    createTableWhenMissing(conn, QStringLiteral("goodsSplit"), schema::kCreateGoodsSplit);
    reach(hooks, "C6");
    // C7
    stepC7(conn, hooks);
    reach(hooks, "C7");
    // C8
    addGoodsId(conn, QStringLiteral("goodsIn"), hooks);
    reach(hooks, "C8.goodsIn");
    addGoodsId(conn, QStringLiteral("order_detail"), hooks);
    reach(hooks, "C8.order_detail");
    try {
        Query q(conn);
        db::OpenQuerySQL(q, QStringLiteral("select goods_id from order_detail limit 1"));
        if (q.isEmpty() || q.isNull(QStringLiteral("goods_id")))
            exec(conn, QStringLiteral(
                "update order_detail set goods_id=(select goods_id from goods where barcode=order_detail.barcode)"));
    } catch (const DbError& e) {
        rethrowBusy(e);
    }
    // C9: the trigger text drops a trigger of the same name first; both in one transaction.
    try {
        if (!namedObjectExists(conn, QStringLiteral("detail_after_insertnew"))) {
            db::Transaction tx(conn);
            conn.execScript(schema::kCreateTrigger);
            tx.commit();
        }
    } catch (const DbError& e) {
        rethrowBusy(e);
    }
    reach(hooks, "C9");
    // C10
    addColumn(conn, QStringLiteral("recharge_his"), QStringLiteral("gifts"),
              QStringLiteral("alter TABLE recharge_his add gifts double default 0"));
    createTableWhenMissing(conn, QStringLiteral("cashbox"), schema::kCreateCashbox);
    createTableWhenMissing(conn, QStringLiteral("dx"), schema::kCreateDx);
    createIndexWhenMissing(conn, QStringLiteral("dxindex"), schema::kIndexDx);
    reach(hooks, "C10");
    // C11
    addColumns(conn, {
        {"setting", "holidaydouble", "alter TABLE setting add holidaydouble Integer default 0"},
        {"setting", "holidayfrom", "alter TABLE setting add holidayfrom datetime"},
        {"setting", "holidayto", "alter TABLE setting add holidayto datetime"},
        {"setting", "birthdouble", "alter TABLE setting add birthdouble Integer default 0"},
        {"setting", "jf2recharge", "alter TABLE setting add jf2recharge Integer default 0"},
        {"setting", "jf", "alter TABLE setting add jf Integer default 100"},
        {"setting", "manjian", "alter TABLE setting add manjian Integer default 0"},
        {"setting", "man", "alter TABLE setting add man Integer"},
        {"setting", "jian", "alter TABLE setting add jian Integer"},
        {"setting", "coupon", "alter TABLE setting add coupon Integer default 0"},
        {"setting", "manjianex", "alter TABLE setting add manjianex Integer default -1"},
        {"setting", "alldiscount", "alter TABLE setting add alldiscount Integer default 0"},
        {"setting", "allzhekou", "alter TABLE setting add allzhekou double default 9.0"},
        {"setting", "alldiscountex", "alter TABLE setting add alldiscountex Integer default -1"},
        {"setting", "disdis", "alter TABLE setting add disdis Integer default -1"},
        {"goods", "shortname", "alter TABLE goods add shortname varchar(20)"},
        {"setting", "checkfield", "alter TABLE setting add checkfield varchar(20)"},
    });
    reach(hooks, "C11.columns");
    exec(conn, QStringLiteral("update setting set checkfield=:m"),
         {{QStringLiteral(":m"), QString::fromLatin1(schema::kCheckfieldMarker)}});
    reach(hooks, "C.marker");
}

void stepU(db::Connection& conn, const UpgradeHooks& hooks)
{
    addColumn(conn, QStringLiteral("setting"), QStringLiteral("utf8check"),
              QStringLiteral("alter TABLE setting add utf8check smallint"));
    Query q(conn);
    db::OpenQuerySQL(q, QStringLiteral("select * from setting"));
    if (!q.isEmpty() && q.integer(QStringLiteral("utf8check")) == 1)
        return;
    if (hooks.convertText)
        hooks.convertText(conn);
    reach(hooks, "U");
}

// The member rebuild: a new member table with the WeChat columns and `openid`, every column the
// old table shares with it copied in row order (new `aid`s 1, 2, ...), the old table kept as
// `membertemp2`. One transaction: a failure or a kill leaves the old table in place and the next
// start tries again; a work table left by an older program is dropped first.
void stepM(db::Connection& conn, const UpgradeHooks& hooks)
{
    try {
        if (tableExists(conn, QStringLiteral("membertemp2")))
            return;
        db::Transaction tx(conn);
        if (tableExists(conn, QStringLiteral("membertemp2")))
            return;
        conn.execScript(QStringLiteral("DROP TABLE IF EXISTS membertemp1"));
        conn.execScript(schema::memberTable(QStringLiteral("membertemp1")));
        const QStringList oldColumns = columnsOf(conn, QStringLiteral("member"));
        QStringList shared;
        for (const QString& c : columnsOf(conn, QStringLiteral("membertemp1")))
            if (c.compare(QLatin1String("aid"), Qt::CaseInsensitive) != 0
                && oldColumns.contains(c, Qt::CaseInsensitive))
                shared << quoted(c);
        reach(hooks, "M.created");
        if (!shared.isEmpty()) {
            const QString list = shared.join(QLatin1Char(','));
            exec(conn, QStringLiteral("insert into membertemp1(%1) select %1 from member order by rowid").arg(list));
        }
        reach(hooks, "M.copied");
        // The unique card index belongs to the new table (step I makes it there).
        conn.execScript(QStringLiteral("DROP INDEX IF EXISTS cardid_idx1"));
        exec(conn, QStringLiteral("ALTER TABLE member RENAME TO membertemp2;"));
        exec(conn, QStringLiteral("ALTER TABLE membertemp1 RENAME TO member;"));
        tx.commit();
        reach(hooks, "M");
    } catch (const DbError& e) {
        rethrowBusy(e);
    }
}

void stepI(db::Connection& conn, const UpgradeHooks& hooks)
{
    try {
        Query q(conn);
        db::OpenReadOnlySQL(q, QStringLiteral("select * from sqlite_master where type='index' and name='cardid_idx1'"));
        if (q.isEmpty())
            conn.execScript(schema::kIndexCardId);   // fails while card numbers repeat
    } catch (const DbError& e) {
        rethrowBusy(e);
    }
    reach(hooks, "I");
}

}  // namespace

bool hasColumn(db::Connection& conn, const QString& table, const QString& column)
{
    for (const QString& c : columnsOf(conn, table))
        if (c.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void addColumn(db::Connection& conn, const QString& table, const QString& column, const QString& statement)
{
    if (!hasColumn(conn, table, column))
        exec(conn, statement);
}

UpgradeResult updateDatabase(db::Connection& conn, const UpgradeHooks& hooks)
{
    UpgradeResult result;
    try {
        stepA(conn, hooks);
        stepB(conn, hooks);
        stepC(conn, hooks);
        stepU(conn, hooks);
        // From here on only a busy file ends the upgrade.
        stepM(conn, hooks);
        stepI(conn, hooks);
        for (const QString& s : schema::readIndexes()) {
            try {
                conn.execScript(s);
            } catch (const DbError& e) {
                rethrowBusy(e);
            }
        }
    } catch (const DbError& e) {
        result.ok = false;
        result.busy = e.isBusy();
        result.error = describe(e);
        return result;
    }
    reach(hooks, "indexes");
    return result;
}

void memberProbes(db::Connection& conn)
{
    addColumns(conn, {
        {"member", "wxcardid", "ALTER TABLE member add wxcardid varchar(20)"},
        {"member", "wxnickname", "ALTER TABLE member add wxnickname varchar(20)"},
        {"member", "wxheadpic", "ALTER TABLE member add wxheadpic blob"},
        {"member", "openid", "ALTER TABLE member add openid varchar(40)"},
    });
}

}  // namespace tl::store
