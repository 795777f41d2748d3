// "库存同步到云端" on the goods browse page against the fake cloud: the body of a small table
// byte for byte (hidden goods, nulls, reals, text that needs escaping, today's in_date), the busy
// indicator and the button while the worker runs, the reply told, nothing sent without a shop id,
// an empty table, the page closed before the reply, and a database that cannot be read.
#include "backoffice/cloud/goodsupload.h"
#include "backoffice/goods/goodsbrwsheet.h"
#include "common/cloudtask.h"
#include "tests/support/fakecloud.h"
#include "tests/support/goodsfixture.h"
#include "tests/support/messages.h"

#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

using namespace tl;
using namespace tl::bo;

namespace {

// The upload's path, used both to set the fake cloud's answer and to count what was sent.
const QString kPath = QString::fromLatin1(goodsupload::kPath);

// Clicks at the centre, so the click lands on the widget whatever its size.
void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// The body of smallTable().
QByteArray expectedBody(const QString& shopId)
{
    // in_date in the body is today's date, not the stored one (2020-01-01 and 2019-05-05 in
    // smallTable), in the form yyyy-MM-dd.
    const QByteArray today = QDate::currentDate().toString("yyyy-MM-dd").toUtf8();
    // Every value is a JSON string: nulls become empty strings, reals lose trailing zeros (3,
    // 12.5, 3.05), flags stay -1 or 0, the quotes and backslash of the second name are escaped,
    // fendian is 0, and unit is not sent.
    return R"({"shopid":")" + shopId.toUtf8() + R"(","fendian":"0","rows":[)"
           R"({"goods_id":"3","barcode":"6901","goods_no":"N1","name":"可乐","costprice":"1.5","price":"3",)"
           R"("guige":"330ml","amount":"24","class_name":"饮料","price2":"2.8","sold":"10","ifaddup":"-1",)"
           R"("ifdis":"0","in_date":")" + today + R"(","hide":"0"},)"
           "{\"goods_id\":\"7\",\"barcode\":\"6902\",\"goods_no\":\"N2\",\"name\":\"旧\\\"货\\\"\\\\x\",\"costprice\":\"2\",\"price\":\"12.5\","
           R"("guige":"","amount":"3.05","class_name":"杂货","price2":"","sold":"0","ifaddup":"0",)"
           R"("ifdis":"-1","in_date":")" + today + R"(","hide":"-1"},)"
           R"({"goods_id":"9","barcode":"","goods_no":"","name":"散装","costprice":"","price":"",)"
           R"("guige":"","amount":"","class_name":"","price2":"","sold":"","ifaddup":"",)"
           R"("ifdis":"","in_date":")" + today + R"(","hide":"0"}]})";
}

}  // namespace

// Each test gets a fresh goods database and a state with full rights, online, for shop S21.
class TestGoodsUpload : public QObject {
    Q_OBJECT
    std::unique_ptr<test::GoodsDb> d;
    // Passed to each page when it is built; a test changes ShopId before building the page.
    GoodsState state;

    // A visible row, a hidden one, a row of nulls and a name that needs escaping.
    void smallTable()
    {
        // Row 7 is hidden (hide -1) with a null price2; row 9 is null in every column but
        // goods_id, name and hide.
        d->exec("insert into goods(goods_id,barcode,goods_no,name,costprice,price,guige,amount,class_name,price2,sold,"
                "ifaddup,ifdis,in_date,hide,unit) values "
                "(3,'6901','N1','可乐',1.5,3,'330ml',24,'饮料',2.8,10,-1,0,'2020-01-01',0,'罐'),"
                "(7,'6902','N2','旧\"货\"\\x',2,12.5,'',3.05,'杂货',null,0,0,-1,'2019-05-05',-1,'个'),"
                "(9,null,null,'散装',null,null,null,null,null,null,null,null,null,null,0,null)");
    }

private slots:
    void init()
    {
        d = std::make_unique<test::GoodsDb>();
        state = GoodsState();
        state.FullRights = true;
        state.IsOnline = true;
        state.ShopId = QStringLiteral("S21");
    }
    void cleanup()
    {
        // Workers may still read the database, so they finish before it is dropped.
        QVERIFY(cloud::WaitForTasks(20000));
        d.reset();
    }

    // Only a 200 whose result is true counts as success; result false and a 500 give the same
    // warning.
    void sendsEveryRowAndTellsTheReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("icon");
        QTest::newRow("accepted") << QByteArray(R"({"result":"true"})") << 200 << "商品库存信息已上报到云端" << int(msg::Icon::Information);
        QTest::newRow("refused") << QByteArray(R"({"result":"false"})") << 200 << "商品库存信息上报云端失败，请检查网络后重试"
                                 << int(msg::Icon::Warning);
        QTest::newRow("server error") << QByteArray("true") << 500 << "商品库存信息上报云端失败，请检查网络后重试"
                                      << int(msg::Icon::Warning);
    }
    void sendsEveryRowAndTellsTheReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(int, icon);
        smallTable();
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        // The 300 ms delay keeps the worker running long enough to see the busy state.
        cloud.on(kPath, {.body = reply, .status = status, .delayMs = 300});
        Goodsbrwsheet page(d->conn, state);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(!page.syncGauge->isVisible());
        test::MessageRecorder messages;
        click(page.syncBtn);
        // The page waits without blocking: the indicator moves and a second click is refused.
        QVERIFY(page.syncGauge->isVisible());
        // A maximum of 0 makes the bar a busy indicator with no progress value.
        QCOMPARE(page.syncGauge->maximum(), 0);
        QVERIFY(!page.syncBtn->isEnabled());
        QVERIFY(page.syncRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!page.syncRunning(), 10000);
        QVERIFY(!page.syncGauge->isVisible());
        QVERIFY(page.syncBtn->isEnabled());
        QCOMPARE(messages.texts(), QStringList{message});
        QCOMPARE(int(messages.shown[0].icon), icon);
        const auto sent = cloud.requests(kPath);
        QCOMPARE(sent.size(), 1);
        // The one body sent must match expectedBody for S21 byte for byte.
        QCOMPARE(sent[0].body, expectedBody("S21"));
    }

    void nothingSentWithoutAShopId()
    {
        smallTable();
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        cloud.on(kPath, "true");
        // Without a shop id a warning naming 店铺ID is shown at once and no worker starts.
        state.ShopId.clear();
        Goodsbrwsheet page(d->conn, state);
        page.show();
        test::MessageRecorder messages;
        click(page.syncBtn);
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown[0].icon, msg::Icon::Warning);
        QVERIFY(messages.texts()[0].contains("店铺ID"));
        QVERIFY(!page.syncRunning());
        QVERIFY(!page.syncGauge->isVisible());
        // Tasks are waited for, so a late request would still be counted.
        QVERIFY(cloud::WaitForTasks(5000));
        QVERIFY(cloud.requests(kPath).isEmpty());
    }

    void emptyTableSendsAnEmptyBody()
    {
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        // The empty table sends an empty body, not JSON with an empty rows list.
        cloud.on(kPath, "false");
        Goodsbrwsheet page(d->conn, state);
        page.show();
        test::MessageRecorder messages;
        click(page.syncBtn);
        QTRY_VERIFY_WITH_TIMEOUT(!page.syncRunning(), 10000);
        const auto sent = cloud.requests(kPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].body, QByteArray());
    }

    void pageClosedBeforeTheReply()
    {
        smallTable();
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        // The 500 ms delay lets the page be deleted while the request is still out.
        cloud.on(kPath, {.body = "true", .delayMs = 500});
        test::MessageRecorder messages;
        {
            auto* page = new Goodsbrwsheet(d->conn, state);
            page->show();
            click(page->syncBtn);
            QVERIFY(page->syncRunning());
            // Deleted while running: the request still goes out, but no message is shown
            // afterwards.
            delete page;
        }
        QVERIFY(cloud::WaitForTasks(10000));
        // A short wait lets a queued reply handler run before the check.
        QTest::qWait(50);
        QVERIFY(messages.shown.isEmpty());
        QCOMPARE(cloud.requests(kPath).size(), 1);
    }

    void unreadableDatabaseSendsNothing()
    {
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        cloud.on(kPath, "true");
        // Called directly with a path in a folder that does not exist: the result carries a
        // database error and nothing is sent.
        const goodsupload::Result r =
            goodsupload::upload({d->folder.file("missing/dat.db"), d->folder.currentKey(), "S21", QDate::currentDate()});
        QVERIFY(!r.sent());
        QVERIFY(!r.dbError.isEmpty());
        QVERIFY(cloud.requests(kPath).isEmpty());
    }
};

QTEST_MAIN(TestGoodsUpload)
#include "tst_goodsupload.moc"
