/*
 * Runs the back office's two timed cloud jobs: the shop-name post, which waits for a pause in
 * input, and the statistics report. InputIdleWatch restarts its elapsed timer on every key,
 * button, move or wheel event the application delivers, and shopNameTick compares that time with
 * the adjustable g_idleMs. The report path opens a connection of its own in sendStatsReport.
 * statsReportBody then gathers shop details, the sales-day count, order and stock totals and the
 * service switches in one read transaction, and adds the till's ini switches. The body is posted
 * once; startStatsReport runs all of this on a detached thread.
 */
#include "backoffice/cloud/timedjobs.h"

#include "backoffice/cloud/cloudservices.h"
#include "common/cloudops.h"
#include "common/cloudpost.h"
#include "common/inifile.h"
#include "common/numbers.h"

#include <QCoreApplication>
#include <QDate>
#include <QEvent>

#include <atomic>

namespace tl::bo::jobs {

namespace {

// Atomic so tests can change the pause while the ticks read it; 10000 ms unless setShopNameIdleMs
// changes it.
std::atomic<int> g_idleMs{10000};

// A sum of money in whole cents, as the cloud is told it.
QString centsText(qint64 cents)
{
    // For example 12345 cents become 123.45 before num::FloatToStr writes the text.
    return num::FloatToStr(double(cents) / 100.0);
}

}  // namespace

InputIdleWatch::InputIdleWatch(QObject* owner) : QObject(owner)
{
    // Started here so idleMs counts from construction even before the first input arrives.
    m_since.start();
    // Installed on the application, so events for every object of the program pass through
    // eventFilter. With no application instance nothing is watched, and idleMs keeps growing from
    // construction.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

bool InputIdleWatch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        m_since.start();
        break;
    default:
        break;
    }
    // Returns the base result and never consumes the event: the filter only observes input.
    return QObject::eventFilter(watched, event);
}

int shopNameIdleMs() { return g_idleMs; }
void setShopNameIdleMs(int ms) { g_idleMs = ms; }

JsonBody shopNameBody(const QString& shopId, const QString& shopName)
{
    JsonBody body;
    body.add(QStringLiteral("shopid"), shopId).add(QStringLiteral("shopname"), shopName).add(QStringLiteral("fendian"), "0");
    return body;
}

bool shopNameTick(const InputIdleWatch& watch, bool isOnline, const QString& shopId, const QString& shopName)
{
    // The pause must exceed the threshold: at exactly 10000 ms idle the tick still waits.
    if (watch.idleMs() <= shopNameIdleMs())
        return false;
    // True is returned even when nothing is posted, so the caller ends the job in both cases.
    if (isOnline && !shopId.isEmpty() && !shopName.isEmpty())
        cloud::PostDetached(isOnline, shopId, QString::fromLatin1(kShopNamePath), shopNameBody(shopId, shopName));
    return true;
}

qint64 salesDays(db::Connection& conn)
{
    // Text sorts after every number and before every blob: the walk starts at the first text.
    db::Query from(conn, QStringLiteral("select order_date from orderlist where order_date>=? order by order_date limit 1"));
    db::Query after(conn, QStringLiteral("select order_date from orderlist where order_date>? order by order_date limit 1"));
    from.keepPrepared();
    after.keepPrepared();
    qint64 days = 0;
    QString bound;
    bool strict = false;
    for (;;) {
        // After a dated text the next search uses '>=' the following day, so a text equal to that
        // bound still counts. After an undated text it uses '>' that text, so every row holding
        // the same value is stepped over at once.
        db::Query& q = strict ? after : from;
        q.clearBindings();
        q.bind(1, bound);
        q.open();
        // No value at or beyond the bound: the walk is over.
        if (q.isEmpty())
            break;
        const QVariant v = q.value(0);
        if (v.typeId() == QMetaType::QByteArray)
            break;   // blobs sort last: no day follows
        const QString text = v.toString();
        // Only the first ten characters are parsed, so any time written after the day does not
        // matter.
        const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
        if (day.isValid()) {
            // Every text from this day up to the next one starts with this day.
            ++days;
            // For example, a first text "D 10:00" counts day D and moves the bound to D+1, written
            // yyyy-MM-dd. Every later text of day D sorts below that bound and is skipped, so each
            // day costs one look-up.
            bound = day.addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
            strict = false;
        } else {
            bound = text;   // no day: step over this one value
            strict = true;
        }
    }
    return days;
}

JsonBody statsReportBody(db::Connection& conn, const StatsReportInput& in)
{
    QString tel, address, fromdate;
    qint64 useDay = 0, orders = 0, orderCents = 0, goods = 0, goodsCents = 0;
    bool wxMsg = false, wxPay = false, aliPay = false, cloudBackup = false;
    {
        db::ReadTransaction read(conn);
        db::Query q(conn, QStringLiteral("select tel,addr from shop_info limit 1"));
        q.open();
        if (!q.isEmpty()) {
            tel = num::StoredText(q.value(0));
            address = num::StoredText(q.value(1));
        }
        db::OpenQuerySQL(q, QStringLiteral("select setupdate from setting limit 1"));
        if (!q.isEmpty())
            fromdate = num::StoredText(q.value(0));
        useDay = salesDays(conn);
        // Each order is rounded to whole cents before summing, so fractions of a cent do not add
        // up across orders. Over an empty table the sum is null and toLongLong gives 0.
        db::OpenQuerySQL(q, QStringLiteral("select count(1),sum(cast(round(total_money*100) as integer)) from orderlist"));
        orders = q.value(0).toLongLong();
        orderCents = q.value(1).toLongLong();
        // Only rows with positive stock add to the money, and a missing cost price counts as 0.
        // For example cost 2.5 with amount 4 adds 1000 cents; the count still includes rows with
        // no stock.
        db::OpenQuerySQL(q, QStringLiteral("select count(1),sum(case when amount>0 then cast(round(ifnull(costprice,0)*amount*100) "
                                           "as integer) end) from goods where hide=0"));
        goods = q.value(0).toLongLong();
        goodsCents = q.value(1).toLongLong();
        wxMsg = cloudsvc::serviceIsOn(conn, QStringLiteral("微信订单"));
        wxPay = cloudsvc::serviceIsOn(conn, QStringLiteral("微信支付"));
        aliPay = cloudsvc::serviceIsOn(conn, QStringLiteral("支付宝支付"));
        cloudBackup = cloudsvc::serviceIsOn(conn, QStringLiteral("云备份"));
    }
    const IniFile ini(in.cashIniPath);
    // The till's dayin switch means printing is off, so the report's print flag is its inverse.
    const bool noPrinting = ini.readBool(QStringLiteral("cash"), QStringLiteral("dayin"), false);
    const bool smsNotices = ini.readBool(QStringLiteral("cash"), QStringLiteral("dx"), false);
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };

    JsonBody body;
    body.add(QStringLiteral("shopid"), in.shopId)
        .add(QStringLiteral("fendian"), "0")
        .add(QStringLiteral("shopname"), in.shopName)
        .add(QStringLiteral("ver"), in.version)
        .add(QStringLiteral("tel"), tel)
        .add(QStringLiteral("address"), address)
        .add(QStringLiteral("fromdate"), fromdate)
        .add(QStringLiteral("use_day"), useDay)
        .add(QStringLiteral("order_number"), orders)
        .add(QStringLiteral("total_money"), centsText(orderCents))
        .add(QStringLiteral("goods_number"), goods)
        .add(QStringLiteral("goods_money"), centsText(goodsCents))
        .add(QStringLiteral("print"), flag(!noPrinting))
        .add(QStringLiteral("sms"), flag(smsNotices))
        .add(QStringLiteral("wx_msg"), flag(wxMsg))
        .add(QStringLiteral("wx_pay"), flag(wxPay))
        .add(QStringLiteral("ali_pay"), flag(aliPay))
        .add(QStringLiteral("yun_backup"), flag(cloudBackup));
    return body;
}

void sendStatsReport(const StatsReportInput& in)
{
    JsonBody body;
    try {
        // The connection lives only inside the try block, so it is destroyed before the post
        // starts.
        db::Connection conn;
        conn.open(in.dbPath, in.key);
        // The body is filled only when every read succeeded; on a DbError the function returns
        // before posting.
        body = statsReportBody(conn, in);
    } catch (const db::DbError&) {
        return;   // told again at the next start
    }
    // The reply is not looked at; a failed post is not retried.
    cloud::PostApi(QString::fromLatin1(kStatsReportPath), body);
}

bool startStatsReport(const StatsReportInput& in)
{
    // The input is captured by value, so the thread keeps its own copy after the caller's value is
    // gone.
    return cloud::RunDetached([in] { sendStatsReport(in); });
}

}  // namespace tl::bo::jobs
