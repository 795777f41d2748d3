// The WeChat Pay and Alipay histories on the generated database: opening each dialog (the keys in
// order, the row count, the first screen painted, both footers; offline, so no cloud request)
// beside the raw C API doing the same reads (the keys, one screen of rows by key, the sums), and
// beside the history's plain statements (every listed row with its salesperson, then the sums)
// stepped to their end. Then what the two partial read indexes cost a checkout paid by WeChat,
// and the time to make them (on a copy of the file).
//
// Usage: bench_payhistory <program folder> [--runs N]
#include "backoffice/payments/payhistory.h"
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "common/dbkeys.h"
#include "common/footergrid.h"
#include "store/db.h"
#include "store/schema.h"
#include "till/checkout/saveorder.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>
#include <string>

using namespace tl;
using namespace tl::bench;

namespace {

void printPlan(RawDb& raw, const std::string& sql)
{
    Stmt st(raw.handle(), ("explain query plan " + sql).c_str());
    while (st.step())
        std::printf("    plan: %s\n", reinterpret_cast<const char*>(sqlite3_column_text(st.handle(), 3)));
}

// The same reads as the dialog through the raw API: keys in order, one screen by key, the sums.
int64_t rawSameReads(RawDb& raw, const QString& column)
{
    const std::string cond = "ifnull(t." + column.toStdString() + ",0)>0";
    std::vector<int64_t> keys;
    {
        Stmt st(raw.handle(), ("select t.rowid from orderlist t where " + cond + " order by t.order_date desc,t.rowid desc").c_str());
        while (st.step())
            keys.push_back(sqlite3_column_int64(st.handle(), 0));
    }
    std::string in;
    for (size_t i = 0; i < keys.size() && i < 100; ++i)
        in += (i ? "," : "") + std::to_string(keys[i]);
    int64_t n = int64_t(keys.size());
    if (!in.empty()) {
        Stmt st(raw.handle(), ("select t.rowid,t.order_id,t.card_id,t.order_date,t.total_money,t." + column.toStdString() +
                               ",t.seller,t1.sales_No from orderlist t left join sales t1 on t1.sales_id=t.sales_id "
                               "where t.rowid in (" + in + ")").c_str());
        n += st.drain();
    }
    Stmt sums(raw.handle(), ("select total(round(total_money*100)),total(round(" + column.toStdString() + "*100)) from orderlist where ifnull(" +
                             column.toStdString() + ",0)>0").c_str());
    return n + sums.drain();
}

// The history's plain statements: every listed row with its salesperson, newest first, then the sums.
int64_t rawPlain(RawDb& raw, const QString& column)
{
    const std::string c = column.toStdString();
    Stmt rows(raw.handle(), ("select t.*,t1.sales_No from orderlist t left join sales t1 on t1.sales_id=t.sales_id "
                             "where ifnull(" + c + ",0) > 0 order by order_date desc").c_str());
    Stmt sums(raw.handle(), ("select total(total_money),total(" + c + ") from orderlist where ifnull(" + c + ",0) > 0").c_str());
    return rows.drain() + sums.drain();
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const BenchArgs parsed = parseBenchArgs("bench_payhistory", app.arguments().mid(1));
    const int runs = parsed.runs;
    // Warm: the page caches of both connections filled (their first fill also costs page faults).
    constexpr int kWarmups = 3;
    try {
        db::Connection conn;
        conn.open(parsed.dbPath, currentKey());
        conn.setCacheSize(32768);
        // As the back office's upgrade leaves the file.
        schema::ensureReadIndexes(conn);
        RawDb raw(parsed.dbPath, currentKey());
        Stmt(raw.handle(), "PRAGMA cache_size=32768").exec();
        std::printf("bench_payhistory: %s (%lld orders, %lld by WeChat, %lld by Alipay), %d runs\n", qPrintable(parsed.dbPath),
                    qlonglong(raw.scalar("select count(*) from orderlist")),
                    qlonglong(raw.scalar("select count(*) from orderlist where ifnull(weixin,0)>0")),
                    qlonglong(raw.scalar("select count(*) from orderlist where ifnull(zhifb,0)>0")), runs);

        payments::PayHistoryContext ctx;
        ctx.conn = &conn;
        ctx.isOnline = [] { return false; };
        ctx.shopId = [] { return QString(); };
        ctx.shopName = [] { return QStringLiteral("bench"); };

        // Both dialogs opened once before any figure: the first ones of a process also pay for the
        // fonts and the growth of the page cache.
        for (const payments::PayKind* kind : {&payments::WeChatPayKind(), &payments::AliPayKind()}) {
            payments::TPayHistoryForm f(*kind, ctx);
            f.resize(1024, 700);
            f.grab();
            rawSameReads(raw, kind->column);
        }
        for (const payments::PayKind* kind : {&payments::WeChatPayKind(), &payments::AliPayKind()}) {
            printHeader("opening " + kind->caption.toStdString() + " (keys, count, first screen painted, footers)");
            printPlan(raw, "select t.rowid from orderlist t left join sales t1 on t1.sales_id=t.sales_id where ifnull(t." +
                               kind->column.toStdString() + ",0)>0 order by t.order_date desc,t.rowid desc");
            printPlan(raw, "select total(round(total_money*100)),total(round(" + kind->column.toStdString() +
                               "*100)) from orderlist where ifnull(" + kind->column.toStdString() + ",0)>0");
            int rows = 0;
            QString footer;
            const Timing ours = measure(runs, [&] {
                payments::TPayHistoryForm f(*kind, ctx);
                f.resize(1024, 700);
                f.grab();   // lays out and paints the first screen, reading only its rows
                rows = f.ZQuery1->rowCount();
                footer = f.DBGridEh1->footerText(payments::ColPaid);
            }, kWarmups);
            const Timing same = measure(runs, [&] { rawSameReads(raw, kind->column); }, kWarmups);
            print("dialog opened (ratio to the same reads, raw)", ours, same);
            print("  the plain statements stepped to the end, raw", measure(runs, [&] { rawPlain(raw, kind->column); }));
            std::printf("  %d rows, footer %s\n", rows, qPrintable(footer));
            // Its parts.
            {
                payments::HistoryModel model(conn, *kind);
                print("  keys in order (model)", measure(runs, [&] { model.refresh(); }));
                print("  footers", measure(runs, [&] { payments::ReadHistoryFooters(conn, *kind); }));
                print("  first screen rows", measure(runs, [&] {
                          model.reloadRows();
                          for (int r = 0; r < 40; ++r)
                              model.data(model.index(r, 0));
                      }));
            }
        }
        conn.close();

        // Writes go to a copy of the file, so the generated database stays as it is.
        QTemporaryDir copyDir;
        const QString copy = copyDir.filePath("dat.db");
        if (!QFile::copy(parsed.dbPath, copy))
            throw std::runtime_error("cannot copy the database");
        db::Connection w;
        w.open(copy, currentKey());
        w.setCacheSize(32768);
        printHeader("a checkout paid by WeChat (one line) with the two partial indexes, beside without them");
        int n = 0;
        auto checkout = [&] {
            till::OrderData o;
            o.orderId = QStringLiteral("B%1").arg(++n);
            o.seller = QStringLiteral("bench");
            o.orderDate = QStringLiteral("2026-12-13 10:00:00");
            o.totalMoney = 3;
            o.payMode = QStringLiteral("微信支付");
            o.other = 3;
            o.lines.push_back({QStringLiteral("x"), 1, 3, QStringLiteral("1")});
            if (till::SaveOrder(w, o).kind != till::SaveResult::Saved)
                throw std::runtime_error("the order was not saved");
        };
        // A checkout is short and its commit varies: more runs.
        const Timing withIndexes = measure(runs * 4, checkout);
        w.execScript("DROP INDEX idx_orderlist_wxdate; DROP INDEX idx_orderlist_alidate;");
        const Timing without = measure(runs * 4, checkout);
        print("checkout with the indexes (raw: without)", withIndexes, without);
        // What the first start after the update spends making them (once).
        const auto made = Clock::now();
        schema::ensureReadIndexes(w);
        std::printf("  making the two indexes on this file (once): %.1f ms\n", msSince(made));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_payhistory: %s\n", e.what());
        return 1;
    }
    return 0;
}
