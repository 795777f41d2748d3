/*
 * Reads the database maker's settings and builds a new database file from them.
 * createFreshDatabase opens the file in create mode, switches it to WAL, and runs the fresh
 * schema. In one transaction it then inserts the setting row, the shop row and two seller rows. A
 * failure after opening closes the connection, removes the file and rethrows.
 */
#include "store/maker.h"

#include "common/inifile.h"
#include "common/password.h"
#include "store/db.h"
#include "store/schema.h"

#include <QFileInfo>

namespace tl::store {

NewDbSettings NewDbSettings::load(const QString& iniPath)
{
    NewDbSettings s;
    // A missing ini yields the defaults with valid false, which createFreshDatabase rejects.
    if (!QFileInfo::exists(iniPath))
        return s;
    IniFile ini(iniPath);
    const QString sec = QStringLiteral("newdb");
    s.adminName = ini.readString(sec, QStringLiteral("admin_name"), s.adminName);
    s.adminPassword = ini.readString(sec, QStringLiteral("admin_password"), {});
    s.cashierName = ini.readString(sec, QStringLiteral("cashier_name"), {});
    s.cashierPassword = ini.readString(sec, QStringLiteral("cashier_password"), {});
    // The passwords may be empty. The admin name falls back to "admin" when the key is absent, so
    // in practice the cashier name decides validity.
    s.valid = !s.cashierName.isEmpty() && !s.adminName.isEmpty();
    return s;
}

void createFreshDatabase(const QString& path, const QByteArray& key, const NewDbSettings& settings)
{
    if (QFileInfo::exists(path))
        throw db::DbError(QStringLiteral("refusing to overwrite ") + path);
    if (!settings.valid)
        throw db::DbError(QStringLiteral("database maker settings incomplete"));

    db::Connection conn;
    conn.open(path, key, /*create=*/true);
    try {
        // WAL: a long read in one program never blocks a write in the other.
        conn.execScript(QStringLiteral("PRAGMA journal_mode=WAL"));
        db::Transaction tx(conn);
        for (const QString& stmt : schema::freshSchema())
            conn.execScript(stmt);

        db::Query q(conn);
        // utf8check is 1 and the check markers are written now, so the one-time upgrade steps
        // treat a fresh file as already done.
        db::ExecQuerySQL(q,
                         QStringLiteral("insert into setting(backup_every,autorun,discount_policy,low_warning,setupdate,"
                                        "add_rate,zeromsg,scurrency,utf8check,checkfield) values "
                                        "(0,0,0,5,'',1,0,:cur,1,:marker)"),
                         {{QStringLiteral(":cur"), QStringLiteral("￥")},
                          {QStringLiteral(":marker"), QString::fromLatin1(schema::kCheckfieldMarker)}});
        db::ExecQuerySQL(q,
                         QStringLiteral("insert into shop_info(shop_name,tel,addr,print_title,welcome_str,discount,"
                                        "shopid,needpsw,viewpsw,ver,utf8,checkdate,fendian) values "
                                        "(:name,'','','','',0,'',0,'',:ver,0,:marker,0)"),
                         {{QStringLiteral(":name"), QString::fromUtf8(schema::kDefaultShopName)},
                          {QStringLiteral(":ver"), QString::fromLatin1(schema::kEdition)},
                          {QStringLiteral(":marker"), QString::fromLatin1(schema::kCheckdateMarker)}});
        const QString insSeller = QStringLiteral("insert into seller(seller,pass,admin) values (:n,:p,:a)");
        // Passwords are stored only as hashes. The admin row gets admin level 2 and the cashier
        // row 0, through the same statement text.
        db::ExecQuerySQL(q, insSeller,
                         {{QStringLiteral(":n"), settings.adminName},
                          {QStringLiteral(":p"), password::hash(settings.adminPassword)},
                          {QStringLiteral(":a"), 2}});
        db::ExecQuerySQL(q, insSeller,
                         {{QStringLiteral(":n"), settings.cashierName},
                          {QStringLiteral(":p"), password::hash(settings.cashierPassword)},
                          {QStringLiteral(":a"), 0}});
        tx.commit();
    } catch (...) {
        // The connection closes before the file is removed, and the error is then rethrown to the
        // caller.
        conn.close();
        QFile::remove(path);
        throw;
    }
    conn.close();
}

}  // namespace tl::store
