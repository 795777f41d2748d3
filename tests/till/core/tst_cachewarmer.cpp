// The goods pages kept warm for the first look-up: a pass reads every goods row in slices while
// the till is idle, and another pass follows when the file changed (another program, or the till
// itself), so the in-memory copy of the searched columns is current again.
#include "store/db.h"
#include "tests/support/programfolder.h"
#include "till/core/cachewarmer.h"
#include "till/core/tdm.h"

#include <QtTest>

using namespace tl;

class TestCacheWarmer : public QObject {
    Q_OBJECT

private slots:
    void passesFollowOtherWriters()
    {
        test::ProgramFolder folder;
        {
            db::Connection c;
            c.open(folder.dbPath(), folder.currentKey());
            QStringList rows{"BEGIN"};
            for (int i = 0; i < 2500; ++i)   // three slices
                rows << QString("insert into goods(barcode,name,shortname) values ('%1','货品','HP')").arg(i);
            rows << "COMMIT";
            c.execScript(rows.join(";"));
        }
        till::TDM dm(folder.path());
        QCOMPARE(dm.DataModuleCreate(), till::TDM::OpenResult::Ok);
        till::CacheWarmer warmer(dm);
        warmer.start(20);
        QVERIFY(warmer.passRunning());
        QTRY_COMPARE(warmer.passes(), 1);
        QVERIFY(!warmer.passRunning());

        QVERIFY(dm.goodsIndex.usable(till::goodsIndexStamp(dm.ZConnection)));
        QCOMPARE(dm.goodsIndex.rows(), 2500);

        // Nothing changed: no new pass.
        QTest::qWait(100);
        QCOMPARE(warmer.passes(), 1);

        // The till's own write (a sale moves stock) makes the copy old: one new pass.
        db::ExecQuerySQL(dm.ExecQuery, "update goods set price=2 where goods_id=1");
        QTRY_COMPARE(warmer.passes(), 2);
        QVERIFY(dm.goodsIndex.usable(till::goodsIndexStamp(dm.ZConnection)));

        // The back office adds goods: the till's cache is emptied at its next read, so it reads again.
        db::Connection other;
        other.open(folder.dbPath(), folder.currentKey());
        other.execScript("insert into goods(barcode,name) values ('x','新货')");
        QTRY_COMPARE(warmer.passes(), 3);
        QCOMPARE(dm.goodsIndex.rows(), 2501);

        // A file that cannot be read ends the pass quietly.
        dm.ZConnection.close();
        other.execScript("insert into goods(barcode,name) values ('y','又一个')");
        QTest::qWait(100);
        QCOMPARE(warmer.passes(), 3);
        QVERIFY(!warmer.passRunning());
    }
};

QTEST_GUILESS_MAIN(TestCacheWarmer)
#include "tst_cachewarmer.moc"
