// Scan payments and refunds at the real sale screen against the fake cloud: the exact requests,
// every kind of reply, the wait window and its questions, refunds, and the kept payment that
// carries collected money to the stored sale.
#include "common/getandpost.h"
#include "store/db.h"
#include "tests/support/dialogs.h"
#include "tests/support/fakecloud.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/app/globals.h"
#include "till/app/tdm.h"
#include "till/payments/keptpayment.h"
#include "till/payments/paymodeform.h"
#include "till/payments/paywaitform.h"
#include "till/sale/mainform.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

Q_DECLARE_METATYPE(tl::test::CloudReply)

using namespace tl;

namespace {

QWidget* focused() { return QApplication::focusWidget(); }
void press(Qt::Key key) { QTest::keyClick(focused(), key); }
const QByteArray kCode = "134567890123456789";
const QString kUnknownPayment = "未能确认支付结果，请查看顾客手机：顾客是否已付款？";

}  // namespace

class TestScanPayments : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    std::unique_ptr<test::FakeCloud> cloud;
    std::unique_ptr<test::MessageRecorder> messages;
    std::unique_ptr<till::TillApp> app;
    till::TmainForm* form = nullptr;

    db::Connection& conn() { return form->dm().ZConnection; }
    QVariant scalar(const QString& sql)
    {
        db::Query q(conn());
        db::OpenQuerySQL(q, sql);
        return q.isEmpty() ? QVariant() : q.value(0);
    }
    int orders() { return scalar("select count(*) from orderlist").toInt(); }
    bool keptFile() { return QFile::exists(folder->file("scanpay.json")); }
    // Requests of scan payments and refunds (the till's start-up asks the cloud other things).
    int payRequests()
    {
        int n = 0;
        for (const auto& r : cloud->requests())
            n += r.path.startsWith("/pay/");
        return n;
    }

    void startTill()
    {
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
    }
    void scan(const QString& code)
    {
        form->barcodeinputEdit->setFocus();
        QTest::keyClicks(form->barcodeinputEdit, code);
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Return);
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
        scan("690002");
        form->Sale.at(0)[till::SaleLine::Quantity] = "-1";
        form->Sale.at(0)[till::SaleLine::Amount] = "-7.00";
        form->Sale.at(0).marker = till::SaleLine::Returned;
        form->recount();
        till::PayState = payState;
        till::ScanPayNo = "R0001";
        form->barcodeinputEdit->setFocus();
        press(Qt::Key_Return);
        form->receivemoneyEdit->setText("0");
        form->checkoutBtn->setFocus();
    }
    QByteArray scanBody(const QByteArray& product, const QByteArray& price, const QByteArray& card)
    {
        return "{\"product\":\"" + product + "\",\"price\":\"" + price + "\",\"auth_code\":\"" + kCode +
               "\",\"shopid\":\"S1\",\"fendian\":\"0\",\"seller\":\"" + till::CurrentUser.toUtf8() + "\",\"card_id\":\"" + card +
               "\",\"serial_number\":\"" + till::OrderNo.toUtf8() + "\"}";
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
        // The start-up online check finds the cloud, so nothing later sets the till offline.
        cloud->on("/common/shop/check_network", "1");
        http::Options o = http::options();
        o.receiveTimeoutMs = 1000;
        http::setOptions(o);
        messages = std::make_unique<test::MessageRecorder>();
        till::TFrmPayWait::setTimings(60, 5000);
        startTill();
    }
    void cleanup()
    {
        app.reset();
        messages.reset();
        cloud.reset();
        folder.reset();
        till::TFrmPayWait::setTimings(15000, 60000);
    }

    // The exact request of a scan payment; the amount is rounded to fen and written back first.
    void requestBodies_data()
    {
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
        cloud->on(path, "{\"success\":\"true\"}");
        tender(mode, other);
        if (member)
            till::MemberCardId = "M01";
        messages->inputs = {kCode};
        press(Qt::Key_PageDown);
        const auto sent = cloud->requests(path);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].body, scanBody(product, price, member ? "M01" : ""));
        QCOMPARE(messages->shown.size(), 1);
        QCOMPARE(messages->shown[0].caption, mode);
        QCOMPARE(messages->shown[0].text, mode == "微信支付" ? QString("请扫描顾客微信支付二维码：") : QString("请扫描顾客支付宝支付二维码："));
        QCOMPARE(orders(), 1);
        const char* column = mode == "微信支付" ? "weixin" : "zhifb";
        QCOMPARE(scalar(QString("select %1 from orderlist").arg(column)).toString(), shownAfter);
        QCOMPARE(form->statusPanel3->text(), QString("销售:"));
        QVERIFY(!keptFile());
    }

    // Nothing goes to the cloud for an amount of 0 or a mode that is only a label.
    void noRequest_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("column");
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
        QVERIFY(messages->shown.isEmpty());
        QCOMPARE(payRequests(), 0);
        QCOMPARE(orders(), 1);
        QCOMPARE(scalar("select " + column + " from orderlist").toDouble(), other.toDouble());
    }

    // Every kind of reply to the scan: paid, refused, or unknown (the cashier asks the customer).
    void scanReplies_data()
    {
        QTest::addColumn<test::CloudReply>("reply");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("yes");   // the answer to the question
        QTest::addColumn<bool>("paid");
        auto r = [](const QByteArray& body) { return test::CloudReply{.body = body}; };
        QTest::newRow("true as text") << r("{\"success\":\"true\"}") << false << false << true;
        QTest::newRow("true as boolean") << r("{\"success\":true,\"msg\":\"ok\"}") << false << false << true;
        QTest::newRow("password-free refused, no trade number, yes") << r("{\"success\":\"false\",\"msg\":\"非免密\"}") << true << true << true;
        QTest::newRow("password-free refused, no trade number, no") << r("{\"success\":\"false\",\"msg\":\"非免密\"}") << true << false << false;
        QTest::newRow("other msg") << r("{\"success\":\"false\",\"msg\":\"余额不足\"}") << false << false << false;
        QTest::newRow("success only, false") << r("{\"success\":false}") << false << false << false;
        QTest::newRow("fail") << r("fail") << false << false << false;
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
        tender("微信支付", "10");
        messages->inputs = {kCode};
        messages->answers = {msg::Answer::Ok, yes ? msg::Answer::Yes : msg::Answer::No};
        press(Qt::Key_PageDown);
        QCOMPARE(cloud->requests("/pay/wx/scan").size(), 1);
        QCOMPARE(messages->texts().contains(kUnknownPayment), asked);
        QCOMPARE(orders(), paid ? 1 : 0);
        QVERIFY(!keptFile());
        if (paid) {
            QCOMPARE(scalar("select weixin from orderlist").toDouble(), 10.0);
            QCOMPARE(scalar("select order_id from orderlist").toString(), till::OrderNo);
        } else {
            QCOMPARE(form->statusPanel3->text(), QString("微信支付失败,请使用现金结账"));
            QCOMPARE(form->yinlianEdit->text(), QString("0"));
            QCOMPARE(form->Sale.count(), 1);
            QCOMPARE(focused(), form->receivemoneyEdit);
        }
    }

    void inputBoxCancelled()
    {
        cloud->on("/pay/ali/scan", "{\"success\":\"true\"}");
        tender("支付宝支付", "12.5");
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
        QTest::newRow("wechat plain true") << 2 << true << QByteArray("true") << QStringList{} << QList<A>{} << true;
        QTest::newRow("alipay success") << 3 << true << QByteArray("{\"success\":\"true\"}") << QStringList{} << QList<A>{} << true;
        QTest::newRow("false with true in msg") << 2 << true << QByteArray("{\"success\":\"false\",\"msg\":\"true refund refused\"}")
                                                << QStringList{"微信退款失败!是否要使用现金退款重新结账？"} << QList<A>{A::No} << false;
        QTest::newRow("offline") << 3 << false << QByteArray("true") << QStringList{"支付宝退款失败!是否要使用现金退款重新结账？"}
                                 << QList<A>{A::No} << false;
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
            QCOMPARE(till::PayState, payState);   // the next checkout tries again
            return;
        }
        QCOMPARE(orders(), 1);
        db::Query q(conn());
        db::OpenQuerySQL(q, "select total_money,cash,weixin,zhifb from orderlist");
        QCOMPARE(q.number("total_money"), -7.0);
        QCOMPARE(q.number("cash"), 0.0);
        QCOMPARE(q.number(payState == 2 ? "weixin" : "zhifb"), -7.0);
        QCOMPARE(scalar("select amount from goods where goods_id=2").toDouble(), 51.0);
        QCOMPARE(till::PayState, 0);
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
        cloud->on(path, refund ? "true" : "{\"success\":\"true\"}");
        conn().setBusyTimeout(200);
        if (refund)
            returnLine(2);
        else
            tender("微信支付", "12.5");
        messages->inputs = {kCode};
        db::Connection other;
        other.open(folder->dbPath(), folder->currentKey());
        other.execScript("BEGIN IMMEDIATE; update goods set price=price where goods_id=1");
        press(Qt::Key_PageDown);
        QCOMPARE(orders(), 0);
        QVERIFY(messages->texts().last().startsWith("销售单未保存："));
        QVERIFY(keptFile());
        const QString number = till::OrderNo;
        // Scans and edits wait for the checkout.
        scan("690001");
        QCOMPARE(form->Sale.count(), 1);
        QCOMPARE(form->statusPanel1->text(), QString("本单已扫码收款，请结账完成"));
        form->ListView->setFocus();
        press(Qt::Key_Delete);
        QCOMPARE(form->Sale.count(), 1);
        other.execScript("COMMIT");
        form->checkoutBtn->setFocus();
        press(Qt::Key_PageDown);
        QCOMPARE(cloud->requests(path).size(), 1);
        QCOMPARE(orders(), 1);
        QCOMPARE(scalar("select order_id from orderlist").toString(), number);
        QVERIFY(!keptFile());
        QVERIFY(!form->kept);
        scan("690001");
        QCOMPARE(form->Sale.count(), 1);   // the next sale is free again
    }
};


QTEST_MAIN(TestScanPayments)
#include "tst_scanpayments.moc"
