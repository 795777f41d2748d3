/*
 * Builds a SQLite store file laid out as older releases left it, with rows in it. writeOldShape
 * creates the base tables and runs the schema steps chosen in OldShapeOptions::done. It then fills
 * rows through the column-filtering insert helper. After that it applies each step's marker values
 * and back-fills, the GBK re-encoding when step U is absent, the member rebuild, the probe columns
 * and the card index, all in one transaction. The helpers share only the open connection, so the
 * order in writeOldShape decides which columns exist when each one runs.
 */
#include "tools/oldshape.h"

#include "common/dbkeys.h"
#include "common/password.h"
#include "store/db.h"
#include "common/textfile.h"
#include "store/legacy/utf8convert.h"
#include "store/schema.h"

#include <QFileInfo>
#include <QMap>
#include <QSet>

namespace tl::tools {

namespace {

// The tables of the first version, before any upgrade step.
const char* const kBase[] = {
    "CREATE TABLE goods(goods_id integer PRIMARY KEY AUTOINCREMENT,barcode varchar(20),name varchar(50),"
    "costprice double,price double,price2 double,amount double,sold double,class_name varchar(30),"
    "goods_no varchar(20),in_date timestamp,guige varchar(15),remark text,ifdis smallint,ifaddup smallint,"
    "hide smallint DEFAULT 0,unit varchar(10))",
    "CREATE TABLE class(class_id integer PRIMARY KEY AUTOINCREMENT,class_name text,add_rate integer)",
    "CREATE TABLE discount(jifen integer,discount_rate integer)",
    "CREATE TABLE disrate(dis_id integer PRIMARY KEY AUTOINCREMENT,mtype text,mrate integer)",
    "CREATE TABLE supplier(sup_id integer PRIMARY KEY AUTOINCREMENT,sup_name text,tel text,url text,"
    "contact text,addr text,bank text,remark text)",
    "CREATE TABLE goodschange(change_id integer PRIMARY KEY AUTOINCREMENT,barcode varchar(20),amount double,"
    "reason varchar(12),change_date timestamp,remark text)",
    "CREATE TABLE goodsIn(in_id integer PRIMARY KEY AUTOINCREMENT,in_no text,barcode text,costprice double,"
    "amount double,in_date timestamp,pifa_id integer)",
    "CREATE TABLE orderlist(order_id text,card_id text,total_cost double,total_money double,seller text,"
    "order_date timestamp,Sales_id integer)",
    "CREATE TABLE order_detail(detail_id integer PRIMARY KEY AUTOINCREMENT,order_id text,barcode text,"
    "amount double,subtotal double)",
    "CREATE TABLE recharge_his(his_id integer PRIMARY KEY AUTOINCREMENT,card_id text,recharge double,"
    "seller text,recharge_date timestamp,remark text)",
    "CREATE TABLE sales(sales_id integer PRIMARY KEY AUTOINCREMENT,sales_No varchar(10),sales_name varchar(16),"
    "amount double,remark varchar(30))",
    "CREATE TABLE seller(seller text,pass text,admin integer)",
    // The first member table: some columns the rebuild does not have, some it adds.
    "CREATE TABLE member(aid integer PRIMARY KEY AUTOINCREMENT,card_id varchar(20),name varchar(18),"
    "tel varchar(30),addup Double DEFAULT 0,exchange Integer DEFAULT 0,discount_rate Integer DEFAULT 100,"
    "status SmallInt DEFAULT -1,fromdate timestamp,enddate timestamp,birthday varchar(10),addr varchar(50),"
    "balance Double DEFAULT 0,totalrecharge Double DEFAULT 0,remark text,oldpoints integer)",
    "CREATE TABLE setting(backup_every integer,autorun smallint,discount_policy smallint,low_warning integer,"
    "setupdate text,add_rate integer,zeromsg smallint,scurrency text)",
    "CREATE TABLE shop_info(shop_name text,tel text,addr text,print_title text,welcome_str text,discount integer,"
    "shopid text,needpsw smallint,viewpsw text)",
};

void exec(db::Connection& c, const QString& sql) { c.execScript(sql); }

QStringList columns(db::Connection& c, const QString& table)
{
    QStringList names;
    db::Query q(c, QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
    q.open();
    for (q.first(); !q.eof(); q.next())
        names << q.text(QStringLiteral("name"));
    return names;
}

// Looks the name up in sqlite_master, which lists tables, indexes, views and triggers alike. It
// returns true if any object of that name exists.
bool exists(db::Connection& c, const QString& name)
{
    db::Query q(c, QStringLiteral("select 1 from sqlite_master where name=:n"));
    q.bind(QStringLiteral(":n"), name);
    q.open();
    return !q.isEmpty();
}

// Inserts the values whose columns the table has.
void insert(db::Connection& c, const QString& table, const QMap<QString, QVariant>& values)
{
    const QStringList have = columns(c, table);
    QStringList cols;
    QStringList params;
    // Keeps only the keys the table has, compared case-insensitively, so one value map serves
    // every step set. For example, orderlist's cash is dropped unless step A added it, and
    // member's lunar and mtype are always dropped, since no shown step adds them. QMap iterates in
    // key order, so column names and placeholders stay aligned.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        if (have.contains(it.key(), Qt::CaseInsensitive)) {
            cols << it.key();
            params << QLatin1Char(':') + it.key();
        }
    db::Query q(c, QStringLiteral("insert into %1(%2) values (%3)").arg(table, cols.join(QLatin1Char(',')), params.join(QLatin1Char(','))));
    // Binds each placeholder by its key spelled exactly as in the map, which is also how the
    // column name was written into the statement.
    for (const QString& col : cols)
        q.bind(QLatin1Char(':') + col, values.value(col));
    q.exec();
}

// Adds step A's columns and tables. SQLite rejects adding a column that already exists, so
// anything another path may have added first is checked before it is added.
void stepA(db::Connection& c)
{
    for (const char* s : {"ALTER TABLE shop_info add checkdate varchar(10)", "alter TABLE goods add shortname varchar(20)",
                          "ALTER TABLE orderlist add send smallint", "ALTER TABLE orderlist add yinlian double DEFAULT 0",
                          "ALTER TABLE orderlist add cash double DEFAULT 0", "ALTER TABLE orderlist add weixin double DEFAULT 0",
                          "ALTER TABLE orderlist add zhifb double DEFAULT 0", "ALTER TABLE shop_info add fendian smallint",
                          "ALTER TABLE orderlist add wxtransfer double DEFAULT 0",
                          "ALTER TABLE orderlist add alitransfer double DEFAULT 0",
                          "ALTER TABLE setting add newsms integer DEFAULT 0"})
        exec(c, QString::fromLatin1(s));
    // The WeChat columns are added only when wxcardid is missing. probes() adds the same three,
    // and this check keeps a second ADD COLUMN from failing.
    if (!columns(c, "member").contains("wxcardid"))
        for (const char* s : {"ALTER TABLE member add wxcardid varchar(20)", "ALTER TABLE member add wxnickname varchar(20)",
                              "ALTER TABLE member add wxheadpic blob"})
            exec(c, QString::fromLatin1(s));
    // Creates the extrapay, regmoney, employee and workbook tables from the shared schema texts.
    // rows() later gives each of them one row if it exists.
    for (const QString* s : {&schema::kCreateExtrapay, &schema::kCreateRegmoney, &schema::kCreateEmployee, &schema::kCreateWorkbook})
        exec(c, *s);
}

// Adds step C's columns, tables, views, indexes and trigger. The goods_id and name columns it adds
// stay empty until writeOldShape back-fills them after rows() has run.
void stepC(db::Connection& c)
{
    for (const char* s : {"alter TABLE shop_info add utf8 integer default 0", "alter TABLE shop_info add ver varchar(10)"})
        exec(c, QString::fromLatin1(s));
    exec(c, schema::kCreateBarcode);
    exec(c, schema::kCreateTejia);
    exec(c, schema::kCreateTejiaView);
    exec(c, schema::kIndexSetting);
    exec(c, schema::kIndexGbarcode);
    exec(c, schema::kCreateGoodsSplit);
    for (const char* s : {"alter TABLE goodschange add goods_id Integer", "alter TABLE goodschange add name varchar(50)",
                          "alter TABLE goodschange add guige varchar(15)", "alter TABLE goodsIn add goods_id Integer",
                          "alter TABLE order_detail add goods_id Integer"})
        exec(c, QString::fromLatin1(s));
    exec(c, schema::kCreateTrigger);
    exec(c, QStringLiteral("alter TABLE recharge_his add gifts double default 0"));
    exec(c, schema::kCreateCashbox);
    exec(c, schema::kCreateDx);
    exec(c, schema::kIndexDx);
    for (const char* s : {"alter TABLE setting add holidaydouble Integer default 0", "alter TABLE setting add holidayfrom datetime",
                          "alter TABLE setting add holidayto datetime", "alter TABLE setting add birthdouble Integer default 0",
                          "alter TABLE setting add jf2recharge Integer default 0", "alter TABLE setting add jf Integer default 100",
                          "alter TABLE setting add manjian Integer default 0", "alter TABLE setting add man Integer",
                          "alter TABLE setting add jian Integer", "alter TABLE setting add coupon Integer default 0",
                          "alter TABLE setting add manjianex Integer default -1",
                          "alter TABLE setting add alldiscount Integer default 0",
                          "alter TABLE setting add allzhekou double default 9.0",
                          "alter TABLE setting add alldiscountex Integer default -1",
                          "alter TABLE setting add disdis Integer default -1", "alter TABLE setting add checkfield varchar(20)"})
        exec(c, QString::fromLatin1(s));
    // Step A also adds goods.shortname. When both A and C are chosen, this check keeps the second
    // ADD from failing on a duplicate column.
    if (!columns(c, "goods").contains("shortname"))
        exec(c, QStringLiteral("alter TABLE goods add shortname varchar(20)"));
}

// Ensures the WeChat columns and openid exist on member, whichever table is named member at the
// time. After the step M rebuild, that table has no WeChat columns.
void probes(db::Connection& c)
{
    const QStringList have = columns(c, "member");
    if (!have.contains("wxcardid"))
        for (const char* s : {"ALTER TABLE member add wxcardid varchar(20)", "ALTER TABLE member add wxnickname varchar(20)",
                              "ALTER TABLE member add wxheadpic blob"})
            exec(c, QString::fromLatin1(s));
    if (!have.contains("openid"))
        exec(c, QStringLiteral("ALTER TABLE member add openid varchar(40)"));
}

// Fills every table with deterministic rows sized by the options. Values for columns a table lacks
// are silently dropped by insert(). This is why openid never lands here: base member has no openid
// column until probes() runs.
void rows(db::Connection& c, const OldShapeOptions& o)
{
    // Timestamp template: %1 takes a zero-padded day and %2 takes the minutes, so
    // day.arg(3,2,10,'0').arg(7) fills in "03" and "7".
    const QString day = QStringLiteral("2026-11-%1 10:%2:00");
    // Bar codes with the default 12 goods: i=0 gives 690000, and i=1, 2 and 3 all give 690001,
    // since pair k=1 is odd and uses 690000+1. Goods 6 and 7 share 690003, and goods 10 and 11
    // share 690005. All other goods get 690000+i.
    for (int i = 0; i < o.goods; ++i) {
        // Goods 2k and 2k+1 share a bar code when k is odd: the older item is the one lines refer to.
        const int code = (i / 2) % 2 ? 690000 + i / 2 : 690000 + i;
        insert(c, "goods", {{"barcode", QString::number(code)}, {"name", QStringLiteral("商品%1").arg(i)},
                            {"costprice", 2.0 + i}, {"price", 3.5 + i}, {"price2", 3.0 + i}, {"amount", 50.0},
                            {"sold", 0.0}, {"class_name", QStringLiteral("食品")}, {"goods_no", QString::number(1000 + i)},
                            {"guige", QStringLiteral("%1g").arg(100 + i)}, {"unit", QStringLiteral("个")}, {"hide", 0},
                            {"ifdis", -1}, {"ifaddup", -1}, {"in_date", day.arg(1, 2, 10, QLatin1Char('0')).arg(0)}});
    }
    // Applies the same formula to the index modulo the goods count, so any index maps to a
    // generated code. With 12 goods, codeOf(14) uses 2, pair 1 is odd, and the result is 690001.
    const auto codeOf = [&](int i) { return QString::number(((i % o.goods) / 2) % 2 ? 690000 + (i % o.goods) / 2 : 690000 + i % o.goods); };
    for (int i = 0; i < o.movements; ++i) {
        // The first movement uses 999999, a code that matches no goods row at the default counts.
        // Its goods_id, name and guige therefore stay null after step C's back-fill.
        insert(c, "goodschange", {{"barcode", i == 0 ? QStringLiteral("999999") : codeOf(i)}, {"amount", -1.0 - i},
                                  {"reason", QStringLiteral("报损")}, {"change_date", day.arg(2, 2, 10, QLatin1Char('0')).arg(i % 60)},
                                  {"remark", QStringLiteral("移动%1").arg(i)}});
        // Purchase lines are shifted by one against the movements, so movement i and purchase line
        // i usually name different goods.
        insert(c, "goodsIn", {{"in_no", QStringLiteral("IN%1").arg(i)}, {"barcode", codeOf(i + 1)}, {"costprice", 2.0},
                              {"amount", 10.0}, {"in_date", day.arg(3, 2, 10, QLatin1Char('0')).arg(i % 60)}, {"pifa_id", 1}});
    }
    for (int i = 0; i < o.orders; ++i) {
        // Order ids are "2611" followed by the index padded to seven digits; order 5 becomes
        // 26110000005.
        const QString id = QStringLiteral("2611%1").arg(i, 7, 10, QLatin1Char('0'));
        insert(c, "orderlist", {{"order_id", id}, {"card_id", QString()}, {"total_cost", 6.0}, {"total_money", 10.5},
                                {"seller", QStringLiteral("admin")}, {"order_date", day.arg(4 + i % 20, 2, 10, QLatin1Char('0')).arg(i % 60)},
                                {"Sales_id", 0}, {"cash", 10.5}});
        // Order i gets lines for codeOf(3i), codeOf(3i+1) and codeOf(3i+2). Order 1, for example,
        // takes the codes of goods 3, 4 and 5.
        for (int l = 0; l < 3; ++l)
            insert(c, "order_detail", {{"order_id", id}, {"barcode", codeOf(i * 3 + l)}, {"amount", 1.0}, {"subtotal", 3.5}});
    }
    for (int i = 0; i < o.members; ++i) {
        const QString card = o.repeatedCards && i == 1 ? QStringLiteral("C0000") : QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0'));
        insert(c, "member", {{"card_id", card}, {"name", QStringLiteral("会员%1").arg(i)}, {"tel", QStringLiteral("1390000%1").arg(i, 4, 10, QLatin1Char('0'))},
                             {"addup", 10.0 * i}, {"exchange", i}, {"discount_rate", 95}, {"status", -1},
                             {"birthday", QStringLiteral("1990-01-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'))},
                             {"balance", 5.5 * i}, {"totalrecharge", 6.0 * i}, {"remark", QStringLiteral("备注%1").arg(i)},
                             {"oldpoints", 7 * i}, {"lunar", 0}, {"mtype", QStringLiteral("普通")},
                             {"wxcardid", QStringLiteral("wx%1").arg(i)}, {"wxnickname", QStringLiteral("微信%1").arg(i)},
                             {"wxheadpic", QByteArray("\x89PNG", 4)}, {"openid", QStringLiteral("oid%1").arg(i)}});
    }
    // The recharge names card C0001. When repeatedCards is set, no member carries that card.
    insert(c, "recharge_his", {{"card_id", "C0001"}, {"recharge", 100.0}, {"seller", "admin"}, {"recharge_date", day.arg(5, 2, 10, QLatin1Char('0')).arg(0)}});
    insert(c, "class", {{"class_name", QStringLiteral("食品")}, {"add_rate", 1}});
    insert(c, "discount", {{"jifen", 100}, {"discount_rate", 95}});
    insert(c, "disrate", {{"mtype", QStringLiteral("普通")}, {"mrate", 100}});
    insert(c, "supplier", {{"sup_name", QStringLiteral("供应商")}, {"tel", "021-1234"}});
    insert(c, "sales", {{"sales_No", "01"}, {"sales_name", QStringLiteral("导购甲")}, {"amount", 0.0}});
    // Passwords are stored as ShowStr produces them, not as plain text.
    insert(c, "seller", {{"seller", "admin"}, {"pass", ShowStr(QStringLiteral("admin"))}, {"admin", 2}});
    insert(c, "seller", {{"seller", QStringLiteral("经理")}, {"pass", ShowStr(QStringLiteral("123"))}, {"admin", 1}});
    insert(c, "seller", {{"seller", QStringLiteral("店员")}, {"pass", ShowStr(QStringLiteral("123"))}, {"admin", 0}});
    insert(c, "setting", {{"backup_every", 0}, {"autorun", 0}, {"discount_policy", 0}, {"low_warning", 5}, {"setupdate", ""},
                          {"add_rate", 1}, {"zeromsg", 0}, {"scurrency", ""}});
    // Only shopName comes from the options; the other shop values are fixed.
    insert(c, "shop_info", {{"shop_name", o.shopName}, {"tel", "13800000000"}, {"addr", QStringLiteral("人民路1号")},
                            {"print_title", ""}, {"welcome_str", ""}, {"discount", 80}, {"shopid", ""}, {"needpsw", 0}, {"viewpsw", ""}});
    // Tables added by the steps get a row each.
    if (exists(c, "extrapay"))
        insert(c, "extrapay", {{"name", QStringLiteral("房租")}, {"pay", 1000.0}});
    if (exists(c, "regmoney"))
        insert(c, "regmoney", {{"name", QStringLiteral("张三")}, {"money", 50.0}});
    if (exists(c, "employee"))
        insert(c, "employee", {{"workid", "E1"}, {"name", QStringLiteral("员工")}});
    if (exists(c, "workbook"))
        insert(c, "workbook", {{"empid", 1}, {"reason", QStringLiteral("请假")}});
    if (exists(c, "services"))
        insert(c, "services", {{"sername", QStringLiteral("云备份")}, {"isuse", 0}});
    if (exists(c, "barcode"))
        insert(c, "barcode", {{"goods_No", "1000"}, {"goods_Name", QStringLiteral("商品0")}, {"price", 3.5}});
    if (exists(c, "tejia"))
        insert(c, "tejia", {{"goods_id", 1}, {"tprice", 2.5}});
    if (exists(c, "goodsSplit"))
        insert(c, "goodsSplit", {{"goods_id1", 1}, {"goods_id2", 2}, {"multiple", 6}});
    if (exists(c, "cashbox"))
        insert(c, "cashbox", {{"jieyu", 100.0}});
    if (exists(c, "dx"))
        insert(c, "dx", {{"user", "kit"}, {"pass", "kitpass"}});
}

// The Windows versions stored text as GBK bytes until the conversion of step U: every column that
// conversion reads gets its text as GBK bytes (stored as text, not as a blob).
void storeAsGbk(db::Connection& c)
{
    // Walks the columns that the step-U conversion reads, skipping tables and columns this step
    // set did not create.
    for (const store::legacy::ConvertedTable& t : store::legacy::convertedColumns()) {
        if (!exists(c, t.table))
            continue;
        const QStringList have = columns(c, t.table);
        for (const QString& col : t.columns) {
            if (!have.contains(col, Qt::CaseInsensitive))
                continue;
            // cast(:b as text) stores the GBK bytes with type text, which is what the conversion's
            // typeof check selects. Binding them as a blob would give them type blob.
            db::Query q(c, QStringLiteral("update \"%1\" set \"%2\"=cast(:b as text) where rowid=:r").arg(t.table, col));
            q.keepPrepared();
            // The rowids and new bytes are gathered first, and the updates run only after the scan
            // has finished. The table is therefore never rewritten while it is still being read.
            std::vector<std::pair<qint64, QByteArray>> rows;
            db::Query read(c, QStringLiteral("select rowid,\"%2\" from \"%1\" where typeof(\"%2\")='text'").arg(t.table, col));
            read.scan([&](const db::RowReader& r) {
                const QByteArray utf8 = r.bytes(1);
                const QByteArray gbk = textfile::toGbk(QString::fromUtf8(utf8));
                // ASCII-only text is identical in both encodings and is left alone. A value such
                // as "admin" is skipped, while the Chinese names are rewritten.
                if (gbk != utf8)
                    rows.emplace_back(r.value(0).toLongLong(), gbk);
            });
            for (const auto& [rowid, gbk] : rows) {
                q.bind(QStringLiteral(":b"), gbk);
                q.bind(QStringLiteral(":r"), rowid);
                q.exec();
            }
        }
    }
}

}  // namespace

// Matching ignores case and surrounding spaces. "all" and "none" (or an empty list) must stand
// alone; anything else is split on commas. For example, " A, c" gives StepA|StepC = 5. An unknown
// name such as "all,a" returns false and leaves *steps untouched.
bool parseSteps(const QString& list, unsigned* steps)
{
    unsigned s = 0;
    const QString l = list.trimmed().toLower();
    if (l == QLatin1String("all")) {
        *steps = AllSteps;
        return true;
    }
    if (l.isEmpty() || l == QLatin1String("none")) {
        *steps = 0;
        return true;
    }
    // SkipEmptyParts makes "a,,c" the same as "a,c".
    for (const QString& part : l.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString p = part.trimmed();
        if (p == QLatin1String("a")) s |= StepA;
        else if (p == QLatin1String("b")) s |= StepB;
        else if (p == QLatin1String("c")) s |= StepC;
        else if (p == QLatin1String("u")) s |= StepU;
        else if (p == QLatin1String("m")) s |= StepM;
        else if (p == QLatin1String("i")) s |= StepI;
        else if (p == QLatin1String("probes")) s |= Probes;
        else return false;
    }
    *steps = s;
    return true;
}

void writeOldShape(const QString& path, const OldShapeOptions& o)
{
    // An existing file is never opened or changed; the call fails before any connection exists.
    if (QFileInfo::exists(path))
        throw db::DbError(QStringLiteral("refusing to overwrite ") + path);
    db::Connection c;
    // The options choose between the legacy and the current key, and the create flag lets open
    // make the new file.
    c.open(path, o.legacyKey ? legacyKey() : currentKey(), /*create=*/true);
    // Every statement below runs in this one transaction, and nothing is committed until the final
    // commit.
    db::Transaction tx(c);
    for (const char* s : kBase)
        exec(c, QString::fromLatin1(s));
    if (o.done & StepA)
        stepA(c);
    if (o.done & StepB) {
        exec(c, schema::kCreateServices);
        exec(c, schema::kIndexSername);
    }
    if (o.done & StepC)
        stepC(c);
    if (o.done & StepU)
        exec(c, QStringLiteral("alter TABLE setting add utf8check smallint"));
    // Rows go in after the schema steps, so step columns such as cash and wxcardid exist to
    // receive values. They also go in before the back-fills below, which read them.
    rows(c, o);
    if (o.done & StepA)
        exec(c, QStringLiteral("update shop_info set checkdate='20160711'"));
    if (o.done & StepC) {
        exec(c, QStringLiteral("update setting set checkfield='20150824'"));
        exec(c, QStringLiteral("update shop_info set ver='Velmont'"));
        // Copies goods_id, name and guige from the goods row with the same bar code. Lines whose
        // code matches no goods row get null.
        exec(c, QStringLiteral("update goodschange set goods_id=(select goods_id from goods where barcode=goodschange.barcode),"
                               "name=(select name from goods where barcode=goodschange.barcode),"
                               "guige=(select guige from goods where barcode=goodschange.barcode)"));
        exec(c, QStringLiteral("update goodsIn set goods_id=(select goods_id from goods where barcode=goodsIn.barcode)"));
        exec(c, QStringLiteral("update order_detail set goods_id=(select goods_id from goods where barcode=order_detail.barcode)"));
    }
    // Without step U, the text is turned into GBK bytes. This happens before the member rebuild,
    // so a rebuilt member table carries those bytes.
    if (o.done & StepU)
        exec(c, QStringLiteral("update setting set utf8check=1"));
    else
        storeAsGbk(c);
    if (o.done & StepM) {
        // As the first rebuild did it: the shared columns copied, no WeChat columns.
        exec(c, schema::kCreateMembertemp1);
        // A column is shared if both tables have it. The comparison is case-sensitive here, unlike
        // the filter in insert().
        const QStringList oldCols = columns(c, "member");
        QStringList shared;
        // aid is never copied, so the rebuilt table does not take the old table's aid values.
        for (const QString& col : columns(c, "membertemp1"))
            if (col != QLatin1String("aid") && oldCols.contains(col))
                shared << col;
        // Rows are copied in rowid order, and the old table is kept as membertemp2, the mark that
        // step M ran.
        exec(c, QStringLiteral("insert into membertemp1(%1) select %1 from member order by rowid").arg(shared.join(QLatin1Char(','))));
        exec(c, QStringLiteral("ALTER TABLE member RENAME TO membertemp2"));
        exec(c, QStringLiteral("ALTER TABLE membertemp1 RENAME TO member"));
    }
    // Runs after the rebuild, so when step M is set, it is the new member table that gains the
    // WeChat columns and openid.
    if (o.done & Probes) {
        probes(c);
        // Derives the values from aid, so member aid 3 gets wx3, 微信3 and oid3. This also fills
        // openid, which rows() could not set.
        exec(c, QStringLiteral("update member set wxcardid='wx'||aid,wxnickname='微信'||aid,openid='oid'||aid"));
    }
    // With repeated cards, creating the index throws. The error is swallowed, so the file is still
    // written, only without the index.
    if (o.done & StepI) {
        try {
            exec(c, schema::kIndexCardId);
        } catch (const db::DbError&) {
            // repeated cards: the index never came
        }
    }
    // Makes the whole file's contents permanent in one step, once every chosen step has run.
    tx.commit();
}

}  // namespace tl::tools
