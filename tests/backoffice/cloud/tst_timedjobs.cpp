// The main window's timed cloud jobs against the fake cloud, their intervals shortened: the shop
// name after a pause of the user's input (input restarts the wait; offline, without a shop id or
// name it ends without a request), the statistics report's body byte for byte on a small shop,
// and the days with sales counted through the date index as the grouping over every order would.
#include "backoffice/app/globals.h"
#include "backoffice/app/mainform.h"
#include "backoffice/app/version.h"
#include "backoffice/cloud/timedjobs.h"
#include "common/cloudpost.h"
#include "common/cloudtask.h"
#include "common/inifile.h"
#include "store/datamodule.h"
#include "tests/support/backoffice.h"
#include "tests/support/fakecloud.h"

#include <QTimer>
#include <QToolBox>
#include <QtTest>

using namespace tl;

namespace {

const QString kShopName = QString::fromLatin1(bo::jobs::kShopNamePath);
const QString kReport = QString::fromLatin1(bo::jobs::kStatsReportPath);

void exec(db::Connection& conn, const QString& sql, const db::Params& params = {})
{
    db::Query q(conn);
    db::ExecQuerySQL(q, sql, params);
}

// The switches at the end of the report: print, sms, wx_msg, wx_pay, ali_pay, yun_backup.
const char* const kFlagsOn = R"("print":"0","sms":"1","wx_msg":"1","wx_pay":"1","ali_pay":"0","yun_backup":"1")";
const char* const kFlagsOff = R"("print":"1","sms":"0","wx_msg":"0","wx_pay":"0","ali_pay":"0","yun_backup":"0")";

QByteArray expectedReport(const QByteArray& flags)
{
    return R"({"shopid":"S55","fendian":"0","shopname":"好邻居","ver":")" + back::programVersion().toUtf8() +
           R"(","tel":"0571-8888","address":"西湖路 1 号","fromdate":"2024-03-01","use_day":"3",)"
           R"("order_number":"6","total_money":"11.7","goods_number":"5","goods_money":"10.8",)" +
           flags + "}";
}

}  // namespace

class TestTimedJobs : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        bo::jobs::setShopNameIdleMs(10000);
        QVERIFY(cloud::WaitForPosts(20000));
        QVERIFY(cloud::WaitForTasks(20000));
    }

    // A user who keeps typing and clicking delays the request; his first pause sends it, once.
    void shopNameWaitsForAPause()
    {
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        cloud.on(kShopName, "true");
        test::BackOfficeAfterLogin s;
        back::IsOnline = true;
        back::ShopId = QStringLiteral("S100");
        back::ShopName = QStringLiteral("老王\"便利\"店");
        // The pause is long beside the 100 ms between inputs, so a loaded machine still types fast enough.
        bo::jobs::setShopNameIdleMs(1500);
        s.form->Timer3->setInterval(50);
        s.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.form.get()));
        s.form->activateWindow();

        // Busy for well over the pause: keys to the window and clicks on its bar.
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < 3000) {
            QTest::keyClick(s.form.get(), Qt::Key_Shift);
            QTest::mouseClick(s.form->ButtonsBar, Qt::LeftButton, {}, QPoint(5, 5));
            QTest::qWait(100);
        }
        QVERIFY(s.form->Timer3->isActive());
        QVERIFY(cloud.requests(kShopName).isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(!s.form->Timer3->isActive(), 5000);
        QVERIFY(cloud::WaitForPosts(10000));
        const auto sent = cloud.requests(kShopName);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].body, QByteArray("{\"shopid\":\"S100\",\"shopname\":\"老王\\\"便利\\\"店\",\"fendian\":\"0\"}"));

        // Later pauses send nothing more.
        QTest::keyClick(s.form.get(), Qt::Key_Shift);
        QTest::qWait(2000);
        QVERIFY(cloud::WaitForPosts(10000));
        QCOMPARE(cloud.requests(kShopName).size(), 1);
    }

    void shopNameNeedsTheCloudAndTheShop_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("shopId");
        QTest::addColumn<QString>("shopName");
        QTest::addColumn<bool>("sent");
        QTest::newRow("online") << true << "S7" << "小店" << true;
        QTest::newRow("offline") << false << "S7" << "小店" << false;
        QTest::newRow("no shop id") << true << "" << "小店" << false;
        QTest::newRow("no shop name") << true << "S7" << "" << false;
    }
    void shopNameNeedsTheCloudAndTheShop()
    {
        QFETCH(bool, online);
        QFETCH(QString, shopId);
        QFETCH(QString, shopName);
        QFETCH(bool, sent);
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        cloud.on(kShopName, "true");
        test::BackOfficeAfterLogin s;
        back::IsOnline = online;
        back::ShopId = shopId;
        back::ShopName = shopName;
        bo::jobs::setShopNameIdleMs(200);
        s.form->Timer3->setInterval(50);
        // The job ends at the first pause either way.
        QTRY_VERIFY_WITH_TIMEOUT(!s.form->Timer3->isActive(), 5000);
        QVERIFY(cloud::WaitForPosts(10000));
        QCOMPARE(cloud.requests(kShopName).size(), sent ? 1 : 0);
    }

    void reportBody_data()
    {
        QTest::addColumn<QString>("cashIni");   // empty: no file
        QTest::addColumn<bool>("servicesOn");
        QTest::addColumn<QString>("flags");
        QTest::newRow("printing off, SMS and services on") << "[cash]\ndayin=1\ndx=1\n" << true << kFlagsOn;
        QTest::newRow("no settings file, services off") << "" << false << kFlagsOff;
        QTest::newRow("switches written false") << "[CASH]\nDayin=0\ndx=0\n" << false << kFlagsOff;
    }
    void reportBody()
    {
        QFETCH(QString, cashIni);
        QFETCH(bool, servicesOn);
        QFETCH(QString, flags);
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        cloud.on(kReport, "true");
        test::BackOfficeAfterLogin s;
        db::Connection& c = s.dm->ZConnection;
        exec(c, "update shop_info set tel='0571-8888',addr='西湖路 1 号'");
        exec(c, "update setting set setupdate='2024-03-01'");
        // Three days with sales (a return among them), an order without a date and one whose date
        // is no day; totals whose double sum is not a whole number of cents.
        const char* orders[][2] = {{"2025-12-31 23:59:59", "0.1"}, {"2026-01-05 09:00:00", "0.2"},
                                   {"2026-01-05 18:30:00", "12.5"}, {"2026-01-07 10:00:00", "-3.1"},
                                   {nullptr, "1"},                {"abc", "1"}};
        for (const auto& o : orders)
            exec(c, "insert into orderlist(order_id,order_date,total_money) values('x',:d,:m)",
                 {{":d", o[0] ? QVariant(QString::fromUtf8(o[0])) : QVariant()}, {":m", QString(o[1]).toDouble()}});
        // Stock value: cost x stock of visible goods in stock; the hidden and the empty ones count
        // for nothing, the empty one still counts as goods.
        exec(c, "insert into goods(barcode,costprice,amount,hide) values('a',2.5,3,0),('b',1.1,3,0),('c',9,0,0),"
                "('d',9,-2,0),('e',9,5,-1),('f',null,4,0)");
        if (servicesOn)
            exec(c, "insert into services(sername,isuse) values('微信订单',-1),('微信支付',-1),('支付宝支付',0),('云备份',-1)");
        if (!cashIni.isEmpty()) {
            QFile f(s.folder.file("cash.ini"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(cashIni.toUtf8());
        }
        back::IsOnline = true;
        back::ShopId = QStringLiteral("S55");
        back::ShopName = QStringLiteral("好邻居");
        s.form->Timer4->setInterval(10);
        s.form->Timer4->start();
        QTRY_VERIFY(!s.form->Timer4->isActive());
        QVERIFY(cloud::WaitForPosts(10000));
        const auto sent = cloud.requests(kReport);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].body, expectedReport(flags.toUtf8()));
    }

    void salesDaysAsTheGroupingCountsThem_data()
    {
        QTest::addColumn<QStringList>("dates");
        QTest::newRow("no orders") << QStringList{};
        QTest::newRow("one day, many orders") << QStringList{"2026-03-01 08:00:00", "2026-03-01 12:00:00", "2026-03-01 23:59:59"};
        QTest::newRow("midnight, month and year ends")
            << QStringList{"2025-12-31 23:59:59", "2026-01-01 00:00:00", "2026-01-31 23:00:00", "2026-02-01 00:00:01"};
        QTest::newRow("leap day, day without time") << QStringList{"2024-02-28 10:00:00", "2024-02-29", "2024-03-01 09:00:00"};
        QTest::newRow("years apart, unsorted") << QStringList{"2026-05-05 10:00:00", "2019-07-01 10:00:00", "2022-11-11 11:11:11"};
        QTest::newRow("texts that are no day among days")
            << QStringList{"abc", "2026-01-05 10:00:00", "", "zzz", "2026-01-06 10:00:00", "2026-13-01 10:00:00"};
    }
    void salesDaysAsTheGroupingCountsThem()
    {
        QFETCH(QStringList, dates);
        test::ProgramFolder folder;
        db::Connection c;
        c.open(folder.dbPath(), folder.currentKey());
        for (const QString& d : dates)
            exec(c, "insert into orderlist(order_id,order_date,total_money) values('x',:d,1)", {{":d", d}});
        exec(c, "insert into orderlist(order_id,order_date,total_money) values('x',null,1)");
        exec(c, "insert into orderlist(order_id,order_date,total_money) values('x',x'00ff',1)");
        db::Query q(c, "select count(1) from (select date(order_date) d from orderlist group by date(order_date)) "
                       "where d is not null");
        q.open();
        QCOMPARE(bo::jobs::salesDays(c), q.value(0).toLongLong());
    }
};

QTEST_MAIN(TestTimedJobs)
#include "tst_timedjobs.moc"
