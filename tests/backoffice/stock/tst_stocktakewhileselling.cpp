// A stocktake of 100,000 goods applied while the till sells: a child process runs the till's
// checkout data path on its own connection in a loop, selling counted goods. Every sale is
// stored, none is refused, and each goods row ends at its count minus what sold after its scan.
#include "backoffice/stock/stocktake.h"
#include "common/dbkeys.h"
#include "store/db.h"
#include "tests/support/programfolder.h"
#include "till/core/tdm.h"
#include "till/checkout/orderno.h"
#include "till/checkout/saveorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>
#include <algorithm>
#include <cstdio>

using namespace tl;

namespace {

constexpr int kGoods = 100000;
constexpr int kSold = 40;        // the child sells goods 1..kSold in turn
constexpr double kStock = 1000;
constexpr double kCounted = 600;

// The child: opens the database as the till does and stores `count` one-line orders.
int runChild(const QStringList& args)
{
    const QString folder = args.value(0);
    const int count = args.value(1).toInt();
    setKeySettings(test::ProgramFolder::testKeys());
    till::TDM dm(folder);
    if (dm.DataModuleCreate() != till::TDM::OpenResult::Ok)
        return 3;
    QElapsedTimer longest;
    qint64 longestMs = 0;
    for (int i = 0; i < count; ++i) {
        longest.start();
        const int g = i % kSold + 1;
        till::OrderData o;
        o.orderId = till::NewOrderNo(dm.ZConnection, folder, QDateTime::currentDateTime());
        o.seller = QStringLiteral("小王");
        o.orderDate = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        o.totalMoney = 3;
        o.payableText = QStringLiteral("3.00");
        o.lines.push_back({QStringLiteral("G%1").arg(g), 1, 3, QString::number(g)});
        const till::StoreResult r = till::storeOrder(dm.ZConnection, o, false, QString());
        if (!r.save.ok())
            return 4;
        longestMs = std::max(longestMs, longest.elapsed());
    }
    // For the record: how long the slowest sale took, waits for the back office included.
    std::fprintf(stderr, "till child: %d sales, the slowest took %lld ms\n", count, qlonglong(longestMs));
    return 0;
}

}  // namespace

class TestStocktakeWhileSelling : public QObject {
    Q_OBJECT

private slots:
    void everySaleCountsOnce();
};

void TestStocktakeWhileSelling::everySaleCountsOnce()
{
    test::ProgramFolder folder;
    db::Connection conn;
    conn.open(folder.dbPath(), folder.currentKey());
    std::vector<stock::CountRow> rows;
    {
        db::Transaction tx(conn);
        db::Query ins(conn, "insert into goods(goods_id,barcode,name,amount,sold,hide,price) values(:id,:b,:n,:a,0,0,3)");
        ins.keepPrepared();
        for (int i = 1; i <= kGoods; ++i) {
            ins.clearBindings();
            ins.bind(":id", i).bind(":b", QStringLiteral("G%1").arg(i)).bind(":n", QStringLiteral("商品%1").arg(i)).bind(":a", kStock);
            ins.exec();
        }
        tx.commit();
    }
    // Every row scanned before the till starts selling.
    for (int i = 1; i <= kGoods; ++i) {
        stock::CountRow r;
        r.barcode = QStringLiteral("G%1").arg(i);
        r.stockText = stock::StockText(kStock);
        r.countText = stock::StockText(kCounted);
        r.goodsId = i;
        rows.push_back(r);
    }

    const int orders = 400;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--till-child", folder.path(), QString::number(orders)});
    QVERIFY(child.waitForStarted());
    auto soldCount = [&] {
        db::Query q(conn);
        db::OpenQuerySQL(q, "select count(*) from order_detail");
        return q.value(0).toInt();
    };
    QTRY_VERIFY_WITH_TIMEOUT(soldCount() >= 20, 60000);
    const stock::ApplyResult applied = stock::ApplyCounts(conn, rows, true, QDate::currentDate());
    const int soldWhenApplied = soldCount();
    QVERIFY2(applied.ok, qPrintable(applied.message));
    QCOMPARE(int(applied.written.size()), kGoods);
    QVERIFY(child.waitForFinished(180000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);   // no sale refused
    QCOMPARE(soldCount(), orders);
    QVERIFY2(soldWhenApplied < orders, "the stocktake ran after the sales ended; the test proves nothing");

    db::Query q(conn);
    db::OpenQuerySQL(q, "select goods_id,amount,(select total(amount) from order_detail d where d.goods_id=goods.goods_id) "
                        "from goods where goods_id<=:n order by goods_id",
                     {{":n", kSold + 1}});
    for (q.first(); !q.eof(); q.next())
        QCOMPARE(q.value(1).toDouble(), kCounted - q.value(2).toDouble());
    db::OpenQuerySQL(q, "select count(*) from goods where amount=:c and hide=0", {{":c", kCounted}});
    QCOMPARE(q.value(0).toInt(), kGoods - kSold);
}

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--till-child") {
        QCoreApplication app(argc, argv);
        return runChild(app.arguments().mid(2));
    }
    QCoreApplication app(argc, argv);
    TestStocktakeWhileSelling test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_stocktakewhileselling.moc"
