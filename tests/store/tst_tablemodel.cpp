// The paged grid model: filter and order in SQL, rows read a page at a time by key, edits that
// write only the changed columns, and the one-pass read for export.
#include "store/tablemodel.h"
#include "tests/support/programfolder.h"

#include <QtTest>
#include <memory>

using namespace tl;

class TestTableModel : public QObject {
    Q_OBJECT
    std::unique_ptr<test::ProgramFolder> folder;
    db::Connection conn;

    QList<db::ModelColumn> columns() const
    {
        return {{"barcode", "条码"}, {"name", "名称"}, {"amount", "库存"}, {"price", "零售价"}, {"ifdis", "打折"}};
    }

private slots:
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        conn.open(folder->dbPath(), folder->currentKey());
        conn.execScript("begin");
        db::Query q(conn);
        for (int i = 0; i < 250; ++i)
            db::ExecQuerySQL(q, "insert into goods(barcode,name,amount,price,ifdis,hide) values(:b,:n,:a,:p,-1,:h)",
                             {{":b", QString("%1").arg(1000 + i)}, {":n", QString("n%1").arg(i % 7)},
                              {":a", double(i % 10)}, {":p", 1.5 * i}, {":h", i % 50 == 0 ? -1 : 0}});
        conn.execScript("commit");
    }
    void cleanup()
    {
        conn.close();
        folder.reset();
    }

    void pagesFilterAndOrder()
    {
        db::KeyedTableModel m(conn, "goods", "goods_id", columns());
        m.setFilter("hide=0 and amount<=:t", {{":t", 2}});
        m.refresh();
        QCOMPARE(m.rowCount(), 70);   // 75 rows with stock 0..2, minus the 5 hidden ones (stock 0)
        m.setFilter("hide=0");
        m.refresh();
        QCOMPARE(m.rowCount(), 245);
        // Rows of the third page come back in key order, whole.
        QCOMPARE(m.value(201, "barcode").toString(), QString("1206"));   // rows 0, 50, 100, 150, 200 are hidden
        QCOMPARE(m.value(201, "price").toDouble(), 1.5 * 206);
        QCOMPARE(m.rowOfKey(m.keyAt(150)), 150);

        m.sort(3, Qt::DescendingOrder);
        QCOMPARE(m.value(0, "barcode").toString(), QString("1249"));
        m.sort(1, Qt::AscendingOrder);   // ties keep key order
        QCOMPARE(m.value(0, "name").toString(), QString("n0"));
        QCOMPARE(m.value(0, "barcode").toString(), QString("1007"));
        QCOMPARE(m.value(244, "name").toString(), QString("n6"));

        int n = 0;
        QString first;
        m.forEachRow([&](const std::vector<QVariant>& r) {
            if (n++ == 0)
                first = r[0].toString();
        });
        QCOMPARE(n, 245);
        QCOMPARE(first, QString("1007"));
    }

    void editPostsChangedColumnsOnly()
    {
        db::KeyedTableModel m(conn, "goods", "goods_id", columns());
        m.setFilter("hide=0");
        m.refresh();
        QVERIFY(!m.setData(m.index(1, 1), "x"));   // read-only until edit mode
        m.setEditable(true);
        QVERIFY(m.setData(m.index(1, 1), "改名"));
        QVERIFY(m.setData(m.index(1, 4), 0));
        QVERIFY(!m.setData(m.index(2, 1), "other row"));   // one row at a time
        QCOMPARE(m.data(m.index(1, 1)).toString(), QString("改名"));
        // A sale booked meanwhile lowers the stock; the post must not write the old stock back.
        db::Query q(conn);
        db::ExecQuerySQL(q, "update goods set amount=-5 where goods_id=:id", {{":id", m.keyAt(1)}});
        m.post();
        QVERIFY(!m.isDirty());
        db::OpenQuerySQL(q, "select name,ifdis,amount from goods where goods_id=:id", {{":id", m.keyAt(1)}});
        QCOMPARE(q.text("name"), QString("改名"));
        QCOMPARE(q.integer("ifdis"), 0);
        QCOMPARE(q.number("amount"), -5.0);
        QCOMPARE(m.value(1, "amount").toDouble(), -5.0);

        QVERIFY(m.setData(m.index(3, 1), "不要"));
        m.cancel();
        QCOMPARE(m.value(3, "name").toString(), QString("n4"));
        db::OpenQuerySQL(q, "select count(*) as c from goods where name='不要'");
        QCOMPARE(q.integer("c"), 0);
    }

    // Keys read in steps end up as refresh() reads them, appended in order; a newer read drops
    // the steps of an older one; a column sort or a small result is read at once.
    void keysInSteps()
    {
        conn.execScript("begin");
        db::Query q(conn);
        for (int i = 0; i < 6000; ++i)
            db::ExecQuerySQL(q, "insert into goods(barcode,name,amount,hide) values(:b,'x',:a,:h)",
                             {{":b", QString::number(5000 + i)}, {":a", double(i % 4)}, {":h", i % 9 == 0 ? -1 : 0}});
        conn.execScript("commit");
        auto keys = [](const db::KeyedTableModel& m) {
            std::vector<qint64> k;
            for (int r = 0; r < m.rowCount(); ++r)
                k.push_back(m.keyAt(r));
            return k;
        };
        db::KeyedTableModel full(conn, "goods", "goods_id", columns());
        full.setFilter("hide=0 and amount<=:t", {{":t", 2}});
        full.refresh();
        QVERIFY(full.rowCount() > 4000);

        db::KeyedTableModel m(conn, "goods", "goods_id", columns());
        m.setFilter("hide=0 and amount<=:t", {{":t", 2}});
        QSignalSpy finished(&m, &db::KeyedTableModel::loadingFinished);
        QList<int> appendedAt;
        connect(&m, &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex&, int first, int) { appendedAt << first; });
        m.refreshInSteps();
        QCOMPARE(m.rowCount(), db::KeyedTableModel::kFirstKeys);
        QVERIFY(m.isLoading());
        QCOMPARE(m.value(0, "barcode").toString(), full.value(0, "barcode").toString());
        QVERIFY(finished.wait(5000));
        QVERIFY(!m.isLoading());
        QVERIFY(keys(m) == keys(full));
        QCOMPARE(appendedAt.first(), db::KeyedTableModel::kFirstKeys);   // rows only ever appended

        // A newer read while the steps run: no row of the older one arrives afterwards.
        m.refreshInSteps();
        QVERIFY(m.isLoading());
        m.setFilter("hide=0 and amount=3");
        m.refresh();
        const int three = m.rowCount();
        QTest::qWait(100);
        QCOMPARE(m.rowCount(), three);

        // The rest read at once when a row beyond the first keys is wanted.
        m.setFilter("hide=0 and amount<=:t", {{":t", 2}});
        m.refreshInSteps();
        m.finishLoading();
        QVERIFY(!m.isLoading());
        QVERIFY(keys(m) == keys(full));
        QTest::qWait(50);
        QVERIFY(keys(m) == keys(full));

        // A column sort reads every key at once; so does a small result.
        m.setOrder(2, Qt::DescendingOrder);
        m.refreshInSteps();
        QVERIFY(!m.isLoading());
        QCOMPARE(m.rowCount(), full.rowCount());
        QCOMPARE(m.value(0, "amount").toDouble(), 2.0);
        m.setOrder(-1, Qt::AscendingOrder);
        m.setFilter("barcode like '50%'");
        m.refreshInSteps();
        QVERIFY(!m.isLoading());
        QCOMPARE(m.rowCount(), 100);
    }

    void failedRefreshKeepsRows()
    {
        db::KeyedTableModel m(conn, "goods", "goods_id", columns());
        m.refresh();
        QCOMPARE(m.rowCount(), 250);
        m.setFilter("no_such_column=1");
        QVERIFY_THROWS_EXCEPTION(db::DbError, m.refresh());
        QCOMPARE(m.rowCount(), 250);
    }
};

QTEST_MAIN(TestTableModel)
#include "tst_tablemodel.moc"
