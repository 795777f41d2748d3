// The back office's member browse page and member dialogs on the generated database (20,000
// members), each figure beside the same work's own statement stepped to its end through the raw
// C API on a connection with the same page cache: opening the page (first screen, row count and
// footers), searches by card, phone, name and a miss, sorts by name and by points, Ctrl+End, the
// re-read after a bulk change; the member list body of every member beside "select * from
// member"; points into card balance on every member (on a copy of the file); the purchase
// history of the busiest member, and what an index on orderlist(card_id) would change there and
// cost a checkout.
//
// Usage: bench_bomembers <program folder> [--runs N]
#include "backoffice/members/memberbrowse.h"
#include "backoffice/members/memberwork.h"
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "common/dbkeys.h"
#include "common/memberbody.h"
#include "store/db.h"
#include "till/checkout/saveorder.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>

using namespace tl;
using namespace tl::bench;
using namespace tl::members;

namespace {

// The page's first screen: the keys in order, the first page of rows, the footers.
void firstScreen(db::KeyedTableModel& model, const MemberFilter& f)
{
    // Applying the filter and refreshing reads the keys. Reading cell (0,0) then fetches the first
    // page of rows, which is skipped when the filter matches nothing. Last come the footers for
    // the same filter.
    model.setFilter(f.where, f.params);
    model.refresh();
    if (model.rowCount() > 0)
        model.data(model.index(0, 0));
    memberFooter(model.connection(), f);
}

// ?1 is bound only when bound is a non-null QString. A default QString() binds nothing, while an
// empty but non-null string is still bound. The result is the count returned by drain.
int64_t rawDrain(RawDb& raw, const char* sql, const QString& bound = QString())
{
    Stmt st(raw.handle(), sql);
    if (!bound.isNull())
        st.bind(1, bound);
    return st.drain();
}

// The search's raw statements in the search's order until one finds rows.
int64_t rawSearch(RawDb& raw, const QString& text)
{
    // Card, then phone, then name, as the search tries them. The first statement with rows ends
    // the loop, so a miss runs all three and returns 0.
    for (const char* sql : {"select * from member where card_id=?1", "select * from member where tel=?1",
                            "select * from member where name=?1"}) {
        const int64_t n = rawDrain(raw, sql, text);
        if (n > 0)
            return n;
    }
    return 0;
}

QString firstText(RawDb& raw, const char* sql)
{
    Stmt st(raw.handle(), sql);
    // Throws when the query gives no row. Otherwise the first column of the first row is returned
    // as text.
    if (!st.step())
        throw std::runtime_error(std::string("no row for: ") + sql);
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.handle(), 0)));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const BenchArgs parsed = parseBenchArgs("bench_bomembers", app.arguments().mid(1));
    const int runs = parsed.runs;
    try {
        RawDb raw(parsed.dbPath, currentKey());
        // Both sides get the same 32768-page cache, so the raw figures and the model's figures
        // compete on equal terms.
        Stmt(raw.handle(), "PRAGMA cache_size=32768").exec();
        db::Connection conn;
        conn.open(parsed.dbPath, currentKey());
        conn.setCacheSize(32768);
        std::printf("bench_bomembers: %s (%lld members, %lld orders), %d runs\n", qPrintable(parsed.dbPath),
                    qlonglong(raw.scalar("select count(*) from member")), qlonglong(raw.scalar("select count(*) from orderlist")),
                    runs);
        // The model is created with no parent and deleted by hand before the connection closes.
        db::KeyedTableModel* model = makeMemberModel(conn, nullptr);

        printHeader("browse page beside \"select * from member\" (and its filters, orders) stepped to the end");
        // One raw scan of every member serves as the baseline for opening, Ctrl+End and the
        // re-read.
        const Timing rawAll = measure(runs, [&] { rawDrain(raw, "select * from member"); });
        print("opening the page (first screen, footers)", measure(runs, [&] { firstScreen(*model, {}); }), rawAll);

        const QString card = firstText(raw, "select card_id from member limit 1 offset 7000");
        // The phone is taken from a member whose tel equals no card_id, so the search's card step
        // misses and the phone step is what finds it.
        const QString tel = firstText(raw, "select tel from member where tel<>'' and tel not in (select card_id from member) limit 1 offset 4000");
        const QString name = firstText(raw, "select name from member where name<>'' limit 1 offset 12000");
        const struct {
            const char* what;
            QString text;
        } searches[] = {{"search by card", card}, {"search by phone", tel}, {"search by name", name}, {"search, a miss", "无此会员X"}};
        for (const auto& s : searches) {
            const Timing ours = measure(runs, [&] { firstScreen(*model, searchMembers(conn, s.text)); });
            const Timing r = measure(runs, [&] { rawSearch(raw, s.text); });
            print(std::string(s.what), ours, r);
        }
        // The search filter is cleared so both sorts run over every member.
        model->setFilter(QString());
        for (const auto& [what, column, sql] :
             {std::tuple{"sort by name", int(ColName), "select * from member order by name"},
              std::tuple{"sort by points (积分) desc", int(ColAddup), "select * from member order by addup DESC"}}) {
            // Points are sorted descending, to match "order by addup DESC" in the raw statement.
            const Qt::SortOrder order = column == ColAddup ? Qt::DescendingOrder : Qt::AscendingOrder;
            const Timing ours = measure(runs, [&] {
                model->sort(column, order);
                // Reading the first cell after sorting fetches the sorted first page.
                model->data(model->index(0, 0));
            });
            print(what, ours, measure(runs, [&] { rawDrain(raw, sql); }));
        }
        // Column -1 drops the sort, so Ctrl+End and the re-read use the model's natural order.
        model->setOrder(-1, Qt::AscendingOrder);
        model->refresh();
        print("Ctrl+End (the last screen)", measure(runs, [&] {
                  // reloadRows drops the cached rows, so each run reads the last row fresh instead
                  // of from cache.
                  model->reloadRows();
                  model->data(model->index(model->rowCount() - 1, 0));
              }),
              rawAll);
        print("re-read after a bulk change", measure(runs, [&] { firstScreen(*model, {}); }), rawAll);

        printHeader("member list body of every member beside \"select * from member\" (target 3x)");
        qsizetype bytes = 0;
        // bytes keeps the body size from the last run, for the line printed after it.
        print("member list body", measure(runs, [&] { bytes = memberListSnapshot(conn, "S1")->size(); }), rawAll);
        std::printf("  body: %lld bytes\n", qlonglong(bytes));
        print("  reading the same columns only", measure(runs, [&] {
                  db::Query q(conn, "select " + MemberRowKeys().join(',') + " from member");
                  qint64 n = 0;
                  q.scan([&](const db::RowReader& r) {
                      // Each row's first 17 columns are read as raw bytes and their sizes summed.
                      // This gives the cost of reading the body's columns without building the
                      // body.
                      for (int i = 0; i < 17; ++i)
                          n += r.bytes(i).size();
                  });
              }), rawAll);

        printHeader("purchase history of the busiest member");
        // The busiest member is the card_id with the most orders. Orders with an empty card_id are
        // left out.
        const QString busiest = firstText(raw, "select card_id from orderlist where card_id<>'' group by card_id order by count(*) desc limit 1");
        const char* historySql =
            "SELECT order_detail.order_id as 流水号,goods_no as 货号,name as 商品名称,order_detail.amount as 数量,"
            "order_detail.subtotal as 销售价,order_date as 日期,seller FROM (order_detail INNER JOIN orderlist ON "
            "order_detail.order_id = orderlist.order_id) LEFT JOIN goods ON order_detail.goods_id = goods.goods_id "
            "where card_id=?1 order by order_date desc";
        int lines = 0;
        print("history (" + busiest.toStdString() + ")", measure(runs, [&] { lines = int(purchaseHistory(conn, busiest).size()); }),
              measure(runs, [&] { rawDrain(raw, historySql, busiest); }));
        std::printf("  %d lines\n", lines);

        // The model holds the connection, so it is deleted before conn.close().
        delete model;
        conn.close();

        // Writes go to a copy of the file, so the generated database stays as it is.
        QTemporaryDir copyDir;
        const QString copy = copyDir.filePath("dat.db");
        // The copy goes into a fresh temporary directory, which is removed along with the copy
        // when copyDir leaves scope.
        if (!QFile::copy(parsed.dbPath, copy))
            throw std::runtime_error("cannot copy the database");
        db::Connection w;
        w.open(copy, currentKey());
        w.setCacheSize(32768);
        RawDb rawCopy(copy, currentKey());
        Stmt(rawCopy.handle(), "PRAGMA cache_size=32768").exec();
        // Setting exchange back to 0 before each run makes every conversion start from the same
        // points.
        auto reset = [&] { w.execScript("update member set exchange=0"); };
        printHeader("points into card balance on every member (r = 1, on a copy)");
        const Timing ours = measureEach(runs, reset, [&] { pointsIntoBalance(w, "1"); });
        const Timing r = measureEach(runs, reset, [&] {
            Stmt(rawCopy.handle(), "BEGIN IMMEDIATE").exec();
            // With r = 1, the points not yet exchanged, addup - exchange, are truncated to an
            // integer and added to both exchange and balance. For example, addup 250 and exchange
            // 0 gives exchange 250 and balance + 250.
            Stmt(rawCopy.handle(), "update member set exchange=exchange+cast((addup-exchange)/1 as integer)* 1, "
                                   "balance=balance+cast((addup-exchange)/1 as integer)").exec();
            Stmt(rawCopy.handle(), "COMMIT").exec();
        });
        print("points into balance", ours, r);

        printHeader("index on orderlist(card_id): the history and a checkout with it");
        // The index is created only on the copy, so the generated file never gets it.
        w.execScript("CREATE INDEX IF NOT EXISTS idx_orderlist_card ON orderlist(card_id)");
        print("history with the index", measure(runs, [&] { purchaseHistory(w, busiest); }),
              measure(runs, [&] { rawDrain(rawCopy, historySql, busiest); }));
        int n = 0;
        auto checkout = [&] {
            till::OrderData o;
            // n is shared by both checkout timings, so the order ids B1, B2 and on never repeat
            // between them.
            o.orderId = QStringLiteral("B%1").arg(++n);
            o.cardId = busiest;
            o.seller = QStringLiteral("bench");
            o.orderDate = QStringLiteral("2026-12-13 10:00:00");
            o.totalMoney = 3;
            o.lines.push_back({QStringLiteral("x"), 1, 3, QStringLiteral("1")});
            till::SaveOrder(w, o);
        };
        // Checkouts are timed with the index, then again after it is dropped. Every call stores a
        // new order in the copy.
        const Timing withIndex = measure(runs, checkout);
        w.execScript("DROP INDEX idx_orderlist_card");
        const Timing without = measure(runs, checkout);
        print("checkout with the index (beside without)", withIndex, without);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_bomembers: %s\n", e.what());
        return 1;
    }
    return 0;
}
