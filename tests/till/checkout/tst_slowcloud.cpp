// The till with a slow or mute cloud, driven by keys as a cashier works: a checkout hands the
// screen back at once while its upload waits for the cloud, the next sale is scanned and stored
// meanwhile, and both orders are marked sent when the replies come; a scan payment whose reply is
// late shows its wait window over a live sale screen, Esc ends the wait, and the retry of that
// sale sends the same serial number. Runs under offscreen and under xcb.
#include "common/cloudtask.h"
#include "store/db.h"
#include "tests/support/dblocks.h"
#include "tests/support/dialogs.h"
#include "tests/support/fakecloud.h"
#include "tests/support/keys.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/payments/paywaitform.h"
#include "till/sale/mainform.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace tl;

namespace {

using test::focused;
using test::checked::press;
using test::checked::typeText;

const QByteArray kCode = "134567890123456789";
const QString kUnknownPayment = "未能确认支付结果，请查看顾客手机：顾客是否已付款？";

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

QString serialOf(const test::RecordedRequest& r)
{
    return QJsonDocument::fromJson(r.body).object().value("serial_number").toString();
}

}  // namespace

class TestSlowCloud : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    std::unique_ptr<test::FakeCloud> cloud;
    std::unique_ptr<test::MessageRecorder> messages;
    std::unique_ptr<till::TillApp> app;
    till::TmainForm* form = nullptr;

    QVariant scalar(const QString& sql)
    {
        db::Query q(form->dm().ZConnection);
        db::OpenQuerySQL(q, sql);
        return q.isEmpty() ? QVariant() : q.value(0);
    }
    int orders() { return scalar("select count(*) from orderlist").toInt(); }
    int sentOrders() { return scalar("select count(*) from orderlist where send=-1").toInt(); }

    // What a window manager does when a dialog closes: the sale screen is active again.
    void settle()
    {
        QTRY_VERIFY(!QApplication::activeModalWidget());
        if (!form->isActiveWindow()) {
            form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form));
        }
    }
    // A scanner: the code and Enter into the goods input, which has the focus.
    void scan(const QString& code)
    {
        QCOMPARE(focused(), form->barcodeinputEdit);
        typeText(code);
        press(Qt::Key_Return);
    }
    // Enter on the empty goods input ends the goods; Enter on the member edit goes on to the cash.
    void toCash()
    {
        press(Qt::Key_Return);
        if (focused() == form->cardNoEdit)
            press(Qt::Key_Return);
        QCOMPARE(focused(), form->receivemoneyEdit);
    }
    // Cash that covers the payable, then Page Down.
    void payCash(const QString& cash)
    {
        toCash();
        typeText(cash);
        press(Qt::Key_Return);
        QCOMPARE(focused(), form->checkoutBtn);
        press(Qt::Key_PageDown);
    }
    // The other amount by WeChat, the mode set as the pay-mode dialog leaves it (a failed scan
    // payment left the focus in the cash edit already).
    void tenderWeChat(const QString& other)
    {
        if (focused() != form->receivemoneyEdit)
            toCash();
        form->yinlianEdit->blockSignals(true);
        form->Label11->setText("微信支付");
        form->yinlianEdit->setText(other);
        form->yinlianEdit->blockSignals(false);
        form->receivemoneyEdit->setText("0");
        form->checkoutBtn->setFocus();
        QCOMPARE(focused(), form->checkoutBtn);
    }

private slots:
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        db::Connection c;
        c.open(folder->dbPath(), folder->currentKey());
        c.execScript("insert into goods(goods_id,barcode,name,price,costprice,amount,ifdis,ifaddup)"
                     " values (1,'690001','可乐',12.5,6,50,-1,-1),(2,'690002','饼干',7,4,50,-1,-1)");
        c.close();
        cloud = std::make_unique<test::FakeCloud>();
        QVERIFY(cloud->startTls());
        cloud->on("/common/shop/check_network", "1");
        messages = std::make_unique<test::MessageRecorder>();
        app = std::make_unique<till::TillApp>();
        test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
        QCOMPARE(till::startTill(folder->path(), *app), till::StartResult::Started);
        form = app->mainForm.get();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QTRY_VERIFY(till::IsOnline.load());
        till::ShopId = "S1";
        till::Shop.shopname = "小店";
        till::PrintOff = true;
        form->barcodeinputEdit->setFocus();
    }
    void cleanup()
    {
        cloud->stop();   // cuts every delayed reply short, so the workers end
        QVERIFY(cloud::WaitForTasks(20000));
        app.reset();
        messages.reset();
        cloud.reset();
        folder.reset();
    }

    // The upload is answered after 8 s: the screen is back at once, the next customer's sale is
    // scanned and stored meanwhile, and each order is marked sent when its reply comes.
    void nextSaleWhileUploadWaits()
    {
        cloud->on("/common/order/add", {.body = "true", .delayMs = 8000});
        scan("690001");
        QElapsedTimer clock;
        clock.start();
        payCash("20");
        QCOMPARE(orders(), 1);
        const QString first = till::OrderNo;
        QCOMPARE(form->statusPanel1->text(), QString("处理完毕，等待下一位顾客"));
        QCOMPARE(focused(), form->barcodeinputEdit);
        scan("690002");
        const qint64 nextScan = clock.elapsed();
        QCOMPARE(form->Sale.count(), 1);
        payCash("10");
        const qint64 bothStored = clock.elapsed();
        QCOMPARE(orders(), 2);
        QVERIFY(till::OrderNo != first);
        qInfo("upload answered after 8 s: next customer's goods on screen after %lld ms, second sale stored after %lld ms",
              nextScan, bothStored);
        QVERIFY2(bothStored < 4000, qPrintable(QString::number(bothStored)));
        QCOMPARE(sentOrders(), 0);   // the replies are still out
        QTRY_COMPARE_WITH_TIMEOUT(sentOrders(), 2, 20000);
        QCOMPARE(cloud->requests("/common/order/add").size(), 2);
    }

    // A database tool reads the file while an upload waits 8 s for the cloud and again after the
    // upload marked the order sent on a connection of its own: the till keeps its lock, so the
    // tool's close never removes the journal, and the next sale reaches the file other programs read.
    void otherProgramReadsWhileUploadWaits()
    {
        if (!test::canListLocks())
            QSKIP("no /proc/locks");
        cloud->on("/common/order/add", {.body = "true", .delayMs = 8000});
        scan("690001");
        payCash("20");
        QCOMPARE(orders(), 1);
        QCOMPARE(folder->readByOtherProgram("select count(*) from orderlist"), QString("1"));
        QTRY_COMPARE_WITH_TIMEOUT(sentOrders(), 1, 20000);
        QVERIFY(test::holdsSharedLock(QCoreApplication::applicationPid(), folder->dbPath()));
        QCOMPARE(folder->readByOtherProgram("select count(*) from orderlist where send=-1"), QString("1"));
        scan("690002");
        payCash("10");
        QCOMPARE(orders(), 2);
        QCOMPARE(folder->readByOtherProgram("select count(*) from orderlist"), QString("2"));
        QTRY_COMPARE_WITH_TIMEOUT(sentOrders(), 2, 20000);
        QCOMPARE(folder->readByOtherProgram("select count(*) from orderlist where send=-1"), QString("2"));
    }

    // A cloud that accepts the upload and never answers: the screen is back at once, the order
    // stays unsent for the batch upload, and the till sells on.
    void cloudNeverAnswers()
    {
        cloud->on("/common/order/add", {.body = "true", .delayMs = 600000});
        scan("690001");
        QElapsedTimer clock;
        clock.start();
        payCash("20");
        const qint64 reset = clock.elapsed();
        qInfo("upload never answered: sale screen reset after %lld ms", reset);
        QVERIFY2(reset < 3000, qPrintable(QString::number(reset)));
        QCOMPARE(orders(), 1);
        QCOMPARE(form->Sale.count(), 0);
        scan("690002");
        payCash("10");
        QCOMPARE(orders(), 2);
        QTRY_COMPARE(cloud->requests("/common/order/add").size(), 2);
        QCOMPARE(sentOrders(), 0);
    }

    // A scan payment whose outcome stays unknown and that the cashier answers "否": the retry of
    // the same sale sends the same serial number, so the cloud can refuse a second charge.
    void retryKeepsSerialNumber_data()
    {
        QTest::addColumn<bool>("escape");   // the reply is late and the cashier presses Esc
        QTest::newRow("late reply, Esc") << true;
        QTest::newRow("empty reply") << false;
    }
    void retryKeepsSerialNumber()
    {
        QFETCH(bool, escape);
        // Late: the reply would say paid, but the cashier stops waiting first. Else an empty reply.
        cloud->on("/pay/wx/scan", escape ? test::CloudReply{.body = "{\"success\":\"true\"}", .delayMs = 600000}
                                         : test::CloudReply{.body = ""});
        scan("690001");
        tenderWeChat("12.5");
        messages->inputs = {kCode};
        messages->answers = {msg::Answer::Ok, msg::Answer::No};
        bool waited = false;
        int paintsWhileWaiting = 0;
        if (escape) {
            test::whenModalShown<till::TFrmPaySend>([&](till::TFrmPaySend& w) {
                waited = true;
                QTRY_COMPARE(cloud->requests("/pay/wx/scan").size(), 1);
                // The sale screen keeps painting while the request is out.
                PaintCounter counter;
                form->installEventFilter(&counter);
                form->update();
                QTRY_VERIFY(counter.paints > 0);
                form->removeEventFilter(&counter);
                paintsWhileWaiting = counter.paints;
                QVERIFY(w.isVisible());
                QTest::keyClick(&w, Qt::Key_Escape);
            });
        }
        QElapsedTimer clock;
        clock.start();
        press(Qt::Key_PageDown);
        QCOMPARE(waited, escape);
        if (escape) {
            QVERIFY(paintsWhileWaiting > 0);
            QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        }
        QVERIFY2(messages->contains(kUnknownPayment), qPrintable(messages->texts().join('|')));
        QCOMPARE(orders(), 0);
        QCOMPARE(form->statusPanel3->text(), QString("微信支付失败,请使用现金结账"));
        QCOMPARE(form->Sale.count(), 1);
        QVERIFY(!QFile::exists(folder->file("scanpay.json")));
        settle();

        // The retry: the cloud answers at once now.
        cloud->on("/pay/wx/scan", "{\"success\":\"true\"}");
        tenderWeChat("12.5");
        messages->shown.clear();
        messages->inputs = {kCode};
        messages->answers = {msg::Answer::Ok};
        press(Qt::Key_PageDown);
        QCOMPARE(orders(), 1);
        const QList<test::RecordedRequest> scans = cloud->requests("/pay/wx/scan");
        QCOMPARE(scans.size(), 2);
        QCOMPARE(serialOf(scans[0]).size(), 11);
        QCOMPARE(serialOf(scans[1]), serialOf(scans[0]));
        QCOMPARE(scalar("select order_id from orderlist").toString(), serialOf(scans[0]));
        QCOMPARE(scalar("select weixin from orderlist").toDouble(), 12.5);

        // The next sale is a new one with a number of its own.
        settle();
        form->barcodeinputEdit->setFocus();
        scan("690002");
        tenderWeChat("7");
        messages->inputs = {kCode};
        press(Qt::Key_PageDown);
        QCOMPARE(orders(), 2);
        QVERIFY(serialOf(cloud->requests("/pay/wx/scan").value(2)) != serialOf(scans[0]));
    }

    // A sale given up after an unknown payment (its lines deleted) does not pass its number on.
    void abandonedSaleGetsNewNumber()
    {
        cloud->on("/pay/wx/scan", "");
        scan("690001");
        tenderWeChat("12.5");
        messages->inputs = {kCode};
        messages->answers = {msg::Answer::Ok, msg::Answer::No};
        press(Qt::Key_PageDown);
        QCOMPARE(orders(), 0);
        settle();
        form->barcodeinputEdit->setFocus();
        press(Qt::Key_Delete);
        QCOMPARE(form->Sale.count(), 0);
        form->barcodeinputEdit->setFocus();
        scan("690002");
        cloud->on("/pay/wx/scan", "{\"success\":\"true\"}");
        tenderWeChat("7");
        messages->inputs = {kCode};
        messages->answers = {};
        QTest::qWait(1100);   // order numbers count seconds
        press(Qt::Key_PageDown);
        QCOMPARE(orders(), 1);
        const auto scans = cloud->requests("/pay/wx/scan");
        QCOMPARE(scans.size(), 2);
        QVERIFY(serialOf(scans[1]) != serialOf(scans[0]));
    }

    // A late voucher answer: the checkout waits for it, the cashier gives it up with Esc and the
    // payable stays; an answer in time lowers the payable.
    void voucherCheck()
    {
        till::Services["微信优惠券"] = true;
        form->yhqEdt->setEnabled(true);
        cloud->on("/wx/voucher/query_one_voucher", {.body = "{\"success\":\"true\",\"money\":\"5\"}", .delayMs = 600000});
        scan("690001");
        QCoreApplication::processEvents();   // the goods input's leave handlers run first
        form->yhqEdt->setFocus();
        QTRY_COMPARE(focused(), form->yhqEdt);
        typeText("V1");
        press(Qt::Key_Return);
        QTRY_COMPARE(cloud->requests("/wx/voucher/query_one_voucher").size(), 1);
        QVERIFY(!form->checkoutBtn->isEnabled());
        form->printBtnClick();   // Page Down meanwhile stores nothing
        QCOMPARE(orders(), 0);
        QCOMPARE(form->statusPanel1->text(), QString("正在等待云端回复，按Esc取消"));
        QVERIFY(focused());
        press(Qt::Key_Escape);
        QVERIFY(form->checkoutBtn->isEnabled());
        QCOMPARE(form->realmoneyEdit->text(), QString("12.50"));
        QCOMPARE(form->statusPanel1->text(), QString("优惠券查询已取消"));

        cloud->on("/wx/voucher/query_one_voucher", "{\"success\":\"true\",\"money\":\"5\"}");
        form->yhqEdt->setFocus();
        press(Qt::Key_Return);
        QTRY_COMPARE(form->realmoneyEdit->text(), QString("7.50"));
        QVERIFY(form->checkoutBtn->isEnabled());
    }
};

QTEST_MAIN(TestSlowCloud)
#include "tst_slowcloud.moc"
