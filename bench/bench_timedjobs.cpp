// The back office's cloud jobs on the large database:
// - the statistics report as its worker builds it (own connection opened on the worker, one read
//   transaction, the days with sales walked through the date index) beside the raw C API running
//   the same statements on a fresh connection, and, for reference, the grouping of every order by
//   date(order_date) that counts the same days;
// - the goods upload body of every goods row beside a raw read of the same columns' text, with the
//   body's size.
//
// Usage: bench_timedjobs <program folder> [--runs N]
#include "backoffice/cloud/goodsupload.h"
#include "backoffice/cloud/timedjobs.h"
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "common/dbkeys.h"

#include <QCoreApplication>
#include <QDate>

#include <cstdio>
#include <stdexcept>
#include <thread>

using namespace tl::bench;

namespace {

// The report's figures through the C API alone, the statements the report runs.
int64_t rawReport(RawDb& raw)
{
    Stmt(raw.handle(), "BEGIN").exec();
    int64_t check = 0;
    {
        Stmt shop(raw.handle(), "select tel,addr from shop_info limit 1");
        shop.drain();
        Stmt setting(raw.handle(), "select setupdate from setting limit 1");
        setting.drain();
        Stmt from(raw.handle(), "select order_date from orderlist where order_date>=? order by order_date limit 1");
        QByteArray bound;
        int64_t days = 0;
        for (;;) {
            from.bind(1, bound);
            if (!from.step())
                break;
            const QDate day = QDate::fromString(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(from.handle(), 0))).left(10),
                QStringLiteral("yyyy-MM-dd"));
            from.reset();
            if (!day.isValid())
                throw std::runtime_error("an order date that is no day");
            ++days;
            bound = day.addDays(1).toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        }
        Stmt orders(raw.handle(), "select count(1),sum(cast(round(total_money*100) as integer)) from orderlist");
        orders.step();
        Stmt goods(raw.handle(), "select count(1),sum(case when amount>0 then cast(round(ifnull(costprice,0)*amount*100) "
                                 "as integer) end) from goods where hide=0");
        goods.step();
        Stmt service(raw.handle(), "select isuse from services where sername=?");
        for (const char* name : {"微信订单", "微信支付", "支付宝支付", "云备份"}) {
            service.bind(1, name);
            service.drain();
        }
        check = days + orders.integer(0) + goods.integer(0);
    }
    Stmt(raw.handle(), "COMMIT").exec();
    return check;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const BenchArgs parsed = parseBenchArgs("bench_timedjobs", app.arguments().mid(1));
    const int runs = parsed.runs;
    const QByteArray key = tl::currentKey();

    try {
        RawDb raw(parsed.dbPath, key);
        std::printf("bench_timedjobs: %s (%lld orders, %lld goods), %d runs\n", qPrintable(parsed.dbPath),
                    qlonglong(raw.scalar("select count(*) from orderlist")), qlonglong(raw.scalar("select count(*) from goods")),
                    runs);

        // The statistics report: each run on a thread of its own with a fresh connection.
        const tl::bo::jobs::StatsReportInput in{parsed.dbPath, key, parsed.folder + QStringLiteral("cash.ini"),
                                                QStringLiteral("bench"), QStringLiteral("bench"), QStringLiteral("1.0")};
        QByteArray body;
        const Timing report = measure(runs, [&] {
            std::thread worker([&] {
                tl::db::Connection conn;
                conn.open(in.dbPath, in.key);
                body = tl::bo::jobs::statsReportBody(conn, in).toUtf8();
            });
            worker.join();
        });
        int64_t check = 0;
        const Timing rawSame = measure(runs, [&] {
            RawDb fresh(parsed.dbPath, key);
            check = rawReport(fresh);
        });
        // The same on connections kept open (no open, no key derivation in either figure).
        tl::db::Connection kept;
        kept.open(parsed.dbPath, key);
        const Timing reportKept = measure(runs, [&] { body = tl::bo::jobs::statsReportBody(kept, in).toUtf8(); });
        const Timing rawKept = measure(runs, [&] { check = rawReport(raw); });
        const Timing grouping = measure(runs, [&] {
            RawDb r(parsed.dbPath, key);
            Stmt(r.handle(), "select date(order_date) from orderlist group by date(order_date)").drain();
        });
        {
            tl::db::Connection conn;
            conn.open(parsed.dbPath, key);
            const qint64 days = tl::bo::jobs::salesDays(conn);
            const qint64 grouped = raw.scalar("select count(1) from (select date(order_date) d from orderlist "
                                              "group by date(order_date)) where d is not null");
            if (days != grouped)
                throw std::runtime_error("the day walk and the grouping count different days");
            printHeader("statistics report (Timer4), fresh connection per run");
            std::printf("  %lld days with sales; body %lld bytes; raw check %lld\n", qlonglong(days), qlonglong(body.size()),
                        qlonglong(check));
        }
        print("report body on its worker", report, rawSame);
        print("report body, connection kept open", reportKept, rawKept);
        print("  days by grouping date(order_date)", grouping, rawSame);

        // The goods upload body: read and written on one connection, as the worker does.
        tl::db::Connection conn;
        conn.open(parsed.dbPath, key);
        const QDate today = QDate::currentDate();
        QByteArray upload;
        const Timing ours = measure(runs, [&] { upload = tl::bo::goodsupload::body(conn, QStringLiteral("bench"), today); });
        const Timing rawRead = measure(runs, [&] {
            Stmt st(raw.handle(), "select goods_id,barcode,goods_no,name,costprice,price,guige,amount,class_name,price2,"
                                  "sold,ifaddup,ifdis,hide from goods order by goods_id");
            int64_t bytes = 0;
            while (st.step())
                for (int i = 0; i < 14; ++i) {
                    sqlite3_column_text(st.handle(), i);
                    bytes += sqlite3_column_bytes(st.handle(), i);
                }
            if (bytes == 0)
                throw std::runtime_error("no goods");
        });
        printHeader("goods upload body (库存同步到云端)");
        std::printf("  body %.1f MiB (%lld bytes)\n", upload.size() / 1048576.0, qlonglong(upload.size()));
        print("goods upload body", ours, rawRead);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_timedjobs: %s\n", e.what());
        return 1;
    }
    return 0;
}
