// The till going online with both fakes, through the real sale screen: status, hello, ranking
// picture, the batch of unsent orders; carts, stock corrections and new goods pushed from the
// phone; WeChat members bound on the phone; push actions waiting behind a modal window; the
// first-run key help and the adverts at Timer3; a checkout by keys and its uploads.
// Runs under offscreen and under xcb.
#include "common/cloudpost.h"
#include "common/cloudsettings.h"
#include "common/cloudtask.h"
#include "common/pushclient.h"
#include "store/db.h"
#include "tests/support/dialogs.h"
#include "tests/support/fakecloud.h"
#include "tests/support/fakepush.h"
#include "tests/support/keys.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/core/globals.h"
#include "till/settings/helpform.h"
#include "till/core/tdm.h"
#include "till/cloud/onlinescreen.h"
#include "till/sale/discountform.h"
#include "till/sale/mainform.h"
#include "till/stats/birthremindform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace tl;

namespace {

using test::focused;
using test::checked::press;
using test::checked::typeText;

// It builds an app_goods push frame for shop S1 with one row. For example, cart("2", 2) puts goods
// 2 with amount "2" on the till's sale.
QString cart(const QString& id, int n)
{
    return QString(R"({"action":"app_goods","shopid":"S1","rows":[{"goods_id":"%1","amount":"%2"}]})").arg(id).arg(n);
}

}  // namespace

// Each test starts the whole till on a fresh folder, with a TLS fake cloud that answers every path
// the till posts to and a fake push server. cleanup waits for background tasks and posts before
// destroying the till.
class TestOnlineScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    std::unique_ptr<test::FakeCloud> cloud;
    std::unique_ptr<test::FakePush> push;
    std::unique_ptr<test::MessageRecorder> messages;
    // The application is created after the message recorder and destroyed before it in cleanup.
    std::unique_ptr<till::TillApp> app;
    // It points into app->mainForm and is valid only until app.reset in cleanup.
    till::TmainForm* form = nullptr;

    QVariant scalar(const QString& sql)
    {
        // It reads through the form's own data module connection, so it sees what the till wrote
        // without opening a second connection.
        db::Query q(form->dm().ZConnection);
        db::OpenQuerySQL(q, sql);
        return q.isEmpty() ? QVariant() : q.value(0);
    }
    void scan(const QString& code)
    {
        // Typing only reaches the sale when the barcode edit has focus, so this check catches a
        // dialog or edit that kept it.
        QCOMPARE(focused(), form->barcodeinputEdit);
        typeText(code);
        press(Qt::Key_Return);
    }
    void payCash(const QString& cash)
    {
        // The first Return leaves the barcode edit. When the card number edit takes focus, a
        // second Return passes it. Cash is then typed into the receive edit, and PageDown on the
        // checkout button finishes the sale.
        press(Qt::Key_Return);
        if (focused() == form->cardNoEdit)
            press(Qt::Key_Return);
        QCOMPARE(focused(), form->receivemoneyEdit);
        typeText(cash);
        press(Qt::Key_Return);
        QCOMPARE(focused(), form->checkoutBtn);
        press(Qt::Key_PageDown);
    }
    QStringList lineGoods() const
    {
        QStringList ids;
        for (const till::SaleLine& l : form->Sale.lines)
            ids << l[till::SaleLine::GoodsId] + "x" + l[till::SaleLine::Quantity];
        return ids;
    }

private slots:
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        db::Connection c;
        c.open(folder->dbPath(), folder->currentKey());
        // Order 1 has send 0 and order 2 has NULL, and both count as unsent. Order 3 has -1 and
        // counts as sent, so onlineStart expects a batch of two rows. Every goods item starts at
        // 50, which the stock upload in pushedCartToCheckout subtracts from.
        c.execScript("update shop_info set shopid='S1';"
                     "insert into goods(goods_id,barcode,name,price,costprice,amount,sold,ifdis,ifaddup)"
                     " values (1,'690001','可乐',12.5,6,50,0,-1,-1),(2,'690002','饼干',7,4,50,0,-1,-1),"
                     "(3,'690003','牛奶',4,3,50,0,-1,-1);"
                     "insert into member(card_id,name) values('M1','老李');"
                     "insert into orderlist(order_id,total_money,order_date,send) values"
                     " ('61201000001',5,'2026-12-01 10:00:00',0),('61201000002',6,'2026-12-01 10:00:01',NULL),"
                     " ('61201000003',7,'2026-12-01 10:00:02',-1)");
        c.close();
        cloud = std::make_unique<test::FakeCloud>();
        QVERIFY(cloud->startTls());
        cloud->on("/common/shop/check_network", "1");
        // A percent of "31" selects picture 1 and the hint with the percent, as in rank_data.
        cloud->on("/common/shop/bank", R"({"success":true,"number":"12","total_money":"3000","percent":"31"})");
        // total_number is 5 but only one row is sent, so timer3HelpAndAdverts expects AdNum 1.
        cloud->on("/ad/advert/query", "{\"success\":true,\"total_number\":\"5\",\"rows\":[{\"Id\":\"7\",\"title\":\"新品\",\"url\":\"http://ad/7\"}]}");
        for (const char* p : {"/common/order/batch_add", "/common/order/add", "/common/goods/add_one_goods",
                              "/common/goods/batch_update_goods_number", "/bill/wx/add"})
            cloud->on(p, "true");
        push = std::make_unique<test::FakePush>();
        QVERIFY(push->start());
        // The push host and port go into the settings before startTill, so the till connects to
        // the fake push server rather than the configured one.
        cloud::Settings s = cloud::settings();
        s.pushHost = push->host();
        s.pushPort = push->port();
        cloud::setSettings(s);
        push::Timings t;
        // A hello delay of 300 ms is what onlineStart measures from the connection time.
        t.helloDelayMs = 300;
        till::online::setPushTimings(t);

        messages = std::make_unique<test::MessageRecorder>();
        app = std::make_unique<till::TillApp>();
        // The cashier login is arranged before startTill, which asks for it while starting.
        test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
        QCOMPARE(till::startTill(folder->path(), *app), till::StartResult::Started);
        form = app->mainForm.get();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QTRY_VERIFY(till::IsOnline.load());
        QCOMPARE(till::ShopId, QString("S1"));
        till::PrintOff = true;
        // Push frames sent before this connection exists would have nowhere to go, so each test
        // waits for it (up to 10 s).
        QTRY_COMPARE_WITH_TIMEOUT(push->connections(), 1, 10000);
        // scan and payCash both start from the barcode edit.
        form->barcodeinputEdit->setFocus();
    }
    void cleanup()
    {
        // The cloud is stopped first. The tasks and posts are then waited for (up to 20 s each)
        // while the app and folder still exist.
        cloud->stop();
        QVERIFY(cloud::WaitForTasks(20000));
        QVERIFY(cloud::WaitForPosts(20000));
        app.reset();
        messages.reset();
        push.reset();
        cloud.reset();
        folder.reset();
        // Default push timings are restored for whatever runs next.
        till::online::setPushTimings({});
    }

    // Going online: status, hello 0.3 s after the connection, ranking picture, the two unsent
    // orders in one batch and marked.
    void onlineStart()
    {
        QCOMPARE(form->ifonlinestatus->toolTip(), QString("已联网"));
        QTRY_COMPARE_WITH_TIMEOUT(push->frames().size(), 1, 5000);
        QCOMPARE(push->frames().first().text, QString(R"({"shopid":"S1","fendian":"0"})"));
        // The check uses 250 ms rather than the 300 ms delay, leaving room for timer slack.
        QVERIFY(push->frames().first().atMs - push->connectionTimes().first() >= 250);
        QTRY_VERIFY(form->topImage->isVisible());
        QCOMPARE(form->topImage->toolTip(), QString("排名：12，超过31%的店铺。"));
        // Picture index 1 matches a percent of 31, as in rank_data.
        QCOMPARE(form->topImage->pixmap().toImage(), form->topImageList.at(1).toImage());
        QTRY_COMPARE(scalar("select count(*) from orderlist where ifnull(send,0)=0").toInt(), 0);
        const QList<test::RecordedRequest> batch = cloud->requests("/common/order/batch_add");
        QCOMPARE(batch.size(), 1);
        // Only the orders with send 0 and NULL are in the body.
        QCOMPARE(QJsonDocument::fromJson(batch.first().body).object().value("rows").toArray().size(), 2);
    }

    // The phone's cart, a stock correction and new goods, then a checkout by keys whose stock and
    // e-receipt go up.
    void pushedCartToCheckout()
    {
        push->send(cart("2", 2));
        // A frame for another shop must not reach the sale, so only "2x2" is expected below.
        push->send(R"({"action":"app_goods","shopid":"S10","rows":[{"goods_id":"3","amount":"1"}]})");   // other shop
        push->send(R"({"action":"pc_check_goods","shopid":"S1","rows":[{"goods_id":"3","amount":"7.5"},{"goods_id":"99","amount":"1"}]})");
        // One non-numeric amount leaves goods 1 at 50 below, so the frame is refused as a whole,
        // not row by row.
        push->send(R"({"action":"pc_check_goods","shopid":"S1","rows":[{"goods_id":"1","amount":"1"},{"goods_id":"2","amount":"1 or 1=1"}]})");
        // For app_goods_add, rows is an object, not an array.
        push->send(R"({"action":"app_goods_add","shopid":"S1","rows":{"barcode":"690009","name":"矿泉水","price":"2","goods_no":"W1","guige":"瓶"}})");
        // Only this wait is retried. The compares after it expect the earlier frames to have been
        // applied by the time the new goods row exists.
        QTRY_COMPARE(scalar("select count(*) from goods where barcode='690009'").toInt(), 1);
        QCOMPARE(lineGoods(), QStringList{"2x2"});
        QCOMPARE(scalar("select amount from goods where goods_id=3").toDouble(), 7.5);
        QCOMPARE(scalar("select amount from goods where goods_id=1").toDouble(), 50.0);   // refused frame
        QCOMPARE(scalar("select shortname||'|'||amount||'|'||ifdis||'|'||hide from goods where barcode='690009'").toString(),
                 QString("KQS|0.0|-1|0"));
        QTRY_COMPARE(cloud->requests("/common/goods/add_one_goods").size(), 1);
        const QJsonObject copy = QJsonDocument::fromJson(cloud->requests("/common/goods/add_one_goods").first().body).object();
        QCOMPARE(copy.value("name").toString(), QString("矿泉水"));
        // There are 17 keys, matching the copy body checked in tst_onlinedata.
        QCOMPARE(copy.keys().size(), 17);

        // The window is activated again and focus set on the barcode edit, where payCash's first
        // Return starts.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->barcodeinputEdit->setFocus();
        payCash("20");
        // Three seeded orders plus this sale make four.
        QCOMPARE(scalar("select count(*) from orderlist").toInt(), 4);
        QTRY_COMPARE(cloud->requests("/common/goods/batch_update_goods_number").size(), 1);
        // The stock goes from 50 to 48 after selling 2.
        QCOMPARE(QString::fromUtf8(cloud->requests("/common/goods/batch_update_goods_number").first().body),
                 QString(R"({"shopid":"S1","fendian":"0","rows":[{"goods_id":"2","amount":"48","sold":"2"}]})"));
        QTRY_COMPARE(cloud->requests("/bill/wx/add").size(), 1);
        const QJsonObject receipt = QJsonDocument::fromJson(cloud->requests("/bill/wx/add").first().body).object();
        QCOMPARE(receipt.value("order_id").toString(), till::OrderNo);
        // Two items at 7 make 14; paying 20 leaves change of 6.
        QCOMPARE(receipt.value("current_price").toString(), QString("14"));
        QCOMPARE(receipt.value("cash").toString(), QString("20"));
        QCOMPARE(receipt.value("change").toString(), QString("6"));
        QCOMPARE(receipt.value("rows").toArray().first().toObject().value("price").toString(), QString("7"));
    }

    // Carts pushed while the discount dialog is open land after it closed, in arrival order.
    void pushWaitsForModalWindow()
    {
        scan("690001");
        QCOMPARE(form->Sale.count(), 1);
        bool stillOne = false;
        // The callback runs while the discount dialog is modal. It sends two carts and waits 800
        // ms, then records whether the sale still has only goods 1.
        test::whenModalShown<till::TdiscountForm>([&](till::TdiscountForm&) {
            push->send(cart("2", 1));
            push->send(cart("3", 2));
            QTest::qWait(800);
            stillOne = form->Sale.count() == 1;
        });
        // stillOne is read after this call, when the callback has run.
        form->dazheBtnClick();
        QVERIFY(stillOne);
        // The held carts are added after goods 1, in the order sent.
        QTRY_COMPARE(lineGoods(), (QStringList{"1x1", "2x1", "3x2"}));
    }

    // The daily information may stay open for hours: a cart pushed meanwhile lands at once.
    void pushNotHeldByDailyInformation()
    {
        bool landed = false;
        test::whenModalShown<till::TbirthRemindForm>([&](till::TbirthRemindForm&) {
            // The check runs inside the callback, so the cart must land while the form is still
            // open.
            push->send(cart("2", 1));
            QTRY_COMPARE(lineGoods(), QStringList{"2x1"});
            landed = true;
        });
        // F2 opens the form that whenModalShown waits for.
        press(Qt::Key_F2);
        QVERIFY(landed);
    }

    // A member bound on the phone: new or not, known card or not, a member attached or not.
    void wxMember_data()
    {
        // New bindings leave the card edit empty, and old ones put the card there. An attached
        // member keeps "M7". Only an unknown card gets a member row carrying the nickname "阿九".
        // Known card M1 keeps an empty wxnickname, and no case adds a second row for a card.
        QTest::addColumn<QString>("isNew");
        QTest::addColumn<QString>("card");
        QTest::addColumn<bool>("attached");
        QTest::addColumn<int>("rows");          // member rows of the card afterwards
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("cardEdit");
        QTest::newRow("new, unknown") << "true" << "W9" << false << 1 << "阿九" << "";
        QTest::newRow("new, known") << "true" << "M1" << false << 1 << "" << "";
        QTest::newRow("old, unknown") << "false" << "W9" << false << 1 << "阿九" << "W9";
        QTest::newRow("old, known") << "false" << "M1" << false << 1 << "" << "M1";
        QTest::newRow("old, known, member attached") << "false" << "M1" << true << 1 << "" << "M7";
    }
    void wxMember()
    {
        QFETCH(QString, isNew);
        QFETCH(QString, card);
        QFETCH(bool, attached);
        QFETCH(int, rows);
        QFETCH(QString, nickname);
        QFETCH(QString, cardEdit);
        // This simulates a member already on the sale before the frame arrives.
        if (attached) {
            form->State.ismember = true;
            form->cardNoEdit->setText("M7");
        }
        push->send(QString("{\"action\":\"pc_wx_member\",\"shopid\":\"S1\",\"new\":\"%1\",\"card_id\":\"%2\",\"openid\":\"o9\","
                               "\"nickname\":\"阿九\",\"headimgurl\":\"\"}")
                       .arg(isNew, card));
        // The card is the test's own data, so it is formatted straight into these queries.
        QTRY_COMPARE(scalar(QString("select count(*) from member where card_id='%1'").arg(card)).toInt(), rows);
        QTRY_COMPARE(form->cardNoEdit->text(), cardEdit);
        // The values are checked again after a pause, so a late second row or a later change to
        // the edit still fails the test.
        QTest::qWait(300);   // nothing more comes
        QCOMPARE(scalar(QString("select count(*) from member where card_id='%1'").arg(card)).toInt(), rows);
        QCOMPARE(scalar(QString("select ifnull(wxnickname,'') from member where card_id='%1'").arg(card)).toString(), nickname);
        QCOMPARE(form->cardNoEdit->text(), cardEdit);
        if (!cardEdit.isEmpty() && !attached)
            QCOMPARE(focused(), form->cardNoEdit);   // waiting for the cashier's Enter
        // The cashier clears the edit instead of confirming the card.
        form->State.ismember = false;
        form->cardNoEdit->clear();
        form->barcodeinputEdit->setFocus();
        QTest::qWait(100);
    }

    // Timer3 on a till that never printed: the key help, and the adverts fetched.
    void timer3HelpAndAdverts()
    {
        // With output.txt gone, the till counts as one that never printed, which makes Timer3 show
        // the key help.
        QFile::remove(folder->file("output.txt"));
        bool shown = false;
        test::whenModalShown<till::ThelpForm>([&](till::ThelpForm&) { shown = true; });
        // An interval of 0 fires Timer3 at the next event loop pass instead of waiting for its own
        // interval.
        form->Timer3->start(0);
        QTRY_VERIFY(shown);
        // The line is built from the advert reply set in init, in the form "Id|title|url".
        QTRY_COMPARE(form->AdList, QStringList{"7|新品|http://ad/7"});
        QCOMPARE(form->AdNum, 1);   // never more than the rows
    }
};

// QTEST_MAIN gives the GUI application the sale screen needs. The same file runs under the
// offscreen platform and under xcb.
QTEST_MAIN(TestOnlineScreen)
#include "tst_onlinescreen.moc"
