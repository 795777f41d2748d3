// Tendering and checkout in the real sale screen, driven by keys as a cashier works: scanning,
// the tender fields, the pay-mode dialog, Page Down, a failed save and its retry, scan payments
// and refunds, and a back-office connection holding the database while the till checks out.
#include "common/numbers.h"
#include "store/db.h"
#include "tests/support/keys.h"
#include "tests/support/dialogs.h"
#include "tests/support/fakecloud.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/checkout/savewaitform.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/settings/tillsettings.h"
#include "till/payments/paymodeform.h"
#include "till/sale/inputpriceform.h"
#include "till/sale/mainform.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <thread>

using namespace tl;

namespace {

using test::focused;
using test::press;
using test::type;

}  // namespace

class TestCheckoutScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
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
    void exec(const QString& sql) { conn().execScript(sql); }

    void scan(const QString& code)
    {
        form->barcodeinputEdit->setFocus();
        QTest::keyClicks(form->barcodeinputEdit, code);
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Return);
    }
    // Enter on the empty goods input ends the goods; Enter on the member edit goes on to the cash.
    void toCash()
    {
        form->barcodeinputEdit->setFocus();
        press(Qt::Key_Return);
        if (focused() == form->cardNoEdit)
            press(Qt::Key_Return);
        QCOMPARE(focused(), form->receivemoneyEdit);
    }
    void attachMember(double balance)
    {
        exec(QString("insert into member(card_id,name,balance,addup,buy_times) values('M01','张三',%1,10,2)").arg(balance));
        form->State.ismember = true;
        form->State.kayuE = balance;
        form->State.disRate = "100";
        till::MemberCardId = "M01";
        form->cardNoEdit->blockSignals(true);
        form->cardNoEdit->setText("M01");
        form->cardNoEdit->blockSignals(false);
        form->disRateEdit->setText("100");
        form->kafuEdit->setEnabled(balance > 0);
    }

private slots:
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        db::Connection c;
        c.open(folder->dbPath(), folder->currentKey());
        c.execScript("insert into goods(goods_id,barcode,goods_no,name,price,costprice,amount,ifdis,ifaddup,unit)"
                     " values (1,'690001','A1','可乐',9.99,6,50,-1,-1,'瓶'),(2,'690002','A2','饼干',70.01,40,50,-1,-1,'包')");
        c.close();
        messages = std::make_unique<test::MessageRecorder>();
        app = std::make_unique<till::TillApp>();
        test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
        QCOMPARE(till::startTill(folder->path(), *app), till::StartResult::Started);
        form = app->mainForm.get();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
    }
    void cleanup()
    {
        till::PrintOff = false;
        app.reset();
        messages.reset();
        folder.reset();
    }

    void cashSaleEndToEnd()
    {
        scan("690001");
        scan("690002");
        QCOMPARE(form->realmoneyEdit->text(), QString("80.00"));
        toCash();
        type("50");
        press(Qt::Key_Return);   // short: warned, cash back to 0
        QCOMPARE(messages->texts(), QStringList{"金额不够，请确认是否是输入错误！"});
        QCOMPARE(form->receivemoneyEdit->text(), QString("0"));
        QCOMPARE(till::InputState, 2);
        press(Qt::Key_PageDown);  // still short: nothing stored
        QCOMPARE(orders(), 0);
        QCOMPARE(focused(), form->receivemoneyEdit);
        messages->shown.clear();
        type("100");
        press(Qt::Key_Return);
        QCOMPARE(form->changeMoneyEdit->text(), QString("20.00"));
        QCOMPARE(till::InputState, 3);
        QCOMPARE(focused(), form->checkoutBtn);
        press(Qt::Key_PageDown);
        QVERIFY(messages->shown.isEmpty());

        db::Query q(conn());
        db::OpenQuerySQL(q, "select order_id,total_money,cash,yinlian,send,seller,sales_id,total_cost from orderlist");
        QCOMPARE(q.rowCount(), 1);
        QCOMPARE(q.text("order_id"), till::OrderNo);
        QCOMPARE(q.text("order_id").size(), 11);
        QCOMPARE(q.number("total_money"), 80.0);
        QCOMPARE(q.number("cash"), 80.0);
        QCOMPARE(q.integer("send"), 0);
        QCOMPARE(q.text("seller"), till::CurrentUser);
        QCOMPARE(q.integer("sales_id"), -1);
        QCOMPARE(q.number("total_cost"), 46.0);
        QCOMPARE(scalar("select group_concat(barcode) from (select barcode from order_detail order by detail_id)").toString(),
                 QString("690001,690002"));
        QCOMPARE(scalar("select amount from goods where goods_id=1").toDouble(), 49.0);

        // The screen is ready for the next customer; the change stays shown.
        QCOMPARE(form->orderNoLabel->text(), "小票流水号：" + till::OrderNo);
        QCOMPARE(form->ListView->topLevelItemCount(), 0);
        QVERIFY(form->Sale.isEmpty());
        QCOMPARE(form->realmoneyEdit->text(), QString("0.00"));
        QCOMPARE(form->receivemoneyEdit->text(), QString("0"));
        QCOMPARE(form->changeMoneyEdit->text(), QString("20.00"));
        QCOMPARE(form->statusPanel1->text(), QString("处理完毕，等待下一位顾客"));
        QCOMPARE(form->statusPanel2->text(), QString("销售模式"));
        // No printer is installed here: the failed print is shown and the screen resets all the same.
        QCOMPARE(form->statusPanel3->text(), QString("小票打印失败"));
        QVERIFY(QString::fromUtf8(folder->readFile("output.txt")).contains(till::OrderNo));
        QCOMPARE(till::InputState, 1);
        QCOMPARE(focused(), form->barcodeinputEdit);
        till::PrintOff = true;

        // Page Down on an empty sale stores nothing; the next sale gets its own number.
        press(Qt::Key_PageDown);
        QCOMPARE(orders(), 1);
        scan("690001");
        toCash();
        type("10");
        press(Qt::Key_Return);
        press(Qt::Key_Return);   // Enter on the focused "结算打印" checks out
        QCOMPARE(orders(), 2);
        QCOMPARE(scalar("select count(distinct order_id) from orderlist").toInt(), 2);
        QCOMPARE(form->statusPanel3->text(), QString("销售:"));
    }

    // Enter after Home while tendering moves on and still adds the scanned code.
    void scanAfterHomeWhileTendering()
    {
        scan("690001");
        toCash();
        press(Qt::Key_Home);
        QCOMPARE(focused(), form->barcodeinputEdit);
        type("690002");
        press(Qt::Key_Return);
        QCOMPARE(form->Sale.count(), 2);
        QCOMPARE(form->realmoneyEdit->text(), QString("80.00"));
    }

    void otherAmountByPayMode()
    {
        till::Services["微信转账"] = true;
        scan("690001");
        toCash();
        type("5");
        QStringList offered;
        test::whenModalShown<till::TFrmPayMode>([&](till::TFrmPayMode& d) {
            for (int i = 0; i < d.ListView1->count(); ++i)
                offered << d.ListView1->item(i)->text();
            QCOMPARE(focused(), d.ListView1);
            QTest::keyClick(d.ListView1, Qt::Key_Right);
            QTest::keyClick(d.ListView1, Qt::Key_Return);
        });
        form->yinlianEdit->setFocus();
        // The offscreen platform does not hand the activation back after a dialog by itself.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QCOMPARE(offered, (QStringList{"银联支付", "微信转账"}));
        QCOMPARE(form->Label11->text(), QString("微信转账"));
        QCOMPARE(form->yinlianEdit->text(), QString("4.99"));   // payable - cash
        QTRY_COMPARE(focused(), form->yinlianEdit);
        press(Qt::Key_Return);
        QCOMPARE(form->statusPanel3->text(), QString("当前付款方式为:微信转账"));
        QCOMPARE(focused(), form->checkoutBtn);
        press(Qt::Key_PageDown);
        db::Query q(conn());
        db::OpenQuerySQL(q, "select cash,wxtransfer,yinlian from orderlist");
        QCOMPARE(q.rowCount(), 1);
        QCOMPARE(q.number("cash"), 5.0);
        QCOMPARE(q.number("wxtransfer"), 4.99);
        QCOMPARE(q.number("yinlian"), 0.0);

        // Cash 0 and Enter: the other field takes the payable; Esc in the dialog leaves nothing.
        scan("690001");
        toCash();
        test::whenModalShown<till::TFrmPayMode>([](till::TFrmPayMode& d) { QTest::keyClick(d.ListView1, Qt::Key_Escape); });
        press(Qt::Key_Return);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QCOMPARE(form->Label11->text(), QString());
        QCOMPARE(form->yinlianEdit->text(), QString("0"));
        QVERIFY(messages->contains("金额不够，请确认是否是输入错误！"));
        QCOMPARE(focused(), form->receivemoneyEdit);
    }

    // The tender fields keep two decimals and seven characters as they are typed.
    void tenderFieldsTyped_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::newRow("cash 12.345") << "cash" << "12.345" << "12.34";
        QTest::newRow("cash 13.999") << "cash" << "13.999" << "13.99";
        QTest::newRow("cash 11.495") << "cash" << "11.495" << "11.49";
        QTest::newRow("cash, eight characters") << "cash" << "12345678" << "1234567";
        QTest::newRow("cash, second point") << "cash" << "1.2.5" << "1.25";
        QTest::newRow("card 12.345") << "card" << "12.345" << "12.34";
        QTest::newRow("other 1.005") << "other" << "1.005" << "1.00";
    }
    void tenderFieldsTyped()
    {
        QFETCH(QString, field);
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        scan("690002");
        attachMember(500);
        toCash();
        QLineEdit* edit = field == "cash" ? form->receivemoneyEdit : field == "card" ? form->kafuEdit : form->yinlianEdit;
        if (field == "other")
            test::whenModalShown<till::TFrmPayMode>([](till::TFrmPayMode& d) { QTest::keyClick(d.ListView1, Qt::Key_Return); });
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QTRY_COMPARE(focused(), static_cast<QWidget*>(edit));
        edit->selectAll();
        type(keys);
        QCOMPARE(edit->text(), shown);
        QVERIFY(messages->shown.isEmpty());
    }

    // A price typed without end at the price dialog stops below the cap with a message; the
    // stored order's total is then the exact sum of its lines (not a sum clamped in cents).
    void typedPriceOrderAddsUp()
    {
        exec("insert into goods(goods_id,barcode,name,price,costprice,amount,ifdis,ifaddup) values(3,'690003','散装',0,0,50,-1,-1)");
        scan("690001");
        test::whenModalShown<till::TinputPriceForm>([](till::TinputPriceForm& d) {
            QCOMPARE(focused(), static_cast<QWidget*>(d.priceEdit));
            type("99999999999999999999");
            QCOMPARE(d.priceEdit->text(), QString("99999999"));
            press(Qt::Key_Return);   // to the quantity, "1"
            press(Qt::Key_Return);   // to 确定
            press(Qt::Key_Return);
        });
        scan("690003");
        // The offscreen platform does not hand the activation back after a dialog by itself.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QVERIFY(messages->contains("价格不能超过99,999,999.99"));
        QCOMPARE(form->Sale.count(), 2);
        QCOMPARE(form->Sale.at(1)[till::SaleLine::Amount], QString("99999999.00"));
        QCOMPARE(form->realmoneyEdit->text(), QString("100000008.99"));
        messages->shown.clear();

        // Cash 0: the other amount takes the payable, booked as a bank card payment.
        toCash();
        test::whenModalShown<till::TFrmPayMode>([](till::TFrmPayMode& d) { QTest::keyClick(d.ListView1, Qt::Key_Return); });
        press(Qt::Key_Return);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QCOMPARE(form->yinlianEdit->text(), QString("100000008.99"));
        if (focused() == form->yinlianEdit)
            press(Qt::Key_Return);
        QTRY_COMPARE(focused(), static_cast<QWidget*>(form->checkoutBtn));
        press(Qt::Key_PageDown);
        QCOMPARE(orders(), 1);
        QVERIFY(messages->shown.isEmpty());
        const qint64 total = num::ToCents(scalar("select total_money from orderlist").toDouble());
        const qint64 lines = num::ToCents(scalar("select sum(subtotal) from order_detail").toDouble());
        QCOMPARE(total, Q_INT64_C(10000000899));
        QCOMPARE(lines, total);
        QCOMPARE(num::ToCents(scalar("select yinlian from orderlist").toDouble()), total);
        QCOMPARE(scalar("select cash from orderlist").toDouble(), 0.0);
    }

    void memberCard()
    {
        scan("690001");
        scan("690002");
        attachMember(50);
        toCash();
        press(Qt::Key_Return);   // cash 0: the card pays what the balance allows, the rest is short
        QCOMPARE(form->kafuEdit->text(), QString("50.00"));
        QVERIFY(messages->contains("金额不够，请确认是否是输入错误！"));
        QCOMPARE(focused(), form->receivemoneyEdit);
        form->kafuEdit->setFocus();
        press(Qt::Key_Right);    // the rest as other amount
        QCOMPARE(form->yinlianEdit->text(), QString("30.00"));
        QCOMPARE(focused(), form->checkoutBtn);
        form->yinlianEdit->setText("0");
        form->kafuEdit->setFocus();
        messages->shown.clear();
        type("60");
        press(Qt::Key_Return);   // above the balance: cut to it, and short without cash
        QCOMPARE(form->kafuEdit->text(), QString("50.00"));
        QVERIFY(messages->contains("金额不够，请确认是否是输入错误！"));
        QCOMPARE(focused(), form->receivemoneyEdit);
        type("30");
        press(Qt::Key_Return);
        QCOMPARE(form->changeMoneyEdit->text(), QString("0.00"));

        // The back office lowers the balance after the member was attached.
        exec("update member set balance=20 where card_id='M01'");
        messages->shown.clear();
        press(Qt::Key_PageDown);
        QCOMPARE(messages->texts(), QStringList{"卡付不能大于卡余额"});
        QCOMPARE(orders(), 0);
        QCOMPARE(form->State.kayuE, 20.0);
        QCOMPARE(form->Sale.count(), 2);
        QCOMPARE(form->cardNoEdit->text(), QString("M01"));

        exec("update member set balance=50 where card_id='M01'");
        form->State.kayuE = 50;
        press(Qt::Key_PageDown);
        QCOMPARE(orders(), 1);
        db::Query q(conn());
        db::OpenQuerySQL(q, "select balance,buy_times,addup from member where card_id='M01'");
        QCOMPARE(q.number("balance"), 0.0);
        QCOMPARE(q.integer("buy_times"), 3);
        QVERIFY(q.number("addup") > 10);
        QCOMPARE(scalar("select cash from orderlist").toDouble(), 30.0);
        QCOMPARE(scalar("select card_id from orderlist").toString(), QString("M01"));
        // The member left with the sale.
        QVERIFY(!form->State.ismember);
        QVERIFY(till::MemberCardId.isEmpty());
        QVERIFY(!form->kafuEdit->isEnabled());
    }

    void emptiedCardEditDropsTheMember()
    {
        scan("690001");
        attachMember(50);
        form->kafuEdit->setText("9.99");
        form->cardNoEdit->setFocus();
        form->cardNoEdit->selectAll();
        press(Qt::Key_Backspace);
        QVERIFY(!form->State.ismember);
        QCOMPARE(form->State.kayuE, 0.0);
        QCOMPARE(form->kafuEdit->text(), QString("0"));
        QVERIFY(!form->kafuEdit->isEnabled());
        QVERIFY(till::MemberCardId.isEmpty());
    }

    // A failed save keeps everything; the retry uses the kept payment and the same number, and
    // the customer is charged once.
    void failedSaveRetriedWithScanPayment()
    {
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        cloud.on("/pay/wx/scan", R"({"success":"true","msg":"ok"})");
        int guarded = -1;
        // Page Down again while the payment code is asked for does nothing.
        msg::setHandler([&](msg::Request& r) {
            if (r.input) {
                form->printBtnClick();
                guarded = orders();
                r.value = "130000000000000001";
                return msg::Answer::Ok;
            }
            messages->shown.append(r);
            return msg::Answer::Ok;
        });
        scan("690001");
        scan("690002");
        toCash();
        form->yinlianEdit->blockSignals(true);
        form->Label11->setText("微信支付");
        form->yinlianEdit->setText("80");
        form->receivemoneyEdit->setText("0");
        exec("create trigger refuse before insert on order_detail begin select raise(abort,'磁盘已满'); end");
        press(Qt::Key_PageDown);
        QCOMPARE(cloud.requests("/pay/wx/scan").size(), 1);
        QCOMPARE(guarded, 0);
        QCOMPARE(messages->texts(), QStringList{"销售单未保存：数据库的触发器拒绝了这次修改（磁盘已满）"});
        QCOMPARE(orders(), 0);
        QCOMPARE(form->Sale.count(), 2);
        QCOMPARE(form->yinlianEdit->text(), QString("80.00"));
        QVERIFY(QFile::exists(folder->file("scanpay.json")));
        const QString number = till::OrderNo;

        exec("drop trigger refuse");
        form->checkoutBtn->setFocus();
        press(Qt::Key_PageDown);
        QCOMPARE(cloud.requests("/pay/wx/scan").size(), 1);
        QCOMPARE(orders(), 1);
        QCOMPARE(scalar("select order_id from orderlist").toString(), number);
        QCOMPARE(scalar("select weixin from orderlist").toDouble(), 80.0);
        QVERIFY(!form->kept);
        QVERIFY(!QFile::exists(folder->file("scanpay.json")));
        messages = std::make_unique<test::MessageRecorder>();
    }

    // Without a cloud address the scan payment fails at once: nothing sent, nothing asked.
    void scanPaymentOffline()
    {
        scan("690001");
        toCash();
        form->Label11->setText("支付宝支付");
        form->yinlianEdit->setText("9.99");
        form->receivemoneyEdit->setText("0");
        form->checkoutBtn->setFocus();
        messages->inputs = {"280000000000000001"};
        press(Qt::Key_PageDown);
        QCOMPARE(messages->shown.size(), 1);
        QVERIFY(messages->shown[0].input);
        QCOMPARE(form->statusPanel3->text(), QString("支付宝支付失败,请使用现金结账"));
        QCOMPARE(form->yinlianEdit->text(), QString("0"));
        QCOMPARE(focused(), form->receivemoneyEdit);
        QVERIFY(form->checkoutBtn->isEnabled());
        QCOMPARE(orders(), 0);
        QCOMPARE(form->Sale.count(), 1);
        QVERIFY(!QFile::exists(folder->file("scanpay.json")));
    }

    void refundAnswersNo_data()
    {
        QTest::addColumn<int>("payState");
        QTest::addColumn<QString>("question");
        QTest::newRow("wechat") << 2 << "微信退款失败!是否要使用现金退款重新结账？";
        QTest::newRow("alipay") << 3 << "支付宝退款失败!是否要使用现金退款重新结账？";
    }
    void refundAnswersNo()
    {
        QFETCH(int, payState);
        QFETCH(QString, question);
        // A return: the line goes back, the payable is below 0. Offline the refund fails at once.
        scan("690001");
        form->Sale.at(0)[till::SaleLine::Quantity] = "-1";
        form->Sale.at(0)[till::SaleLine::Amount] = "-9.99";
        form->Sale.at(0).marker = till::SaleLine::Returned;
        form->recount();
        QCOMPARE(form->realmoneyEdit->text(), QString("-9.99"));
        toCash();
        till::PayState = payState;
        form->receivemoneyEdit->setText("0");
        messages->answers = {msg::Answer::No, msg::Answer::Yes};
        form->checkoutBtn->setFocus();
        press(Qt::Key_PageDown);   // No: everything stays
        QCOMPARE(messages->texts(), QStringList{question});
        QCOMPARE(till::PayState, payState);
        press(Qt::Key_PageDown);   // Yes: settle in cash
        QCOMPARE(till::PayState, 1);
        QCOMPARE(form->yinlianEdit->text(), QString("0"));
        QCOMPARE(orders(), 0);
        press(Qt::Key_PageDown);
        QCOMPARE(orders(), 1);
        QCOMPARE(till::PayState, 0);
    }

    // Another connection holds a write transaction: shorter than the busy time-out the checkout
    // waits and stores; longer, the waiting window shows until the holder commits, and the sale
    // is stored once. A reader over the commit delays nothing.
    void twoWriters_data()
    {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<bool>("write");
        QTest::addColumn<bool>("window");
        // Margins wide enough that a busy machine's late wake-up of the holder changes nothing.
        QTest::newRow("write 2 s of 5") << 200 << true << false;
        QTest::newRow("write 7 s of 5") << 2100 << true << true;
        QTest::newRow("read over the commit") << 200 << false << false;
    }
    void twoWriters()
    {
        QFETCH(int, holdMs);
        QFETCH(bool, write);
        QFETCH(bool, window);
        conn().setBusyTimeout(1500);   // the 5000 ms of the till, scaled down
        scan("690001");
        toCash();
        type("10");
        press(Qt::Key_Return);
        db::Connection other;
        other.open(folder->dbPath(), folder->currentKey());
        other.execScript(write ? "BEGIN IMMEDIATE; update goods set price=price where goods_id=2"
                               : "BEGIN; select count(*) from goods");
        if (!write)
            other.execScript("select * from orderlist");
        std::thread holder([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            other.execScript("COMMIT");
        });
        bool shown = false;
        test::whenModalShown<till::TsaveWaitForm>(
            [&](till::TsaveWaitForm& w) {
                shown = true;
                QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 10000);
            },
            {}, 3000);
        press(Qt::Key_PageDown);
        holder.join();
        QCOMPARE(shown, window);
        QCOMPARE(messages->shown.size(), 0);
        QCOMPARE(orders(), 1);
        QCOMPARE(scalar("select count(*) from order_detail").toInt(), 1);
        QCOMPARE(scalar("select amount from goods where goods_id=1").toDouble(), 49.0);
        QVERIFY(form->Sale.isEmpty());
    }
};

QTEST_MAIN(TestCheckoutScreen)
#include "tst_checkoutscreen.moc"
