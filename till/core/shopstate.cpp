/*
 * Copies the shop row, the setting row and the service switches into the program-wide values. It
 * also counts the orders with a positive total for the sales badge, either now or ahead of time on
 * a thread. loadShopState opens each standing table, reads it through small converters that fall
 * back to 0, false or an invalid date, and closes it again. An error opening shop_info or setting
 * reaches the caller.
 */
#include "till/core/shopstate.h"

#include "common/dbkeys.h"
#include "common/msgbox.h"
#include "store/schema.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"

#include <QDate>

namespace tl::till {

namespace {

// A flag is on only when its column holds -1; any other value is off.
bool yes(const db::Query& q, const QString& column) { return q.integer(column) == -1; }

// Integer text gives its value; decimal text is cut toward zero ("12.7" gives 12, "-3.9" gives
// -3); empty or other text gives 0.
int intOrZero(const db::Query& q, const QString& column)
{
    bool ok = false;
    const int v = q.value(column).toString().trimmed().toInt(&ok);
    if (ok)
        return v;
    const double d = q.value(column).toString().trimmed().toDouble(&ok);
    return ok ? int(d) : 0;
}

QDate dateOf(const db::Query& q, const QString& column)
{
    const QString s = q.text(column).trimmed();
    // Only the first ten characters are parsed, so a date stored with a time after it still reads;
    // any other form gives an invalid QDate.
    return QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

void loadShopState(TDM& dm)
{
    dm.openShopInfo();
    const db::Query& shop = dm.shopInfo;
    Shop.shopname = shop.text(QStringLiteral("shop_name"));
    if (Shop.shopname.isEmpty())
        Shop.shopname = QString::fromUtf8(schema::kDefaultShopName);
    Shop.needpsw = yes(shop, QStringLiteral("needpsw"));
    Shop.viewpsw = shop.text(QStringLiteral("viewpsw"));
    PrintTitle = shop.text(QStringLiteral("print_title"));
    // The print title falls back to the shop name, so it is read after that name's own fallback.
    if (PrintTitle.isEmpty())
        PrintTitle = Shop.shopname;
    WelcomeText = shop.text(QStringLiteral("welcome_str"));
    if (WelcomeText.isEmpty())
        WelcomeText = QStringLiteral("欢迎惠顾");
    LowestDiscount = intOrZero(shop, QStringLiteral("discount"));
    dm.shopInfo.close();

    dm.openSetting();
    const db::Query& s = dm.settingTbl;
    Setting.backup_every = intOrZero(s, QStringLiteral("backup_every"));
    Setting.discount_policy = yes(s, QStringLiteral("discount_policy"));
    Setting.zeromsg = yes(s, QStringLiteral("zeromsg"));
    Setting.add_rate = intOrZero(s, QStringLiteral("add_rate"));
    Setting.holidaydouble = yes(s, QStringLiteral("holidaydouble"));
    Setting.holidayfrom = dateOf(s, QStringLiteral("holidayfrom"));
    Setting.holidayto = dateOf(s, QStringLiteral("holidayto"));
    Setting.birthdouble = yes(s, QStringLiteral("birthdouble"));
    Setting.manjian = yes(s, QStringLiteral("manjian"));
    Setting.man = intOrZero(s, QStringLiteral("man"));
    Setting.jian = intOrZero(s, QStringLiteral("jian"));
    Setting.manjianex = yes(s, QStringLiteral("manjianex"));
    Setting.alldiscount = yes(s, QStringLiteral("alldiscount"));
    Setting.alldiscountex = yes(s, QStringLiteral("alldiscountex"));
    Setting.disdis = yes(s, QStringLiteral("disdis"));
    Setting.allzhekou = s.number(QStringLiteral("allzhekou"));
    SmsMode = intOrZero(s, QStringLiteral("newsms"));
    CurrencySign = s.text(QStringLiteral("scurrency")).trimmed();
    if (CurrencySign.isEmpty())
        CurrencySign = QStringLiteral("￥");
    // An empty or non-numeric add_rate also reads as 0 here and is rewritten as 1.
    if (Setting.add_rate == 0) {
        Setting.add_rate = 1;
        try {
            db::ExecQuerySQL(dm.ExecQuery, QStringLiteral("update setting set add_rate=1"));
        } catch (const db::DbError& e) {
            // A read-only file or a lock held too long: this run counts with 1, the next start
            // tries to store it again.
            msg::warning(nullptr, QStringLiteral("积分比例 0 已按 1 计算，但无法保存到数据库：") + db::describe(e));
        }
    }
    // Set after the fix, so PointsRate is never 0.
    PointsRate = Setting.add_rate;
    dm.settingTbl.close();

    // Cleared first so a second load keeps no names from an earlier one; a missing row or a failed
    // query leaves the service off.
    Services.clear();
    for (const QString& name : schema::serviceNames()) {
        bool on = false;
        try {
            db::OpenQuerySQL(dm.tempQuery, QStringLiteral("select isuse from services where sername=:n"),
                             {{QStringLiteral(":n"), name}});
            on = !dm.tempQuery.isEmpty() && dm.tempQuery.integer(QStringLiteral("isuse")) == -1;
        } catch (const db::DbError&) {
            // no services table yet (its creation failed): every service is off
        }
        Services.insert(name, on);
    }
    dm.tempQuery.close();
}

QString badgeName(qint64 n)
{
    static const struct {
        qint64 upTo;
        const char* name;
    } steps[] = {
        {3, "0"},        {10, "1xin"},     {40, "2xin"},     {90, "3xin"},      {150, "4xin"},
        {250, "5xin"},   {500, "1zuan"},   {1000, "2zuan"},  {2000, "3zuan"},   {5000, "4zuan"},
        {10000, "5zuan"}, {20000, "1guan"}, {50000, "2guan"}, {100000, "3guan"}, {200000, "4guan"},
        {1000000, "5guan"},
    };
    // The first step whose bound is not below n wins: 3 gives "0", 4 and 10 give "1xin", 11 gives
    // "2xin"; a negative count gives "0".
    for (const auto& s : steps)
        if (n <= s.upTo)
            return QString::fromLatin1(s.name);
    return {};
}

namespace {
const QString kOrderCount = QStringLiteral("select count(*)as order_sum from orderlist where total_money>0");
}

qint64 positiveOrderCount(TDM& dm)
{
    // get() returns the thread's count or rethrows its error, and leaves the future invalid, so
    // any later call counts on the data module's own query.
    if (dm.pendingOrderCount.valid())
        return dm.pendingOrderCount.get();
    db::OpenReadOnlySQL(dm.tempQuery, kOrderCount);
    const qint64 n = dm.tempQuery.integer(QStringLiteral("order_sum"));
    dm.tempQuery.close();
    return n;
}

void startPositiveOrderCount(TDM& dm)
{
    const QString path = dm.dbPath();
    const QByteArray key = dm.openedWithLegacyKey() ? legacyKey() : currentKey();
    // The lambda holds its own copies of the path and key and opens its own connection, so the
    // thread shares no query with the data module; the key is the one that opened the main
    // connection.
    dm.pendingOrderCount = std::async(std::launch::async, [path, key] {
        db::Connection c;
        c.open(path, key);
        db::Query q(c, kOrderCount);
        q.open();
        return q.integer(QStringLiteral("order_sum"));
    });
}

}  // namespace tl::till
