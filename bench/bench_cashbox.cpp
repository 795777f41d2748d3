// Opening the cash box on the large database: the day's summary (orders by a range on the date
// text, top-ups, receivables, drawer expenses, today's and yesterday's rows) without painting,
// beside the raw SQL of the same sums, and the date(order_date) form of the orders' sum. Measured
// for the day of the newest order and, when that is another day, for today.
//
// Usage: bench_cashbox <program folder> [--runs N]
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "common/dbkeys.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/tray/cashbox.h"
#include "till/tray/cashmgrform.h"

#include <QApplication>
#include <QDate>

#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace tl::bench;

namespace {

// The summary's statements through the raw C API, the orders by range or by date().
void rawSums(RawDb& raw, const QDate& day, bool byDate)
{
    const QByteArray d = day.toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
    const QByteArray next = day.addDays(1).toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
    const QByteArray before = day.addDays(-1).toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
    Stmt(raw.handle(), "BEGIN").exec();
    {
        Stmt y(raw.handle(), "select jieyu from cashbox where date(cash_date)=?1 limit 1");
        y.bind(1, before).drain();
        Stmt t(raw.handle(), "select chushi,jiezhang from cashbox where date(cash_date)=?1 limit 1");
        t.bind(1, d).drain();
        if (byDate) {
            Stmt o(raw.handle(), "select total(cash) from orderlist where date(order_date)=?1");
            o.bind(1, d).drain();
        } else {
            Stmt o(raw.handle(), "select total(cash) from orderlist where order_date>=?1 and order_date<?2");
            o.bind(1, d).bind(2, next).drain();
        }
        Stmt r(raw.handle(), "select total(recharge) from recharge_his where date(recharge_date)=?1");
        r.bind(1, d).drain();
        Stmt m(raw.handle(), "select total(money) from regmoney where status=-1 and date(indate)=?1");
        m.bind(1, d).drain();
        Stmt e(raw.handle(), "select total(pay) from extrapay where payfrom='钱箱' and date(registime)=?1");
        e.bind(1, d).drain();
    }
    Stmt(raw.handle(), "COMMIT").exec();
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("cash"));
    const BenchArgs parsed = parseBenchArgs("bench_cashbox", app.arguments().mid(1));
    const int runs = parsed.runs;

    try {
        RawDb raw(parsed.dbPath, tl::currentKey());
        Stmt(raw.handle(), "PRAGMA cache_size=32768").exec();
        Stmt newest(raw.handle(), "select substr(max(order_date),1,10) from orderlist");
        newest.step();
        const QDate busy = QDate::fromString(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(newest.handle(), 0))), QStringLiteral("yyyy-MM-dd"));
        if (!busy.isValid())
            throw std::runtime_error("the database holds no orders");
        Stmt count(raw.handle(), "select count(*) from orderlist where order_date>=?1 and order_date<?2");
        count.bind(1, busy.toString(QStringLiteral("yyyy-MM-dd"))).bind(2, busy.addDays(1).toString(QStringLiteral("yyyy-MM-dd")));
        count.step();
        std::printf("bench_cashbox: %s (%lld orders; %s has %lld), %d runs\n", qPrintable(parsed.dbPath),
                    qlonglong(raw.scalar("select count(*) from orderlist")), qPrintable(busy.toString(Qt::ISODate)),
                    qlonglong(count.integer(0)), runs);

        tl::till::resetGlobals();
        tl::till::AppPath = parsed.folder;
        auto dm = std::make_unique<tl::till::TDM>(parsed.folder);
        QString error;
        if (dm->DataModuleCreate(&error) != tl::till::TDM::OpenResult::Ok)
            throw std::runtime_error("the till cannot open the database: " + error.toStdString());
        // Both days' rows exist before timing (the first opening of a day makes one).
        tl::till::cashbox::refresh(dm->ZConnection, busy);
        tl::till::cashbox::refresh(dm->ZConnection, QDate::currentDate());

        QList<QDate> days{busy};
        if (busy != QDate::currentDate())
            days << QDate::currentDate();
        for (const QDate& day : days) {
            printHeader("cash box summary of " + day.toString(Qt::ISODate).toStdString());
            const Timing same = measure(runs, [&] { rawSums(raw, day, false); }, 3);
            const Timing byDate = measure(runs, [&] { rawSums(raw, day, true); }, 1);
            print("raw: the same sums (range on the date)", same);
            print("raw: orders by date(order_date)", byDate, same);
            const Timing summary = measure(runs, [&] { tl::till::cashbox::refresh(dm->ZConnection, day); }, 3);
            print("cashbox::refresh vs raw", summary, same);
        }
        tl::till::TcashmgrForm box(*dm);
        const Timing opening = measure(runs, [&] {
            if (!box.refresh())
                throw std::runtime_error("the cash box could not read its summary");
        }, 3);
        print("TcashmgrForm::refresh (today, lists filled)", opening);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_cashbox: %s\n", e.what());
        return 1;
    }
    return 0;
}
