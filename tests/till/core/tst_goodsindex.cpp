// The in-memory copy of the searched goods columns must give the fuzzy look-up exactly the rows
// and order of its SQL, page for page, and must never answer once the file has changed.
#include "store/db.h"
#include "tests/support/programfolder.h"
#include "till/core/cachewarmer.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/core/goodsindex.h"
#include "till/sale/goodslookup.h"

#include <QtTest>

using namespace tl;

namespace {

// Every page of a look-up's result, as goods ids in the order shown.
QList<qint64> allPages(till::TDM& dm, const till::GoodsSearch& s)
{
    QList<qint64> ids;
    for (;;) {
        db::Query q(dm.ZConnection);
        till::openGoodsPage(q, s, ids.isEmpty() ? 0 : ids.last(), till::kGoodsPage);
        for (q.first(); !q.eof(); q.next())
            ids << q.value("goods_id").toLongLong();
        if (q.rowCount() < till::kGoodsPage)
            return ids;
    }
}

struct Result {
    int firstPage = -1;
    QString sql;
    QList<qint64> ids;
    QList<qint64> whole;   // the statement's rows read in one go, without paging
};

Result lookUp(till::TDM& dm, const QString& text)
{
    Result r;
    till::GoodsSearch s;
    r.firstPage = till::FindGoodsLike(dm, text, &s);
    r.sql = s.sql;
    r.ids = s.isNull() ? QList<qint64>() : allPages(dm, s);
    if (!s.isNull()) {
        db::Query q(dm.ZConnection);
        db::OpenQuerySQL(q, s.sql, {{":code", s.code}});
        for (q.first(); !q.eof(); q.next())
            r.whole << q.value("goods_id").toLongLong();
    }
    return r;
}

}  // namespace

class TestGoodsIndex : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    std::unique_ptr<till::TDM> dm;

    void insert(db::Connection& c, const QVariant& no, const QVariant& barcode, const QVariant& shortname, int hide = 0)
    {
        db::Query q(c);
        db::ExecQuerySQL(q, "insert into goods(goods_no,barcode,name,shortname,price,hide) values(:n,:b,'货品',:s,1,:h)",
                         {{":n", no}, {":b", barcode}, {":s", shortname}, {":h", hide}});
    }

private slots:
    void initTestCase()
    {
        till::resetGlobals();
        folder = std::make_unique<test::ProgramFolder>();
        dm = std::make_unique<till::TDM>(folder->path());
        QCOMPARE(dm->DataModuleCreate(), till::TDM::OpenResult::Ok);
        db::Connection& c = dm->ZConnection;
        c.execScript("BEGIN");
        // Enough goods numbers with "7" for several pages, spread among the others.
        for (int i = 0; i < 650; ++i)
            insert(c, QString("N%1").arg(i), QString("69%1").arg(i, 6, 10, QChar('0')), i % 3 ? "KLBS" : "xbDP");
        insert(c, 12345, 987, QVariant());               // numbers stored as numbers
        insert(c, 1.5, QVariant(), "ÄÖ");                // a real, a NULL barcode, non-ASCII letters
        insert(c, "P_1", "50%", "BF");                  // wildcards in the data
        insert(c, "Q\\1", "O'K", "Yh");                 // escape character and quote
        insert(c, "H7", "HID7", "YC", 1);               // hidden
        insert(c, QVariant(), "NULLNO", "WH");
        c.execScript("COMMIT");
    }

    void cleanupTestCase()
    {
        dm.reset();
        folder.reset();
    }

    void sameRowsAsTheSql_data()
    {
        QTest::addColumn<QString>("text");
        for (const char* t : {"7", "N1", "n1", "69", "kl", "KL", "Dp", "2345", "98", "1.5", ".", "Ä", "ä", "ö", "%",
                              "_", "P_", "\\", "Q\\", "'", "O'K", "hid", "7HID", "ZZZ", "货", "NULL", "0"})
            QTest::newRow(t) << QString::fromUtf8(t);
    }

    void sameRowsAsTheSql()
    {
        QFETCH(QString, text);
        dm->goodsIndex.clear();
        const Result bySql = lookUp(*dm, text);
        QVERIFY(till::GoodsTextIndex::build(dm->ZConnection, dm->goodsIndex));
        QVERIFY(dm->goodsIndex.usable(till::goodsIndexStamp(dm->ZConnection)));
        const Result byCopy = lookUp(*dm, text);
        QCOMPARE(byCopy.firstPage, bySql.firstPage);
        QCOMPARE(byCopy.sql, bySql.sql);
        QCOMPARE(byCopy.ids, bySql.ids);
        QCOMPARE(bySql.ids, bySql.whole);
        QCOMPARE(byCopy.ids.mid(0, byCopy.firstPage), bySql.whole.mid(0, bySql.firstPage));
    }

    // A copy is never used once the file changed: rows added by the back office, or by the till itself.
    void staleCopyIsNotUsed()
    {
        QVERIFY(till::GoodsTextIndex::build(dm->ZConnection, dm->goodsIndex));
        QCOMPARE(lookUp(*dm, "NEWA").ids.size(), 0);

        db::Connection other;
        other.open(folder->dbPath(), folder->currentKey());
        insert(other, "NEWA1", "x1", "XA");
        QVERIFY(!dm->goodsIndex.usable(till::goodsIndexStamp(dm->ZConnection)));
        QCOMPARE(lookUp(*dm, "NEWA").ids.size(), 1);

        QVERIFY(till::GoodsTextIndex::build(dm->ZConnection, dm->goodsIndex));
        insert(dm->ZConnection, "NEWA2", "x2", "XA");
        QVERIFY(!dm->goodsIndex.usable(till::goodsIndexStamp(dm->ZConnection)));
        QCOMPARE(lookUp(*dm, "NEWA").ids.size(), 2);

        // The idle pass brings the copy back, with the new goods.
        till::CacheWarmer warmer(*dm);
        warmer.start(20);
        QTRY_VERIFY(dm->goodsIndex.usable(till::goodsIndexStamp(dm->ZConnection)));
        QCOMPARE(dm->goodsIndex.match(till::GoodsTextIndex::GoodsNo, "newa").size(), size_t(2));
    }

    // A pass during which another connection commits is thrown away, not published half old.
    void passSpanningAWriteIsDropped()
    {
        till::GoodsTextIndex index;
        till::GoodsTextIndex::Builder b(dm->ZConnection);
        QVERIFY(b.readSlice(100));
        db::Connection other;
        other.open(folder->dbPath(), folder->currentKey());
        insert(other, "LATE1", "late", "LT");
        while (b.readSlice(100)) {
        }
        QVERIFY(!b.finish(index));
        QVERIFY(!index.usable(till::goodsIndexStamp(dm->ZConnection)));
    }
};

QTEST_GUILESS_MAIN(TestGoodsIndex)
#include "tst_goodsindex.moc"
