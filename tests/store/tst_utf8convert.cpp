// The one-time conversion of GBK text to UTF-8: every converted column read back, the members that
// cannot be kept moved to the archive, a converted file left alone, a failure rolled back, and a
// start killed anywhere in the conversion finishing with the file an uninterrupted start makes.
#include "common/textfile.h"
#include "store/datamodule.h"
#include "store/legacy/utf8convert.h"
#include "store/replace.h"
#include "tests/support/damage.h"
#include "tests/support/programfolder.h"
#include "tools/oldshape.h"

#include <QDir>
#include <QtTest>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

using namespace tl;
using namespace tl::store::legacy;
using store::TDM;

namespace {

// Steps A, B and C are marked done and the current key is used, so the text conversion is the only
// work left when the file is opened. With the default size of 6 the tests expect 6 generated
// goodsIn rows and 6 generated movements with the reason 报损.
tools::OldShapeOptions shape(int size = 6)
{
    tools::OldShapeOptions o;
    o.done = tools::StepA | tools::StepB | tools::StepC;   // text still GBK
    o.legacyKey = false;
    o.goods = size;
    o.orders = size;
    o.members = size;
    o.movements = size;
    return o;
}

// Inserts a row whose text values are stored as GBK bytes.
void insertGbk(db::Connection& c, const QString& table, const std::vector<std::pair<QString, QVariant>>& values)
{
    // Builds one named parameter per column. A string parameter is wrapped in cast(... as text),
    // so the GBK bytes bound below are stored as text rather than as a blob; any other value is
    // bound unchanged.
    QStringList cols, params;
    for (const auto& v : values) {
        cols << v.first;
        params << (v.second.typeId() == QMetaType::QString ? QStringLiteral("cast(:%1 as text)") : QStringLiteral(":%1")).arg(v.first);
    }
    db::Query q(c, QStringLiteral("insert into %1(%2) values(%3)").arg(table, cols.join(','), params.join(',')));
    for (const auto& v : values)
        q.bind(QLatin1Char(':') + v.first,
               v.second.typeId() == QMetaType::QString ? QVariant(textfile::toGbk(v.second.toString())) : v.second);
    q.exec();
}

// Returns the first column of every row as text, with NULL spelled out so that it differs from an
// empty string.
QStringList column(db::Connection& c, const QString& sql)
{
    QStringList out;
    db::Query q(c, sql);
    q.open();
    for (q.first(); !q.eof(); q.next())
        out << (q.value(0).isNull() ? QStringLiteral("NULL") : q.value(0).toString());
    return out;
}

// Same flattening as the dump in the upgrade test, except that schema lines are type||name||sql.
// In SQLite a concatenation with NULL gives NULL, so an object without sql, such as an automatic
// index, appears only as "NULL".
QStringList dumpAll(db::Connection& c)
{
    QStringList d;
    for (const QString& t : column(c, "select name from sqlite_master where type='table' order by name")) {
        db::Query q(c, QString("select * from \"%1\" order by rowid").arg(t));
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            QStringList cells;
            for (int i = 0; i < q.columns().size(); ++i)
                cells << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            d << t + ": " + cells.join('|');
        }
    }
    d << column(c, "select type||name||sql from sqlite_master order by type,name");
    return d;
}

// The old file of the tests: the generator's rows plus the cases the conversion must get right.
void writeFixture(const test::ProgramFolder& folder, int size = 6)
{
    tools::writeOldShape(folder.dbPath(), shape(size));
    db::Connection c;
    c.open(folder.dbPath(), folder.currentKey());
    // Goods row 6901 puts a known GBK value in every text column of goods; the conversion test
    // reads each of them back, and the shortname it expects is KKKL500ML.
    insertGbk(c, "goods", {{"barcode", "6901"}, {"name", QStringLiteral("可口可乐500ml")}, {"guige", QStringLiteral("瓶")},
                           {"unit", QStringLiteral("瓶")}, {"class_name", QStringLiteral("饮料")}, {"remark", QStringLiteral("冷藏")},
                           {"goods_no", QStringLiteral("甲1")}});
    // Two movements with different names; the test checks that each keeps its own name after the
    // conversion.
    insertGbk(c, "goodschange", {{"barcode", "6901"}, {"name", QStringLiteral("可口可乐")}, {"reason", QStringLiteral("报损")}});
    insertGbk(c, "goodschange", {{"barcode", "6902"}, {"name", QStringLiteral("雪碧")}, {"reason", QStringLiteral("盘盈")}});
    // Cards: empty, missing, repeated, and differing only in letter case; the first of each stays.
    insertGbk(c, "member", {{"card_id", QString("")}, {"name", QStringLiteral("无卡")}});
    // A null QVariant is not a QString, so it skips the cast and is stored as NULL. The row before
    // stores an empty string, giving both kinds of missing card.
    insertGbk(c, "member", {{"card_id", QVariant()}, {"name", QStringLiteral("空卡")}});
    // The first VIP甲 member stays in member with its address; the case-only variant vip甲 and the
    // repeated VIP甲 go to the archive in insertion order.
    insertGbk(c, "member", {{"card_id", QStringLiteral("VIP甲")}, {"name", QStringLiteral("王五")}, {"addr", QStringLiteral("北京路")}});
    insertGbk(c, "member", {{"card_id", QStringLiteral("vip甲")}, {"name", QStringLiteral("赵六")}});
    insertGbk(c, "member", {{"card_id", QStringLiteral("VIP甲")}, {"name", QStringLiteral("钱七")}});
    // An order, a recharge and a salesperson tied to the kept card and to GBK seller names, so
    // that references to converted text are checked after the conversion.
    insertGbk(c, "orderlist", {{"order_id", "26120001"}, {"card_id", QStringLiteral("VIP甲")}, {"seller", QStringLiteral("经理")}});
    insertGbk(c, "order_detail", {{"order_id", "26120001"}, {"barcode", QStringLiteral("散装")}});
    insertGbk(c, "recharge_his", {{"card_id", QStringLiteral("VIP甲")}, {"seller", QStringLiteral("经理")}, {"remark", QStringLiteral("充值")}});
    insertGbk(c, "sales", {{"sales_No", "02"}, {"sales_name", QStringLiteral("导购乙")}, {"remark", QStringLiteral("新人")}});
    insertGbk(c, "supplier", {{"sup_name", QStringLiteral("华联")}, {"contact", QStringLiteral("李四")}, {"bank", QStringLiteral("工行")}});
    // The currency symbol is bound with the same cast as in insertGbk, so setting holds GBK bytes
    // typed as text.
    db::Query set(c, "update setting set scurrency=cast(:s as text)");
    set.bind(":s", textfile::toGbk(QStringLiteral("￥")));
    set.exec();
}

// First value of the query, or an empty string when it returns no rows, because
// QStringList::value(0) on an empty list gives a default QString.
QString one(db::Connection& c, const QString& sql) { return column(c, sql).value(0); }

// The old file plus rows a current program wrote as UTF-8 before the file was converted: fewer
// UTF-8 goods names than GBK ones, and a shop row, a cashier and a salesperson in UTF-8.
void writeMixedFixture(const test::ProgramFolder& folder)
{
    writeFixture(folder);
    db::Connection c;
    c.open(folder.dbPath(), folder.currentKey());
    // Plain binding stores UTF-8. Only three goods rows are added here against the fixture's GBK
    // goods, so UTF-8 is the minority reading of these columns, and these rows must still come
    // through unchanged.
    db::Query goods(c, "insert into goods(barcode,name,unit,remark) values(:b,:n,'箱','新货')");
    for (int i = 52; i <= 54; ++i) {
        goods.bind(":b", QString::number(7000 + i)).bind(":n", QStringLiteral("货物%1").arg(i));
        goods.exec();
    }
    // Script literals reach the file as UTF-8, which gives member, shop_info, seller and sales one
    // row each that must not be converted a second time.
    c.execScript(QStringLiteral("insert into member(card_id,name,addr,remark) values('U001','孙八','解放路','老客');"
                                "update shop_info set shop_name='老店',addr='人民路1号',tel='电话1';"
                                "insert into seller(seller,pass) values('收银员甲','x');"
                                "insert into sales(sales_No,sales_name,remark) values('03','导购丙','新人');"));
}

// Every value of the mixed file as it should read after the conversion.
void checkMixed(db::Connection& c)
{
    // Shortname is filled in by the conversion from each name, as these expected values show: 货物52
    // gives HW52.
    QCOMPARE(column(c, "select name||unit||remark||shortname from goods where barcode between '7052' and '7054' order by barcode"),
             QStringList({"货物52箱新货HW52", "货物53箱新货HW53", "货物54箱新货HW54"}));
    QCOMPARE(one(c, "select name||'|'||remark from goods where barcode='6901'"), QStringLiteral("可口可乐500ml|冷藏"));
    QCOMPARE(one(c, "select shortname from goods where name='商品1'"), QStringLiteral("SP1"));
    QCOMPARE(one(c, "select name||addr||remark from member where card_id='U001'"), QStringLiteral("孙八解放路老客"));
    QCOMPARE(one(c, "select addr from member where card_id='VIP甲'"), QStringLiteral("北京路"));
    QCOMPARE(one(c, "select shop_name||'|'||addr||'|'||tel from shop_info"), QStringLiteral("老店|人民路1号|电话1"));
    // admin, 经理 and 店员 come from the generator; 收银员甲 is the UTF-8 cashier added in
    // writeMixedFixture.
    QCOMPARE(column(c, "select seller from seller order by rowid"), QStringList({"admin", "经理", "店员", "收银员甲"}));
    QCOMPARE(column(c, "select sales_name||remark from sales where sales_No in ('02','03') order by sales_No"),
             QStringList({"导购乙新人", "导购丙新人"}));
    QCOMPARE(one(c, "select scurrency from setting"), QStringLiteral("￥"));
}

}  // namespace

class TestUtf8Convert : public QObject {
    Q_OBJECT

private slots:
    void convertsEveryColumn()
    {
        test::ProgramFolder folder(false);
        writeFixture(folder);
        db::Connection c;
        c.open(folder.dbPath(), folder.currentKey());
        QStringList steps;
        Utf8Hooks hooks;
        // The step hook records the progress texts in the order the conversion reports them; the
        // comparison below fixes both the texts and their order.
        hooks.step = [&](const QString& s) { steps << s; };
        const Utf8Result r = convertToUtf8(c, hooks);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(r.converted);
        QCOMPARE(steps, QStringList({"正在升级商品信息表...", "正在升级会员信息表...", "正在升级订单信息表...",
                                     "正在升级订单明细表...", "数据库升级完成,即将进入程序!"}));

        QCOMPARE(one(c, "select name||'|'||shortname||'|'||guige||'|'||unit||'|'||class_name||'|'||remark||'|'||goods_no "
                        "from goods where barcode='6901'"),
                 QStringLiteral("可口可乐500ml|KKKL500ML|瓶|瓶|饮料|冷藏|甲1"));
        QCOMPARE(one(c, "select shortname from goods where name='商品1'"), QStringLiteral("SP1"));
        // Each movement keeps its own name.
        QCOMPARE(column(c, "select name||reason from goodschange where barcode in ('6901','6902') order by change_id"),
                 QStringList({"可口可乐报损", "雪碧盘盈"}));
        // Six generated movements carry the reason 报损, and the fixture adds one more.
        QCOMPARE(one(c, "select count(*) from goodschange where reason='报损'"), QString::number(6 + 1));
        QCOMPARE(one(c, "select count(*) from goodsIn where in_no like 'IN%'"), QStringLiteral("6"));

        // Of the fixture's member rows only 王五 stays: empty and missing cards leave, and so do
        // later duplicates, including those that differ only in letter case.
        QCOMPARE(column(c, "select name from member where card_id like 'VIP%' or name in ('无卡','空卡') order by rowid"),
                 QStringList({"王五"}));
        QCOMPARE(one(c, "select addr from member where card_id='VIP甲'"), QStringLiteral("北京路"));
        QCOMPARE(column(c, QString("select name from %1 order by rowid").arg(kMemberArchive)),
                 QStringList({"无卡", "空卡", "赵六", "钱七"}));
        QCOMPARE(one(c, "select name from member where card_id='C0002'"), QStringLiteral("会员2"));
        QCOMPARE(one(c, "select remark from member where card_id='C0002'"), QStringLiteral("备注2"));

        QCOMPARE(one(c, "select card_id||seller from orderlist where order_id='26120001'"), QStringLiteral("VIP甲经理"));
        QCOMPARE(one(c, "select barcode from order_detail where order_id='26120001'"), QStringLiteral("散装"));
        QCOMPARE(one(c, "select card_id||seller||remark from recharge_his where remark is not null"), QStringLiteral("VIP甲经理充值"));
        QCOMPARE(one(c, "select sales_name||remark from sales where sales_No='02'"), QStringLiteral("导购乙新人"));
        QCOMPARE(column(c, "select seller from seller order by rowid"), QStringList({"admin", "经理", "店员"}));
        // utf8check equal to 1 is the mark a converted file carries; the damaged-file test expects
        // it to read 0 when the conversion is refused.
        QCOMPARE(one(c, "select scurrency||'|'||utf8check from setting"), QStringLiteral("￥|1"));
        QCOMPARE(one(c, "select shop_name||addr||ver from shop_info"), QStringLiteral("老店人民路1号Velmont"));
        QCOMPARE(one(c, "select sup_name||contact||bank from supplier where sup_name<>'供应商'"), QStringLiteral("华联李四工行"));
        QCOMPARE(one(c, "select class_name from class"), QStringLiteral("食品"));
        QCOMPARE(one(c, "select mtype from disrate"), QStringLiteral("普通"));
        QCOMPARE(one(c, "select goods_Name from barcode"), QStringLiteral("商品0"));
    }

    // UTF-8 rows beside GBK ones keep their text, in the file itself and in a backup of it that
    // is restored (converted at the next opening).
    void mixedTextReadsBack()
    {
        test::ProgramFolder folder(false);
        writeMixedFixture(folder);
        {
            db::Connection c;
            c.open(folder.dbPath(), folder.currentKey());
            const Utf8Result r = convertToUtf8(c);
            QVERIFY2(r.ok && r.converted, qPrintable(r.error));
            checkMixed(c);
        }

        test::ProgramFolder old(false);
        writeMixedFixture(old);
        test::ProgramFolder shop;
        // Restores the old, unconverted file into a fresh folder; the conversion then happens when
        // the data module opens, and an empty conversionNotice means no failure was reported.
        const store::ReplaceResult rr = store::replaceDatabase(shop.path(), old.dbPath(), {});
        QVERIFY2(rr.ok, qPrintable(rr.message));
        TDM dm(shop.path());
        QCOMPARE(dm.DataModuleCreate(), TDM::OpenResult::Ok);
        QVERIFY2(dm.conversionNotice.isEmpty(), qPrintable(dm.conversionNotice));
        checkMixed(dm.ZConnection);
    }

    // A file with one broken page: the copy before the conversion is refused, nothing is kept and
    // nothing is converted; the start says so.
    void damagedFileIsNotConverted()
    {
        test::ProgramFolder folder(false);
        writeFixture(folder);
        // Breaks a page of the supplier table only; the backup copy taken before the conversion
        // has to find the damage and stop.
        test::damageTablePage(folder.dbPath(), folder.currentKey(), "supplier");
        {
            TDM dm(folder.path());
            // The result of the start is not checked here, only the notice it leaves.
            dm.DataModuleCreate();
            QCOMPARE(dm.conversionNotice, QStringLiteral("数据库文本升级前的备份失败：数据库文件已损坏\n数据库未作改动，下次启动时再试。"));
        }
        // Hidden files are listed too, so a leftover partial backup of any kind would make this
        // list non-empty.
        QCOMPARE(QDir(folder.file("数据库备份")).entryList(QDir::Files | QDir::Hidden), QStringList());
        db::Connection c;
        c.open(folder.dbPath(), folder.currentKey());
        QCOMPARE(one(c, "select ifnull(utf8check,0) from setting"), QStringLiteral("0"));
    }

    void convertedFileLeftAlone()
    {
        test::ProgramFolder folder(false);
        writeFixture(folder);
        db::Connection c;
        c.open(folder.dbPath(), folder.currentKey());
        QVERIFY(convertToUtf8(c).converted);
        const QStringList before = dumpAll(c);
        // A second run on a converted file succeeds but reports nothing converted, and the dump
        // proves that not a single byte changed.
        const Utf8Result again = convertToUtf8(c);
        QVERIFY(again.ok);
        QVERIFY(!again.converted);
        QCOMPARE(dumpAll(c), before);
    }

    void failureRollsBack()
    {
        test::ProgramFolder folder(false);
        writeFixture(folder);
        db::Connection c;
        c.open(folder.dbPath(), folder.currentKey());
        const QStringList before = dumpAll(c);
        Utf8Hooks hooks;
        hooks.reached = [](const char* at) {
            // The throw comes after earlier steps have already rewritten goods and members, so an
            // equal dump proves those changes were rolled back too, not just the step that failed.
            if (std::strcmp(at, "utf8.orders") == 0)
                throw db::DbError(QStringLiteral("disk I/O error"), 10);
        };
        const Utf8Result r = convertToUtf8(c, hooks);
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(dumpAll(c), before);
    }

    void readingChoice_data()
    {
        // legacy is true when ChooseBetterReading picks the GBK reading. The rows show a majority
        // vote per column, with a tie, such as ASCII text that reads the same both ways, going to
        // UTF-8.
        QTest::addColumn<QStringList>("gbk");
        QTest::addColumn<QStringList>("utf8");
        QTest::addColumn<bool>("legacy");
        QTest::newRow("all GBK") << QStringList{"可乐", "雪碧", "ok"} << QStringList{} << true;
        QTest::newRow("all UTF-8") << QStringList{} << QStringList{"可乐", "雪碧"} << false;
        QTest::newRow("ASCII only: a tie") << QStringList{} << QStringList{"cola", "7up"} << false;
        QTest::newRow("more GBK than UTF-8") << QStringList{"可乐", "雪碧"} << QStringList{"芬达"} << true;
        QTest::newRow("more UTF-8 than GBK") << QStringList{"可乐"} << QStringList{"雪碧", "芬达"} << false;
    }

    void readingChoice()
    {
        QFETCH(QStringList, gbk);
        QFETCH(QStringList, utf8);
        QFETCH(bool, legacy);
        db::Connection c;
        c.open(":memory:", {}, true);
        c.execScript("create table t(name text)");
        for (const QString& n : gbk)
            insertGbk(c, "t", {{"name", n}});
        for (const QString& n : utf8) {
            db::Query q(c, "insert into t values(:n)");
            q.bind(":n", n);
            q.exec();
        }
        for (int i = 0; i < 3; ++i)   // counted over every row, not a sample: the same answer each time
            QCOMPARE(ChooseBetterReading(c, "t", "name"), legacy);
    }

    // A start of the back office killed at a named point of the conversion, or at a random moment,
    // ends, after the next start, with the file of a start never interrupted.
    void killedAnywhereConvertsOnce()
    {
        // 300 rows per table make the conversion last long enough for kills at random moments to
        // land inside it.
        const int size = 300;
        test::ProgramFolder reference(false);
        writeFixture(reference, size);
        QElapsedTimer took;
        took.start();
        {
            TDM dm(reference.path());
            QCOMPARE(dm.DataModuleCreate(), TDM::OpenResult::Ok);
            QVERIFY(dm.conversionNotice.isEmpty());
        }
        // The reference start's duration, floored at 20 ms, bounds the random delays: with a
        // reference of 150 ms, bounded() yields delays from 0 to 149 ms.
        const qint64 referenceMs = qMax<qint64>(took.elapsed(), 20);
        db::Connection rc;
        rc.open(reference.dbPath(), reference.currentKey());
        const QStringList expected = dumpAll(rc);
        QVERIFY(expected.join('\n').contains(QStringLiteral("shop_info: 老店|")));

        QStringList points = {"U.backup", "utf8.begin", "utf8.small", "utf8.goods", "utf8.movements", "utf8.memberkept",
                              "utf8.members", "utf8.orders", "utf8.lines", "utf8.rest", "utf8.marked", "U"};
        // The fixed seed gives the same delays on every run, so a failing delay can be reproduced.
        QRandomGenerator random(20261214);
        for (int i = 0; i < 6; ++i)
            points << QString::number(random.bounded(int(referenceMs)));
        for (const QString& point : points) {
            test::ProgramFolder folder(false);
            writeFixture(folder, size);
            // Point names start with U or utf8; the random points are decimal numbers, which start
            // with neither.
            const bool named = point.startsWith('U') || point.startsWith("utf8");
            const QByteArray at = point.toLatin1();
            const pid_t child = ::fork();
            if (child == 0) {
                TDM dm(folder.path());
                if (named)
                    dm.reached = [&at](const char* p) {
                        if (std::strcmp(p, at.constData()) == 0)
                            ::raise(SIGKILL);
                    };
                dm.DataModuleCreate();
                ::_exit(named ? 3 : 0);
            }
            QVERIFY(child > 0);
            if (!named) {
                // A child that has already exited stays unreaped until waitpid, so this kill still
                // finds the process and has no effect on it.
                QTest::qWait(point.toInt());
                ::kill(child, SIGKILL);
            }
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            if (named)
                QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, qPrintable(point));
            if (point == "U") {
                // Killed right after the commit: the unique card index came with it.
                db::Connection c;
                c.open(folder.dbPath(), folder.currentKey());
                QCOMPARE(one(c, "select count(*) from sqlite_master where name='cardid_idx1'"), QStringLiteral("1"));
            }

            TDM dm(folder.path());
            QString error;
            // Whatever the kill left behind, the next start must open normally, report no
            // conversion notice and produce the reference file.
            QVERIFY2(dm.DataModuleCreate(&error) == TDM::OpenResult::Ok, qPrintable(point + ": " + error));
            QVERIFY2(dm.conversionNotice.isEmpty(), qPrintable(dm.conversionNotice));
            dm.DataModuleDestroy();
            db::Connection c;
            c.open(folder.dbPath(), folder.currentKey());
            QVERIFY2(dumpAll(c) == expected, qPrintable(point));
        }
    }
};

QTEST_GUILESS_MAIN(TestUtf8Convert)
#include "tst_utf8convert.moc"
