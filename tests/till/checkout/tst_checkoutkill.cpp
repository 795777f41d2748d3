// A checkout killed at any moment leaves the database sound: a child process runs the till's
// checkout data path (its own opening of "dat.db", order number, save, upload and mark) and dies
// by SIGKILL at named points or at random moments. Afterwards every order is whole or absent,
// stock moved once per stored line, no number repeats, also after the till starts again in the
// same second.
#include "common/cloudsettings.h"
#include "common/dbkeys.h"
#include "common/getandpost.h"
#include "store/db.h"
#include "tests/support/fakecloud.h"
#include "tests/support/programfolder.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/checkout/orderno.h"
#include "till/checkout/saveorder.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <csignal>

using namespace tl;

namespace {

constexpr int kLines = 5;         // goods 1..5, one each; goods 6 is the unit of a pack of 3 (goods 7)
constexpr double kStock = 1000;
const QString kClock = QStringLiteral("2026-12-13T10:00:00");

till::OrderData orderFor(const QString& number)
{
    till::OrderData o;
    o.orderId = number;
    o.seller = QStringLiteral("小王");
    o.orderDate = QStringLiteral("2026-12-13 10:00:00");
    o.totalMoney = 15;
    o.payableText = QStringLiteral("15.00");
    for (int g = 1; g < kLines; ++g)
        o.lines.push_back({QStringLiteral("69000%1").arg(g), 1, 3, QString::number(g)});
    o.lines.push_back({QStringLiteral("690006"), 1, 3, QStringLiteral("6")});
    return o;
}

// The child: opens the database as the till does, then stores `count` orders, all at the same
// clock second. With a point, it kills itself the n-th time that point is reached.
int runChild(const QStringList& args)
{
    const QString folder = args.value(0);
    const QByteArray point = args.value(1).toUtf8();
    const int nth = args.value(2).toInt();
    const int count = args.value(3).toInt();
    const QString host = args.value(4);
    setKeySettings(test::ProgramFolder::testKeys());
    if (!host.isEmpty()) {
        cloud::Settings s;
        s.apiHost = host;
        s.caFile = args.value(5);
        cloud::setSettings(s);
        http::Options o = http::options();
        o.caFile = s.caFile;
        http::setOptions(o);
    }
    till::TDM dm(folder);
    if (dm.DataModuleCreate() != till::TDM::OpenResult::Ok)
        return 3;
    int seen = 0;
    till::setCheckoutPointHook([&](const char* p) {
        if (!point.isEmpty() && point == p && ++seen == nth)
            ::raise(SIGKILL);
    });
    const QDateTime clock = QDateTime::fromString(kClock, Qt::ISODate);
    for (int i = 0; i < count; ++i) {
        const QString number = till::NewOrderNo(dm.ZConnection, folder, clock);
        const till::StoreResult r = till::storeOrder(dm.ZConnection, orderFor(number), !host.isEmpty(), QStringLiteral("S1"));
        if (!r.save.ok())
            return 4;
    }
    return 0;
}

}  // namespace

class TestCheckoutKill : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;

    QProcess* startChild(const QStringList& args)
    {
        auto* p = new QProcess(this);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QCoreApplication::applicationFilePath(), QStringList{"--checkout-child", folder->path()} + args);
        return p;
    }

    // Everything that must hold after any kill; returns the number of stored orders.
    int verifyWhole()
    {
        db::Connection c;
        c.open(folder->dbPath(), folder->currentKey());
        auto value = [&](const QString& sql) {
            db::Query q(c);
            db::OpenQuerySQL(q, sql);
            return q.value(0);
        };
        [&] { QCOMPARE(value("PRAGMA integrity_check").toString(), QString("ok")); }();
        const int n = value("select count(*) from orderlist").toInt();
        [&] {
            QCOMPARE(value("select count(*) from order_detail where order_id not in (select order_id from orderlist)").toInt(), 0);
            QCOMPARE(value(QString("select count(*) from orderlist o where (select count(*) from order_detail d"
                                   " where d.order_id=o.order_id)<>%1").arg(kLines)).toInt(), 0);
            QCOMPARE(value("select count(*)-count(distinct order_id) from orderlist").toInt(), 0);
            for (int g = 1; g < kLines; ++g) {
                QCOMPARE(value(QString("select amount from goods where goods_id=%1").arg(g)).toDouble(), kStock - n);
                QCOMPARE(value(QString("select sold from goods where goods_id=%1").arg(g)).toDouble(), double(n));
            }
            // Units sold from packs: what the unit goods lacks was opened from packs of 3, never twice.
            const double unit = value("select amount from goods where goods_id=6").toDouble();
            const double opened = kStock - value("select amount from goods where goods_id=7").toDouble();
            QVERIFY(unit >= 0 && unit < 3);
            QCOMPARE(unit - 3 * opened, -double(n));
        }();
        return n;
    }

    // The till starts again in the same second and sells: a new number, the order whole.
    void restartAndSell()
    {
        till::TDM dm(folder->path());
        QCOMPARE(dm.DataModuleCreate(), till::TDM::OpenResult::Ok);
        const QString number = till::NewOrderNo(dm.ZConnection, folder->path(), QDateTime::fromString(kClock, Qt::ISODate));
        QVERIFY(till::storeOrder(dm.ZConnection, orderFor(number), false, QString()).save.ok());
    }

private slots:
    void init()
    {
        till::resetGlobals();
        folder = std::make_unique<test::ProgramFolder>();
        db::Connection c;
        c.open(folder->dbPath(), folder->currentKey());
        for (int g = 1; g <= 7; ++g)
            c.execScript(QString("insert into goods(goods_id,barcode,name,price,amount) values(%1,'69000%1','商品%1',3,%2)")
                             .arg(g).arg(g == 6 ? 0 : kStock));
        c.execScript("insert into goodsSplit(goods_id1,goods_id2,multiple) values(7,6,3)");
    }
    void cleanup() { folder.reset(); }

    void killAtPoint_data()
    {
        QTest::addColumn<QString>("point");
        QTest::addColumn<int>("nth");
        QTest::addColumn<int>("storedBefore");
        QTest::newRow("before BEGIN") << "begin" << 1 << 0;
        QTest::newRow("after some lines") << "line" << 3 << 0;
        QTest::newRow("second order, some lines") << "line" << kLines + 2 << 1;
        QTest::newRow("just before COMMIT") << "commit" << 2 << 1;
        QTest::newRow("just after COMMIT") << "committed" << 1 << 1;
        QTest::newRow("after the upload reply") << "uploaded" << 2 << 2;
    }
    void killAtPoint()
    {
        QFETCH(QString, point);
        QFETCH(int, nth);
        QFETCH(int, storedBefore);
        test::FakeCloud cloud;
        QStringList args{point, QString::number(nth), "3"};
        if (point == "uploaded") {
            QVERIFY(cloud.startTls());
            cloud.on("/common/order/add", "true");
            args << cloud.host() << cloud.caFile();
        }
        QProcess* child = startChild(args);
        QVERIFY(child->waitForFinished(60000));
        QCOMPARE(child->exitStatus(), QProcess::CrashExit);
        QCOMPARE(verifyWhole(), storedBefore);
        if (point == "uploaded") {
            // Accepted by the cloud but killed before the mark: stored unsent, sent again later.
            db::Connection c;
            c.open(folder->dbPath(), folder->currentKey());
            db::Query q(c);
            db::OpenQuerySQL(q, "select send from orderlist order by order_id");
            QCOMPARE(q.rowCount(), 2);
            q.seek(1);
            QCOMPARE(q.integer("send"), 0);
        }
        restartAndSell();
        QCOMPARE(verifyWhole(), storedBefore + 1);
    }

    void killAtRandomMoments()
    {
        int stored = 0;
        for (int round = 0; round < 6; ++round) {
            QProcess* child = startChild({QString(), "0", "200"});
            QVERIFY(child->waitForStarted(10000));
            QTest::qWait(QRandomGenerator::global()->bounded(30, 400));
            child->kill();
            QVERIFY(child->waitForFinished(10000));
            const int n = verifyWhole();
            QVERIFY(n >= stored);
            stored = n;
        }
        restartAndSell();
        QCOMPARE(verifyWhole(), stored + 1);
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--checkout-child") {
        QCoreApplication app(argc, argv);
        return runChild(app.arguments().mid(2));
    }
    QCoreApplication app(argc, argv);
    TestCheckoutKill test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_checkoutkill.moc"
