// Goods look-ups of the goods input: exact (barcode before goods number), fuzzy (goods number,
// barcode, pinyin initials), hidden goods, and typed text that must not act as SQL or wildcards.
#include "store/db.h"
#include "tests/support/programfolder.h"
#include "till/core/globals.h"
#include "till/sale/goodslookup.h"
#include "till/sale/goodspickmodel.h"
#include "till/core/tdm.h"

#include <QtTest>

using namespace tl;

namespace {

struct Goods {
    QString barcode;
    QString goodsNo;
    QString name;
    QString shortname;
    int hide = 0;
};

// Goods of every test: see the cases for what each one stands for.
const QList<Goods> kGoods = {
    {"6901", "A01", "可乐", "KL"},
    {"1001", "6901", "百事", "BS"},        // goods number equal to another goods' barcode
    {"7002", "B02", "雪碧", "XB"},
    {"7002", "B03", "雪碧大瓶", "XBDP"},  // same barcode twice
    {"8003", "H03", "隐藏", "YC", 1},     // hidden
    {"50%", "P_1", "百分", "BF"},         // wildcard characters in codes
    {"5099", "PX1", "普通", "PT"},
    {"O'K", "Q1", "引号", "YH"},           // a quote in the barcode
};

QStringList names(db::Query& q)
{
    QStringList out;
    for (q.first(); !q.eof(); q.next())
        out << q.text("name");
    out.sort();
    return out;
}

}  // namespace

class TestGoodsLookup : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    std::unique_ptr<till::TDM> dm;

private slots:
    void initTestCase()
    {
        till::resetGlobals();
        folder = std::make_unique<test::ProgramFolder>();
        dm = std::make_unique<till::TDM>(folder->path());
        QCOMPARE(dm->DataModuleCreate(), till::TDM::OpenResult::Ok);
        for (const Goods& g : kGoods)
            db::ExecQuerySQL(dm->ExecQuery,
                             "insert into goods(barcode,goods_no,name,shortname,price,hide) "
                             "values(:b,:n,:name,:s,1,:h)",
                             {{":b", g.barcode}, {":n", g.goodsNo}, {":name", g.name}, {":s", g.shortname},
                              {":h", g.hide}});
    }
    void cleanupTestCase()
    {
        dm.reset();
        folder.reset();
    }

    void exact_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("barcode beats goods number") << "6901" << QStringList{"可乐"};
        QTest::newRow("goods number when no barcode") << "A01" << QStringList{"可乐"};
        QTest::newRow("two goods with one barcode") << "7002" << QStringList{"雪碧", "雪碧大瓶"};
        QTest::newRow("hidden goods not on sale") << "8003" << QStringList{};
        QTest::newRow("quote is part of the code") << "O'K" << QStringList{"引号"};
        QTest::newRow("initials only by the fuzzy look-up") << "KL" << QStringList{};
    }
    void exact()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, found);
        QCOMPARE(till::FindGoodsExact(*dm, code), found.size());
        QCOMPARE(names(dm->goodsQuery), found);
    }

    void fuzzy_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("initials in small letters") << "kl" << QStringList{"可乐"};
        QTest::newRow("goods number before barcode") << "02" << QStringList{"雪碧"};
        QTest::newRow("barcode when no goods number") << "700" << QStringList{"雪碧", "雪碧大瓶"};
        QTest::newRow("percent sign matches itself") << "%" << QStringList{"百分"};
        QTest::newRow("underscore matches itself") << "P_" << QStringList{"百分"};
        QTest::newRow("backslash matches itself") << "\\" << QStringList{};
        QTest::newRow("quote in the text") << "o'k" << QStringList{"引号"};
        QTest::newRow("hidden goods not on sale") << "yc" << QStringList{};
        QTest::newRow("trimmed") << "  xbd " << QStringList{"雪碧大瓶"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
        QTest::newRow("empty") << "   " << QStringList{};
    }
    void fuzzy()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        dm->goodsQuery.close();
        QCOMPARE(till::FindGoodsLike(*dm, text), found.size());
        if (!found.isEmpty())
            QCOMPARE(names(dm->goodsQuery), found);
    }

    void hiddenGoodsOnlyByScaleCode()
    {
        QVERIFY(till::FindScaleGoods(*dm, "8003"));
        QCOMPARE(dm->ZQuery.text("name"), QString("隐藏"));
        QVERIFY(!till::FindScaleGoods(*dm, "H03"));   // the goods code is a barcode

        db::Query id(dm->ZConnection, "select goods_id from goods where barcode='8003'");
        id.open();
        QVERIFY(!till::FindGoodsById(*dm, id.integer("goods_id")));
    }

    // Every scan runs the exact look-ups as pages (rowid after the last row shown, in rowid
    // order): both must still search an index, never scan the goods.
    void exactLookupsUseAnIndex_data()
    {
        QTest::addColumn<QString>("column");
        QTest::newRow("barcode") << "barcode";
        QTest::newRow("goods_no") << "goods_no";
    }

    void exactLookupsUseAnIndex()
    {
        QFETCH(QString, column);
        db::Query plan(dm->ZConnection, "explain query plan select * from goods where hide=0 and " + column +
                                            "=:code and rowid>:after order by rowid limit :limit");
        plan.bind(":code", "A01").bind(":after", 0).bind(":limit", 200);
        plan.open();
        QString detail;
        for (plan.first(); !plan.eof(); plan.next())
            detail += plan.text("detail");
        QVERIFY2(detail.contains("INDEX") && !detail.contains("TEMP B-TREE"), qPrintable(detail));
    }

    // A look-up with hundreds of hits loads one page; the pick grid's model fetches the rest a page
    // at a time as the grid scrolls, the same rows in the order of the statement itself.
    void pickModelPagesThroughHits()
    {
        const int n = 2 * till::kGoodsPage + 50;
        {
            db::Transaction tx(dm->ZConnection);
            for (int i = 0; i < n; ++i)
                db::ExecQuerySQL(dm->ExecQuery,
                                 "insert into goods(barcode,goods_no,name,price,hide) values(:b,:n,:name,1.5,:h)",
                                 {{":b", QString("PG-%1").arg(i)}, {":n", QString("ZM%1").arg(n - i)},
                                  {":name", QString("页%1").arg(i)}, {":h", i % 7 == 3 ? 1 : 0}});
            tx.commit();
        }
        auto cleanupRows = qScopeGuard([this] {
            db::ExecQuerySQL(dm->ExecQuery, "delete from goods where barcode like 'PG-%'");
        });
        till::GoodsSearch search;
        QCOMPARE(till::FindGoodsLike(*dm, "zm", &search), till::kGoodsPage);
        till::GoodsPickModel model(dm->ZConnection, search, dm->goodsQuery, "￥");
        QCOMPARE(model.rowCount(), till::kGoodsPage);
        QCOMPARE(model.index(0, 3).data().toString(), QString("￥1.50"));
        int fetches = 0;
        while (model.canFetchMore({})) {
            model.fetchMore({});
            ++fetches;
        }
        db::Query all(dm->ZConnection, "select goods_id from goods where hide=0 and goods_no like '%ZM%'");
        all.open();
        QCOMPARE(fetches, 1);
        QCOMPARE(model.rowCount(), all.rowCount());
        for (int i = 0; i < all.rowCount(); ++i) {
            all.seek(i);
            QCOMPARE(model.goodsId(i), all.integer("goods_id"));
        }

        // Exact hits: all of them at once, nothing more to fetch.
        QCOMPARE(till::FindGoodsExact(*dm, "7002", &search), 2);
        till::GoodsPickModel exact(dm->ZConnection, search, dm->goodsQuery, "￥");
        QCOMPARE(exact.rowCount(), 2);
        QVERIFY(!exact.canFetchMore({}));
        QCOMPARE(exact.index(1, 3).data().toString(), QString("￥1.00"));
    }
};

QTEST_GUILESS_MAIN(TestGoodsLookup)
#include "tst_goodslookup.moc"
