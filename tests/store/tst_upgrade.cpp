// The back office's opening and upgrade of files of every older shape: the end state equals a
// fresh file of the maker, nothing is lost, a second start changes nothing and the till opens
// the result. Also the re-key with its backup, a running till, a failed check, and files with
// odd leftovers.
#include "platform/instancelock.h"
#include "store/datamodule.h"
#include "common/textfile.h"
#include "store/rekey.h"
#include "store/schema.h"
#include "store/upgrade.h"
#include "tests/support/programfolder.h"
#include "till/core/tdm.h"
#include "tools/oldshape.h"

#include <QDir>
#include <QtTest>

using namespace tl;
using store::TDM;

namespace {

QStringList rowsOf(db::Connection& c, const QString& sql)
{
    QStringList out;
    db::Query q(c, sql);
    q.open();
    for (q.first(); !q.eof(); q.next()) {
        QStringList cells;
        for (int i = 0; i < q.columns().size(); ++i) {
            const QVariant v = q.value(i);
            cells << (v.isNull() ? QStringLiteral("NULL") : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex()) : v.toString());
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// The same rows with stored text that is no UTF-8 read as GBK: an old file's text before the
// one-time conversion (columns the conversion leaves alone hold UTF-8).
QStringList legacyRowsOf(db::Connection& c, const QString& sql, int columns)
{
    QStringList out;
    db::Query q(c, sql);
    q.scan([&](const db::RowReader& r) {
        QStringList cells;
        for (int i = 0; i < columns; ++i) {
            const QVariant v = r.value(i);
            cells << (v.isNull() ? QStringLiteral("NULL")
                      : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                      : v.typeId() == QMetaType::QString ? textfile::decode(r.bytes(i))
                                                         : v.toString());
        }
        out << cells.join(QLatin1Char('|'));
    });
    return out;
}

// Rows of a PRAGMA over one object, only the named columns, joined by '|'.
QStringList pragma(db::Connection& c, const QString& what, const QString& object, const QStringList& cols)
{
    QStringList out;
    db::Query q(c, QString("PRAGMA %1(\"%2\")").arg(what, object));
    q.open();
    for (q.first(); !q.eof(); q.next()) {
        QStringList cells;
        for (const QString& col : cols)
            cells << (q.isNull(col) ? QStringLiteral("NULL") : q.text(col));
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QStringList columnNames(db::Connection& c, const QString& table) { return pragma(c, "table_info", table, {"name"}); }

// Tables, columns (name, type, default, key), indexes (with their columns), views and triggers.
QSet<QString> shapeOf(db::Connection& c, const QStringList& skip = {"membertemp2"})
{
    QSet<QString> s;
    db::Query m(c, "select type,name,tbl_name from sqlite_master");
    m.open();
    for (m.first(); !m.eof(); m.next()) {
        const QString type = m.text("type"), name = m.text("name"), table = m.text("tbl_name");
        if (skip.contains(table) || name.startsWith("sqlite_autoindex"))
            continue;
        if (type == "table") {
            for (const QString& col : pragma(c, "table_info", name, {"name", "type", "dflt_value", "pk"}))
                s << "column " + name + "." + col.toLower();
            s << "table " + name;
        } else if (type == "index") {
            const QStringList cols = pragma(c, "index_info", name, {"name"});
            QString unique;
            for (const QString& l : pragma(c, "index_list", table, {"name", "unique"}))
                if (l.section('|', 0, 0) == name)
                    unique = l.section('|', 1, 1);
            s << QString("index %1 on %2(%3) unique=%4").arg(name, table, cols.join(","), unique);
        } else {
            s << type + " " + name + " on " + table;
        }
    }
    return s;
}

// Every row of every table, for "nothing changed" comparisons.
QStringList dumpAll(db::Connection& c)
{
    QStringList d;
    for (const QString& t : rowsOf(c, "select name from sqlite_master where type='table' order by name"))
        for (const QString& r : rowsOf(c, QString("select * from \"%1\" order by rowid").arg(t)))
            d << t + ": " + r;
    d << rowsOf(c, "select type,name,sql from sqlite_master order by type,name");
    return d;
}

QSet<QString> freshShape()
{
    test::ProgramFolder fresh;
    db::Connection c;
    c.open(fresh.dbPath(), fresh.currentKey());
    return shapeOf(c);
}

}  // namespace

class TestUpgrade : public QObject {
    Q_OBJECT

private slots:
    void everyShapeReachesTodaysShape_data()
    {
        QTest::addColumn<unsigned>("done");
        QTest::addColumn<bool>("legacy");
        QTest::newRow("nothing done, legacy key") << 0u << true;
        QTest::newRow("C done, A not") << unsigned(tools::StepC) << false;
        QTest::newRow("A and C done") << unsigned(tools::StepA | tools::StepC) << true;
        QTest::newRow("all but M") << unsigned(tools::AllSteps & ~tools::StepM) << false;
        QTest::newRow("current") << unsigned(tools::AllSteps) << false;
    }
    void everyShapeReachesTodaysShape()
    {
        QFETCH(unsigned, done);
        QFETCH(bool, legacy);
        test::ProgramFolder folder(false);
        tools::OldShapeOptions o;
        o.done = done;
        o.legacyKey = legacy;
        tools::writeOldShape(folder.dbPath(), o);

        QStringList oldMembers;
        QStringList oldMemberColumns;
        {
            db::Connection c;
            c.open(folder.dbPath(), legacy ? folder.legacyKey() : folder.currentKey());
            oldMemberColumns = columnNames(c, "member");
            // Text not yet converted is GBK: the rows as the conversion reads them.
            oldMembers = done & tools::StepU ? rowsOf(c, "select * from member order by rowid")
                                             : legacyRowsOf(c, "select * from member order by rowid", int(oldMemberColumns.size()));
        }

        {
            TDM dm(folder.path());
            QString error;
            QCOMPARE(dm.DataModuleCreate(&error), TDM::OpenResult::Ok);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QVERIFY(!dm.openedWithLegacyKey());
            QCOMPARE(dm.values.shopName, QString("老店"));
            QCOMPARE(dm.values.currencySign, QString("￥"));
            QVERIFY(dm.values.weekNo > 202600);
        }
        // A legacy file was backed up before the re-key; the backup opens with the legacy key. (The
        // text conversion of a file without `utf8check` makes a backup of its own.)
        QStringList backups = QDir(folder.file("数据库备份")).entryList(QDir::Files);
        backups.removeAll("utf8develop_dat.nBAK");
        QCOMPARE(backups.size(), legacy ? 1 : 0);

        db::Connection c;
        c.open(folder.dbPath(), folder.currentKey());
        QCOMPARE(shapeOf(c), freshShape());
        QCOMPARE(rowsOf(c, "select checkdate from shop_info"), QStringList{"20160711"});
        QCOMPARE(rowsOf(c, "select checkfield from setting"), QStringList{"20150824"});
        QCOMPARE(rowsOf(c, "select ver from shop_info"), QStringList{"Velmont"});
        QCOMPARE(rowsOf(c, "select scurrency from setting"), QStringList{"￥"});
        QCOMPARE(rowsOf(c, "select setupdate from setting"), QStringList{QDate::currentDate().toString("yyyy-MM-dd")});
        QCOMPARE(rowsOf(c, "PRAGMA journal_mode"), QStringList{"wal"});

        // Lines and movements carry the id, name and size of the oldest goods of their bar code.
        const QString expectId = "(select min(goods_id) from goods g where g.barcode=%1.barcode)";
        for (const char* t : {"goodschange", "goodsIn", "order_detail"}) {
            const QStringList wrong = rowsOf(c, QString("select rowid from %1 where goods_id is not %2").arg(t, QString(expectId).arg(t)));
            QVERIFY2(wrong.isEmpty(), t);
        }
        QCOMPARE(rowsOf(c, "select count(*) from goodschange where goods_id is null"), QStringList{"1"});   // unknown code
        QCOMPARE(rowsOf(c, "select count(*) from goodschange c join goods g on g.goods_id=c.goods_id "
                           "where c.name is not g.name or c.guige is not g.guige"), QStringList{"0"});
        QCOMPARE(rowsOf(c, "select count(*) from goodschange where name is null"), QStringList{"1"});

        // The old member table is kept unchanged; the new one has every shared column in row order.
        if (!(done & tools::StepM)) {
            // (step A may have added its WeChat columns before the rebuild)
            QCOMPARE(columnNames(c, "membertemp2").mid(0, oldMemberColumns.size()), oldMemberColumns);
            QStringList quotedColumns;
            for (const QString& col : oldMemberColumns)
                quotedColumns << '"' + col + '"';
            QCOMPARE(rowsOf(c, "select " + quotedColumns.join(",") + " from membertemp2 order by rowid"), oldMembers);
            QStringList shared = {"card_id", "name", "tel", "addup", "exchange", "birthday", "balance", "remark"};
            const bool wechat = oldMemberColumns.contains("wxcardid");
            if (wechat)
                shared << "wxcardid" << "wxnickname" << "wxheadpic";
            const QString cols = shared.join(",");
            QCOMPARE(rowsOf(c, "select " + cols + " from member order by aid"), rowsOf(c, "select " + cols + " from membertemp2 order by rowid"));
            QCOMPARE(rowsOf(c, "select aid from member order by rowid"), (QStringList{"1", "2", "3", "4", "5", "6"}));
            if (wechat)
                QCOMPARE(rowsOf(c, "select count(*) from member where wxcardid is null"), QStringList{"0"});
        }
        const QStringList after = dumpAll(c);
        c.close();

        // A second start changes nothing.
        {
            TDM dm(folder.path());
            QCOMPARE(dm.DataModuleCreate(), TDM::OpenResult::Ok);
        }
        c.open(folder.dbPath(), folder.currentKey());
        QCOMPARE(dumpAll(c), after);
        c.close();

        // The till opens the result.
        till::TDM tdm(folder.path());
        QString tillError;
        QCOMPARE(tdm.DataModuleCreate(&tillError), till::TDM::OpenResult::Ok);
        QVERIFY(!tdm.openedWithLegacyKey());
    }

    void legacyFileWhileTheTillRuns()
    {
        test::ProgramFolder folder(false);
        tools::OldShapeOptions o;
        tools::writeOldShape(folder.dbPath(), o);
        {
            platform::InstanceLock till(folder.path(), "cash");
            QVERIFY(till.tryAcquire());
            TDM dm(folder.path());
            QString error;
            QCOMPARE(dm.DataModuleCreate(&error), TDM::OpenResult::Ok);
            QVERIFY(dm.openedWithLegacyKey());   // no re-key under a running till
            QVERIFY2(dm.rekeyNotice.contains(QStringLiteral("收银台正在运行")), qPrintable(dm.rekeyNotice));
        }
        QCOMPARE(QDir(folder.file("数据库备份")).entryList(QDir::Files), QStringList{"utf8develop_dat.nBAK"});   // no re-key backup
        db::Connection c;
        c.open(folder.dbPath(), folder.legacyKey());
        QCOMPARE(rowsOf(c, "select checkfield from setting"), QStringList{"20150824"});   // upgraded all the same
        c.close();
        {
            // Another window still has the file open: the re-key waits too, and says so.
            db::Connection other;
            other.open(folder.dbPath(), folder.legacyKey());
            TDM dm(folder.path());
            QString error;
            QCOMPARE(dm.DataModuleCreate(&error), TDM::OpenResult::Ok);
            QVERIFY(dm.openedWithLegacyKey());
            QVERIFY2(dm.rekeyNotice.contains(QStringLiteral("正被其他程序或窗口使用")), qPrintable(dm.rekeyNotice));
        }
        // The next start without the till re-keys.
        TDM dm(folder.path());
        QString error;
        QVERIFY2(dm.DataModuleCreate(&error) == TDM::OpenResult::Ok, qPrintable(error));
        QVERIFY(!dm.openedWithLegacyKey());
        QVERIFY(dm.rekeyNotice.isEmpty());
        dm.DataModuleDestroy();
        c.open(folder.dbPath(), folder.currentKey());
        QCOMPARE(rowsOf(c, "select count(*) from goods"), QStringList{"12"});
    }

    void rekeyBackupAndFailedCheck()
    {
        test::ProgramFolder folder(false);
        tools::writeOldShape(folder.dbPath(), {});
        QStringList before;
        {
            db::Connection c;
            c.open(folder.dbPath(), folder.legacyKey());
            before = dumpAll(c);
        }
        // The re-keyed copy loses a row before it is checked: the legacy file stays.
        TDM dm(folder.path());
        dm.reached = [&](const char* point) {
            if (QByteArray(point) == "rekey.copy") {
                db::Connection copy;
                copy.open(folder.file("dat.db.rekey"), folder.currentKey());
                copy.execScript("delete from goods where goods_id=3");
            }
        };
        QString error;
        QCOMPARE(dm.DataModuleCreate(&error), TDM::OpenResult::RekeyFailed);
        QVERIFY(error.startsWith("数据库更换密钥失败，原数据库文件保持不变。"));
        QVERIFY(!QFileInfo::exists(folder.file("dat.db.rekey")));
        db::Connection c;
        c.open(folder.dbPath(), folder.legacyKey());
        QCOMPARE(dumpAll(c), before);
        c.close();
        // The backup taken first opens with the legacy key and holds the same.
        const QStringList backups = QDir(folder.file("数据库备份")).entryList(QDir::Files);
        QCOMPARE(backups.size(), 1);
        c.open(folder.file("数据库备份/" + backups[0]), folder.legacyKey());
        QCOMPARE(dumpAll(c), before);
    }

    void oddFiles()
    {
        struct Case {
            const char* name;
            std::function<void(db::Connection&)> prepare;
            std::function<void(db::Connection&)> check;
            int members = 6;
            bool repeated = false;
        };
        const QList<Case> cases = {
            {"leftover membertemp1",
             [](db::Connection& c) { c.execScript("CREATE TABLE membertemp1(x text); insert into membertemp1 values ('junk')"); },
             [](db::Connection& c) {
                 QCOMPARE(rowsOf(c, "select count(*) from member"), QStringList{"6"});
                 QVERIFY(rowsOf(c, "select name from sqlite_master where name='membertemp1'").isEmpty());
             }},
            {"no members", [](db::Connection&) {},
             [](db::Connection& c) {
                 QCOMPARE(rowsOf(c, "select count(*) from member"), QStringList{"0"});
                 QCOMPARE(rowsOf(c, "select count(*) from membertemp2"), QStringList{"0"});
                 QCOMPARE(rowsOf(c, "select name from sqlite_master where name='cardid_idx1'"), QStringList{"cardid_idx1"});
             },
             0},
            {"repeated cards", [](db::Connection&) {},
             [](db::Connection& c) {
                 QCOMPARE(rowsOf(c, "select count(*) from member"), QStringList{"6"});
                 QVERIFY(rowsOf(c, "select name from sqlite_master where name='cardid_idx1'").isEmpty());
             },
             6, true},
            {"column SEND in capitals", [](db::Connection& c) { c.execScript("ALTER TABLE orderlist add SEND smallint"); },
             [](db::Connection& c) {
                 QCOMPARE(columnNames(c, "orderlist").filter(QRegularExpression("^send$", QRegularExpression::CaseInsensitiveOption)).size(), 1);
                 QCOMPARE(rowsOf(c, "select checkfield from setting"), QStringList{"20150824"});
             }},
        };
        for (const Case& k : cases) {
            test::ProgramFolder folder(false);
            tools::OldShapeOptions o;
            o.legacyKey = false;
            o.members = k.members;
            o.repeatedCards = k.repeated;
            // Repeated cards in a file converted already (the text conversion keeps only the first).
            o.done = k.repeated ? unsigned(tools::StepU) : 0u;
            tools::writeOldShape(folder.dbPath(), o);
            {
                db::Connection c;
                c.open(folder.dbPath(), folder.currentKey());
                k.prepare(c);
            }
            TDM dm(folder.path());
            QString error;
            QCOMPARE(dm.DataModuleCreate(&error), TDM::OpenResult::Ok);
            QVERIFY2(error.isEmpty(), k.name);
            k.check(dm.ZConnection);
        }

        // Repeated cards: the unique index comes at the start after they are gone.
        test::ProgramFolder folder(false);
        tools::OldShapeOptions o;
        o.repeatedCards = true;
        o.done = tools::StepU;
        tools::writeOldShape(folder.dbPath(), o);
        {
            TDM dm(folder.path());
            QCOMPARE(dm.DataModuleCreate(), TDM::OpenResult::Ok);
            dm.ZConnection.execScript("update member set card_id='C9999' where aid=2");
        }
        TDM dm(folder.path());
        QCOMPARE(dm.DataModuleCreate(), TDM::OpenResult::Ok);
        QCOMPARE(rowsOf(dm.ZConnection, "select name from sqlite_master where name='cardid_idx1'"), QStringList{"cardid_idx1"});
    }

    void tillTakesColumnNamesInAnyCase()
    {
        test::ProgramFolder folder(false);
        tools::OldShapeOptions o;
        o.legacyKey = false;
        tools::writeOldShape(folder.dbPath(), o);
        {
            db::Connection c;
            c.open(folder.dbPath(), folder.currentKey());
            c.execScript("ALTER TABLE orderlist add SEND smallint");
        }
        till::TDM tdm(folder.path());
        QString error;
        QCOMPARE(tdm.DataModuleCreate(&error), till::TDM::OpenResult::Ok);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(rowsOf(tdm.ZConnection, "select checkdate from shop_info"), QStringList{"20160711"});
    }

    // A table creation whose failure the upgrade ignores does not skip a file that another
    // connection is reading in a rollback-journal mode: the upgrade stops as busy (its caller waits
    // for the reader) and, run again once the read has ended, creates the table.
    void busyFileStopsTheUpgrade()
    {
        test::ProgramFolder folder(false);
        tools::OldShapeOptions o;
        o.legacyKey = false;
        o.done = tools::AllSteps;
        tools::writeOldShape(folder.dbPath(), o);
        db::Connection conn;
        conn.open(folder.dbPath(), folder.currentKey());
        conn.execScript("PRAGMA journal_mode=DELETE; DROP TABLE services");
        db::Connection reader;
        reader.open(folder.dbPath(), folder.currentKey());
        reader.execScript("BEGIN; SELECT count(*) FROM goods;");
        conn.setBusyTimeout(100);
        const store::UpgradeResult stopped = store::updateDatabase(conn);
        QVERIFY(!stopped.ok);
        QVERIFY(stopped.busy);
        QVERIFY(rowsOf(conn, "select name from sqlite_master where name='services'").isEmpty());
        reader.execScript("COMMIT");
        const store::UpgradeResult done = store::updateDatabase(conn);
        QVERIFY2(done.ok, qPrintable(done.error));
        QVERIFY(!done.busy);
        QCOMPARE(rowsOf(conn, "select name from sqlite_master where name='services'"), QStringList{"services"});
    }

    void failingColumnAdditionEndsTheStart()
    {
        // `orderlist` is a view: adding its columns fails with the database's message, every start.
        test::ProgramFolder folder(false);
        tools::OldShapeOptions o;
        o.legacyKey = false;
        tools::writeOldShape(folder.dbPath(), o);
        {
            db::Connection c;
            c.open(folder.dbPath(), folder.currentKey());
            c.execScript("ALTER TABLE orderlist RENAME TO orders_t; CREATE VIEW orderlist AS select * from orders_t");
        }
        for (int start = 0; start < 2; ++start) {
            TDM dm(folder.path());
            QString error;
            QCOMPARE(dm.DataModuleCreate(&error), TDM::OpenResult::UpgradeFailed);
            QVERIFY2(error.contains("视图"), qPrintable(error));
            QVERIFY(error.startsWith("数据库升级失败："));
        }
        // Neither key opens: the file is left untouched.
        test::ProgramFolder other(false);
        tools::OldShapeOptions plain;
        setKeySettings(KeySettings::make(0x11, "Other", "OtherKey#123", "another passphrase", 0x22));
        tools::writeOldShape(other.dbPath(), plain);
        const QByteArray bytes = other.readFile("dat.db");
        TDM dm(other.path());
        QString error;
        QCOMPARE(dm.DataModuleCreate(&error), TDM::OpenResult::WrongKey);
        QCOMPARE(other.readFile("dat.db"), bytes);
        QVERIFY(!QFileInfo::exists(other.file("数据库备份")));
    }
};

QTEST_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
