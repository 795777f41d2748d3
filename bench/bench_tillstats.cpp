// The till's day statistics on the large database: the four queries of the busiest day of the
// last year through their functions, beside the same statements on the raw C API in the same
// run and, once, the plain statements over date(order_date); then F4 (the statistics window) and
// F2 (the daily information window) from the key to the painted window, the first time after
// the start and warm.
//
// Usage: bench_tillstats <program folder> [--runs N]
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "common/dbkeys.h"
#include "common/msgbox.h"
#include "platform/heapreuse.h"
#include "store/db.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/sale/mainform.h"
#include "till/stats/birthremindform.h"
#include "till/stats/tillstats.h"
#include "till/stats/tongjiform.h"

#include <QApplication>
#include <QDate>
#include <QKeyEvent>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <stdexcept>

using namespace tl::bench;

namespace {

// The day's orders as a half-open range. Column 9 is the part of total_money not covered by the
// six payment columns: a total of 100 with cash 60 and weixin 30 leaves 10.
const char* kRawOrders =
    "select o.order_id,o.total_money,o.cash,o.yinlian,o.weixin,o.zhifb,o.wxtransfer,o.alitransfer,"
    "(o.total_money-o.cash-o.yinlian-o.weixin-o.zhifb-o.wxtransfer-o.alitransfer),o.card_id,o.seller,s.Sales_no "
    "from orderlist o left join sales s on s.sales_id=o.sales_id where o.order_date>=?1 and o.order_date<?2 order by o.order_id";
// Items sold over the range. The inner join drops detail lines whose order is outside it.
const char* kRawQuantity = "select total(d.amount) from orderlist o join order_detail d on d.order_id=o.order_id "
                           "where o.order_date>=?1 and o.order_date<?2";
const char* kRawSums = "select total(total_money),total(cash),total(yinlian),"
                       "total(total_money-cash-yinlian-weixin-zhifb-wxtransfer-alitransfer),total(weixin),total(zhifb),"
                       "total(wxtransfer),total(alitransfer) from orderlist where order_date>=?1 and order_date<?2";
// Sums per goods row, grouped and ordered by barcode, name and class. A detail line without a
// goods row groups under NULLs.
const char* kRawGoods = "select g.barcode,g.name,g.class_name,total(d.amount),total(d.subtotal) from orderlist o "
                        "join order_detail d on d.order_id=o.order_id left join goods g on g.goods_id=d.goods_id "
                        "where o.order_date>=?1 and o.order_date<?2 group by g.barcode,g.name,g.class_name "
                        "order by g.barcode,g.name,g.class_name";
// The statements over date(order_date), as older versions ran them.
const char* kDateOrders =
    "SELECT order_id,total_money,cash,yinlian,weixin,zhifb,wxtransfer,alitransfer,"
    "(total_money-cash-yinlian-weixin-zhifb-wxtransfer-alitransfer) as kafu,card_id,seller,Sales_no from orderlist "
    "left JOIN sales on sales.sales_id=orderlist.sales_id where date(order_date)=?1 order by order_id";
// The date() forms run as the plain comparison. This one uses an inner join, and kDateGoods below
// has no order by.
const char* kDateQuantity = "select total(amount)as sum1 from order_detail INNER JOIN orderlist ON order_detail.order_id = "
                            "orderlist.order_id where date(orderlist.order_date)=?1";
const char* kDateGoods = "SELECT goods.barcode as bcode,name,class_name,total(order_detail.amount) as shuliang,total(subtotal)as jine "
                         "FROM (order_detail left JOIN orderlist ON order_detail.order_id = orderlist.order_id)left JOIN goods "
                         "ON goods.goods_id = order_detail.goods_id where date(order_date)=?1 group by goods.barcode,name,class_name";

QString dayText(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// All four raw statements run inside one BEGIN/COMMIT, each bound to [day, day+1).
void rawDay(RawDb& raw, const QDate& day)
{
    const QString d0 = dayText(day), d1 = dayText(day.addDays(1));
    Stmt(raw.handle(), "BEGIN").exec();
    for (const char* sql : {kRawOrders, kRawQuantity, kRawSums, kRawGoods}) {
        Stmt st(raw.handle(), sql);
        st.bind(1, d0).bind(2, d1).drain();
    }
    Stmt(raw.handle(), "COMMIT").exec();
}

// No transaction here, so each statement runs on its own in autocommit.
void dateDay(RawDb& raw, const QDate& day)
{
    const QString d = dayText(day);
    for (const char* sql : {kDateOrders, kDateQuantity, kDateGoods}) {
        Stmt st(raw.handle(), sql);
        st.bind(1, d).drain();
    }
}

// Returns the number of orders. The ReadTransaction spans all four calls and ends when t goes out
// of scope.
size_t functionsDay(tl::db::Connection& conn, const QDate& day)
{
    const tl::till::stats::Filter f{day, QString()};
    // One read transaction, as the window reads them (and as the raw statements run).
    tl::db::ReadTransaction t(conn);
    const size_t n = tl::till::stats::dayOrders(conn, f).size();
    tl::till::stats::dayQuantity(conn, f);
    tl::till::stats::daySums(conn, f);
    tl::till::stats::dayGoods(conn, f);
    return n;
}

// Each of the four queries alone, raw beside its function, in autocommit as the window runs them:
// where a ratio comes from.
void eachQuery(RawDb& raw, tl::db::Connection& conn, const QDate& day, int runs)
{
    // Each query is bound to [d0, d1), the same range the functions get through f.
    const QString d0 = dayText(day), d1 = dayText(day.addDays(1));
    const tl::till::stats::Filter f{day, QString()};
    const char* names[] = {"orders", "quantity", "sums", "goods"};
    const char* rawSql[] = {kRawOrders, kRawQuantity, kRawSums, kRawGoods};
    const std::function<void()> functions[] = {
        [&] { tl::till::stats::dayOrders(conn, f); }, [&] { tl::till::stats::dayQuantity(conn, f); },
        [&] { tl::till::stats::daySums(conn, f); }, [&] { tl::till::stats::dayGoods(conn, f); }};
    for (int k = 0; k < 4; ++k) {
        std::vector<double> rawSamples, fnSamples;
        // runs+1 rounds, each timing raw then function so both meet the same load. Round 0 is
        // dropped.
        for (int i = 0; i <= runs; ++i) {
            auto t0 = Clock::now();
            Stmt st(raw.handle(), rawSql[k]);
            st.bind(1, d0).bind(2, d1).drain();
            const double r = msSince(t0);
            t0 = Clock::now();
            functions[k]();
            const double fn = msSince(t0);
            if (i > 0) {   // the first round warms up
                rawSamples.push_back(r);
                fnSamples.push_back(fn);
            }
        }
        print(std::string("  ") + names[k], Timing::of(fnSamples), Timing::of(rawSamples));
    }
}

// The handler that was installed before quietHandler, kept so other messages reach it.
QtMessageHandler defaultHandler = nullptr;
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Only messages containing "propagateSizeHints" are dropped. Every other message goes to the
    // previous handler.
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    defaultHandler(type, context, message);
}

// Presses `key` on the sale screen; the window it opens is painted, timed and closed.
template <class Window>
double keyToPaint(tl::till::TmainForm& form, Qt::Key key)
{
    // ms stays -1 if no visible window of type Window is found.
    double ms = -1;
    Clock::time_point start;
    // The zero-delay timer fires only once control reaches an event loop during the key's
    // handling. It looks for the active modal widget first, then a visible top-level window of
    // that type. It repaints the window, stops the clock and rejects it.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (!w) {
            for (QWidget* top : QApplication::topLevelWidgets())
                if ((w = qobject_cast<Window*>(top)) && w->isVisible())
                    break;
        }
        if (w) {
            w->repaint();
            ms = msSince(start);
            w->reject();
        }
    });
    // start is set after the timer is scheduled, but no events run in between, so the timer cannot
    // fire first.
    start = Clock::now();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // The key goes straight to FormKeyDown, with the barcode edit as its source widget.
    form.FormKeyDown(&press, form.barcodeinputEdit);
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    // With no platform set, Qt runs offscreen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    tl::platform::KeepFreedMemory();   // as the till does at start
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("cash"));
    // The previous handler is stored before any message reaches quietHandler.
    defaultHandler = qInstallMessageHandler(quietHandler);
    const BenchArgs parsed = parseBenchArgs("bench_tillstats", app.arguments().mid(1));
    const int runs = parsed.runs;
    try {
        RawDb raw(parsed.dbPath, tl::currentKey());
        Stmt(raw.handle(), "PRAGMA cache_size=32768").exec();
        // The busiest day of the last year of orders.
        Stmt newest(raw.handle(), "select substr(max(order_date),1,10) from orderlist");
        newest.step();
        const QDate last = QDate::fromString(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(newest.handle(), 0))),
                                             QStringLiteral("yyyy-MM-dd"));
        if (!last.isValid())
            throw std::runtime_error("the database holds no orders");
        // The busiest day since one year before last: for last 2024-03-15, orders from
        // "2023-03-15" on. Ties go to the latest day.
        Stmt busiest(raw.handle(), "select substr(order_date,1,10) as d,count(*) as c from orderlist where order_date>=?1 "
                                   "group by d order by c desc,d desc limit 1");
        busiest.bind(1, dayText(last.addYears(-1)));
        busiest.step();
        const QDate day = QDate::fromString(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(busiest.handle(), 0))),
                                            QStringLiteral("yyyy-MM-dd"));
        const qint64 orders = busiest.integer(1);
        std::printf("bench_tillstats: %s, busiest day %s (%lld orders), %d runs\n", qPrintable(parsed.dbPath),
                    qPrintable(dayText(day)), qlonglong(orders), runs);

        printHeader("day statistics, four queries (warm)");
        tl::db::Connection conn;
        conn.open(parsed.dbPath, tl::currentKey());
        conn.setCacheSize(32768);
        // Interleaved, so a busy machine weighs on both alike.
        std::vector<double> rawSamples, fnSamples;
        // One warm-up of each side before the timed loop.
        rawDay(raw, day);
        functionsDay(conn, day);
        for (int i = 0; i < runs; ++i) {
            auto t0 = Clock::now();
            rawDay(raw, day);
            rawSamples.push_back(msSince(t0));
            t0 = Clock::now();
            functionsDay(conn, day);
            fnSamples.push_back(msSince(t0));
        }
        const Timing rawT = Timing::of(rawSamples);
        const Timing fnT = Timing::of(fnSamples);
        print("stats functions", fnT, rawT);
        eachQuery(raw, conn, day, runs);
        // Run once, then printed beside the four-statement raw timing.
        const Timing dateT = measure(1, [&] { dateDay(raw, day); }, 0);
        print("date(order_date) statements (once)", dateT, rawT);
        conn.close();

        printHeader("daily information queries, fresh connection");
        {
            // A new connection, so the first low-stock count pays the cold cache and the third
            // call shows it warm.
            tl::db::Connection c;
            c.open(parsed.dbPath, tl::currentKey());
            c.setCacheSize(32768);
            auto t0 = Clock::now();
            const double threshold = tl::till::stats::lowWarning(c);
            const int low = tl::till::stats::lowStockCount(c, threshold);
            std::printf("%-40s %10.3f ms  (%d goods)\n", "low stock count, first", msSince(t0), low);
            t0 = Clock::now();
            // Members with birthdays today and tomorrow, added together.
            const size_t b = tl::till::stats::birthdays(c, QDate::currentDate()).size()
                             + tl::till::stats::birthdays(c, QDate::currentDate().addDays(1)).size();
            std::printf("%-40s %10.3f ms  (%zu members)\n", "birthdays today and tomorrow, first", msSince(t0), b);
            t0 = Clock::now();
            tl::till::stats::lowStockCount(c, threshold);
            std::printf("%-40s %10.3f ms\n", "low stock count, warm", msSince(t0));
        }

        printHeader("F4 and F2 to the painted window");
        // Globals are reset before the till's data module opens the database in parsed.folder.
        tl::till::resetGlobals();
        tl::till::TDM dm(parsed.folder);
        QString error;
        if (dm.DataModuleCreate(&error) != tl::till::TDM::OpenResult::Ok)
            throw std::runtime_error("the till cannot open the database: " + error.toStdString());
        // The first seller with admin<2, in rowid order, becomes the logged-in user.
        tl::db::OpenQuerySQL(dm.ZQuery, QStringLiteral("select seller from seller where admin<2 order by rowid limit 1"));
        tl::till::CurrentUser = dm.ZQuery.text(QStringLiteral("seller"));
        tl::till::LoginOk = true;
        // Every message box is answered Ok at once, so none waits during the timing.
        tl::msg::setHandler([](tl::msg::Request&) { return tl::msg::Answer::Ok; });
        tl::till::TmainForm form(dm);
        form.FormCreate();
        // Password prompts are turned off before any key is pressed.
        tl::till::Shop.needpsw = false;
        form.show();
        // Lets the sale screen show before the first key is pressed.
        QCoreApplication::processEvents();
        std::vector<double> f4, f2;
        // The first press of each key after start is recorded apart from the warm ones.
        const double f4First = keyToPaint<tl::till::TtongjiForm>(form, Qt::Key_F4);
        const double f2First = keyToPaint<tl::till::TbirthRemindForm>(form, Qt::Key_F2);
        // F4 and F2 alternate, each window closed before the next key.
        for (int i = 0; i < runs; ++i) {
            f4.push_back(keyToPaint<tl::till::TtongjiForm>(form, Qt::Key_F4));
            f2.push_back(keyToPaint<tl::till::TbirthRemindForm>(form, Qt::Key_F2));
        }
        std::printf("%-40s %10.3f ms\n", "F4 first after start (today)", f4First);
        print("F4 warm (today)", Timing::of(f4));
        std::printf("%-40s %10.3f ms\n", "F2 first after start", f2First);
        print("F2 warm", Timing::of(f2));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_tillstats: %s\n", e.what());
        return 1;
    }
    return 0;
}
