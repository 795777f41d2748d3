/*
 * Copies an Access source table by table into the local database and records which file it copied,
 * so that a start-up can tell a finished import from one still to do. Small converters turn raw
 * Access values into text, real, truncated integer or -1/0 yes-no values, and null stays null
 * where they are used. Copier reads each whole table through AccessSource and runs one reused
 * insert per kept row, keeping a running count for progress. importAccess empties the target
 * tables, copies, writes the mdbimport stamp and commits, all in one transaction.
 * importLegacyFile, runAccessImport and importRecordedFor wrap that with opening the files and
 * removing "db.mdb".
 */
#include "store/legacy/accessimport.h"

#include "common/numbers.h"
#include "store/legacy/dbupdateform.h"
#include "store/opening.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace tl::store::legacy {

namespace {

void reach(const AccessHooks& hooks, const char* point)
{
    // Both hooks are optional, so an empty reached function is simply skipped.
    if (hooks.reached)
        hooks.reached(point);
}

QVariant text(const AccessRow& r, const char* column)
{
    const QVariant v = r.value(QString::fromLatin1(column));
    // Any non-null value is bound as its string form, so a numeric 5 in a text column becomes "5".
    return v.isNull() ? QVariant() : QVariant(v.toString());
}

double numberOf(const QVariant& v)
{
    // Values that are already numeric are used as they are, and anything else is trimmed and given
    // to num::StrToFloatDef with 0 as the default.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        return v.toDouble();
    return num::StrToFloatDef(v.toString().trimmed(), 0);
}

QVariant real(const AccessRow& r, const char* column)
{
    const QVariant v = r.value(QString::fromLatin1(column));
    // Null stays null, so an empty Access cell is not turned into 0.
    return v.isNull() ? QVariant() : QVariant(numberOf(v));
}

QVariant integer(const AccessRow& r, const char* column)
{
    const QVariant v = r.value(QString::fromLatin1(column));
    // The number passes through num::Trunc before it is stored as a 64-bit integer, and null stays
    // null.
    return v.isNull() ? QVariant() : QVariant(qint64(num::Trunc(numberOf(v))));
}

// Access yes/no as the programs store it: -1 yes, 0 no.
bool yes(const AccessRow& r, const char* column)
{
    const QVariant v = r.value(QString::fromLatin1(column));
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // Text "true" or "yes" counts as yes in any case. Otherwise the value is yes when it parses to
    // a nonzero number, so "-1" is yes, while "no" and "0" both give 0 and are no.
    const QString t = v.toString().trimmed().toLower();
    return t == QLatin1String("true") || t == QLatin1String("yes") || numberOf(v) != 0;
}

// The output uses Access's convention whatever the source spelling was: "True", a bool true and
// "1" all become -1.
QVariant yesno(const AccessRow& r, const char* column) { return yes(r, column) ? -1 : 0; }

// Access's IsNumeric for the order numbers: a plain decimal number, blanks around allowed.
bool isNumeric(const QVariant& v)
{
    if (v.isNull())
        return false;
    bool ok = false;
    // Only the success flag of the parse matters; the parsed value itself is discarded.
    num::StrToFloatDef(v.toString().trimmed(), 0, &ok);
    return ok;
}

// Copier shares one connection, source and hook set across all tables. `copied` is never reset, so
// the progress hook sees a running total over every table, not a per-table count.
struct Copier {
    db::Connection& conn;
    AccessSource& source;
    const AccessHooks& hooks;
    int copied = 0;

    QList<AccessRow> rows(const QString& table)
    {
        QList<AccessRow> out;
        QString error;
        // A read failure becomes a DbError, so it lands in importAccess's catch before the commit,
        // and the whole import is reported as failed.
        if (!source.readTable(table, &out, &error))
            throw db::DbError(QStringLiteral("读取 Access 表 %1 失败：%2").arg(table, error));
        return out;
    }

    // One prepared insert is executed for each row that `keep` accepts (every row when `keep` is
    // empty), with the parameters that `values` returns.
    void copy(const QString& table, const QString& sql, const std::function<db::Params(const AccessRow&)>& values,
              const std::function<bool(const AccessRow&)>& keep = {})
    {
        db::Query q(conn, sql);
        q.keepPrepared();
        for (const AccessRow& r : rows(table)) {
            if (keep && !keep(r))
                continue;
            // Every values lambda in importAccess returns a value for each placeholder of its
            // insert, so no binding from the previous row is left over.
            for (const auto& [name, value] : values(r))
                q.bind(name, value);
            q.exec();
            ++copied;
        }
        // Progress is reported once per table, after its last row, with the cumulative count.
        if (hooks.progress)
            hooks.progress(copied);
    }
};

// The rows of a "select distinct" over the given columns: the first of equal rows.
std::function<bool(const AccessRow&)> distinctOn(const QStringList& columns, std::shared_ptr<QSet<QString>> seen)
{
    // Each row's key joins its values with the 0x1f separator, so ("a","bc") and ("ab","c") give
    // different keys. Null is written as "\x01", so it differs from an empty string. The set sits
    // behind a shared_ptr, so every copy of the lambda sees the same rows.
    return [columns, seen](const AccessRow& r) {
        QStringList key;
        for (const QString& c : columns) {
            const QVariant v = r.value(c);
            key << (v.isNull() ? QStringLiteral("\x01") : v.toString());
        }
        const QString k = key.join(QChar(0x1f));
        if (seen->contains(k))
            return false;
        seen->insert(k);
        return true;
    };
}

}  // namespace

MdbStamp MdbStamp::of(const QString& path)
{
    MdbStamp s;
    const QFileInfo fi(path);
    // For a missing file the stamp keeps size -1 and an empty time.
    if (!fi.exists())
        return s;
    s.size = fi.size();
    // The time is stored in UTC with milliseconds, so the stamp does not change with the machine's
    // time zone.
    s.modified = fi.lastModified().toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    return s;
}

bool importRecorded(db::Connection& conn, const MdbStamp& stamp)
{
    try {
        // A database without an mdbimport table has no recorded import.
        if (!db::objectExists(conn, QStringLiteral("mdbimport")))
            return false;
        db::Query q(conn, QStringLiteral("select 1 from mdbimport where file_size=:s and file_time=:t"));
        q.bind(QStringLiteral(":s"), stamp.size);
        q.bind(QStringLiteral(":t"), stamp.modified);
        q.open();
        return !q.isEmpty();
    } catch (const db::DbError&) {
        return false;
    }
}

AccessResult importAccess(db::Connection& conn, AccessSource& source, const MdbStamp& stamp, const AccessHooks& hooks)
{
    AccessResult result;
    try {
        // All deletes, inserts and the mdbimport stamp happen in this one transaction. Any DbError
        // skips tx.commit() below, so nothing of a failed run is committed.
        db::Transaction tx(conn);
        // These ten tables are emptied before the copy. class, discount, goodschange and
        // order_detail are inserted into without a delete here.
        for (const char* t : {"goods", "seller", "setting", "shop_info", "member", "goodsIn", "recharge_his", "orderlist",
                              "sales", "supplier"})
            conn.execScript(QStringLiteral("delete from %1").arg(QString::fromLatin1(t)));
        // The reach points mark the phases of the copy by name, so that a hook can stop the
        // process between them.
        reach(hooks, "mdb.emptied");
        Copier c{conn, source, hooks};
        c.copy(QStringLiteral("class"), QStringLiteral("insert into class (class_name,add_rate) values(:n,:r)"),
               [](const AccessRow& r) {
                   // class_name is taken with toString(), so a null name is bound as an empty
                   // string rather than null.
                   return db::Params{{":n", r.value("class_name").toString()}, {":r", qint64(num::Trunc(numberOf(r.value("add_rate"))))}};
               });
        c.copy(QStringLiteral("discount"), QStringLiteral("insert into discount (jifen,discount_rate) values(:j,:d)"),
               [](const AccessRow& r) {
                   return db::Params{{":j", qint64(num::Trunc(numberOf(r.value("jifen"))))},
                                     {":d", qint64(num::Trunc(numberOf(r.value("discount_rate"))))}};
               });
        c.copy(QStringLiteral("goodschange"),
               QStringLiteral("insert into goodschange(barcode,amount,reason,change_date,remark) "
                              "values(:barcode,:amount,:reason,:change_date,:remark)"),
               [](const AccessRow& r) {
                   return db::Params{{":barcode", text(r, "barcode")}, {":amount", real(r, "amount")}, {":reason", text(r, "reason")},
                                     {":change_date", text(r, "change_date")}, {":remark", text(r, "remark")}};
               });
        c.copy(QStringLiteral("goodsIn"),
               QStringLiteral("insert into goodsIn(in_no,barcode,costprice,amount,in_date,pifa_id) "
                              "values(:in_no,:barcode,:costprice,:amount,:in_date,:pifa_id)"),
               [](const AccessRow& r) {
                   return db::Params{{":in_no", text(r, "in_no")}, {":barcode", text(r, "barcode")},
                                     {":costprice", real(r, "costprice")}, {":amount", real(r, "amount")},
                                     {":in_date", text(r, "in_date")}, {":pifa_id", integer(r, "pifa_id")}};
               });
        reach(hooks, "mdb.movements");
        c.copy(QStringLiteral("member"),
               QStringLiteral("insert into member(card_id,addup,buy_times,exchange,status,fromdate,enddate,discount,name,tel,"
                              "birthday,lunar,addr,email,mtype,remark,totalrecharge,balance) values(:card_id,:addup,:buy_times,"
                              ":exchange,:status,:fromdate,:enddate,:discount,:name,:tel,:birthday,:lunar,:addr,:email,:mtype,"
                              ":remark,:totalrecharge,:balance)"),
               [](const AccessRow& r) {
                   // Apostrophes in member names are replaced by U+2019, so "a'b" is stored as
                   // "a’b". A null name stays null.
                   QVariant name = text(r, "name");
                   if (!name.isNull())
                       name = name.toString().replace(QLatin1Char('\''), QChar(0x2019));
                   return db::Params{{":card_id", text(r, "card_id")}, {":addup", real(r, "addup")},
                                     {":buy_times", integer(r, "buy_times")}, {":exchange", real(r, "exchange")},
                                     {":status", yesno(r, "status")}, {":fromdate", text(r, "fromdate")},
                                     {":enddate", text(r, "enddate")}, {":discount", real(r, "discount")}, {":name", name},
                                     {":tel", text(r, "tel")}, {":birthday", text(r, "birthday")}, {":lunar", yesno(r, "lunar")},
                                     {":addr", text(r, "addr")}, {":email", text(r, "email")}, {":mtype", text(r, "mtype")},
                                     {":remark", text(r, "remark")}, {":totalrecharge", real(r, "totalrecharge")},
                                     {":balance", real(r, "balance")}};
               });
        reach(hooks, "mdb.members");
        // The distinct key covers all seven columns, so two rows with the same order_id but a
        // different total are both copied.
        const QStringList orderColumns{"order_id", "card_id", "total_cost", "total_money", "seller", "date", "sales_id"};
        const auto seenOrders = std::make_shared<QSet<QString>>();
        const auto distinctOrder = distinctOn(orderColumns, seenOrders);
        c.copy(QStringLiteral("orderlist"),
               QStringLiteral("insert into orderlist(order_id,card_id,total_cost,total_money,seller,order_date,Sales_id) "
                              "values(:order_id,:card_id,:total_cost,:total_money,:seller,:order_date,:Sales_id)"),
               [](const AccessRow& r) {
                   return db::Params{{":order_id", text(r, "order_id")}, {":card_id", text(r, "card_id")},
                                     {":total_cost", real(r, "total_cost")}, {":total_money", real(r, "total_money")},
                                     {":seller", text(r, "seller")}, {":order_date", text(r, "date")},
                                     {":Sales_id", integer(r, "sales_id")}};
               },
               [distinctOrder](const AccessRow& r) { return isNumeric(r.value("order_id")) && distinctOrder(r); });
        c.copy(QStringLiteral("order_detail"),
               QStringLiteral("insert into order_detail(order_id,barcode,amount,subtotal) values(:order_id,:barcode,:amount,:subtotal)"),
               [](const AccessRow& r) {
                   return db::Params{{":order_id", text(r, "order_id")}, {":barcode", text(r, "barcode")},
                                     {":amount", real(r, "amount")}, {":subtotal", real(r, "subtotal")}};
               });
        reach(hooks, "mdb.orders");
        c.copy(QStringLiteral("recharge_his"),
               QStringLiteral("insert into recharge_his(card_id,recharge,seller,recharge_date,remark) "
                              "values(:card_id,:recharge,:seller,:recharge_date,:remark)"),
               [](const AccessRow& r) {
                   return db::Params{{":card_id", text(r, "card_id")}, {":recharge", real(r, "recharge")},
                                     {":seller", text(r, "seller")}, {":recharge_date", text(r, "recharge_date")},
                                     {":remark", text(r, "remark")}};
               });
        c.copy(QStringLiteral("sales"),
               QStringLiteral("insert into sales(sales_id,sales_No,sales_name,amount,remark) "
                              "values(:sales_id,:sales_No,:sales_name,:amount,:remark)"),
               [](const AccessRow& r) {
                   return db::Params{{":sales_id", integer(r, "sales_id")}, {":sales_No", text(r, "sales_no")},
                                     {":sales_name", text(r, "sales_name")}, {":amount", real(r, "amount")},
                                     {":remark", text(r, "remark")}};
               });
        c.copy(QStringLiteral("seller"), QStringLiteral("insert into seller(seller,pass,admin) values(:seller,:pass,:admin)"),
               [](const AccessRow& r) {
                   // A seller flagged as both admin and shopkeeper gets 2, because the admin flag
                   // is checked first; neither flag gives 0.
                   const int admin = yes(r, "admin") ? 2 : yes(r, "shopkeeper") ? 1 : 0;
                   return db::Params{{":seller", text(r, "seller")}, {":pass", text(r, "pass")}, {":admin", admin}};
               });
        // utf8check is not read from Access: the insert writes 1 for it.
        c.copy(QStringLiteral("setting"),
               QStringLiteral("insert into setting(backup_every,autorun,discount_policy,zeromsg,low_warning,add_rate,setupdate,"
                              "utf8check) values(:backup_every,:autorun,:discount_policy,:zeromsg,:low_warning,:add_rate,"
                              ":setupdate,1)"),
               [](const AccessRow& r) {
                   return db::Params{{":backup_every", text(r, "backup_every")}, {":autorun", yesno(r, "autorun")},
                                     {":discount_policy", yesno(r, "discount_policy")}, {":zeromsg", yesno(r, "zeromsg")},
                                     {":low_warning", integer(r, "low_warning")}, {":add_rate", integer(r, "add_rate")},
                                     {":setupdate", text(r, "setupdate")}};
               });
        c.copy(QStringLiteral("shop_info"),
               QStringLiteral("insert into shop_info(shop_name,tel,addr,print_title,welcome_str,shopid,viewpsw,discount,needpsw) "
                              "values(:shop_name,:tel,:addr,:print_title,:welcome_str,:shopid,:viewpsw,:discount,:needpsw)"),
               [](const AccessRow& r) {
                   return db::Params{{":shop_name", text(r, "shop_name")}, {":tel", text(r, "tel")}, {":addr", text(r, "addr")},
                                     {":print_title", text(r, "print_title")}, {":welcome_str", text(r, "welcome_str")},
                                     {":shopid", text(r, "shopid")}, {":viewpsw", text(r, "viewpsw")},
                                     {":discount", integer(r, "discount")}, {":needpsw", yesno(r, "needpsw")}};
               });
        // Suppliers are made distinct over all eight copied columns, each with its own seen set.
        const auto seenSuppliers = std::make_shared<QSet<QString>>();
        c.copy(QStringLiteral("supplier"),
               QStringLiteral("insert into supplier(sup_id,sup_name,tel,url,contact,addr,bank,remark) "
                              "values(:sup_id,:sup_name,:tel,:url,:contact,:addr,:bank,:remark)"),
               [](const AccessRow& r) {
                   return db::Params{{":sup_id", integer(r, "sup_id")}, {":sup_name", text(r, "sup_name")}, {":tel", text(r, "tel")},
                                     {":url", text(r, "url")}, {":contact", text(r, "contact")}, {":addr", text(r, "addr")},
                                     {":bank", text(r, "bank")}, {":remark", text(r, "remark")}};
               },
               distinctOn({"sup_id", "sup_name", "tel", "url", "contact", "addr", "bank", "remark"}, seenSuppliers));
        c.copy(QStringLiteral("goods"),
               QStringLiteral("insert into goods(barcode,name,costprice,price,price2,amount,sold,class_name,goods_no,in_date,guige,"
                              "remark,ifdis,ifaddup,hide) values(:barcode,:name,:costprice,:price,:price2,:amount,:sold,"
                              ":class_name,:goods_no,:in_date,:guige,:remark,:ifdis,:ifaddup,:hide)"),
               [](const AccessRow& r) {
                   return db::Params{{":barcode", text(r, "barcode")}, {":name", text(r, "name")},
                                     {":costprice", real(r, "costprice")}, {":price", real(r, "price")},
                                     {":price2", real(r, "price2")}, {":amount", real(r, "amount")}, {":sold", real(r, "sold")},
                                     {":class_name", text(r, "class_name")}, {":goods_no", text(r, "goods_no")},
                                     {":in_date", text(r, "in_date")}, {":guige", text(r, "size")}, {":remark", text(r, "remark")},
                                     {":ifdis", yesno(r, "ifdis")}, {":ifaddup", yesno(r, "ifaddup")}, {":hide", yesno(r, "hide")}};
               });
        reach(hooks, "mdb.copied");
        // This overwrites every shopid just copied from Access with 'utf8'.
        conn.execScript(QStringLiteral("update shop_info set shopid='utf8'"));
        // The stamp table is created and filled inside the same transaction, so the stamp and the
        // copied rows are committed together or not at all. importRecorded can only find a stamp
        // for a fully copied file.
        conn.execScript(QStringLiteral("CREATE TABLE IF NOT EXISTS mdbimport(file_size integer,file_time text,imported text)"));
        db::Query mark(conn, QStringLiteral("insert into mdbimport(file_size,file_time,imported) "
                                            "values(:s,:t,datetime('now','localtime'))"));
        mark.bind(QStringLiteral(":s"), stamp.size);
        mark.bind(QStringLiteral(":t"), stamp.modified);
        mark.exec();
        reach(hooks, "mdb.marked");
        tx.commit();
        result.ok = true;
        // rows is set only on success; a failed result keeps 0.
        result.rows = c.copied;
    } catch (const db::DbError& e) {
        result.ok = false;
        // The error text wraps db::describe's message, and importLegacyFile adds the note that the
        // file is kept.
        result.error = QStringLiteral("插入记录时出错：") + db::describe(e);
    }
    return result;
}

bool importRecordedFor(const QString& appPath)
{
    db::Connection conn;
    const OpenResult opened = openWithKeys(conn, databasePath(appPath), QStringLiteral("select shop_name from shop_info"));
    // A database that cannot be opened reports false, the same as an unrecorded file.
    return opened.ok() && importRecorded(conn, MdbStamp::of(appPath + QStringLiteral("db.mdb")));
}

QString importLegacyFile(const QString& appPath, const std::function<void(const char*)>& reached)
{
    const QString mdb = appPath + QStringLiteral("db.mdb");
    // Without "db.mdb" in the folder there is nothing to do, and no message is returned.
    if (!QFileInfo::exists(mdb))
        return {};
    const MdbStamp stamp = MdbStamp::of(mdb);
    db::Connection conn;
    const OpenResult opened = openWithKeys(conn, databasePath(appPath), QStringLiteral("select shop_name from shop_info"));
    if (!opened.ok())
        return opened.message;
    // A committed import whose file is still there only needs the removal.
    if (importRecorded(conn, stamp)) {
        // Imported before, and the program ended before it removed the file.
        QFile::remove(mdb);
        return {};
    }
    // This connection is closed because the import below opens a connection of its own on the same
    // database.
    conn.close();
    AccessResult r;
    // A process with a QApplication shows the import window. Any other process imports right here
    // on the calling thread, without progress reports.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        TdbupdateForm window(appPath, reached);
        window.exec();
        r = window.result();
    } else {
        r = runAccessImport(appPath, {nullptr, reached});
    }
    if (!r.ok)
        return r.error + QStringLiteral("\n数据库未作改动，\"db.mdb\" 保留，下次启动时再导入。");
    // "mdb.committed" comes after the commit but before the removal, so a process stopped here
    // leaves a recorded file that the next start only deletes.
    if (reached)
        reached("mdb.committed");
    QFile::remove(mdb);
    return {};
}

AccessResult runAccessImport(const QString& appPath, const AccessHooks& hooks)
{
    AccessResult r;
    QString error;
    // The Access file is opened before the database, so an unreadable "db.mdb" fails without
    // touching "dat.db".
    std::unique_ptr<AccessSource> source = openMdbFile(appPath + QStringLiteral("db.mdb"), &error);
    if (!source) {
        r.error = QStringLiteral("无法读取旧数据库 db.mdb：") + error;
        return r;
    }
    db::Connection conn;
    const OpenResult opened = openWithKeys(conn, databasePath(appPath), QStringLiteral("select shop_name from shop_info"));
    if (!opened.ok()) {
        r.error = opened.message;
        return r;
    }
    // The stamp is read from the file again here, just before the copy.
    return importAccess(conn, *source, MdbStamp::of(appPath + QStringLiteral("db.mdb")), hooks);
}

}  // namespace tl::store::legacy
