// The push channel through the real main window with the fake cloud and the fake push server:
// the greeting after Timer5, a stock correction from the phone shown on the goods page, the same
// frame changing nothing while the till runs, and the channel coming back after the server
// dropped it, and the greeting of a restored shop. Runs under offscreen and under xcb.
#include "backoffice/cloud/pushactions.h"
#include "backoffice/goods/goodsbrwsheet.h"
#include "backoffice/settings/settingsheet.h"
#include "common/cloudpost.h"
#include "common/cloudsettings.h"
#include "common/cloudtask.h"
#include "common/filedialog.h"
#include "platform/instancelock.h"
#include "store/db.h"
#include "store/maker.h"
#include "tests/support/backoffice.h"
#include "tests/support/fakecloud.h"
#include "tests/support/fakepush.h"
#include "tests/support/messages.h"

#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace tl;

namespace {

const QString kHello = R"({"shopid":"S1","fendian":"0"})";

QString stock(int goodsId, const QString& amount)
{
    return QString(R"({"action":"pc_check_goods","shopid":"S1","rows":[{"goods_id":"%1","amount":"%2"}]})").arg(goodsId).arg(amount);
}

}  // namespace

class TestPushFlow : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakeCloud> cloud;
    std::unique_ptr<test::FakePush> push;
    std::unique_ptr<test::MessageRecorder> messages;
    std::unique_ptr<test::BackOfficeAfterLogin> bo;

    back::TmainForm& form() { return *bo->form; }
    double stored(qint64 goodsId)
    {
        db::Query q(bo->dm->ZConnection);
        db::OpenQuerySQL(q, "select amount from goods where goods_id=:id", {{":id", goodsId}});
        return q.value(0).toDouble();
    }
    // The amount the goods page shows for a goods row.
    QString shown(bo::Goodsbrwsheet* page, qint64 goodsId)
    {
        const int row = page->goodsModel->rowOfKey(goodsId);
        if (row < 0)
            return QString();
        return page->goodsModel->index(row, page->goodsModel->columnOf("amount")).data().toString();
    }
    // Sends a frame and waits until the back office took its turn; whether it acted.
    bool sendAndWait(const QString& text)
    {
        QSignalSpy done(form().WSClient, &bo::PushActions::frameDone);
        push->send(text);
        if (!done.wait(5000))
            return false;
        return done.first().at(1).toBool();
    }

private slots:
    void init()
    {
        cloud = std::make_unique<test::FakeCloud>();
        QVERIFY(cloud->startTls());
        cloud->on("/common/shop/check_network", "1");
        push = std::make_unique<test::FakePush>();
        QVERIFY(push->start());
        cloud::Settings s = cloud::settings();
        s.pushHost = push->host();
        s.pushPort = push->port();
        cloud::setSettings(s);
        push::Timings t;
        t.firstRetryMs = 100;
        t.maxRetryMs = 400;
        bo::setPushTimings(t);
        messages = std::make_unique<test::MessageRecorder>();
        bo = std::make_unique<test::BackOfficeAfterLogin>(true, [](store::TDM& dm) {
            dm.ZConnection.execScript("update shop_info set shopid='S1';"
                                      "insert into goods(goods_id,barcode,name,price,amount,sold) values"
                                      " (5,'695','可乐',3,10,3),(7,'697','面包',5,20,1)");
            back::ShopId = "S1";
            back::IsOnline = true;
        });
        form().Timer5->setInterval(300);   // the connection is made once the events run
        QVERIFY(form().WSClient);
        form().show();
        form().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form()));
    }
    void cleanup()
    {
        QVERIFY(cloud::WaitForTasks(20000));
        QVERIFY(cloud::WaitForPosts(20000));
        bo.reset();
        messages.reset();
        push.reset();
        cloud.reset();
        bo::setPushTimings({});
    }

    // The greeting leaves Timer5's interval after the connection, once; a stock correction from
    // the phone shows on the goods page; with the till started the same frame changes nothing.
    void stockFromThePhone()
    {
        QTRY_COMPARE_WITH_TIMEOUT(push->connections(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(push->frames().size(), 1, 5000);
        QCOMPARE(push->frames().first().text, kHello);
        QVERIFY(push->frames().first().atMs - push->connectionTimes().first() >= 250);

        form().itemButton("商品管理", "商品浏览")->click();
        auto* page = qobject_cast<bo::Goodsbrwsheet*>(form().currentPage());
        QVERIFY(page);
        QCOMPARE(shown(page, 5), QString("10"));

        QVERIFY(sendAndWait(stock(5, "4")));
        QCOMPARE(stored(5), 4.0);
        QCOMPARE(shown(page, 5), QString("4"));
        QCOMPARE(stored(7), 20.0);

        // A checkout puts stock back to 10; then the till starts and the phone sends the frame again.
        bo->dm->ZConnection.execScript("update goods set amount=10 where goods_id=5");
        page->refreshClick();
        QCOMPARE(shown(page, 5), QString("10"));
        platform::InstanceLock till(bo->folder.path(), "cash");
        QVERIFY(till.tryAcquire());
        QVERIFY(!sendAndWait(stock(5, "4")));
        QCOMPARE(stored(5), 10.0);
        QCOMPARE(shown(page, 5), QString("10"));
        QCOMPARE(push->frames().size(), 1);   // greeted once, nothing else sent
        QVERIFY(messages->shown.isEmpty());
    }

    // A backup of another shop restored through "系统设置": the channel greets as the restored
    // shop on a new connection, without a restart, and takes that shop's frames, not the old one's.
    void restoreOfAnotherShop()
    {
        QTRY_COMPARE_WITH_TIMEOUT(push->frames().size(), 1, 10000);
        const QString source = bo->folder.file("别处.nBAK");
        store::createFreshDatabase(source, bo->folder.currentKey(), test::ProgramFolder::testUsers());
        {
            db::Connection c;
            c.open(source, bo->folder.currentKey());
            c.execScript("update shop_info set shopid='S9';"
                         "insert into goods(goods_id,barcode,name,price,amount) values (5,'695','可乐',3,10)");
        }
        form().itemButton("系统设置", "系统设置")->click();
        auto* settings = qobject_cast<bo::TsettingSheet*>(form().currentPage());
        QVERIFY(settings);
        settings->tabs->setCurrentWidget(settings->functionPage);
        msg::setFileHandler([&](const msg::FileRequest&) { return source; });
        QSignalSpy done(settings, &bo::TsettingSheet::maintenanceDone);
        QTest::mouseClick(settings->bsSkinSpeedButton6, Qt::LeftButton);
        QVERIFY(done.wait(20000));
        msg::setFileHandler(nullptr);
        QVERIFY2(messages->contains("数据库恢复成功！"), qPrintable(messages->texts().join(" | ")));
        QCOMPARE(back::ShopId, QString("S9"));

        QTRY_COMPARE_WITH_TIMEOUT(push->connections(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(push->frames().size(), 2, 5000);
        QCOMPARE(push->frames().last().text, QString(R"({"shopid":"S9","fendian":"0"})"));
        QCOMPARE(push->frames().last().connection, 2);
        QVERIFY(!sendAndWait(stock(5, "4")));   // the old shop's frame
        QCOMPARE(stored(5), 10.0);
        QVERIFY(sendAndWait(QString(stock(5, "4")).replace("\"S1\"", "\"S9\"")));
        QCOMPARE(stored(5), 4.0);
    }

    // The server drops the channel: the client connects again, greets again on the new
    // connection, and frames act again.
    void reconnect()
    {
        QTRY_COMPARE_WITH_TIMEOUT(push->frames().size(), 1, 10000);
        push->closeAll();
        QTRY_COMPARE_WITH_TIMEOUT(push->connections(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(push->frames().size(), 2, 5000);
        QCOMPARE(push->frames().last().text, kHello);
        QCOMPARE(push->frames().last().connection, 2);
        QVERIFY(sendAndWait(stock(7, "2.5")));
        QCOMPARE(stored(7), 2.5);
    }
};

QTEST_MAIN(TestPushFlow)
#include "tst_pushflow.moc"
