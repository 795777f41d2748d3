#include "till/core/tdm.h"

#include "common/cloudops.h"
#include "common/dbkeys.h"
#include "store/opening.h"
#include "store/schema.h"
#include "store/startprogress.h"
#include "till/core/globals.h"

#include <QDir>

#include <optional>

namespace tl::till {

using db::DbError;
using db::Query;

TDM::TDM(const QString& appPath)
    : ZQuery(ZConnection), tempQuery(ZConnection), ExecQuery(ZConnection), updateQuery(ZConnection),
      memQuery(ZConnection), goodsQuery(ZConnection), shopInfo(ZConnection), seller(ZConnection),
      memberTbl(ZConnection), settingTbl(ZConnection), discountTbl(ZConnection),
      m_appPath(QDir(appPath).absolutePath() + QLatin1Char('/'))
{
}

TDM::~TDM() { DataModuleDestroy(); }

QString TDM::dbPath() const { return m_appPath + QStringLiteral("dat.db"); }

namespace {

// A failed upgrade step for the message box: what failed, then what the database said.
QString upgradeFailure(const QString& step, const DbError& e)
{
    return QStringLiteral("数据库升级失败：") + step + QLatin1Char('\n') + db::describe(e);
}

}  // namespace

TDM::OpenResult TDM::DataModuleCreate(QString* error)
{
    AppPath = m_appPath;
    m_notice.clear();
    goodsIndex.clear();   // a copy belongs to the connection it was read on

    const store::OpenResult opened = store::openDatabase(ZConnection, m_appPath, QStringLiteral("select tel from shop_info;"));
    m_notice = opened.notice;
    if (!opened.ok()) {
        if (error)
            *error = opened.message;
        switch (opened.status) {
        case store::OpenStatus::Missing:
            return OpenResult::Missing;
        case store::OpenStatus::NoKeys:
            return OpenResult::NoKeys;
        case store::OpenStatus::Busy:
            return OpenResult::Busy;
        case store::OpenStatus::WrongKey:
            return OpenResult::WrongKey;
        default:
            return OpenResult::Failed;
        }
    }
    m_legacyKey = opened.legacyKey;
    // A long read elsewhere then never blocks a checkout. When another program is inside a
    // transaction right now, the file stays in its mode until a later start.
    store::switchToWal(ZConnection);
    // Keep the goods pages in memory: a scan of the goods table then costs a few milliseconds
    // instead of decrypting every page again.
    try {
        ZConnection.setCacheSize(32768);
    } catch (const DbError&) {
    }

    // The small upgrade and the read indexes may take seconds on an older file with many orders:
    // the program's progress window repaints while they run.
    store::startStep(QStringLiteral("升级数据库结构"), 1, 1);
    std::optional<store::StartTicks> ticks(std::in_place, ZConnection);
    // Step A marker: the small upgrade runs until it has completed once.
    QString upgradeError;
    try {
        CheckField(QStringLiteral("shop_info"), QStringLiteral("checkdate"),
                   QStringLiteral("ALTER TABLE shop_info add checkdate varchar(10)"));
        db::OpenQuerySQL(ZQuery, QStringLiteral("select * from shop_info"));
        if (ZQuery.text(QStringLiteral("checkdate")) != QLatin1String(schema::kCheckdateMarker))
            updateDatabase(&upgradeError);
    } catch (const DbError& e) {
        upgradeError = upgradeFailure(QStringLiteral("ALTER TABLE shop_info add checkdate varchar(10)"), e);
    }
    if (error && !upgradeError.isEmpty())
        *error = upgradeError;

    memberProbes();
    try {
        // Indexes that only speed up reads (goods numbers, orders by date and number). A file
        // locked by the back office at this moment gets them at the next start.
        schema::ensureReadIndexes(ZConnection);
    } catch (const DbError&) {
    }
    ticks.reset();
    try {
        openShopInfo();
        openSetting();
        openDiscount();
        openSeller();
    } catch (const DbError&) {
        if (error)
            *error = QStringLiteral("打开数据表错误，程序将关闭");
        ZConnection.close();
        return OpenResult::TablesFailed;
    }
    CheckShopID(*this);
    payModeFix();
    return OpenResult::Ok;
}

bool TDM::CheckField(const QString& table, const QString& column)
{
    return db::columnExists(ZConnection, table, column);
}

void TDM::CheckField(const QString& table, const QString& column, const QString& statement)
{
    if (!CheckField(table, column))
        db::ExecQuerySQL(ExecQuery, statement);
}

bool TDM::updateDatabase(QString* error)
{
    const char* step = "";
    try {
        for (const schema::AddedColumn& c : schema::kCheckdateColumns) {
            step = c.statement;
            CheckField(QString::fromLatin1(c.table), QString::fromLatin1(c.column), QString::fromLatin1(c.statement));
        }
    } catch (const DbError& e) {
        if (error)
            *error = upgradeFailure(QString::fromLatin1(step), e);
        return false;
    }

    // Tables the till needs; services without its unique index, which the back office adds.
    const std::pair<const char*, const QString*> tables[] = {
        {"services", &schema::kCreateServices}, {"extrapay", &schema::kCreateExtrapay},
        {"regmoney", &schema::kCreateRegmoney}, {"employee", &schema::kCreateEmployee},
        {"workbook", &schema::kCreateWorkbook},
    };
    for (const auto& [name, statement] : tables) {
        try {
            db::OpenReadOnlySQL(tempQuery, QStringLiteral("select * from sqlite_master where tbl_name=:name"),
                                {{QStringLiteral(":name"), QString::fromLatin1(name)}});
            if (tempQuery.isEmpty())
                db::ExecQuerySQL(ExecQuery, *statement);
        } catch (const DbError&) {
            // retried at the next start: the presence test still fails
        }
    }
    try {
        db::ExecQuerySQL(ExecQuery, QStringLiteral("update shop_info set checkdate=:m"),
                         {{QStringLiteral(":m"), QString::fromLatin1(schema::kCheckdateMarker)}});
    } catch (const DbError& e) {
        if (error)
            *error = upgradeFailure(QStringLiteral("update shop_info set checkdate"), e);
        return false;
    }
    return true;
}

void TDM::memberProbes()
{
    try {
        if (!ZConnection.probe(QStringLiteral("select wxcardid from member limit 1"))) {
            db::ExecQuerySQL(ZQuery, QStringLiteral("ALTER TABLE member add wxcardid varchar(20)"));
            db::ExecQuerySQL(ZQuery, QStringLiteral("ALTER TABLE member add wxnickname varchar(20)"));
            db::ExecQuerySQL(ZQuery, QStringLiteral("ALTER TABLE member add wxheadpic blob"));
        }
        if (!ZConnection.probe(QStringLiteral("select openid from member limit 1")))
            db::ExecQuerySQL(ZQuery, QStringLiteral("ALTER TABLE member add openid varchar(40)"));
    } catch (const DbError&) {
    }
}

// Old files booked WeChat payments as "other" with paymode 2; move those amounts to `weixin`.
void TDM::payModeFix()
{
    try {
        if (!CheckField(QStringLiteral("orderlist"), QStringLiteral("paymode")))
            return;
        db::Transaction tx(ZConnection);
        db::ExecQuerySQL(updateQuery,
                         QStringLiteral("update orderlist set paymode=0,weixin=yinlian,yinlian=0 where paymode=2"));
        tx.commit();
    } catch (const DbError&) {
    }
}

void TDM::openShopInfo() { db::OpenQuerySQL(shopInfo, QStringLiteral("select * from shop_info")); }
void TDM::openSetting() { db::OpenQuerySQL(settingTbl, QStringLiteral("select * from setting")); }
void TDM::openSeller() { db::OpenQuerySQL(seller, QStringLiteral("select * from seller")); }
void TDM::openDiscount() { db::OpenQuerySQL(discountTbl, QStringLiteral("select * from discount")); }

void TDM::DataModuleDestroy() noexcept
{
    shopInfo.close();
    seller.close();
    goodsIndex.clear();
    ZConnection.close();
}

}  // namespace tl::till

namespace tl::till {

void CheckShopID(TDM& dm)
{
    const QString stored = dm.shopInfo.isEmpty() ? QString() : dm.shopInfo.text(QStringLiteral("shopid")).trimmed();
    // The till asks for an id without an online test: a start without network waits for the
    // request's time-outs. Offline (no cloud address) nothing is asked.
    const cloud::ShopIdCheck check = cloud::CheckShopID(cloud::Program::Till, false, stored);
    ShopId = check.shopId;
    if (!check.issued)
        return;
    try {
        db::ExecReadOnlySQL(dm.tempQuery, QStringLiteral("update shop_info set shopid=:shopid"),
                            {{QStringLiteral(":shopid"), ShopId}});
        db::ExecReadOnlySQL(dm.tempQuery, QStringLiteral("update setting set setupdate=:setupdate"),
                            {{QStringLiteral(":setupdate"), check.from.toString(QStringLiteral("yyyy-MM-dd"))}});
        dm.openShopInfo();
    } catch (const DbError&) {
        // the id is known for this run; the next start asks again
    }
}

}  // namespace tl::till
