// The statistics pages' figures through their classes on one long-lived connection (the page
// cache of the worker), each beside the same statements on the raw C API and, for the record,
// beside the plain statements over date(order_date) and the stock grouped by SQLite; the first
// run after opening; a one-year range; the clearing of old sales and a run of 10,000 member cards
// on a copy of the file. Each raw figure reads inside one transaction, as the classes do.
//
// Usage: bench_stats <program folder> [--runs N]
#include "backoffice/members/memberentry.h"
#include "backoffice/reports/statistics.h"
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "common/dbkeys.h"
#include "store/backup.h"
#include "store/db.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <string>
#include <stdexcept>

using namespace tl::bench;
using namespace tl::reports;

namespace {

constexpr int kCache = 32768;

// Reads column col of the current row as UTF-8 text, so call it only after a step that returned a
// row. main checks for NULL before calling it on max(order_date).
QString textOf(const Stmt& st, int col)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.handle(), col)));
}

// The rows of one statement with up to three bound texts.
int64_t drain(RawDb& db, const char* sql, const QStringList& texts)
{
    // Texts bind to ?1, ?2, … in list order. An empty list binds nothing, for statements without
    // parameters such as kRawMembers. The result is what Stmt::drain returns after stepping
    // through the rows.
    Stmt st(db.handle(), sql);
    for (int i = 0; i < texts.size(); ++i)
        st.bind(i + 1, texts[i]);
    return st.drain();
}

// Dates become "yyyy-MM-dd" text, the form the half-open ranges below compare against order_date.
// For example, the upper bound "2024-03-16" still admits "2024-03-15 23:59:59", because text
// compares character by character.
QString day(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// The day's orders are taken as a range on the stored order_date, not as date(order_date) like the
// plain statements further down. Rows come ordered by time, then by insertion order for equal
// times.
const char* kRawDay =
    "select order_id,card_id,total_money,total_money-total_cost as maolirun,seller,sales_name,total_cost "
    "from orderlist left join sales on sales.sales_id=orderlist.Sales_id "
    "where order_date>=?1 and order_date<?2 order by order_date,orderlist.rowid";
// Sums per day over the range. total() gives 0.0 rather than NULL when a group has no values, and
// the third column is the margin, sales minus cost.
const char* kRawDates =
    "select date(o.order_date) as d,total(o.total_money),total(o.total_money)-total(o.total_cost),total(o.total_cost) "
    "from orderlist o where o.order_date>=?1 and o.order_date<?2 group by d order by d";
// Sales per category, largest subtotal first and category name on ties. An empty or NULL
// class_name, and a detail row with no matching goods row, all fall into the one '未分类' group. In
// SQLite, cross join keeps orderlist as the outer table of the join.
const char* kRawClasses =
    "select ifnull(nullif(g.class_name,''),'未分类') as c,total(d.amount),total(d.subtotal) as s "
    "from orderlist o cross join order_detail d on d.order_id=o.order_id left join goods g on g.goods_id=d.goods_id "
    "where o.order_date>=?1 and o.order_date<?2 group by c order by s desc,c";
// count(total_money) counts only orders whose total is not NULL.
const char* kRawYear = "select total(total_money),total(total_money)-total(total_cost),count(total_money) "
                       "from orderlist where order_date>=?1 and order_date<?2";
const char* kRawMembers = "select count(*) from member";
const char* kRawRecharge = "select total(recharge),total(gifts) from recharge_his where recharge_date>=?1 and recharge_date<?2";
// The stock figures grouped by SQLite, run only for the record. The CASE avoids dividing by zero
// when a category's expected sales are 0.
const char* kStock =
    "select class_name,total(amount)as 库存数量,total(costprice*amount) as 进货价值,total(price*amount) as 预计销售,"
    "(total(price*amount)-total(costprice*amount)) as 预计毛利额,CASE WHEN total(price*amount)=0 THEN 0 ELSE "
    "((total(price*amount)-total(costprice*amount))/total(price*amount)*100) END as maolilv from goods "
    "where hide=0 and amount>0 group by class_name order by class_name DESC";

// The per-row values that rawStock groups in C++ instead of in SQL.
const char* kRawStock = "select class_name,amount,costprice*amount,price*amount from goods where hide=0 and amount>0";

// The stock figures the way the class makes them: one pass, sums per category in a map.
size_t rawStock(RawDb& raw)
{
    struct Sums {
        double amount = 0, cost = 0, price = 0;
    };
    // The key is (kind, bytes): kind 0 for NULL, 1 for text or number, 2 for blob. So a NULL
    // class_name and an empty one land in different groups, and the map keeps NULL first, then the
    // rest by byte order.
    std::map<std::pair<int, std::string>, Sums> groups;
    // BEGIN and COMMIT wrap the read so every row comes from one snapshot, the way the classes
    // read inside one transaction.
    Stmt(raw.handle(), "BEGIN").exec();
    {
        Stmt st(raw.handle(), kRawStock);
        while (st.step()) {
            sqlite3_stmt* h = st.handle();
            const int type = sqlite3_column_type(h, 0);
            const int rank = type == SQLITE_NULL ? 0 : type == SQLITE_BLOB ? 2 : 1;
            // sqlite3_column_blob is called before sqlite3_column_bytes, as SQLite requires, so
            // the length belongs to the bytes just returned. For a number, those bytes are its
            // text form.
            const auto* data = static_cast<const char*>(sqlite3_column_blob(h, 0));
            // A NULL column gives a null pointer and 0 bytes, hence the "" fallback. Building the
            // std::string with an explicit length keeps any embedded zero bytes.
            Sums& s = groups[{rank, std::string(data ? data : "", size_t(sqlite3_column_bytes(h, 0)))}];
            s.amount += sqlite3_column_double(h, 1);
            s.cost += sqlite3_column_double(h, 2);
            s.price += sqlite3_column_double(h, 3);
        }
    }
    Stmt(raw.handle(), "COMMIT").exec();
    // Returns the number of distinct categories.
    return groups.size();
}

// The raw side of a range: sums per day and per category over [from, toNext), read in one
// transaction. These are the pair timed beside RangeStatistics.
void rawRange(RawDb& raw, const QString& from, const QString& toNext)
{
    Stmt(raw.handle(), "BEGIN").exec();
    drain(raw, kRawDates, {from, toNext});
    drain(raw, kRawClasses, {from, toNext});
    Stmt(raw.handle(), "COMMIT").exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const BenchArgs args = parseBenchArgs("bench_stats", app.arguments().mid(1));
    const int runs = args.runs;
    const QByteArray key = tl::currentKey();
    try {
        RawDb raw(args.dbPath, key);
        Stmt(raw.handle(), "PRAGMA cache_size=32768").exec();
        QDate lastDay;
        {
            // The newest order fixes every period below. An empty orderlist makes max() NULL, and
            // the bench then stops with a message instead of measuring empty ranges.
            Stmt st(raw.handle(), "select max(order_date) from orderlist");
            if (!st.step() || sqlite3_column_type(st.handle(), 0) == SQLITE_NULL)
                throw std::runtime_error("no orders in the database");
            // left(10) keeps the date part of a "yyyy-MM-dd hh:mm:ss" value.
            lastDay = QDate::fromString(textOf(st, 0).left(10), QStringLiteral("yyyy-MM-dd"));
        }
        // The last full month before lastDay's month. For lastDay 2024-03-15, monthFrom is
        // 2024-02-01 and monthTo is 2024-02-29.
        const QDate monthFrom = QDate(lastDay.year(), lastDay.month(), 1).addMonths(-1);
        const QDate monthTo = monthFrom.addMonths(1).addDays(-1);
        // The last full year before lastDay's year. For 2024-03-15 that is 2023, with yearFrom
        // "2023-01-01" and the exclusive bound yearTo "2024-01-01".
        const int year = lastDay.year() - 1;
        const QString yearFrom = QString::number(year) + QStringLiteral("-01-01");
        const QString yearTo = QString::number(year + 1) + QStringLiteral("-01-01");
        std::printf("bench_stats: %s, last day with sales %s, month %s..%s, year %d, %d runs\n", qPrintable(args.dbPath),
                    qPrintable(day(lastDay)), qPrintable(day(monthFrom)), qPrintable(day(monthTo)), year, runs);

        // First run after opening: the worker's connection opened, keyed, its cache sized, a day.
        printHeader("first run after opening (fresh connection each run)");
        std::unique_ptr<tl::db::Connection> fresh;
        // The first lambda replaces fresh with a new Connection for each run, and the second opens
        // it, keys it, sizes its cache and runs the day. No run reuses an earlier run's connection
        // or cache.
        const Timing first = measureEach(
            runs, [&] { fresh = std::make_unique<tl::db::Connection>(); },
            [&] {
                fresh->open(args.dbPath, key);
                fresh->setCacheSize(kCache);
                DayStatistics(lastDay, {}).run(*fresh);
            });
        print("open + day", first);
        // The cold month is capped at five runs.
        const Timing firstMonth = measureEach(
            std::min(runs, 5), [&] { fresh = std::make_unique<tl::db::Connection>(); },
            [&] {
                fresh->open(args.dbPath, key);
                fresh->setCacheSize(kCache);
                RangeStatistics(monthFrom, monthTo, {}).run(*fresh);
            });
        print("open + month (cold cache)", firstMonth);
        // Drops the last fresh connection before the warm figures begin.
        fresh.reset();

        // One long-lived connection serves every warm class figure below.
        tl::db::Connection conn;
        conn.open(args.dbPath, key);
        conn.setCacheSize(kCache);

        printHeader("pages, warm (class on its connection vs raw statements, same cache)");
        // d1, the day after lastDay, is the exclusive upper bound for the raw day.
        const QString d0 = day(lastDay), d1 = day(lastDay.addDays(1));
        // Each warm line gets the class timing first and the raw timing second.
        print("日统计 (last day)", measure(runs, [&] { DayStatistics(lastDay, {}).run(conn); }),
              measure(runs, [&] {
                  Stmt(raw.handle(), "BEGIN").exec();
                  drain(raw, kRawDay, {d0, d1});
                  Stmt(raw.handle(), "COMMIT").exec();
              }));
        // m1 is the day after monthTo, for example 2024-03-01 for February 2024. It turns the
        // inclusive month end into an exclusive bound.
        const QString m0 = day(monthFrom), m1 = day(monthTo.addDays(1));
        print("月统计 (last full month)", measure(runs, [&] { RangeStatistics(monthFrom, monthTo, {}).run(conn); }),
              measure(runs, [&] { rawRange(raw, m0, m1); }));
        print("年统计 (last full year)", measure(runs, [&] { YearStatistics(yearFrom, yearTo).run(conn); }),
              measure(runs, [&] {
                  Stmt(raw.handle(), "BEGIN").exec();
                  drain(raw, kRawYear, {yearFrom, yearTo});
                  drain(raw, kRawMembers, {});
                  drain(raw, kRawRecharge, {yearFrom, yearTo});
                  Stmt(raw.handle(), "COMMIT").exec();
              }));
        print("库存统计", measure(runs, [&] { StockStatistics().run(conn); }), measure(runs, [&] { rawStock(raw); }));
        // yFrom and yTo are the year's first and last days, the same form as monthFrom and monthTo
        // above. rawRange covers the same year through the exclusive text bound yearTo.
        const QDate yFrom(year, 1, 1), yTo(year, 12, 31);
        print("月统计 over one year", measure(std::min(runs, 5), [&] { RangeStatistics(yFrom, yTo, {}).run(conn); }),
              measure(std::min(runs, 5), [&] { rawRange(raw, yearFrom, yearTo); }));

        printHeader("the plain statements (dates through date(order_date), stock grouped by SQLite), for the record");
        // The plain statements run at most three times each.
        const int few = std::min(runs, 3);
        // date(order_date)=?1 compares a value computed from each row's order_date, not the stored
        // column. These figures show what the range form is measured against.
        print("日统计 plain", measure(few, [&] {
                  drain(raw, "select order_id,card_id,total_money,total_money-total_cost as maolirun,seller,Sales_name "
                             "from orderlist LEFT JOIN sales ON sales.sales_id=orderlist.Sales_id where date(order_date)=?1",
                        {d0});
                  drain(raw, "SELECT (total(total_money)-total(total_cost)) as sum2 FROM orderlist where date(order_date)=?1",
                        {d0});
              }));
        print("月统计 plain", measure(few, [&] {
                  // The plain form bounds the month by its last day with <=, where the range form
                  // used the day after with <.
                  const QString to = day(monthTo);
                  drain(raw, "SELECT date(order_date),total(total_money),(total(total_money)-total(total_cost)) FROM orderlist "
                             "where date(order_date)>=?1 And date(order_date)<=?2 group by date(order_date)", {m0, to});
                  // Here goods is left-joined and only NULL is mapped to '未分类'. An empty
                  // class_name stays its own group, unlike in kRawClasses.
                  drain(raw, "SELECT ifnull(class_name,'未分类') as c,total(order_detail.amount),total(subtotal) as s FROM "
                             "(order_detail left JOIN goods ON order_detail.goods_id = goods.goods_id) left join orderlist on "
                             "order_detail.order_id=orderlist.order_id where date(order_date)>=?1 and date(order_date)<=?2 "
                             "group by c order by s desc", {m0, to});
                  drain(raw, "SELECT total(total_money),(total(total_money)-total(total_cost)) FROM orderlist "
                             "where date(order_date)>=?1 And date(order_date)<=?2", {m0, to});
                  drain(raw, "SELECT total(amount),total(subtotal) FROM (order_detail left join orderlist on "
                             "order_detail.order_id=orderlist.order_id) where date(order_date)>=?1 and date(order_date)<=?2",
                        {m0, to});
              }, 0));
        print("库存统计 plain", measure(few, [&] { drain(raw, kStock, {}); }));
        print("年统计 plain", measure(few, [&] {
                  drain(raw, "select total(total_money),(total(total_money)-total(total_cost)),count(total_money) from orderlist "
                             "where date(order_date)>=?1 And date(order_date)<?2", {yearFrom, yearTo});
                  drain(raw, kRawMembers, {});
                  drain(raw, "select total(recharge),total(gifts) from recharge_his where date(recharge_date)>=?1 "
                             "And date(recharge_date)<?2", {yearFrom, yearTo});
              }));

        // Writes happen on a copy of the file.
        QTemporaryDir tmp;
        // Every write below goes to a copy in a temporary folder, which QTemporaryDir removes when
        // tmp goes out of scope.
        const QString copyPath = tmp.filePath(QStringLiteral("copy.db"));
        printHeader("on a copy of the file");
        // One timed copy of the open database to copyPath, written with the same key.
        Timing backup = measure(1, [&] { tl::store::BackupDatabase(conn, copyPath, key); }, 0);
        print("copy through the backup API (checked)", backup);
        tl::db::Connection copy;
        copy.open(copyPath, key);
        copy.setCacheSize(kCache);
        // The plan's date is the first day of lastDay's year, for example "2024-01-01" for
        // 2024-03-15.
        const ClearPlan plan{QString::number(lastDay.year()) + QStringLiteral("-01-01"), true};
        ClearCount counted;
        // Counting and clearing are each timed once, because clearing changes the copy.
        print("count before clearing", measure(1, [&] { counted = CountOldSales(copy, plan); }, 0));
        ClearCount cleared;
        print("clearing (one transaction)", measure(1, [&] { cleared = ClearOldSales(copy, plan); }, 0));
        std::printf("  %lld orders deleted, %lld unsent kept, %lld orders left\n", qlonglong(cleared.going),
                    qlonglong(cleared.keptUnsent), qlonglong(cleared.remaining));

        // A run of card numbers 1 to 10000, with an end date 730 days after lastDay.
        tl::members::MemberRun run;
        run.prefix = QStringLiteral("Z");
        run.digitsText = QStringLiteral("6");
        run.startText = QStringLiteral("1");
        run.endText = QStringLiteral("10000");
        run.endDate = lastDay.addDays(730);
        int round = 0;
        const Timing cards = measure(3, [&] {
            // Each round takes a new prefix, "ZA", "ZB", then "ZC", so its 10,000 cards are new
            // rather than clashing with an earlier round's. A run that makes any other number of
            // cards throws and ends the bench.
            run.prefix = QStringLiteral("Z") + QChar(u'A' + round++);
            if (tl::members::MakeMemberRun(copy, run, QStringLiteral("S")).made != 10000)
                throw std::runtime_error("the run did not make 10000 cards");
        }, 0);
        // The raw side works on its own connection to the copy. Its "Y" prefixes keep its cards
        // apart from the class's "Z" cards.
        RawDb rawCopy(copyPath, key);
        Stmt(rawCopy.handle(), "PRAGMA cache_size=32768").exec();
        int rawRound = 0;
        const Timing rawCards = measure(3, [&] {
            const QString prefix = QStringLiteral("Y") + QChar(u'A' + rawRound++);
            // BEGIN IMMEDIATE takes the write lock up front, so all 10,000 checks and inserts run
            // in one transaction.
            Stmt(rawCopy.handle(), "BEGIN IMMEDIATE").exec();
            Stmt exists(rawCopy.handle(), "select 1 from member where card_id=?1 limit 1");
            Stmt insert(rawCopy.handle(), "insert into member(card_id,fromdate,enddate,discount,remark,mtype,exchange,status)"
                                          "values(?1,date('now','localtime'),?2,100,'','',0,-1)");
            const QString end = day(run.endDate);
            for (int n = 1; n <= 10000; ++n) {
                // The number is padded to at least four digits: n=7 gives "YA0007", and n=10000
                // gives "YA10000".
                const QString card = prefix + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
                exists.bind(1, card);
                // A returned row means the card already exists. reset lets the same statement run
                // again for the next card.
                if (exists.step())
                    throw std::runtime_error("card exists");
                exists.reset();
                insert.bind(1, card).bind(2, end).exec();
            }
            Stmt(rawCopy.handle(), "COMMIT").exec();
        }, 0);
        print("run of 10,000 cards", cards, rawCards);
    } catch (const std::exception& e) {
        // Any std::exception from the steps above ends the bench with its message and exit code 1.
        std::fprintf(stderr, "bench_stats: %s\n", e.what());
        return 1;
    }
    return 0;
}
