// Loading a 20-line receipt for a return on the large database: the plain load (lines with
// their goods, class rates and special prices, then the order row) and the returns window's
// "查询" (the load plus the list), each beside the raw SQL reads doing the same work: the same
// two statements, and the one-statement-per-lookup reads (lines, then class and special price of
// every line, then the order). The first run adds one 20-line order to the file when it has none.
//
// Usage: bench_returns <program folder> [--runs N]
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "common/dbkeys.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/returns/refundform.h"
#include "till/returns/returns.h"
#include "till/sale/mainform.h"

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QTreeWidget>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace tl::bench;

namespace {

// The order number every run looks up; ensureOrder stores it once, and both raw reads and the till
// calls find it by this key.
const char* const kOrder = "R2026BENCH20";

// Twenty priced goods, some of them with a special price, sold in one order.
void ensureOrder(RawDb& raw)
{
    // A count of exactly 20 means an earlier run already stored the order, so nothing is written;
    // any other count goes on to insert the lines.
    Stmt have(raw.handle(), "select count(*) from order_detail where order_id=?1");
    have.bind(1, kOrder);
    have.step();
    if (have.integer(0) == 20)
        return;
    // BEGIN IMMEDIATE takes the write lock before the goods are picked, so the picks, the lines
    // and the order row are committed together.
    Stmt(raw.handle(), "BEGIN IMMEDIATE").exec();
    // Up to five goods with a special price (a tejia row), then up to twenty without one, taken
    // after skipping 7000. The loop keeps the first 20: with five special goods that is 5 special
    // and 15 plain lines.
    Stmt ids(raw.handle(),
             "select * from (select goods.goods_id,barcode,price from tejia join goods on goods.goods_id=tejia.goods_id "
             "where hide=0 and price>0 limit 5) union all "
             "select * from (select goods_id,barcode,price from goods where hide=0 and price>0 "
             "and goods_id not in (select goods_id from tejia) limit 20 offset 7000)");
    // The goods are read first: the stock trigger updates goods while the lines go in.
    struct Pick { int64_t id; QByteArray barcode; double price; };
    std::vector<Pick> picks;
    // step runs before the size test, so a 21st row may be stepped but is not kept.
    while (ids.step() && picks.size() < 20)
        picks.push_back({ids.integer(0), QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(ids.handle(), 1))),
                         ids.number(2)});
    // Resetting ends the read of goods before the inserts, whose stock trigger updates goods.
    ids.reset();
    // Each line is two of a goods, with the subtotal at twice the price. For example, price 3.50
    // gives subtotal 7.00 and adds 7.00 to the order total.
    Stmt line(raw.handle(), "insert into order_detail(order_id,barcode,amount,subtotal,goods_id) values(?1,?2,2,?3,?4)");
    double total = 0;
    const int n = int(picks.size());
    for (const Pick& p : picks) {
        line.bind(1, kOrder).bind(2, p.barcode).bind(3, p.price * 2).bind(4, p.id);
        line.exec();
        total += p.price * 2;
    }
    // With fewer than 20 picks, the run fails here instead of writing the order row.
    if (n != 20)
        throw std::runtime_error("too few goods for a 20-line order");
    // total_money and weixin both take the lines' total, so the order reads as paid in full by
    // weixin; every other payment column is 0 and send is 0.
    Stmt order(raw.handle(), "insert into orderlist(order_id,card_id,total_cost,total_money,seller,sales_id,order_date,"
                             "yinlian,cash,send,weixin,zhifb,wxtransfer,alitransfer) "
                             "values(?1,'',0,?2,'bench',-1,?3,0,0,0,?2,0,0,0)");
    order.bind(1, kOrder).bind(2, total).bind(3, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    order.exec();
    Stmt(raw.handle(), "COMMIT").exec();
}

}  // namespace

int main(int argc, char** argv)
{
    // Uses the offscreen platform unless the caller chose one, so the sale screen and refund
    // window can be built without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("cash"));
    const BenchArgs parsed = parseBenchArgs("bench_returns", app.arguments().mid(1));
    const int runs = parsed.runs;

    try {
        RawDb raw(parsed.dbPath, tl::currentKey());
        // The raw connection reads with the same page cache as the till's data module.
        Stmt(raw.handle(), "PRAGMA cache_size=32768").exec();
        ensureOrder(raw);
        std::printf("bench_returns: %s (%lld orders, %lld lines), %d runs\n", qPrintable(parsed.dbPath),
                    qlonglong(raw.scalar("select count(*) from orderlist")),
                    qlonglong(raw.scalar("select count(*) from order_detail")), runs);

        // Globals are reset before AppPath is set and the data module opens, so the till starts
        // from a known state.
        tl::till::resetGlobals();
        tl::till::AppPath = parsed.folder;
        auto dm = std::make_unique<tl::till::TDM>(parsed.folder);
        QString error;
        if (dm->DataModuleCreate(&error) != tl::till::TDM::OpenResult::Ok)
            throw std::runtime_error("the till cannot open the database: " + error.toStdString());
        tl::till::CurrentUser = QStringLiteral("bench");
        // The sale screen is built and FormCreate called because the refund window is constructed
        // from it.
        auto form = std::make_unique<tl::till::TmainForm>(*dm);
        form->FormCreate();

        // The same two statements through the raw C API, every column of every row read.
        const auto rawSame = [&] {
            // The class rate and special price come from correlated subqueries, so a single
            // statement returns all that rawPerLine fetches with separate lookups.
            Stmt lines(raw.handle(),
                       "SELECT goods.goods_id as gid,goods.barcode as goods_code,name,price,price2,costprice,ifdis,ifaddup,"
                       "class_name,order_detail.amount as goods_amount,subtotal,guige,unit"
                       ",exists(select 1 from class where class.class_name=goods.class_name) as hasclass"
                       ",(select add_rate from class where class.class_name=goods.class_name limit 1) as crate"
                       ",exists(select 1 from tejia where tejia.goods_id=goods.goods_id) as hastejia"
                       ",(select tprice from tejia where tejia.goods_id=goods.goods_id limit 1) as tprice"
                       " FROM order_detail INNER JOIN goods ON goods.goods_id=order_detail.goods_id"
                       " where order_detail.order_id=?1 order by order_detail.detail_id");
            lines.bind(1, kOrder);
            int n = 0;
            while (lines.step()) {
                // Asking for every column as text makes SQLite produce each value, as a reader of
                // the rows would; the text itself is discarded.
                for (int c = 0; c < sqlite3_column_count(lines.handle()); ++c)
                    sqlite3_column_text(lines.handle(), c);
                ++n;
            }
            Stmt order(raw.handle(),
                       "SELECT order_id,card_id,Sales_No,total_money,yinlian,cash,weixin,zhifb,wxtransfer,alitransfer,"
                       "orderlist.Sales_id as sid FROM orderlist left join sales on sales.sales_id=orderlist.sales_id"
                       " where order_id=?1");
            order.bind(1, kOrder);
            while (order.step())
                for (int c = 0; c < sqlite3_column_count(order.handle()); ++c)
                    sqlite3_column_text(order.handle(), c);
            // The line count is checked only after the order is read, so a short result still
            // costs a full read before it fails.
            if (n != 20)
                throw std::runtime_error("the raw read found no 20 lines");
        };
        // One statement per lookup: the lines, the class and special price of each, the order.
        const auto rawPerLine = [&] {
            // Counting the statements run: 1 for the lines, 20 class and 20 tejia lookups, and 1
            // for the order make the 42 in the printed label.
            Stmt lines(raw.handle(),
                       "SELECT goods.goods_id as gid,goods.barcode as goods_code,name,price,price2,costprice,ifdis,ifaddup,"
                       "class_name,order_detail.amount as goods_amount,subtotal,guige,unit"
                       " FROM order_detail INNER JOIN goods ON goods.goods_id=order_detail.goods_id"
                       " where order_detail.order_id=?1");
            Stmt cls(raw.handle(), "select * from class where class_name=?1");
            Stmt tejia(raw.handle(), "select tprice from tejia where goods_id=?1");
            lines.bind(1, kOrder);
            while (lines.step()) {
                for (int c = 0; c < sqlite3_column_count(lines.handle()); ++c)
                    sqlite3_column_text(lines.handle(), c);
                // Column 8 is class_name and column 0 is the goods id; each lookup is rebound per
                // line before it is read through.
                cls.bind(1, QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(lines.handle(), 8))));
                cls.drain();
                tejia.bind(1, int64_t(lines.integer(0)));
                tejia.drain();
            }
            // kafu is the total less all six payment columns. For this order it is 0, since weixin
            // holds the whole total.
            Stmt order(raw.handle(),
                       "SELECT order_id,card_id,Sales_No,total_money,cash,weixin,zhifb,orderlist.Sales_id as sid,"
                       "(total_money-yinlian-cash-weixin-zhifb-wxtransfer-alitransfer) as kafu FROM orderlist"
                       " left join sales on sales.sales_id=orderlist.sales_id where order_id=?1");
            order.bind(1, kOrder);
            order.drain();
        };

        printHeader("loading a 20-line receipt");
        const Timing same = measure(runs, rawSame, 3);
        const Timing perLine = measure(runs, rawPerLine, 3);
        print("raw: the same two statements", same);
        print("raw: one statement per lookup (42)", perLine);
        // loadReceipt runs on the till's own connection, so it shares the page cache the earlier
        // raw reads do not.
        const Timing load = measure(runs, [&] {
            if (tl::till::returns::loadReceipt(dm->ZConnection, QString::fromLatin1(kOrder)).lines.size() != 20)
                throw std::runtime_error("loadReceipt did not find 20 lines");
        }, 3);
        // Each print sets the till's time beside one raw baseline, so the load is shown twice.
        print("loadReceipt vs the same statements", load, same);
        print("loadReceipt vs one per lookup", load, perLine);

        // The order number is typed once, and every run clicks query again on the same window.
        tl::till::TrefundForm window(*form);
        window.orderNoEdit->setText(QString::fromLatin1(kOrder));
        const Timing query = measure(runs, [&] {
            window.queryBtnClick();
            // Expecting exactly 20 items on every run holds only if each click replaces the list
            // rather than adding to it.
            if (window.ListView->topLevelItemCount() != 20)
                throw std::runtime_error("the window did not list 20 lines");
        }, 3);
        print("queryBtnClick (load and list) vs same", query, same);
    } catch (const std::exception& e) {
        // Any failure, from the raw reads, the till or the window, ends the program with exit code
        // 1.
        std::fprintf(stderr, "bench_returns: %s\n", e.what());
        return 1;
    }
    return 0;
}
