#include "store/datamodule.h"

#include "common/cloudops.h"
#include "common/dbkeys.h"
#include "common/livefile.h"
#include "platform/instancelock.h"
#include "common/ossclient.h"
#include "store/opening.h"
#include "store/rekey.h"
#include "store/startnotice.h"
#include "store/startprogress.h"
#include "store/backup.h"
#include "common/msgbox.h"
#include "store/legacy/accessimport.h"
#include "store/legacy/frmdatadevelop.h"
#include "store/upgrade.h"

#include <QDate>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>

#include <utility>

namespace tl::store {

using db::DbError;

namespace {

QStringList& settingNotices()
{
    static QStringList notices;
    return notices;
}

// The notice of a re-key left for a later start: the file works as it is meanwhile.
QString rekeyWaits(const QString& why)
{
    return QStringLiteral("数据库文件 dat.db 暂未更换为新密钥：%1。\n数据照常使用，下次启动后台管理系统时再更换密钥。").arg(why);
}

// How long one try of the upgrade waits for another program's lock, and how often the file is
// looked at again while another program holds it.
constexpr int kTryMs = 500;
constexpr int kLookMs = 250;

enum class Held { Never, Waited, GaveUp };

// Runs `attempt` on `conn` until no other program's lock stops it. `attempt` returns true when a
// lock stopped it (what it did is undone, or found done by the next attempt). Meanwhile the
// start's window names the program that holds the file and offers 取消, and that program works on:
// this connection holds no lock while it waits, and tries again only once the file could be
// written at once. GaveUp when 取消 was pressed or, without a window, once the busy time-out has
// passed; `holder` then says who held the file.
Held untilNotHeld(db::Connection& conn, const QString& appPath, const std::function<bool()>& attempt, QString* holder)
{
    QElapsedTimer waited;
    for (;;) {
        conn.setBusyTimeout(kTryMs);
        const bool stopped = attempt();
        conn.setBusyTimeout(db::busyTimeout());
        if (!stopped) {
            if (!waited.isValid())
                return Held::Never;
            startWaitOver();
            return Held::Waited;
        }
        if (!waited.isValid())
            waited.start();
        QElapsedTimer named;
        do {
            // The holder may change while the start waits: it is looked for again every second.
            if (!named.isValid() || named.elapsed() >= 1000) {
                *holder = holderMessage(appPath);
                named.start();
            }
            if (!startWatched() && waited.elapsed() >= db::busyTimeout())
                return Held::GaveUp;
            if (!startWait(*holder, kLookMs))
                return Held::GaveUp;
        } while (!writableNow(conn));
    }
}

}  // namespace

QStringList settingWriteNotices() { return settingNotices(); }

TDM::TDM(const QString& appPath)
    : ZQuery(ZConnection), ExecQuery(ZConnection), tempQuery(ZConnection), goodsQuery(ZConnection),
      shopInfo(ZConnection), seller(ZConnection), settingTbl(ZConnection), discountTbl(ZConnection),
      classTbl(ZConnection), yidongTbl(ZConnection), mtypeTbl(ZConnection),
      m_appPath(QDir(appPath).absolutePath() + QLatin1Char('/'))
{
}

TDM::~TDM() { DataModuleDestroy(); }

TDM::OpenResult TDM::openFile(QString* error)
{
    const auto fail = [error](OpenResult result, const QString& message) {
        if (error)
            *error = message;
        return result;
    };
    const QString probe = QStringLiteral("select shop_name from shop_info");
    const KeySettings keys = KeySettings::load(m_appPath + QString::fromLatin1(kKeySettingsFile));
    if (keys.valid)
        setKeySettings(keys);
    // A copy dropped in as "db.dat" replaces "dat.db" only while no till has the file open.
    if (keys.valid && !platform::IsTillRunning(m_appPath)) {
        QString notice;
        if (replaceFromDropIn(m_appPath, probe, &notice) != DropIn::None && !notice.isEmpty())
            dropInNotice = notice;
    }
    if (!QFileInfo::exists(dbPath()))
        return fail(OpenResult::Missing, QStringLiteral("数据库文件不存在"));
    if (!keys.valid)
        return fail(OpenResult::NoKeys, QStringLiteral("密钥设置文件 keys.ini 缺失或不完整，无法打开数据库"));

    // From here on no dialog or setting of this process may name the file.
    livefile::registerDatabase(dbPath());
    const store::OpenResult opened = openWithKeys(ZConnection, dbPath(), probe);
    if (!opened.ok())
        return fail(opened.status == OpenStatus::Busy ? OpenResult::Busy : OpenResult::WrongKey, opened.message);
    m_legacyKey = opened.legacyKey;

    // A file that still carries the legacy key gets the current key, but only while the back office
    // holds the till's lock: a running till keeps its legacy-keyed connection and the re-key waits
    // for a later start.
    if (m_legacyKey) {
        platform::InstanceLock tillLock(m_appPath, QStringLiteral("cash"));
        if (tillLock.tryAcquire()) {
            // Steps of a long first start, shown by the program's progress window.
            const auto rekeyReached = [this](const char* point) {
                if (reached)
                    reached(point);
                if (qstrcmp(point, "rekey.backup") == 0)
                    startStep(QStringLiteral("更换数据库密钥"), 2, 4, true);
                else if (qstrcmp(point, "rekey.copy") == 0)
                    startStep(QStringLiteral("校验数据"), 3, 4, true);
            };
            startStep(QStringLiteral("备份数据库"), 1, 4, true);
            const RekeyResult rekeyed = [&] {
                StartTicks ticks(ZConnection);
                return rekeyDatabase(ZConnection, m_appPath, rekeyReached);
            }();
            if (rekeyed.ok) {
                m_legacyKey = false;
                m_rekeyedNow = true;
            } else if (!rekeyed.inUse) {
                ZConnection.close();
                return fail(OpenResult::RekeyFailed, rekeyed.message);
            }
            // In use by another program: the file keeps the legacy key until a later start.
            if (rekeyed.inUse)
                rekeyNotice = rekeyWaits(rekeyed.message);
        } else {
            rekeyNotice = rekeyWaits(QStringLiteral("收银台正在运行，请先关闭收银台"));
        }
    }
    switchToWal(ZConnection);
    return OpenResult::Ok;
}

// Step U: a checked backup "数据库备份/utf8develop_dat.nBAK" first, then the conversion on a
// connection of its own (this one stays idle meanwhile). Without the backup nothing is converted.
void TDM::convertText(db::Connection& conn)
{
    const QString folder = m_appPath + QString::fromUtf8(kBackupFolder);
    try {
        QDir().mkpath(folder);
        BackupDatabase(conn, folder + QStringLiteral("/utf8develop_dat.nBAK"), m_legacyKey ? legacyKey() : currentKey());
    } catch (const DbError& e) {
        conversionNotice = QStringLiteral("数据库文本升级前的备份失败：%1\n数据库未作改动，下次启动时再试。").arg(describe(e));
        return;
    }
    if (reached)
        reached("U.backup");
    const legacy::Utf8Result r = legacy::runTextConversion(dbPath(), reached);
    if (!r.ok)
        conversionNotice = QStringLiteral("数据库文本升级失败：%1\n数据库未作改动，下次启动时再试。").arg(r.error);
}

TDM::OpenResult TDM::DataModuleCreate(QString* error)
{
    ZConnection.close();
    m_rekeyedNow = false;
    upgradeError.clear();
    dropInNotice.clear();
    rekeyNotice.clear();
    conversionNotice.clear();
    settingNotices().clear();
    values = {};

    const OpenResult opened = openFile(error);
    if (opened != OpenResult::Ok)
        return opened;
    try {
        ZConnection.setCacheSize(32768);
    } catch (const DbError&) {
    }

    // The old Access file "db.mdb": imported once, in its own window, before the upgrade.
    if (QFileInfo::exists(m_appPath + QStringLiteral("db.mdb"))) {
        ZConnection.close();
        if (!legacy::importRecordedFor(m_appPath))
            msg::info(nullptr, QStringLiteral("数据库需要升级，确定后自动升级"));
        conversionNotice = legacy::importLegacyFile(m_appPath, reached);
        const OpenResult again = openFile(error);
        if (again != OpenResult::Ok)
            return again;
    }

    UpgradeHooks hooks;
    hooks.reached = reached;
    // The text conversion is tried once per start, also when the upgrade runs again after a wait.
    bool conversionTried = false;
    hooks.convertText = [this, &conversionTried](db::Connection& conn) {
        if (!std::exchange(conversionTried, true))
            convertText(conn);
    };
    if (m_rekeyedNow)
        startStep(QStringLiteral("升级数据库结构"), 4, 4, true);
    else
        startStep(QStringLiteral("升级数据库结构"), 1, 1);
    // A write of the upgrade waits for every reader of a rollback-journal file: while another
    // program stays inside a read, the start says which one and waits for it, or stops on 取消.
    UpgradeResult up;
    QString probesError;
    QString holder;
    const Held held = untilNotHeld(ZConnection, m_appPath, [&] {
        StartTicks ticks(ZConnection);
        up = updateDatabase(ZConnection, hooks);
        if (!up.ok)
            return up.busy;
        try {
            memberProbes(ZConnection);
            probesError.clear();
        } catch (const DbError& e) {
            if (e.isBusy())
                return true;
            probesError = describe(e);
        }
        return false;
    }, &holder);
    if (held == Held::GaveUp) {
        upgradeError = holder;
        if (error)
            *error = QStringLiteral("数据库未能升级：%1。\n程序将关闭，下次启动时再升级。").arg(holder);
        return OpenResult::UpgradeFailed;
    }
    if (!up.ok || !probesError.isEmpty()) {
        upgradeError = up.ok ? probesError : up.error;
        if (error)
            *error = QStringLiteral("数据库升级失败：%1\n程序将关闭，下次启动时再试。").arg(upgradeError);
        return OpenResult::UpgradeFailed;
    }
    // The program it waited for has ended its read: the file may switch to WAL now.
    if (held == Held::Waited)
        switchToWal(ZConnection);
    const auto tablesFailed = [error](const DbError& e) {
        if (error)
            *error = QStringLiteral("打开数据表错误，程序将关闭\n") + describe(e);
        return OpenResult::TablesFailed;
    };
    try {
        opendatabase();
    } catch (const DbError& e) {
        return tablesFailed(e);
    }
    // The currency sign and the date of the first start are written back once. A write the file
    // refuses (a trigger, a read-only file) is told, and the start goes on with the values in memory.
    values.currencySign = settingTbl.isEmpty() ? QString() : settingTbl.text(QStringLiteral("scurrency"));
    if (values.currencySign.isEmpty()) {
        values.currencySign = QStringLiteral("￥");
        try {
            db::ExecQuerySQL(ExecQuery, QStringLiteral("update setting set scurrency=:c"),
                             {{QStringLiteral(":c"), values.currencySign}});
        } catch (const DbError& e) {
            settingNotices() << QStringLiteral("无法保存货币符号（setting 表的 scurrency）：") + describe(e);
        }
    }
    if (!settingTbl.isEmpty() && settingTbl.text(QStringLiteral("setupdate")).isEmpty()) {
        try {
            db::ExecQuerySQL(ExecQuery, QStringLiteral("update setting set setupdate=:d"),
                             {{QStringLiteral(":d"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))}});
        } catch (const DbError& e) {
            settingNotices() << QStringLiteral("无法保存启用日期（setting 表的 setupdate）：") + describe(e);
        }
    }
    try {
        openSetting();
        CheckField(QStringLiteral("shop_info"), QStringLiteral("fendian"),
                   QStringLiteral("alter TABLE shop_info add fendian smallint"));
        loadShopValues();
    } catch (const DbError& e) {
        return tablesFailed(e);
    }
    return OpenResult::Ok;
}

void TDM::loadShopValues()
{
    openShopInfo();
    values.shopId = shopInfo.isEmpty() ? QString() : shopInfo.text(QStringLiteral("shopid")).trimmed();
    if (values.shopId == QLatin1String("utf8"))
        values.shopId.clear();
    values.shopName = shopInfo.isEmpty() ? QString() : shopInfo.text(QStringLiteral("shop_name"));
    values.branchNo = shopInfo.isEmpty() ? 0 : int(shopInfo.integer(QStringLiteral("fendian")));
    // The week of the local calendar, as the shop sees it.
    db::OpenQuerySQL(ZQuery, QStringLiteral("select (strftime('%Y%W','now','localtime')+1) as weeknum"));
    values.weekNo = int(ZQuery.integer(QStringLiteral("weeknum")));
}

void TDM::opendatabase()
{
    openShopInfo();
    openSeller();
    openSetting();
    db::OpenQuerySQL(discountTbl, QStringLiteral("select * from discount"));
    db::OpenQuerySQL(classTbl, QStringLiteral("select * from class"));
    db::OpenQuerySQL(yidongTbl, QStringLiteral("select * from goodschange order by change_date"));
    db::OpenQuerySQL(mtypeTbl, QStringLiteral("select * from disrate"));
}

void TDM::openShopInfo() { db::OpenQuerySQL(shopInfo, QStringLiteral("select * from shop_info")); }
void TDM::openSetting() { db::OpenQuerySQL(settingTbl, QStringLiteral("select * from setting")); }
void TDM::openSeller() { db::OpenQuerySQL(seller, QStringLiteral("select * from seller")); }

bool TDM::CheckField(const QString& table, const QString& column) { return hasColumn(ZConnection, table, column); }

void TDM::CheckField(const QString& table, const QString& column, const QString& statement)
{
    addColumn(ZConnection, table, column, statement);
}

void TDM::DataModuleDestroy() noexcept
{
    shopInfo.close();
    seller.close();
    ZConnection.close();
}

bool TDM::PreDownLoad(bool isOnline, const QString& shopId, QString& AuthID, QString& AuthKey, QString& Autoken)
{
    if (!isOnline)
        return false;
    AuthID.clear();
    AuthKey.clear();
    Autoken.clear();
    const cloud::OssCredentials c = cloud::GetAuth(shopId);
    AuthID = c.authId;
    AuthKey = c.authKey;
    Autoken = c.token;
    return !AuthID.isEmpty() && !AuthKey.isEmpty() && !Autoken.isEmpty();
}

bool TDM::DownDat(const QString& AuthID, const QString& AuthKey, const QString& FileName, const QString& Autoken,
                  const QString& localPath)
{
    tl::cloud::oss::Client client(cloud::OssCredentials{AuthID, AuthKey, Autoken});
    return client.get(FileName, localPath).ok;
}

}  // namespace tl::store
