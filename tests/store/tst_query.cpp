// The query wrapper's two ways for large work: a statement kept compiled across the runs of a
// loop (fresh bindings each run, errors do not stick, no lock stays held, new SQL replaces it) and
// a scan that hands rows over as they are read; the Chinese text a failure gives a message box;
// what keeps a connection inside a read, and a read whose end fails.
#include "store/db.h"

#include <sqlite3.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace tl;

class TestQuery : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path() const { return dir.filePath("q.db"); }

private slots:
    void initTestCase() { db::setBusyTimeout(100); }   // a held lock shows within 0.1 s

    void init()
    {
        QFile::remove(path());
        db::Connection c;
        c.open(path(), {}, true);
        c.execScript("PRAGMA journal_mode=DELETE;"
                     "create table t(k text primary key, n double, c text);");
    }

    void keptStatement()
    {
        db::Connection c;
        c.open(path(), {});
        db::Query insert(c, "insert into t(k,n,c) values(:k,:n,:c)");
        insert.keepPrepared();
        db::Query find(c, "select n from t where k=:k");
        find.keepPrepared();
        for (int i = 0; i < 5; ++i) {
            insert.clearBindings();
            insert.bind("k", QString("K%1").arg(i)).bind("n", i * 1.5);
            if (i != 3)   // K3 leaves c out: NULL, not the value of the run before
                insert.bind("c", "x");
            QCOMPARE(insert.exec(), 1);
        }
        // A failing run (the key is taken) throws and leaves the statement usable.
        insert.bind("k", "K1");
        QVERIFY_THROWS_EXCEPTION(db::DbError, insert.exec());
        insert.bind("k", "K9");
        QCOMPARE(insert.exec(), 1);

        for (const auto& [key, n] : std::vector<std::pair<QString, double>>{{"K0", 0}, {"K2", 3}, {"K9", 6}}) {
            find.bind("k", key);
            find.open();
            QCOMPARE(find.rowCount(), 1);
            QCOMPARE(find.value(0).toDouble(), n);
        }
        db::Query nulls(c, "select count(*) from t where c is null");
        nulls.open();
        QCOMPARE(nulls.value(0).toInt(), 1);

        // Between runs no lock is held: another connection may write at once.
        find.bind("k", "K0");
        find.open();
        db::Connection other;
        other.open(path(), {});
        other.execScript("BEGIN EXCLUSIVE; delete from t where k='K0'; COMMIT;");
        find.open();
        QCOMPARE(find.rowCount(), 0);

        // New SQL is compiled anew.
        find.setSql("select count(*) from t");
        find.open();
        QCOMPARE(find.value(0).toInt(), 5);
    }

    void scanHandsRowsOver()
    {
        db::Connection c;
        c.open(path(), {});
        c.execScript("insert into t values('a',1.25,'甲'),('b',NULL,NULL),('c',2,x'00ff')");
        db::Query q(c, "select k,n,c from t where k<>:skip order by k");
        q.bind("skip", "zz");
        QStringList seen, texts;
        double sum = 0;
        const int rows = q.scan([&](const db::RowReader& r) {
            seen << QString::fromUtf8(r.bytes(0)) + (r.isNull(1) ? "null" : "") + (r.isBlob(2) ? "blob" : "");
            sum += r.number(1);
            if (!r.isNull(2) && !r.isBlob(2))
                QCOMPARE(r.value(2).toString(), QString("甲"));
            if (!r.isBlob(2))
                texts << r.text(1) + "|" + r.text(2);
        });
        QCOMPARE(rows, 3);
        QCOMPARE(seen, (QStringList{"a", "bnull", "cblob"}));
        QCOMPARE(sum, 3.25);
        QCOMPARE(texts, (QStringList{"1.25|甲", "|"}));   // decoded in place; NULL as ""
        QVERIFY(q.isEmpty());   // nothing kept

        db::Query bad(c, "select nope from t");
        QVERIFY_THROWS_EXCEPTION(db::DbError, bad.scan([](const db::RowReader&) {}));
    }
    // The message a failed statement gives: the result code's sentence and the engine's text in
    // Chinese, never the engine's English; the program's own Chinese texts stand alone.
    void errorsInChinese_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expected");
        const QString folder = dir.path();
        QTest::newRow("file that cannot be opened")
            << "open" << QString("无法打开数据库文件（文件 %1/none/dat.db）").arg(folder);
        QTest::newRow("missing table") << "select * from nope" << "数据库错误（数据表 nope 不存在）";
        QTest::newRow("missing column") << "select nope from t" << "数据库错误（字段 nope 不存在）";
        QTest::newRow("duplicate key")
            << "insert into t(k) values('a');insert into t(k) values('a')" << "数据不符合数据库的约束，没有保存（与已有的记录重复（t.k））";
        QTest::newRow("trigger refuses with its own text")
            << "create trigger r before update on t begin select raise(abort,'refused'); end;"
               "insert into t(k) values('b');update t set n=1"
            << "数据库的触发器拒绝了这次修改（refused）";
        QTest::newRow("trigger refuses in Chinese")
            << "create trigger r before update on t begin select raise(abort,'不许改价'); end;"
               "insert into t(k) values('b');update t set n=1"
            << "数据库的触发器拒绝了这次修改（不许改价）";
        QTest::newRow("syntax") << "selec 1" << "数据库错误（SQL 语句在“selec”处有错误）";
    }
    void errorsInChinese()
    {
        QFETCH(QString, action);
        QFETCH(QString, expected);
        QString shown;
        try {
            db::Connection c;
            c.open(action == "open" ? dir.filePath("none/dat.db") : path(), {});
            c.execScript(action);
        } catch (const db::DbError& e) {
            shown = db::describe(e);
        }
        QCOMPARE(shown, expected);
    }

    // What keeps a connection inside a read: an open transaction, or a statement stepped and not
    // reset, which holds its snapshot even after COMMIT. Such a read still sees the file as it was
    // after another connection wrote; once ended, the file as it is now.
    void leftOpen_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QStringList>("open");
        QTest::newRow("idle, a kept statement between runs") << "" << QStringList{};
        QTest::newRow("transaction") << "begin" << QStringList{"transaction open"};
        QTest::newRow("statement stepped") << "step" << QStringList{"select k from t"};
        QTest::newRow("statement stepped in a transaction, then COMMIT") << "begin step commit" << QStringList{"select k from t"};
    }
    void leftOpen()
    {
        QFETCH(QString, way);
        QFETCH(QStringList, open);
        db::Connection c;
        c.open(path(), {});
        c.execScript("PRAGMA journal_mode=WAL; insert into t(k) values('a'),('b')");
        db::Query count(c, "select count(*) from t");
        count.keepPrepared();
        count.open();
        sqlite3_stmt* st = nullptr;
        QCOMPARE(sqlite3_prepare_v2(c.handle(), "select k from t", -1, &st, nullptr), SQLITE_OK);
        if (way.contains("begin"))
            c.execScript("BEGIN; select count(*) from t");
        if (way.contains("step"))
            QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        if (way.contains("commit"))
            c.execScript("COMMIT");
        QCOMPARE(c.leftOpen(), open);
        QCOMPARE(c.idle(), open.isEmpty());

        db::Connection other;
        other.open(path(), {});
        other.execScript("insert into t(k) values('c')");
        count.open();
        QCOMPARE(count.value(0).toInt(), open.isEmpty() ? 3 : 2);
        c.endLeftOpen();
        QVERIFY(c.idle());
        count.open();
        QCOMPARE(count.value(0).toInt(), 3);
        sqlite3_finalize(st);
    }

    // A read transaction whose end fails (a write slipped into it while another connection reads
    // the rollback-journal file, so COMMIT stays busy) says so in the log and rolls back: the
    // connection is idle again and the write is gone.
    void failedReadEndIsLogged()
    {
        db::Connection c, reader;
        c.open(path(), {});
        reader.open(path(), {});
        c.execScript("insert into t(k) values('a')");
        reader.execScript("BEGIN; select count(*) from t");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^read transaction: COMMIT failed \\(5: "));
        {
            db::ReadTransaction read(c);
            c.execScript("update t set n=1");
        }
        QVERIFY(c.idle());
        reader.execScript("COMMIT");
        db::Query q(c, "select count(*) from t where n=1");
        q.open();
        QCOMPARE(q.value(0).toInt(), 0);
    }

    void ownTexts_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a failed backup names its file") << "无法写入备份文件 /x/a.nBAK" << 0 << "无法写入备份文件 /x/a.nBAK";
        QTest::newRow("English of no known form") << "widget exploded" << 0 << "数据库错误";
        // A damaged file is said once, whatever the text carries; the engine's report is logged.
        QTest::newRow("damaged: the engine's report")
            << "quick_check: *** in database main ***\nPage 355: btreeInitPage() returns error code 11" << 11 << "数据库文件已损坏";
        QTest::newRow("damaged: a text that says it already") << "数据库文件已损坏（*** in database main ***）" << 11
                                                              << "数据库文件已损坏";
        QTest::newRow("a text of ours naming the code's sentence") << "数据库文件只读，无法写入 /x/dat.db" << 8
                                                                   << "数据库文件只读，无法写入 /x/dat.db";
    }
    void ownTexts()
    {
        QFETCH(QString, message);
        QFETCH(int, code);
        QFETCH(QString, expected);
        QCOMPARE(db::describe(db::DbError(message, code)), expected);
    }
};

QTEST_MAIN(TestQuery)
#include "tst_query.moc"
