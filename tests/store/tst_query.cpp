// The query wrapper's two ways for large work: a statement kept compiled across the runs of a
// loop (fresh bindings each run, errors do not stick, no lock stays held, new SQL replaces it) and
// a scan that hands rows over as they are read.
#include "store/db.h"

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
};

QTEST_MAIN(TestQuery)
#include "tst_query.moc"
