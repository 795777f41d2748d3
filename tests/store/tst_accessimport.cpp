// The Access import: the mapping of the fourteen tables through the reader's interface on an
// in-memory source (no Debian package writes a Jet file, so no .mdb fixture is made here), the
// libmdb reader refusing a file that is no Access file (rolled back, "db.mdb" kept), a failing row
// rolled back, and an import recorded in its own transaction so a start killed after the commit
// removes "db.mdb" instead of importing it twice.
#include "store/datamodule.h"
#include "store/legacy/accessimport.h"
#include "tests/support/programfolder.h"

#include <QtTest>

#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

using namespace tl;
using namespace tl::store::legacy;

namespace {

// An AccessSource served from a hash of table names to rows, so the import runs without any Access
// file.
class MemorySource : public AccessSource {
public:
    QHash<QString, QList<AccessRow>> tables;
    bool readTable(const QString& table, QList<AccessRow>* rows, QString* error) override
    {
        // A missing table fails with an error; failureRollsBack uses this to break the import
        // partway.
        if (!tables.contains(table)) {
            *error = "no table " + table;
            return false;
        }
        *rows = tables.value(table);
        return true;
    }
};

// Builds one row from name and value pairs; names are taken as Latin-1.
AccessRow row(std::initializer_list<std::pair<const char*, QVariant>> values)
{
    AccessRow r;
    for (const auto& [k, v] : values)
        r.insert(QString::fromLatin1(k), v);
    return r;
}

// One shop with all fourteen tables; each is first inserted empty so any table given no rows below
// still exists.
MemorySource oldShop()
{
    MemorySource s;
    for (const char* t : {"class", "discount", "goodschange", "goodsIn", "member", "orderlist", "order_detail", "recharge_his",
                          "sales", "seller", "setting", "shop_info", "supplier", "goods"})
        s.tables.insert(t, {});
    s.tables["class"] = {row({{"class_name", "饮料"}, {"add_rate", "5"}})};
    s.tables["discount"] = {row({{"jifen", "100"}, {"discount_rate", "95"}})};
    s.tables["goodschange"] = {row({{"barcode", "6901"}, {"amount", "-2"}, {"reason", "报损"}, {"change_date", "2015-03-01 10:00:00"}})};
    s.tables["goodsIn"] = {row({{"in_no", "P1"}, {"barcode", "6901"}, {"costprice", "2.5"}, {"amount", "10"}, {"pifa_id", "1"}})};
    // The name carries a straight apostrophe, which mapping expects back as a typographic one.
    s.tables["member"] = {row({{"card_id", "M1"}, {"name", "O'Brien"}, {"addup", "12.5"}, {"status", -1}, {"lunar", 0},
                               {"discount", "95"}, {"balance", "3"}})};
    // The first order appears twice and a second order id begins with A; mapping expects a single
    // orderlist row, so the import keeps neither the duplicate nor that order.
    s.tables["orderlist"] = {
        row({{"order_id", "150301001"}, {"total_money", "10.5"}, {"seller", "admin"}, {"date", "2015-03-01 10:00:00"}, {"sales_id", "0"}}),
        row({{"order_id", "150301001"}, {"total_money", "10.5"}, {"seller", "admin"}, {"date", "2015-03-01 10:00:00"}, {"sales_id", "0"}}),
        row({{"order_id", "A150301002"}, {"total_money", "3"}, {"seller", "admin"}, {"date", "2015-03-01 11:00:00"}, {"sales_id", "0"}})};
    s.tables["order_detail"] = {row({{"order_id", "150301001"}, {"barcode", "6901"}, {"amount", "1"}, {"subtotal", "10.5"}})};
    s.tables["recharge_his"] = {row({{"card_id", "M1"}, {"recharge", "100"}, {"seller", "admin"}})};
    s.tables["sales"] = {row({{"sales_id", "7"}, {"sales_no", "01"}, {"sales_name", "导购"}, {"amount", "0"}})};
    // The admin and shopkeeper flags combine into one level: both set gives 2, shopkeeper alone 1,
    // neither 0.
    s.tables["seller"] = {row({{"seller", "boss"}, {"pass", "x"}, {"admin", -1}, {"shopkeeper", -1}}),
                          row({{"seller", "keeper"}, {"pass", "y"}, {"admin", 0}, {"shopkeeper", -1}}),
                          row({{"seller", "clerk"}, {"pass", ""}, {"admin", 0}, {"shopkeeper", 0}})};
    s.tables["setting"] = {row({{"backup_every", "7"}, {"autorun", -1}, {"discount_policy", 0}, {"zeromsg", -1}, {"low_warning", "5"},
                                {"add_rate", "0"}, {"setupdate", "2015-01-01"}})};
    // mapping expects shopid to come back as utf8 rather than S9, with the discount and password
    // flag kept.
    s.tables["shop_info"] = {row({{"shop_name", "老店"}, {"tel", "021"}, {"shopid", "S9"}, {"discount", "90"}, {"needpsw", -1}})};
    // A duplicate supplier row, of which only one may be imported.
    s.tables["supplier"] = {row({{"sup_id", "3"}, {"sup_name", "华联"}}), row({{"sup_id", "3"}, {"sup_name", "华联"}})};
    s.tables["goods"] = {row({{"barcode", "6901"}, {"name", "可乐"}, {"price", "3.5"}, {"size", "500ml"}, {"ifdis", -1},
                              {"ifaddup", 0}, {"hide", 0}, {"amount", "20"}})};
    return s;
}

// Each result row becomes one string with cells joined by '|' and nulls written as NULL, so whole
// tables compare as string lists.
QStringList rows(db::Connection& c, const QString& sql)
{
    QStringList out;
    db::Query q(c, sql);
    q.open();
    for (q.first(); !q.eof(); q.next()) {
        QStringList cells;
        for (int i = 0; i < q.columns().size(); ++i)
            cells << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
        out << cells.join('|');
    }
    return out;
}

// A snapshot of every table in name order and its rows in rowid order, each prefixed with the
// table name; equal snapshots before and after mean the database is unchanged.
QStringList dumpAll(db::Connection& c)
{
    QStringList d;
    for (const QString& t : rows(c, "select name from sqlite_master where type='table' order by name"))
        for (const QString& r : rows(c, QString("select * from \"%1\" order by rowid").arg(t)))
            d << t + ": " + r;
    return d;
}

}  // namespace

class TestAccessImport : public QObject {
    Q_OBJECT

private slots:
    void mapping()
    {
        test::ProgramFolder folder;
        db::Connection c;
        c.open(folder.dbPath(), folder.currentKey());
        MemorySource source = oldShop();
        QList<int> progress;
        AccessHooks hooks;
        // Called once per table: fourteen calls whose last value equals the total row count, so
        // the count is cumulative.
        hooks.progress = [&](int n) { progress << n; };
        // The stamp given here is what importRecorded later finds; a stamp with another first
        // value is not recorded.
        const AccessResult r = importAccess(c, source, {1234, "2015-03-02 00:00:00.000"}, hooks);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(progress.size(), 14);
        QCOMPARE(progress.last(), r.rows);

        // Sellers keep source order; only the level column is derived.
        QCOMPARE(rows(c, "select seller,admin from seller order by rowid"), QStringList({"boss|2", "keeper|1", "clerk|0"}));
        QCOMPARE(rows(c, "select name,status,lunar,addup from member"), QStringList({"O’Brien|-1|0|12.5"}));
        QCOMPARE(rows(c, "select order_id,order_date,total_money from orderlist"),
                 QStringList({"150301001|2015-03-01 10:00:00|10.5"}));
        QCOMPARE(rows(c, "select shopid,discount,needpsw from shop_info"), QStringList({"utf8|90|-1"}));
        // utf8check comes out as 1 although the source setting row has no such column.
        QCOMPARE(rows(c, "select backup_every,autorun,zeromsg,utf8check from setting"), QStringList({"7|-1|-1|1"}));
        QCOMPARE(rows(c, "select sup_id,sup_name from supplier"), QStringList({"3|华联"}));
        // The source column size arrives as guige.
        QCOMPARE(rows(c, "select barcode,guige,ifdis,ifaddup,hide,amount from goods"), QStringList({"6901|500ml|-1|0|0|20"}));
        QCOMPARE(rows(c, "select sales_id,sales_No from sales"), QStringList({"7|01"}));
        QVERIFY(rows(c, "select class_name||add_rate from class").contains("饮料5"));
        QVERIFY(importRecorded(c, {1234, "2015-03-02 00:00:00.000"}));
        QVERIFY(!importRecorded(c, {1235, "2015-03-02 00:00:00.000"}));
    }

    void failureRollsBack_data()
    {
        QTest::addColumn<QString>("broken");
        QTest::newRow("a table missing") << "goods";
        // A trigger that aborts every insert into sales makes the database refuse a row partway
        // through the import.
        QTest::newRow("a row the database refuses") << "trigger";
    }

    void failureRollsBack()
    {
        QFETCH(QString, broken);
        test::ProgramFolder folder;
        db::Connection c;
        c.open(folder.dbPath(), folder.currentKey());
        MemorySource source = oldShop();
        if (broken == "trigger")
            c.execScript("create trigger refuse before insert on sales begin select raise(abort,'refused'); end");
        else
            source.tables.remove(broken);
        const QStringList before = dumpAll(c);
        const AccessResult r = importAccess(c, source, {1, "x"});
        QVERIFY(!r.ok);
        // A missing table and a refused row get the same error prefix.
        QVERIFY(r.error.startsWith("插入记录时出错："));
        // Rows inserted before the failure are rolled back as well.
        QCOMPARE(dumpAll(c), before);
    }

    // A "db.mdb" that is no Access file: the start goes on with the unchanged file, keeps
    // "db.mdb" and tells why.
    void unreadableFileKept()
    {
        test::ProgramFolder folder;
        QFile f(folder.file("db.mdb"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Bytes that are no Access file at all.
        f.write(QByteArray(4096, 'x'));
        f.close();
        db::Connection c;
        c.open(folder.dbPath(), folder.currentKey());
        const QStringList before = dumpAll(c);
        c.close();
        const QString notice = importLegacyFile(folder.path());
        QVERIFY(notice.contains("db.mdb"));
        QVERIFY(QFileInfo::exists(folder.file("db.mdb")));
        c.open(folder.dbPath(), folder.currentKey());
        QCOMPARE(dumpAll(c), before);
    }

    // Killed between the commit and the removal of "db.mdb": the next start removes the file and
    // imports nothing twice. Killed before the commit: nothing of the import is in the file.
    void killedAroundTheCommit_data()
    {
        QTest::addColumn<QString>("point");
        QTest::addColumn<bool>("committed");
        // The points name hook calls inside importAccess: one while rows are copied, one after the
        // import is marked but before the commit.
        QTest::newRow("while copying") << "mdb.members" << false;
        QTest::newRow("marked, not committed") << "mdb.marked" << false;
        QTest::newRow("committed, file still there") << "after" << true;
    }

    void killedAroundTheCommit()
    {
        QFETCH(QString, point);
        QFETCH(bool, committed);
        test::ProgramFolder folder;
        QFile f(folder.file("db.mdb"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not read by this test");
        f.close();
        // Taken before the fork, so the child records the same stamp that the next start compares
        // against.
        const MdbStamp stamp = MdbStamp::of(folder.file("db.mdb"));
        db::Connection c;
        c.open(folder.dbPath(), folder.currentKey());
        const QStringList before = dumpAll(c);
        const QByteArray at = point.toLatin1();
        // The child imports on its own connection and is killed with SIGKILL at the chosen point,
        // so no destructor, rollback or cleanup runs there; the parent keeps its connection to
        // compare.
        const pid_t child = ::fork();
        if (child == 0) {
            db::Connection cc;
            cc.open(folder.dbPath(), folder.currentKey());
            MemorySource source = oldShop();
            AccessHooks hooks;
            // Runs inside the child; when the point name matches it kills the process at once.
            hooks.reached = [&at](const char* p) {
                if (std::strcmp(p, at.constData()) == 0)
                    ::raise(SIGKILL);
            };
            // For "after" no point matches, so the import commits and returns.
            importAccess(cc, source, stamp, hooks);
            ::raise(SIGKILL);   // "after": the commit is done, the file not yet removed
            ::_exit(3);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        if (!committed) {
            // An uncommitted import leaves nothing behind in the database.
            QCOMPARE(dumpAll(c), before);
            return;
        }
        const QStringList imported = dumpAll(c);
        QVERIFY(imported != before);
        c.close();
        // The next start: the recorded file is removed, nothing is imported again.
        QCOMPARE(importLegacyFile(folder.path()), QString());
        QVERIFY(!QFileInfo::exists(folder.file("db.mdb")));
        c.open(folder.dbPath(), folder.currentKey());
        // Nothing was imported a second time.
        QCOMPARE(dumpAll(c), imported);
    }
};

QTEST_GUILESS_MAIN(TestAccessImport)
#include "tst_accessimport.moc"
