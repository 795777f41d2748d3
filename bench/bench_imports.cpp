// The imports beside the raw C API doing the same work, on files this program makes in a temporary
// folder (keyed with a benchmark key, 1 KiB pages as the shop's file):
//   - goods import of 10,000 rows (half existing barcodes, half new) on a file with 20,000 goods,
//     beside one transaction with one bound look-up and one bound insert or update per row;
//   - member import of 10,000 rows (half existing cards) on a file with 20,000 members, the same;
//   - the text conversion of a file written as GBK (the old shape, N orders of three lines each),
//     beside the raw loop of the same updates, with the write-ahead log's size at the commit.
//
// Usage: bench_imports [--runs N] [--orders N]
#include "backoffice/imports/goodsimport.h"
#include "backoffice/imports/memberimport.h"
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "common/dbkeys.h"
#include "common/textfile.h"
#include "store/legacy/utf8convert.h"
#include "store/maker.h"
#include "tools/oldshape.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace tl;
using namespace tl::bench;

namespace {

const QByteArray kKey = "BenchKey#2026";

// QFile::copy does not overwrite, so the target goes first, together with its -wal and -shm files,
// so that no log or shared-memory file from an earlier run is found beside the new copy when it is
// opened.
void copyFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    QFile::remove(to + "-wal");
    QFile::remove(to + "-shm");
    if (!QFile::copy(from, to))
        throw std::runtime_error("copy failed");
}

// Builds a header row and 10,000 data rows with the columns barcode, name, goods number, quantity,
// cost price, price, member price, size and class. The member price and size cells are left empty.
QList<QStringList> goodsSheet()
{
    QList<QStringList> s{{"条码", "名称", "货号", "数量", "进价", "售价", "会员价", "规格", "类别"}};
    for (int i = 0; i < 10000; ++i) {
        // The seeding loop in main inserts barcodes 6900000 to 6919999, so i=3 gives 6900003,
        // which is already there. i=4 gives 8800004, which is new, so the rows split 5,000 and
        // 5,000.
        const int code = i % 2 ? 6900000 + i : 8800000 + i;   // odd: existing
        s << QStringList{QString::number(code), QStringLiteral("导入商品%1").arg(i), QString::number(i), "5", "2.5", "4", "",
                         "", "饮料"};
    }
    return s;
}

QList<QStringList> memberSheet()
{
    QList<QStringList> s{{"卡号", "姓名", "电话", "地址", "邮箱", "折扣", "类型", "备注", "积分"}};
    for (int i = 0; i < 10000; ++i) {
        // The seeding loop inserts cards "C" plus a six-digit, zero-padded number up to 19999. So
        // i=7 gives "C000007", which exists, and i=8 gives "N8", which does not.
        const QString card = i % 2 ? QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0')) : QStringLiteral("N%1").arg(i);
        s << QStringList{card, QStringLiteral("会员%1").arg(i), "139", "路", "a@b", "95", "", "", "10"};
    }
    return s;
}

// The raw goods loop: the same rows, one bound look-up and one bound insert or update each.
void rawGoods(sqlite3* h, const QList<QStringList>& sheet)
{
    // IMMEDIATE takes the write lock at once, so the loop never has to upgrade from a read lock
    // partway through.
    if (sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw sqlError(h, "begin");
    // When several goods share a barcode, the highest-priced one is stepped first, and only its
    // goods_id (column 2) is used.
    Stmt find(h, "select amount,costprice,goods_id from goods where barcode=? order by price desc");
    Stmt update(h, "update goods set barcode=?,name=?,costprice=?,price=?,amount=ifnull(amount,0)+?,class_name=?,goods_no=?,"
                   "in_date=?,ifdis=-1,ifaddup=-1,hide=0 where goods_id=?");
    Stmt insert(h, "insert into goods(barcode,name,costprice,price,amount,class_name,goods_no,in_date,ifdis,ifaddup,hide)"
                   "values(?,?,?,?,?,?,?,?,-1,-1,0)");
    const QByteArray today = QDate::currentDate().toString("yyyy-MM-dd").toUtf8();
    for (int r = 1; r < sheet.size(); ++r) {
        const QStringList& c = sheet[r];
        find.bind(1, c[0]);
        const bool existing = find.step();
        const int64_t id = existing ? sqlite3_column_int64(find.handle(), 2) : 0;
        // The look-up is reset before its next bind, so each row starts a fresh search.
        find.reset();
        Stmt& s = existing ? update : insert;
        // Parameters 1 to 8 have the same meaning in both statements, so one bind sequence serves
        // both. Sheet column 3 (quantity) is added to the stored amount on update, and it is the
        // amount itself on insert.
        s.bind(1, c[0]).bind(2, c[1]).bind(3, c[4].toDouble()).bind(4, c[5].toDouble()).bind(5, c[3].toDouble());
        s.bind(6, c[8]).bind(7, c[2]).bind(8, today);
        // Only the update has a ninth parameter, which is the row to change.
        if (existing)
            s.bind(9, id);
        s.exec();
    }
    if (sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw sqlError(h, "commit");
}

void rawMembers(sqlite3* h, const QList<QStringList>& sheet)
{
    if (sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw sqlError(h, "begin");
    // Only whether a row comes back matters here; aid is never read.
    Stmt find(h, "select aid from member where card_id=?");
    Stmt update(h, "update member set name=?,tel=?,addr=?,email=?,discount=?,status=-1,addup=ifnull(addup,0)+?,"
                   "fromdate=date('now','localtime'),enddate=? where card_id=?");
    Stmt insert(h, "insert into member(name,tel,addr,email,discount,status,addup,fromdate,enddate,card_id)"
                   "values(?,?,?,?,?,-1,?,date('now','localtime'),?,?)");
    for (int r = 1; r < sheet.size(); ++r) {
        const QStringList& c = sheet[r];
        find.bind(1, c[0]);
        const bool existing = find.step();
        find.reset();
        Stmt& s = existing ? update : insert;
        // The card number is parameter 8 in both statements: the WHERE key in the update, the last
        // value in the insert. So one bind sequence fits either statement. Column 8 (points) is
        // added to addup on update.
        s.bind(1, c[1]).bind(2, c[2]).bind(3, c[3]).bind(4, c[4]).bind(5, c[5].toDouble()).bind(6, c[8].toDouble());
        s.bind(7, "2028-12-31").bind(8, c[0]);
        s.exec();
    }
    if (sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw sqlError(h, "commit");
}

// The raw conversion: every converted column of every row read, its bytes decoded as GBK and
// written back as UTF-8 by row id, in one transaction.
void rawConversion(sqlite3* h)
{
    if (sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw sqlError(h, "begin");
    // As the conversion does for a file the upgrade has not reached yet.
    sqlite3_exec(h, "alter TABLE setting add utf8check smallint", nullptr, nullptr, nullptr);
    // Walks the tables that the conversion names and keeps, for each table, only the listed
    // columns that this file actually has.
    for (const store::legacy::ConvertedTable& t : store::legacy::convertedColumns()) {
        QStringList cols, sets, present;
        {
            // Column 1 of table_info is the column name. A table missing from the file returns no
            // rows, so it ends up with no columns and is skipped below.
            Stmt info(h, QString("PRAGMA table_info(\"%1\")").arg(t.table).toUtf8().constData());
            while (info.step())
                present << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info.handle(), 1)));
        }
        QStringList columns;
        // The match ignores case, like SQLite's own column names.
        for (const QString& c : t.columns)
            if (present.contains(c, Qt::CaseInsensitive))
                columns << c;
        if (columns.isEmpty())
            continue;
        for (const QString& c : columns) {
            cols << "\"" + c + "\"";
            sets << "\"" + c + "\"=?";
        }
        // For a table t with columns a and b, this gives select rowid,"a","b" from "t" and update
        // "t" set "a"=?,"b"=? where rowid=?.
        const QByteArray select = QString("select rowid,%1 from \"%2\"").arg(cols.join(','), t.table).toUtf8();
        const QByteArray upd = QString("update \"%1\" set %2 where rowid=?").arg(t.table, sets.join(',')).toUtf8();
        // Every row is read and converted before any update runs, so no update touches the table
        // while its select is still stepping.
        std::vector<std::pair<int64_t, std::vector<QByteArray>>> rows;
        {
            Stmt s(h, select.constData());
            while (s.step()) {
                std::vector<QByteArray> v;
                for (int i = 0; i < columns.size(); ++i) {
                    // Reading the cell as a blob gets its stored bytes unchanged. Index i+1 skips
                    // the rowid in column 0. A NULL cell gives zero bytes.
                    const auto* p = static_cast<const char*>(sqlite3_column_blob(s.handle(), i + 1));
                    v.push_back(textfile::fromGbk(QByteArray(p, sqlite3_column_bytes(s.handle(), i + 1))).toUtf8());
                }
                rows.emplace_back(sqlite3_column_int64(s.handle(), 0), std::move(v));
            }
        }
        Stmt u(h, upd.constData());
        for (const auto& [rowid, v] : rows) {
            for (int i = 0; i < int(v.size()); ++i)
                u.bind(i + 1, v[i]);
            // The rowid binds after the n column values, matching the WHERE placeholder at the end
            // of the update.
            u.bind(int(v.size()) + 1, rowid);
            u.exec();
        }
    }
    // The flag and the COMMIT share one check. If either fails, the error is thrown from inside
    // the transaction.
    if (sqlite3_exec(h, "update setting set utf8check=1", nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw sqlError(h, "commit");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    int orders = 20000;
    // Arguments are read in flag-value pairs. A flag with no value after it is ignored, and a
    // value that is not a number becomes 0.
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--runs")
            runs = QByteArray(argv[i + 1]).toInt();
        if (QByteArray(argv[i]) == "--orders")
            orders = QByteArray(argv[i + 1]).toInt();
    }
    // This must come before currentKey() below. Every file here (base, work copy, old shape) is
    // opened with the key these settings yield.
    setKeySettings(KeySettings::make(0x2B, QStringLiteral("Bk5!q"), QString::fromLatin1(kKey), QStringLiteral("bench-pass"), 7));
    QTemporaryDir dir;
    const QString base = dir.filePath("base.db");
    const QString work = dir.filePath("dat.db");
    const QByteArray key = currentKey();
    try {
        store::NewDbSettings users;
        users.adminPassword = "a";
        users.cashierName = "c";
        users.cashierPassword = "c";
        users.valid = true;
        // After creating the base file, the block below seeds 20,000 goods and 20,000 members in
        // one transaction. It reuses two kept-prepared inserts so the seeding does not reparse the
        // SQL on every row.
        store::createFreshDatabase(base, key, users);
        {
            db::Connection c;
            c.open(base, key);
            db::Transaction tx(c);
            db::Query g(c, "insert into goods(barcode,name,amount,costprice,price,hide) values(:b,:n,10,2,3,0)");
            g.keepPrepared();
            db::Query m(c, "insert into member(card_id,name,addup,status) values(:c,:n,5,-1)");
            m.keepPrepared();
            for (int i = 0; i < 20000; ++i) {
                g.bind(":b", QString::number(6900000 + i)).bind(":n", QStringLiteral("商品%1").arg(i)).exec();
                m.bind(":c", QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0'))).bind(":n", QStringLiteral("会员%1").arg(i)).exec();
            }
            tx.commit();
            // WAL is switched on after the seeding. The journal mode is stored in the file, so
            // every copy made from base opens in WAL too.
            c.execScript("PRAGMA journal_mode=WAL");
        }
        const QList<QStringList> goods = goodsSheet();
        const QList<QStringList> members = memberSheet();
        // One connection serves every timed body. fresh closes it, copies base over the work file
        // and reopens it, so the import and its raw twin both start from the same file. A positive
        // cache_size counts pages.
        db::Connection c;
        const auto fresh = [&] {
            c.close();
            copyFile(base, work);
            c.open(work, key);
            c.setCacheSize(32768);
        };
        printHeader("imports of 10,000 rows (5,000 existing) on 20,000 goods / members");
        const Timing g = measureEach(runs, fresh, [&] {
            if (!bo::imports::importGoods(c, goods, [] {
                    bo::imports::GoodsImportOptions o;
                    // Nine switches, one per sheet column. Fields 7 and 8 (member price and size)
                    // are off, matching the empty cells in goodsSheet. Field f is mapped to column
                    // f+1, written as a number string.
                    const bool on[] = {true, true, true, true, true, true, false, false, true};
                    for (int f = 0; f < bo::imports::GoodsFieldCount; ++f)
                        o.fields[f] = {on[f], QString::number(f + 1)};
                    return o;
                }(), false).ok)
                throw std::runtime_error("goods import failed");
        });
        const Timing gr = measureEach(runs, fresh, [&] { rawGoods(c.handle(), goods); });
        print("goods import", g, gr);
        const Timing m = measureEach(runs, fresh, [&] {
            bo::imports::MemberImportOptions o;
            const bool on[] = {true, true, true, true, true, true, false, false, true};
            for (int f = 0; f < bo::imports::MemberFieldCount; ++f)
                o.fields[f] = {on[f], QString::number(f + 1)};
            if (!bo::imports::importMembers(c, members, o, false).ok)
                throw std::runtime_error("member import failed");
        });
        const Timing mr = measureEach(runs, fresh, [&] { rawMembers(c.handle(), members); });
        print("member import", m, mr);
        c.close();

        // The conversion on the old shape written as GBK.
        const QString old = dir.filePath("old.db");
        // Steps A to C are marked as already done, and the file is written without the legacy key.
        // That leaves the UTF-8 conversion as the step to measure.
        tools::OldShapeOptions o;
        o.done = tools::StepA | tools::StepB | tools::StepC;
        o.legacyKey = false;
        o.goods = 20000;
        o.orders = orders;
        o.members = 20000;
        o.movements = 5000;
        const auto madeAt = Clock::now();
        tools::writeOldShape(old, o);
        {
            db::Connection oc;
            oc.open(old, key);
            // Sets WAL on the old file as on base, so every copy of it opens in WAL.
            oc.execScript("PRAGMA journal_mode=WAL");
        }
        // Each order writes three lines, so the default 20,000 orders print as 60,000. msSince
        // gives milliseconds, hence the division by 1000.
        std::printf("old shape with %d order lines written in %.1f s\n", orders * 3, msSince(madeAt) / 1000);
        qint64 walPeak = 0;
        printHeader("text conversion");
        const auto freshOld = [&] {
            c.close();
            copyFile(old, work);
            c.open(work, key);
            c.setCacheSize(32768);
        };
        // The conversion gets half the runs but at least one: 5 runs give 2, and 1 run gives 0,
        // raised to 1.
        const int convRuns = std::max(1, runs / 2);
        const Timing t = measureEach(convRuns, freshOld, [&] {
            if (!store::legacy::convertToUtf8(c).ok)
                throw std::runtime_error("conversion failed");
            // The page cache holds the changed pages until the commit writes them to the log; the
            // log file keeps its largest size after the checkpoint.
            walPeak = std::max(walPeak, QFileInfo(work + "-wal").size());
        }, 0);
        // The raw loop gets the same fresh copy of the old file before each run, so both sides
        // convert identical GBK data.
        const Timing tr = measureEach(convRuns, freshOld, [&] { rawConversion(c.handle()); }, 0);
        print("conversion", t, tr);
        // The median in milliseconds divided by 60,000 gives minutes. walPeak in bytes divided by
        // 1,048,576 gives MB, so 52,428,800 bytes prints 50.0.
        std::printf("conversion of %d order lines: %.2f min; write-ahead log after the commit: %.1f MB\n", orders * 3,
                    t.median / 60000, walPeak / 1048576.0);
        // The work file is closed before dir goes out of scope and removes the folder.
        c.close();
    } catch (const std::exception& e) {
        // An exception from the setup, an import, the conversion or a raw loop ends the program
        // with exit code 1.
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
