// Scan payments and refunds at the real sale screen against the fake cloud: the exact requests,
// every kind of reply, the wait window and its questions, refunds, and the kept payment that
// carries collected money to the stored sale.
#include "common/getandpost.h"
#include "store/db.h"
#include "tests/support/keys.h"
#include "tests/support/dialogs.h"
#include "tests/support/fakecloud.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/checkout/saveorder.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/payments/keptpayment.h"
#include "till/payments/paymodeform.h"
#include "till/payments/paywaitform.h"
#include "till/sale/mainform.h"

#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace tl;

namespace {

using test::focused;
using test::press;
// Drives the real sale screen of a running till against a fake cloud to test scan payments and
// refunds end to end. Each test slot gets a fresh program folder with two goods, a fake TLS cloud,
// a message recorder and a started till from init(), and cleanup() tears them down again. A test
// tenders an amount, queues the code and the answers the recorder should give, presses PageDown to
// check out, then checks the requests the cloud received, the questions shown, the stored orders
// and whether the kept payment record is still on disk. Tests that inspect modal windows register
// their handlers before the key press that opens them.
const QByteArray kCode = "134567890123456789";
// The question the till shows when it cannot tell whether a payment went through; tests check
// whether it appears in the recorded texts.
const QString kUnknownPayment = "未能确认支付结果，请查看顾客手机：顾客是否已付款？";

}  // namespace

// Each slot below runs between init() and cleanup(), so every test starts with an empty order
// list, 50 of each goods and no kept payment record.
class TestScanPayments : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    // Requests the till sends are recorded here until the cloud is reset, so counts taken after a
    // till restart still include the requests sent before it.
    std::unique_ptr<test::FakeCloud> cloud;
    // Feeds queued inputs to the till's input boxes and queued answers to its questions, and
    // records every message shown.
    std::unique_ptr<test::MessageRecorder> messages;
    // Reset before the cloud and folder in cleanup(), so the till shuts down while the folder and
    // cloud it uses still exist.
    std::unique_ptr<till::TillApp> app;
    // Taken when the fixture is built so cleanup() can restore it after tests that set the limit
    // to 0.
    const int saveWaitLimit = till::saveWaitLimit();
    // Points into app; it dangles after app.reset() until startTill() assigns it again.
    till::TmainForm* form = nullptr;

    // The main form's own connection, so queries see exactly what the till has written.
    db::Connection& conn() { return form->dm().ZConnection; }
    QVariant scalar(const QString& sql)
    {
        db::Query q(conn());
        db::OpenQuerySQL(q, sql);
        return q.isEmpty() ? QVariant() : q.value(0);
    }
    // Counts stored sales; a successful checkout adds exactly one row.
    int orders() { return scalar("select count(*) from orderlist").toInt(); }
    // True while the kept payment record exists; the till removes it once the sale is stored or
    // the payment is dropped.
    bool keptFile() { return QFile::exists(folder->file("scanpay.json")); }
    // Requests of scan payments and refunds (the till's start-up asks the cloud other things).
    int payRequests()
    {
        // Each matching path adds 1 through the bool-to-int conversion.
        int n = 0;
        for (const auto& r : cloud->requests())
            n += r.path.startsWith("/pay/");
        return n;
    }

    // Answers the login prompt before starting, then waits until the form is active and the till
    // reports online, so key presses reach the form and payments are not refused as offline.
    void startTill()
    {
        app = std::make_unique<till::TillApp>();
        test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
        QCOMPARE(till::startTill(folder->path(), *app), till::StartResult::Started);
        form = app->mainForm.get();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QTRY_VERIFY(till::IsOnline.load());
        // The shop id and name are set after start-up and appear in every request body, as "S1"
        // and in the product text checked by scanBody().
        till::ShopId = "S1";
        till::Shop.shopname = "小店";
        // Keeps checkouts from printing receipts during the tests.
        till::PrintOff = true;
    }
    // Typing into the barcode field and pressing Return is how the form adds goods, so the same
    // path is used as by a cashier.
    void scan(const QString& code)
    {
        form->barcodeinputEdit->setFocus();
        QTest::keyClicks(form->barcodeinputEdit, code);
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Return);
    }
    // A new sale of goods 1 (12.50) by keys: scanned, Enter to the cash field.
    void newSaleToCash()
    {
        // Clearing the list, the sale lines and the totals gives a fresh sale even after an
        // earlier one in the same test.
        form->ListView->clear();
        form->Sale.clear();
        form->recount();
        scan("690001");
        form->barcodeinputEdit->setFocus();
        press(Qt::Key_Return);
        // The card number field may take the focus after the first Enter; a second Enter moves on
        // to the cash field.
        if (focused() == form->cardNoEdit)
            press(Qt::Key_Return);
        QCOMPARE(focused(), form->receivemoneyEdit);
    }
    // Goods 1 (12.50) tendered: `other` under `mode`, the rest in cash.
    void tender(const QString& mode, const QString& other)
    {
        scan("690001");
        form->barcodeinputEdit->setFocus();
        press(Qt::Key_Return);
        form->yinlianEdit->blockSignals(true);
        form->Label11->setText(mode);
        form->yinlianEdit->setText(other);
        form->yinlianEdit->blockSignals(false);
        form->receivemoneyEdit->setText(QString::number(12.5 - other.toDouble()));
        form->checkoutBtn->setFocus();
    }
    // A return of one goods 2 (7.00) of the receipt "R0001" to be refunded by scan.
    void returnLine(int payState)
    {
        // Turns the scanned line into a return: quantity -1, amount -7.00 and the Returned marker,
        // then recounts the totals.
        scan("690002");
        form->Sale.at(0)[till::SaleLine::Quantity] = "-1";
        form->Sale.at(0)[till::SaleLine::Amount] = "-7.00";
        form->Sale.at(0).marker = till::SaleLine::Returned;
        form->recount();
        // payState 2 leads to the WeChat refund path and 3 to the Alipay one, as refunds() chooses
        // its path; ScanPayNo becomes the serial_number of the refund request.
        till::PayState = payState;
        till::ScanPayNo = "R0001";
        form->barcodeinputEdit->setFocus();
        press(Qt::Key_Return);
        form->receivemoneyEdit->setText("0");
        form->checkoutBtn->setFocus();
    }
    // Counts status polls sent by the wait window.
    int polls() { return cloud->requests("/pay/wx/query_order").size(); }
    // A WeChat payment the customer must confirm on the phone: the scan answers "非免密" with
    // the trade number "T1".
    void confirmOnPhone(const QList<test::CloudReply>& pollReplies)
    {
        // The scan is refused with msg "非免密" and a trade number, which sends the till into the
        // wait window polling with order_id "T1"; the poll replies are used in the given order.
        cloud->on("/pay/wx/scan", "{\"success\":\"false\",\"msg\":\"非免密\",\"out_trade_no\":\"T1\"}");
        cloud->onSequence("/pay/wx/query_order", pollReplies);
        // The whole 12.50 goes to WeChat with no cash, and the code is queued; the caller presses
        // PageDown after setting up its window handlers.
        tender("微信支付", "12.5");
        messages->inputs = {kCode};
    }
    // The wait ended unpaid: the sale stays, the payment is forgotten.
    void verifyUnpaid()
    {
        // No order, no record, the failure text, the WeChat amount reset to "0" and the goods line
        // still in the sale.
        QCOMPARE(orders(), 0);
        QVERIFY(!keptFile());
        QCOMPARE(form->statusPanel3->text(), QString("微信支付失败,请使用现金结账"));
        QCOMPARE(form->yinlianEdit->text(), QString("0"));
        QCOMPARE(form->Sale.count(), 1);
    }
    // Exactly one scan request shows that polling settles the payment without scanning again.
    void verifyPaid()
    {
        QCOMPARE(orders(), 1);
        QCOMPARE(scalar("select weixin from orderlist").toDouble(), 12.5);
        QVERIFY(!keptFile());
        QCOMPARE(cloud->requests("/pay/wx/scan").size(), 1);
    }
    // Builds the exact bytes the till must send, keys in this order; it reads CurrentUser and
    // OrderNo when called, so call it after the checkout to get the number that sale used.
    QByteArray scanBody(const QByteArray& product, const QByteArray& price, const QByteArray& card)
    {
        return "{\"product\":\"" + product + "\",\"price\":\"" + price + "\",\"auth_code\":\"" + kCode +
               "\",\"shopid\":\"S1\",\"fendian\":\"0\",\"seller\":\"" + till::CurrentUser.toUtf8() + "\",\"card_id\":\"" + card +
               "\",\"serial_number\":\"" + till::OrderNo.toUtf8() + "\"}";
    }

private slots:
    void init()
    {
        // A fresh folder per test; the goods are written directly into its database before the
        // till opens it, each with 50 in stock.
        folder = std::make_unique<test::ProgramFolder>();
        db::Connection c;
        c.open(folder->dbPath(), folder->currentKey());
        c.execScript("insert into goods(goods_id,barcode,name,price,costprice,amount,ifdis,ifaddup)"
                     " values (1,'690001','可乐',12.5,6,50,-1,-1),(2,'690002','饼干',7,4,50,-1,-1)");
        c.close();
        cloud = std::make_unique<test::FakeCloud>();
        // The fake cloud serves TLS, as the till's requests expect.
        QVERIFY(cloud->startTls());
        // The start-up online check finds the cloud, so nothing later sets the till offline.
        cloud->on("/common/shop/check_network", "1");
        http::Options o = http::options();
        // A 1 s receive timeout makes a reply delayed by 9 s count as lost, as the "late, yes" row
        // of scanReplies relies on.
        o.receiveTimeoutMs = 1000;
        http::setOptions(o);
        messages = std::make_unique<test::MessageRecorder>();
        // Short wait window timings keep the tests fast: 60 ms between polls, which waitNotPaid's
        // 400 ms pause counts as several intervals; waitUnknown sets its own.
        till::TFrmPayWait::setTimings(60, 5000);
        startTill();
    }
    void cleanup()
    {
        app.reset();
        messages.reset();
        cloud.reset();
        folder.reset();
        // Restores the wait window timings and the save wait limit, which are process-wide and
        // would otherwise carry into the next test.
        till::TFrmPayWait::setTimings(15000, 60000);
        till::setSaveWaitLimit(saveWaitLimit);
    }

    // The exact request of a scan payment; the amount is rounded to fen and written back first.
    void requestBodies_data()
    {
        // WeChat is sent the price in fen ("1250") and Alipay in yuan ("12.5"); 1.005 is rounded
        // to 1.01 before sending and stored as shownAfter.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("member");
        QTest::addColumn<QString>("shownAfter");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("product");
        QTest::addColumn<QByteArray>("price");
        QTest::newRow("wechat 12.50") << "微信支付" << "12.50" << false << "12.5" << QByteArray("/pay/wx/scan")
                                      << QByteArray("小店的微信支付订单") << QByteArray("1250");
        QTest::newRow("alipay 12.50") << "支付宝支付" << "12.50" << false << "12.5" << QByteArray("/pay/ali/scan")
                                      << QByteArray("小店的支付宝支付订单") << QByteArray("12.5");
        QTest::newRow("wechat member") << "微信支付" << "12.5" << true << "12.5" << QByteArray("/pay/wx/scan")
                                       << QByteArray("小店的微信支付订单") << QByteArray("1250");
        QTest::newRow("wechat 1.005") << "微信支付" << "1.005" << false << "1.01" << QByteArray("/pay/wx/scan")
                                      << QByteArray("小店的微信支付订单") << QByteArray("101");
        QTest::newRow("alipay 1.005") << "支付宝支付" << "1.005" << false << "1.01" << QByteArray("/pay/ali/scan")
                                      << QByteArray("小店的支付宝支付订单") << QByteArray("1.01");
    }
    void requestBodies()
    {
        QFETCH(QString, mode);
        QFETCH(QString, other);
        QFETCH(bool, member);
        QFETCH(QString, shownAfter);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, product);
        QFETCH(QByteArray, price);
        // The scan always succeeds here, so only the request and the stored amount vary by row.
        cloud->on(path, "{\"success\":\"true\"}");
        tender(mode, other);
        // Set after tender() so the member card goes into card_id of the request.
        if (member)
            till::MemberCardId = "M01";
        messages->inputs = {kCode};
        press(Qt::Key_PageDown);
        const auto sent = cloud->requests(path);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].body, scanBody(product, price, member ? "M01" : ""));
        // A single message, the code input box captioned with the mode, shows that no other
        // question was asked.
        QCOMPARE(messages->shown.size(), 1);
        QCOMPARE(messages->shown[0].caption, mode);
        QCOMPARE(messages->shown[0].text, mode == "微信支付" ? QString("请扫描顾客微信支付二维码：") : QString("请扫描顾客支付宝支付二维码："));
        QCOMPARE(orders(), 1);
        const char* column = mode == "微信支付" ? "weixin" : "zhifb";
        // The rounded amount is written back into the sale before it is stored, e.g. "1.005" is
        // stored as "1.01".
        QCOMPARE(scalar(QString("select %1 from orderlist").arg(column)).toString(), shownAfter);
        // The status text after a successful checkout.
        QCOMPARE(form->statusPanel3->text(), QString("销售:"));
        QVERIFY(!keptFile());
    }

    // Nothing goes to the cloud for an amount of 0 or a mode that is only a label.
    void noRequest_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("column");
        // Each row names the orderlist column its mode is booked to; the stored amount must equal
        // what was tendered, with no code asked for.
        QTest::newRow("wechat 0") << "微信支付" << "0" << "weixin";
        QTest::newRow("bank card") << "银联支付" << "12.5" << "yinlian";
        QTest::newRow("wechat transfer") << "微信转账" << "12.5" << "wxtransfer";
        QTest::newRow("alipay transfer") << "支付宝转账" << "2" << "alitransfer";
    }
    void noRequest()
    {
        QFETCH(QString, mode);
        QFETCH(QString, other);
        QFETCH(QString, column);
        tender(mode, other);
        press(Qt::Key_PageDown);
        // No input box was shown, so no code was asked for.
        QVERIFY(messages->shown.isEmpty());
        QCOMPARE(payRequests(), 0);
        QCOMPARE(orders(), 1);
        QCOMPARE(scalar("select " + column + " from orderlist").toDouble(), other.toDouble());
    }

    // Every kind of reply to the scan: paid, refused, or unknown (the cashier asks the customer).
    void scanReplies_data()
    {
        // reply is what the fake cloud returns to the scan; asked says whether kUnknownPayment is
        // shown; paid says whether the sale is stored.
        QTest::addColumn<test::CloudReply>("reply");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("yes");   // the answer to the question
        QTest::addColumn<bool>("paid");
        auto r = [](const QByteArray& body) { return test::CloudReply{.body = body}; };
        QTest::newRow("true as text") << r("{\"success\":\"true\"}") << false << false << true;
        QTest::newRow("true as boolean") << r("{\"success\":true,\"msg\":\"ok\"}") << false << false << true;
        // "非免密" without a trade number cannot be polled, so the cashier is asked instead of a wait
        // window opening.
        QTest::newRow("password-free refused, no trade number, yes") << r("{\"success\":\"false\",\"msg\":\"非免密\"}") << true << true << true;
        QTest::newRow("password-free refused, no trade number, no") << r("{\"success\":\"false\",\"msg\":\"非免密\"}") << true << false << false;
        // A readable refusal with any other message fails at once, without asking.
        QTest::newRow("other msg") << r("{\"success\":\"false\",\"msg\":\"余额不足\"}") << false << false << false;
        QTest::newRow("success only, false") << r("{\"success\":false}") << false << false << false;
        // The plain text "fail" is also taken as a refusal without asking.
        QTest::newRow("fail") << r("fail") << false << false << false;
        // Replies that cannot be read, lack a success field, come back empty, fail with 500, are
        // dropped or arrive after the 1 s receive timeout all leave the result unknown, so the
        // cashier's answer decides.
        QTest::newRow("half a JSON, yes") << r("{\"success\":\"tr") << true << true << true;
        QTest::newRow("no success field, no") << r("{\"msg\":\"ok\"}") << true << false << false;
        QTest::newRow("empty 200, no") << r("") << true << false << false;
        QTest::newRow("500, yes") << test::CloudReply{.body = "{\"success\":\"true\"}", .status = 500} << true << true << true;
        QTest::newRow("dropped, no") << test::CloudReply{.body = "{\"success\":\"tr", .drop = true} << true << false << false;
        QTest::newRow("late, yes") << test::CloudReply{.body = "{\"success\":\"true\"}", .delayMs = 9000} << true << true << true;
    }
    void scanReplies()
    {
        QFETCH(test::CloudReply, reply);
        QFETCH(bool, asked);
        QFETCH(bool, yes);
        QFETCH(bool, paid);
        cloud->on("/pay/wx/scan", reply);
        // 10 goes to WeChat and 2.5 to cash, so a paid sale stores 10.0 in weixin.
        tender("微信支付", "10");
        messages->inputs = {kCode};
        // The queue holds an Ok ahead of the yes or no given to kUnknownPayment.
        messages->answers = {msg::Answer::Ok, yes ? msg::Answer::Yes : msg::Answer::No};
        press(Qt::Key_PageDown);
        QCOMPARE(cloud->requests("/pay/wx/scan").size(), 1);
        QCOMPARE(messages->texts().contains(kUnknownPayment), asked);
        QCOMPARE(orders(), paid ? 1 : 0);
        QVERIFY(!keptFile());
        if (paid) {
            QCOMPARE(scalar("select weixin from orderlist").toDouble(), 10.0);
            // The stored sale carries the same number that was sent as serial_number.
            QCOMPARE(scalar("select order_id from orderlist").toString(), till::OrderNo);
        } else {
            QCOMPARE(form->statusPanel3->text(), QString("微信支付失败,请使用现金结账"));
            QCOMPARE(form->yinlianEdit->text(), QString("0"));
            QCOMPARE(form->Sale.count(), 1);
            // After a failure the focus returns to the cash field so the cashier can take the rest
            // in cash.
            QCOMPARE(focused(), form->receivemoneyEdit);
        }
    }

    void inputBoxCancelled()
    {
        cloud->on("/pay/ali/scan", "{\"success\":\"true\"}");
        tender("支付宝支付", "12.5");
        // The Cancel answer closes the code input box, so the queued code is never used and
        // nothing is sent.
        messages->answers = {msg::Answer::Cancel};
        messages->inputs = {kCode};
        press(Qt::Key_PageDown);
        QCOMPARE(payRequests(), 0);
        QCOMPARE(form->statusPanel3->text(), QString("支付宝支付失败,请使用现金结账"));
        QCOMPARE(form->yinlianEdit->text(), QString("0"));
        QCOMPARE(orders(), 0);
        QVERIFY(!keptFile());
    }

    // The record cannot be written: nothing is sent and the payment fails.
    void keptPaymentNotWritable()
    {
        // A directory under the name scanpay.json.tmp makes writing the record fail; since no
        // request then goes out, the record must be written before the scan is sent.
        QVERIFY(QDir(folder->path()).mkdir("scanpay.json.tmp"));
        cloud->on("/pay/wx/scan", "{\"success\":\"true\"}");
        tender("微信支付", "12.5");
        messages->inputs = {kCode};
        press(Qt::Key_PageDown);
        QCOMPARE(payRequests(), 0);
        QVERIFY(messages->contains("无法保存收款记录"));
        QCOMPARE(form->statusPanel3->text(), QString("微信支付失败,请使用现金结账"));
        QCOMPARE(orders(), 0);
    }

    // A record that cannot be read is moved aside under a name of its own, an earlier damaged one
    // stays as it was, and the cashier is told at start.
    void damagedRecordKept()
    {
        // The till is shut down first so the files are in place when it starts again.
        app.reset();
        auto write = [this](const QString& name, const QByteArray& bytes) {
            QFile f(folder->file(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        // With scanpay.bad taken, the damaged record must be moved to scanpay.2.bad and the
        // earlier file must stay unchanged.
        write("scanpay.bad", "earlier record");
        write("scanpay.json", "{\"kind\":\"pay\",\"mode\":\"微信支付\",\"fen\":\"12");   // cut off by a crash
        // Globals left by the previous start are cleared, and the recorder is emptied so only the
        // start-up message is checked.
        till::resetGlobals();
        messages->shown.clear();
        startTill();
        const QString moved = QDir(folder->path()).filePath("scanpay.2.bad");
        // The message gives the path of the moved file in native separators.
        QCOMPARE(messages->texts(), QStringList{"收款记录无法读取，已另存为 " + QDir::toNativeSeparators(moved) + "，请核对是否已收款"});
        QVERIFY(!keptFile());
        auto read = [this](const QString& name) {
            QFile f(folder->file(name));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
        };
        QCOMPARE(read("scanpay.bad"), QByteArray("earlier record"));
        QVERIFY(read("scanpay.2.bad").startsWith("{\"kind\":\"pay\""));
        // An unreadable record restores no sale and leaves the form unlocked.
        QVERIFY(form->Sale.isEmpty());
        QVERIFY(!form->kept);
    }

    // Refunds of a return paid by scan: the exact request, what the replies mean, and how the
    // refunded money is booked.
    void refunds_data()
    {
        QTest::addColumn<int>("payState");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QList<msg::Answer>>("answers");
        QTest::addColumn<bool>("refunded");
        using A = msg::Answer;
        const QString unknown = "未能确认退款结果，请查看顾客手机：顾客是否已收到退款？";
        // The WeChat refund accepts the bare body "true"; Alipay accepts {"success":"true"}.
        QTest::newRow("wechat plain true") << 2 << true << QByteArray("true") << QStringList{} << QList<A>{} << true;
        QTest::newRow("alipay success") << 3 << true << QByteArray("{\"success\":\"true\"}") << QStringList{} << QList<A>{} << true;
        // The word true inside msg does not count as success: the refund fails and the cash
        // question is refused.
        QTest::newRow("false with true in msg") << 2 << true << QByteArray("{\"success\":\"false\",\"msg\":\"true refund refused\"}")
                                                << QStringList{"微信退款失败!是否要使用现金退款重新结账？"} << QList<A>{A::No} << false;
        // Offline, no request is sent at all and the refund counts as failed.
        QTest::newRow("offline") << 3 << false << QByteArray("true") << QStringList{"支付宝退款失败!是否要使用现金退款重新结账？"}
                                 << QList<A>{A::No} << false;
        // An empty reply leaves the result unknown; a yes stores the refund, a no leads on to the
        // cash question.
        QTest::newRow("empty, customer got it") << 2 << true << QByteArray() << QStringList{unknown} << QList<A>{A::Yes} << true;
        QTest::newRow("empty, customer did not") << 2 << true << QByteArray()
                                                 << QStringList{unknown, "微信退款失败!是否要使用现金退款重新结账？"}
                                                 << QList<A>{A::No, A::No} << false;
    }
    void refunds()
    {
        QFETCH(int, payState);
        QFETCH(bool, online);
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, questions);
        QFETCH(QList<msg::Answer>, answers);
        QFETCH(bool, refunded);
        const QString path = payState == 2 ? "/pay/wx/scan_refund" : "/pay/ali/scan_refund";
        cloud->on(path, reply);
        // Set before the return so the checkout sees the till offline in the "offline" row.
        till::IsOnline = online;
        returnLine(payState);
        messages->answers = answers;
        press(Qt::Key_PageDown);
        QCOMPARE(messages->texts(), questions);
        const auto sent = cloud->requests(path);
        QCOMPARE(sent.size(), online ? 1 : 0);
        if (online)
            QCOMPARE(sent[0].body, QByteArray("{\"shopid\":\"S1\",\"serial_number\":\"R0001\",\"refund_fee\":\"7\"}"));
        QVERIFY(!keptFile());
        if (!refunded) {
            QCOMPARE(orders(), 0);
            // PayState stays unchanged after a failed refund, so the next checkout tries the
            // refund again.
            QCOMPARE(till::PayState, payState);   // the next checkout tries again
            return;
        }
        QCOMPARE(orders(), 1);
        db::Query q(conn());
        db::OpenQuerySQL(q, "select total_money,cash,weixin,zhifb from orderlist");
        // The refund is booked as a negative sale: total -7, no cash and -7 in the column of the
        // scan mode.
        QCOMPARE(q.number("total_money"), -7.0);
        QCOMPARE(q.number("cash"), 0.0);
        QCOMPARE(q.number(payState == 2 ? "weixin" : "zhifb"), -7.0);
        // Returning one goods 2 puts it back in stock: 50 becomes 51.
        QCOMPARE(scalar("select amount from goods where goods_id=2").toDouble(), 51.0);
        // PayState goes back to 0 once the refund is stored.
        QCOMPARE(till::PayState, 0);
    }

    // The customer confirms on the phone: unreadable polls go on until the third says paid.
    void waitPaidOnThirdPoll()
    {
        // An empty body and a reply without success cannot be read, so polling goes on; the third
        // reply says paid.
        confirmOnPhone({test::CloudReply{.body = ""}, test::CloudReply{.body = "{\"msg\":\"处理中\"}"},
                        test::CloudReply{.body = "{\"success\":\"true\"}"}});
        QString keptState, keptTrade, caption;
        test::whenModalShown<till::TFrmPayWait>([&](till::TFrmPayWait& w) {
            // Read while the wait window is open: the record is already on disk in the Waiting
            // state with the trade number, so a crash at this point can still be resolved at
            // start.
            const auto k = till::readKeptPayment(folder->path());
            keptState = k && k->state == till::KeptPayment::State::Waiting ? "waiting" : "?";
            keptTrade = k ? k->tradeNo : QString();
            caption = w.Label1->text();
            // The handler holds here until the window closes by itself after the paid poll.
            QTRY_VERIFY(!w.isVisible());
        });
        press(Qt::Key_PageDown);
        QCOMPARE(keptState, QString("waiting"));
        QCOMPARE(keptTrade, QString("T1"));
        QCOMPARE(caption, QString("微信支付正在进行,请顾客在微信上完成支付"));
        QCOMPARE(polls(), 3);
        for (const auto& r : cloud->requests("/pay/wx/query_order"))
            QCOMPARE(r.body, QByteArray("{\"order_id\":\"T1\"}"));
        verifyPaid();
    }

    // A poll says not paid: "支付失败"; no poll while it is open; wait on, or give up.
    void waitNotPaid_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("继续等待") << true;
        QTest::newRow("放弃支付 by Esc") << false;
    }
    void waitNotPaid()
    {
        QFETCH(bool, keep);
        // The first poll says not paid ("USERPAYING"), which opens the question; the second reply,
        // used only if the cashier waits on, says paid.
        confirmOnPhone({test::CloudReply{.body = "{\"success\":\"false\",\"msg\":\"USERPAYING\"}"},
                        test::CloudReply{.body = "{\"success\":\"true\"}"}});
        int whileAsking = -1, asked = -1;
        QString caption, text;
        bool keepFocused = false;
        test::whenModalShown<till::TFrmPayWait>([&](till::TFrmPayWait& w) {
            // Registered inside the wait window handler so it catches the question that window
            // opens.
            test::whenModalShown<till::TFrmSelectDialog>([&](till::TFrmSelectDialog& q) {
                caption = q.windowTitle();
                text = q.Label1->text();
                // The button for waiting on has the focus, so Return keeps waiting and Escape
                // gives up.
                keepFocused = focused() == q.keepBtn;
                asked = polls();
                // At 60 ms between polls this pause spans several intervals; the count must not
                // grow, so polling stops while the question is open.
                QTest::qWait(400);   // several poll intervals
                whileAsking = polls();
                QTest::keyClick(focused(), keep ? Qt::Key_Return : Qt::Key_Escape);
            });
            QTRY_VERIFY(!w.isVisible());
        });
        press(Qt::Key_PageDown);
        QCOMPARE(caption, QString("支付失败"));
        QCOMPARE(text, QString("支付失败，请选择继续等待支付成功或者放弃支付？"));
        QVERIFY(keepFocused);
        QCOMPARE(asked, 1);
        QCOMPARE(whileAsking, 1);
        // A clear "not paid" never leads to the phone question, whichever way the cashier chooses.
        QVERIFY(!messages->contains(kUnknownPayment));
        if (keep) {
            QCOMPARE(polls(), 2);
            verifyPaid();
        } else {
            QCOMPARE(polls(), 1);
            verifyUnpaid();
        }
    }

    // No readable reply for the set time: "支付结果未知". "继续等待" polls at once; "结束等待"
    // leads to the question about the customer's phone.
    void waitUnknown_data()
    {
        QTest::addColumn<bool>("customerPaid");
        QTest::newRow("customer paid") << true;
        QTest::newRow("customer did not") << false;
    }
    void waitUnknown()
    {
        QFETCH(bool, customerPaid);
        // No poll falls due before the question: what "继续等待" sends is sent at once.
        till::TFrmPayWait::setTimings(5000, 350);
        // The poll fails with 500 and an empty body, so the result stays unknown.
        confirmOnPhone({test::CloudReply{.body = "", .status = 500}});
        int before = -1, atSecond = -1;
        QString caption, text;
        test::whenModalShown<till::TFrmPayWait>([&](till::TFrmPayWait& w) {
            test::whenModalShown<till::TFrmSelectDialog>([&](till::TFrmSelectDialog& q) {
                caption = q.windowTitle();
                text = q.Label1->text();
                // 0 here shows the question came up before any poll was sent.
                before = w.pollsSent();
                QTest::keyClick(focused(), Qt::Key_Return);   // "继续等待" has the focus
                // Registered before the Return so it catches the second question that follows the
                // poll sent at once.
                test::whenModalShown<till::TFrmSelectDialog>([&](till::TFrmSelectDialog& again) {
                    atSecond = w.pollsSent();
                    QTest::keyClick(again.quitBtn, Qt::Key_Space);   // "结束等待"
                });
            });
            QTRY_VERIFY(!w.isVisible());
        });
        // Ending the wait leads to kUnknownPayment; the queue holds an Ok ahead of the cashier's
        // yes or no.
        messages->answers = {msg::Answer::Ok, customerPaid ? msg::Answer::Yes : msg::Answer::No};
        press(Qt::Key_PageDown);
        QCOMPARE(caption, QString("支付结果未知"));
        QCOMPARE(text, QString("未能确认支付结果，是否继续等待？"));
        QCOMPARE(before, 0);
        QCOMPARE(atSecond, 1);
        QTRY_COMPARE(polls(), 1);
        QVERIFY(messages->contains(kUnknownPayment));
        if (customerPaid)
            verifyPaid();
        else
            verifyUnpaid();
    }

    // Esc stops the wait at once, also while a poll is out; its late reply is dropped.
    void waitEsc()
    {
        // The poll reply is held back 800 ms, so it is still out when Esc is pressed.
        confirmOnPhone({test::CloudReply{.body = "{\"success\":\"true\"}", .delayMs = 800}});
        bool stillOpen = false;
        qint64 toQuestion = -1;
        test::whenModalShown<till::TFrmPayWait>([&](till::TFrmPayWait& w) {
            // The wait window waits until its first poll is out before pressing Esc.
            QTRY_COMPARE(polls(), 1);
            QElapsedTimer clock;
            clock.start();
            test::whenModalShown<till::TFrmSelectDialog>([&](till::TFrmSelectDialog& q) {
                // Measures the time from Esc on the wait window to the question; it must stay
                // under 600 ms, before the delayed reply could arrive.
                toQuestion = clock.elapsed();
                QTest::qWait(1200);   // the poll's reply arrives while the question is open
                // The reply that came in meanwhile neither closed the question nor the wait
                // window.
                stillOpen = q.isVisible() && w.isVisible();
                QTest::keyClick(&q, Qt::Key_Escape);   // "结束等待"
            });
            // Esc on the wait window, while the poll is still out, opens the question handled
            // above.
            QTest::keyClick(&w, Qt::Key_Escape);
            QTRY_VERIFY(!w.isVisible());
        });
        // Answering no to kUnknownPayment leaves the sale unpaid even though the late poll said
        // paid.
        messages->answers = {msg::Answer::Ok, msg::Answer::No};
        press(Qt::Key_PageDown);
        QVERIFY(toQuestion >= 0 && toQuestion < 600);
        QVERIFY(stillOpen);
        verifyUnpaid();
    }

    // End to end by keys: goods, Enter to the tender, the pay-mode dialog, WeChat, the code,
    // "非免密", the wait window, paid on a poll, the sale stored.
    void weChatSaleByKeys()
    {
        // Enabling the WeChat service is what puts it into the pay-mode dialog's list.
        till::Services["微信支付"] = true;
        // The first poll is empty and the second says paid, hence two polls.
        confirmOnPhone({test::CloudReply{.body = ""}, test::CloudReply{.body = "{\"success\":\"true\"}"}});
        newSaleToCash();
        QStringList offered;
        test::whenModalShown<till::TFrmPayMode>([&](till::TFrmPayMode& d) {
            for (int i = 0; i < d.ListView1->count(); ++i)
                offered << d.ListView1->item(i)->text();
            QTest::keyClick(d.ListView1, Qt::Key_Return);   // the first entry is selected
        });
        // The handlers are registered before the key presses that open these windows.
        test::whenModalShown<till::TFrmPayWait>([&](till::TFrmPayWait& w) { QTRY_VERIFY(!w.isVisible()); });
        messages->inputs = {kCode};
        // With cash 0 the other amount takes the whole payable of 12.50.
        press(Qt::Key_Return);   // cash 0: the other amount takes the payable
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        // Whether the checkout already ran after the dialogs depends on where the focus ended; if
        // no order is stored yet, PageDown from the checkout button completes it.
        if (orders() == 0) {
            QTRY_COMPARE(focused(), form->checkoutBtn);
            press(Qt::Key_PageDown);
        }
        QCOMPARE(offered.value(0), QString("微信支付"));
        QCOMPARE(polls(), 2);
        verifyPaid();
        QCOMPARE(cloud->requests("/pay/wx/scan")[0].body, scanBody("小店的微信支付订单", "1250", ""));
        // A stored sale clears the sale lines for the next customer.
        QCOMPARE(form->Sale.count(), 0);
    }

    // Cash typed with a third decimal stops at two as it is typed, so the scan payment is the
    // difference to the cent and the drawer keeps what was typed: 12.50 - 11.49 = 1.01.
    void cashTypedToTheCent()
    {
        till::Services["微信支付"] = true;
        cloud->on("/pay/wx/scan", "{\"success\":\"true\"}");
        newSaleToCash();
        // The third decimal is refused as it is typed, leaving 11.49 in the cash field.
        test::type("11.495");
        QCOMPARE(form->receivemoneyEdit->text(), QString("11.49"));
        test::whenModalShown<till::TFrmPayMode>([](till::TFrmPayMode& d) { QTest::keyClick(d.ListView1, Qt::Key_Return); });
        // Clicking the other amount field opens the pay-mode dialog; the handler picks its first
        // entry, WeChat.
        QTest::mouseClick(form->yinlianEdit, Qt::LeftButton, {}, form->yinlianEdit->rect().center());
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QCOMPARE(form->Label11->text(), QString("微信支付"));
        // The other amount is the payable less cash: 12.50 - 11.49 = 1.01, sent as "101" fen.
        QCOMPARE(form->yinlianEdit->text(), QString("1.01"));
        QTRY_COMPARE(focused(), form->yinlianEdit);
        press(Qt::Key_Return);
        QCOMPARE(focused(), form->checkoutBtn);
        messages->inputs = {kCode};
        press(Qt::Key_PageDown);
        QCOMPARE(orders(), 1);
        QCOMPARE(cloud->requests("/pay/wx/scan")[0].body, scanBody("小店的微信支付订单", "101", ""));
        QCOMPARE(scalar("select weixin from orderlist").toDouble(), 1.01);
        // The drawer keeps the 11.49 typed, not a rounded figure.
        QCOMPARE(scalar("select cash from orderlist").toDouble(), 11.49);
    }

    // After a crash the till starts with the kept payment: the sale comes back, and what the
    // record says decides what is asked.
    void restoreAtStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QList<msg::Answer>>("answers");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("settled");
        using A = msg::Answer;
        // Shown at start when the record says the money already moved; the sale is restored for
        // checkout without asking.
        const QString restored = "上一笔扫码收款（退款）的销售尚未保存，已恢复，请结账完成";
        const QString unknownRefund = "未能确认退款结果，请查看顾客手机：顾客是否已收到退款？";
        // Each row gives the record's kind and state, the answers queued for start-up, the
        // messages expected and whether the restored sale is to be checked out.
        QTest::newRow("paid") << "pay" << "paid" << QList<A>{} << QStringList{restored} << true;
        QTest::newRow("sent, customer paid") << "pay" << "sent" << QList<A>{A::Yes} << QStringList{kUnknownPayment} << true;
        QTest::newRow("sent, customer did not") << "pay" << "sent" << QList<A>{A::No} << QStringList{kUnknownPayment} << false;
        // A Waiting record makes the till poll once at start; the poll says paid, so nothing is
        // asked.
        QTest::newRow("waiting, paid on the first poll") << "pay" << "waiting" << QList<A>{} << QStringList{} << true;
        QTest::newRow("refunded") << "refund" << "refunded" << QList<A>{} << QStringList{restored} << true;
        QTest::newRow("refund sent, customer got it") << "refund" << "sent" << QList<A>{A::Yes} << QStringList{unknownRefund} << true;
        // For a refund the customer did not get, the cash question follows; here the answer is
        // yes.
        QTest::newRow("refund sent, did not, cash") << "refund" << "sent" << QList<A>{A::No, A::Yes}
                                                    << QStringList{unknownRefund, "微信退款失败!是否要使用现金退款重新结账？"} << false;
        // A record whose sale is already stored is simply removed at start.
        QTest::newRow("already stored") << "pay" << "stored" << QList<A>{} << QStringList{} << true;
    }
    void restoreAtStart()
    {
        QFETCH(QString, kind);
        QFETCH(QString, state);
        QFETCH(QList<msg::Answer>, answers);
        QFETCH(QStringList, shown);
        QFETCH(bool, settled);
        const bool refund = kind == "refund";
        const QString path = refund ? "/pay/wx/scan_refund" : "/pay/wx/scan";
        cloud->on(path, refund ? "true" : "{\"success\":\"true\"}");
        cloud->on("/pay/wx/query_order", "{\"success\":\"true\"}");
        // The money moves, the save fails, the till goes down with the record on disk.
        conn().setBusyTimeout(100);
        till::setSaveWaitLimit(0);   // refused at once: what counts here is the kept payment
        if (refund)
            returnLine(2);
        else
            tender("微信支付", "12.5");
        messages->inputs = {kCode};
        {
            db::Connection other;
            other.open(folder->dbPath(), folder->currentKey());
            // BEGIN IMMEDIATE takes the write lock the till's save needs; it is released by
            // ROLLBACK only after the checkout has failed.
            other.execScript("BEGIN IMMEDIATE; update goods set price=price where goods_id=1");
            press(Qt::Key_PageDown);
            other.execScript("ROLLBACK");
        }
        const QString number = till::OrderNo;
        app.reset();
        // The record written at the failed checkout carries that sale's number and the Paid or
        // Refunded state.
        std::optional<till::KeptPayment> k = till::readKeptPayment(folder->path());
        QVERIFY(k);
        QCOMPARE(k->orderNo, number);
        QCOMPARE(k->state, refund ? till::KeptPayment::State::Refunded : till::KeptPayment::State::Paid);
        // The record is rewritten with the state the row needs, as if the crash had happened
        // earlier; Waiting also needs a trade number to poll.
        if (state == "sent")
            k->state = till::KeptPayment::State::Sent;
        if (state == "waiting") {
            k->state = till::KeptPayment::State::Waiting;
            k->tradeNo = "T1";
        }
        QVERIFY(till::writeKeptPayment(folder->path(), *k));
        if (state == "stored") {
            db::Connection c;
            c.open(folder->dbPath(), folder->currentKey());
            // Stores the sale under the record's number behind the till's back, as if the crash
            // had come after the save.
            c.execScript(QString("insert into orderlist(order_id,total_money,cash,weixin) values('%1',12.5,0,12.5)").arg(number));
        }
        till::resetGlobals();
        messages->shown.clear();
        messages->answers = answers;
        // Needed only by the "waiting" row, where the start-up poll opens the wait window.
        test::whenModalShown<till::TFrmPayWait>([&](till::TFrmPayWait& w) { QTRY_VERIFY(!w.isVisible()); });
        startTill();
        QCOMPARE(messages->texts(), shown);
        if (state == "stored") {
            QVERIFY(!keptFile());
            QVERIFY(form->Sale.isEmpty());
            return;
        }
        // Before the crash the scan succeeded directly, so only a start-up poll can appear here.
        QCOMPARE(cloud->requests("/pay/wx/query_order").size(), state == "waiting" ? 1 : 0);
        QCOMPARE(form->Sale.count(), 1);
        // The restored sale keeps the order number from the record.
        QCOMPARE(till::OrderNo, number);
        if (!settled) {
            // An unsettled payment removes the record and unlocks the form, with the other amount
            // reset to "0".
            QVERIFY(!keptFile());
            QVERIFY(!form->kept);
            QCOMPARE(form->yinlianEdit->text(), QString("0"));
            if (refund)
                QCOMPARE(till::PayState, 1);
            return;
        }
        QVERIFY(keptFile());
        // The restored tender covers the payable, so the sale is ready to check out.
        QCOMPARE(till::InputState, 3);   // the tender covers the payable
        // While the record is kept, new goods are refused until the sale is stored.
        scan("690002");   // refused until the sale is stored
        QCOMPARE(form->Sale.count(), 1);
        form->checkoutBtn->setFocus();
        press(Qt::Key_PageDown);
        QCOMPARE(orders(), 1);
        QCOMPARE(scalar("select order_id from orderlist").toString(), number);
        // A payment stores 12.5 and a refund -7.0 in weixin.
        QCOMPARE(scalar(refund ? "select weixin from orderlist" : "select weixin from orderlist").toDouble(), refund ? -7.0 : 12.5);
        // Still the single request sent before the crash: the checkout after restart asks the
        // cloud nothing more.
        QCOMPARE(cloud->requests(path).size(), 1);
        QVERIFY(!keptFile());
    }

    // The pay-mode dialog keeps an entry selected: a click on empty space changes nothing, and
    // Enter confirms the entry the cashier sees.
    void payModeAlwaysSelected()
    {
        // Built and shown directly, not through the sale screen, with three modes.
        till::TFrmPayMode d({"微信支付", "支付宝支付", "银联支付"}, form);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.ListView1->selectedItems().size(), 1);
        // Right moves the current entry from the first to the second.
        QTest::keyClick(d.ListView1, Qt::Key_Right);
        QCOMPARE(d.ListView1->currentItem()->text(), QString("支付宝支付"));
        const QRect last = d.ListView1->visualItemRect(d.ListView1->item(2));
        // The click lands 40 px right of the last entry, on empty space, and must not clear the
        // selection.
        QTest::mouseClick(d.ListView1->viewport(), Qt::LeftButton, {}, QPoint(last.right() + 40, last.center().y()));
        QCOMPARE(d.ListView1->selectedItems().size(), 1);
        QTest::keyClick(d.ListView1, Qt::Key_Return);
        QVERIFY(d.confirmed());
        QCOMPARE(d.selectedMode(), QString("支付宝支付"));
        // All three entries carry an icon.
        for (int i = 0; i < 3; ++i)
            QVERIFY(!d.ListView1->item(i)->icon().isNull());
    }

    // The save fails after the money moved (another program holds the database past the busy
    // time-out): the retry stores the sale under the kept number and asks the cloud nothing more.
    void keptThroughFailedSave_data()
    {
        QTest::addColumn<bool>("refund");
        QTest::newRow("payment") << false;
        QTest::newRow("refund") << true;
    }
    void keptThroughFailedSave()
    {
        QFETCH(bool, refund);
        const QString path = refund ? "/pay/wx/scan_refund" : "/pay/wx/scan";
        // The WeChat refund answers the bare "true"; the payment answers {"success":"true"}.
        cloud->on(path, refund ? "true" : "{\"success\":\"true\"}");
        conn().setBusyTimeout(200);
        till::setSaveWaitLimit(0);   // refused at once: what counts here is the kept payment
        if (refund)
            returnLine(2);
        else
            tender("微信支付", "12.5");
        messages->inputs = {kCode};
        db::Connection other;
        other.open(folder->dbPath(), folder->currentKey());
        // The write lock is held on through the first checkout, the refused scan and the refused
        // delete, and released only by the COMMIT below.
        other.execScript("BEGIN IMMEDIATE; update goods set price=price where goods_id=1");
        press(Qt::Key_PageDown);
        QCOMPARE(orders(), 0);
        // The last message reports the failed save, while the record stays on disk.
        QVERIFY(messages->texts().last().startsWith("销售单未保存："));
        QVERIFY(keptFile());
        const QString number = till::OrderNo;
        // Scans and edits wait for the checkout.
        scan("690001");
        QCOMPARE(form->Sale.count(), 1);
        QCOMPARE(form->statusPanel1->text(), QString("本单已扫码收款，请结账完成"));
        form->ListView->setFocus();
        // Delete in the sale list is refused too, so the stored sale matches the payment made.
        press(Qt::Key_Delete);
        QCOMPARE(form->Sale.count(), 1);
        other.execScript("COMMIT");
        form->checkoutBtn->setFocus();
        press(Qt::Key_PageDown);
        // The retry after the lock is released sends nothing new; the record alone carries the
        // payment to the stored sale.
        QCOMPARE(cloud->requests(path).size(), 1);
        QCOMPARE(orders(), 1);
        QCOMPARE(scalar("select order_id from orderlist").toString(), number);
        QVERIFY(!keptFile());
        QVERIFY(!form->kept);
        // With the sale stored and the record gone, a scan starts the next sale again.
        scan("690001");
        QCOMPARE(form->Sale.count(), 1);   // the next sale is free again
    }
};

// Creates the application object the windows need and runs every private slot, each between init()
// and cleanup().
QTEST_MAIN(TestScanPayments)
#include "tst_scanpayments.moc"
