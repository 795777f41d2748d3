// SMS at the till: the after-sale notices of both modes with their exact texts, the thresholds
// and numbers that decide them; the mode decision at start through the fake kit; a checkout
// whose owner and member notices go out through the fake kit, logging in on demand.
#include "common/inifile.h"
#include "common/textfile.h"
#include "platform/smskit.h"
#include "store/db.h"
#include "tests/support/fakesmskit.h"
#include "tests/support/keys.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/sale/mainform.h"
#include "till/sms/tillsms.h"

#include <QLineEdit>
#include <QtTest>

using namespace tl;
using namespace tl::till;

// Each test seeds a fresh program folder with prepare, then starts the till with start; cleanup
// tears both down afterwards.
class TestTillSms : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    std::unique_ptr<test::MessageRecorder> messages;
    std::unique_ptr<TillApp> app;
    TmainForm* form = nullptr;

    // The seed SQL runs through a separate connection that is closed before the till starts, so
    // the till opens the seeded data; call it before start, which needs folder.
    void prepare(const QString& sql)
    {
        folder = std::make_unique<test::ProgramFolder>();
        db::Connection c;
        c.open(folder->dbPath(), folder->currentKey());
        c.execScript(sql);
        c.close();
    }
    void start()
    {
        // The recorder and the cashier's login answer are both set up before startTill, so the
        // login prompt during start is answered and later messages can be checked.
        messages = std::make_unique<test::MessageRecorder>();
        app = std::make_unique<TillApp>();
        test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
        QCOMPARE(startTill(folder->path(), *app), StartResult::Started);
        // form points into app and is valid only until app is reset.
        form = app->mainForm.get();
    }
    // Reads the first column of the first row through the till's own connection; an empty result
    // gives an invalid QVariant, whose toInt() is 0.
    QVariant scalar(const QString& sql)
    {
        db::Query q(form->dm().ZConnection, sql);
        q.open();
        return q.isEmpty() ? QVariant() : q.value(0);
    }

private slots:
    void cleanup()
    {
        // Teardown runs in the reverse order of creation, so the till closes before its folder is
        // removed.
        app.reset();
        messages.reset();
        folder.reset();
    }

    void notices_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("payable");
        QTest::addColumn<double>("card");
        QTest::addColumn<QString>("ownerMobile");
        QTest::addColumn<QString>("memberTel");
        QTest::addColumn<QStringList>("expected");   // mobile + ":" + text or template|parm
        // With morethan 100, today's orders are A (08:00) and B (date only); C falls on the next
        // day and D on the day before. That gives 2 sales and 100.25 + 50.25 = 150.5. The member
        // balance 12.3 appears as ￥12.30.
        const QString owner = "13800000000", member = "13900000000";
        // Expected notices come owner first, then member; the member time is in.now with its
        // seconds dropped.
        QTest::newRow("kit, both") << -1 << 100.01 << 100.01 << owner << member
                                   << QStringList{owner + ":订单通知:流水号N1金额:100.01,收银员:张三,今天累计销售2笔,销售额150.5",
                                                  member + ":会员消费提醒:您于2026-03-04,09:05用卡预充值消费了￥100.01,流水号为N1"
                                                           "卡余额为:￥12.30,(小店)"};
        // Mode 1 yields a template id with its parameters joined by "|&|" instead of a text; a
        // card part of 5.0 is enough for the member notice.
        QTest::newRow("cloud, both") << 1 << 100.01 << 5.0 << owner << member
                                     << QStringList{owner + ":8383|N1|&|100.01|&|张三|&|2|&|150.5",
                                                    member + ":8384|2026-03-04,09:05|&|￥100.01|&|N1|&|￥12.30|&|(小店)"};
        // A payable equal to morethan sends no owner notice, and with no card payment there is no
        // member notice either.
        QTest::newRow("exactly the threshold") << -1 << 100.0 << 0.0 << owner << member << QStringList{};
        QTest::newRow("no card payment") << 1 << 100.0 << 0.0 << owner << member << QStringList{};
        // With payable at the threshold only the member notice could go, and the 10-digit phone
        // blocks it.
        QTest::newRow("10-digit member phone") << 1 << 100.0 << 20.0 << owner << "1390000000" << QStringList{};
        // A payable of 200 passes the threshold, so here only the malformed owner number keeps the
        // owner notice out.
        QTest::newRow("owner number not 11 digits") << 1 << 200.0 << 0.0 << "1380000000x" << member << QStringList{};
    }

    void notices()
    {
        QFETCH(int, mode);
        QFETCH(double, payable);
        QFETCH(double, card);
        QFETCH(QString, ownerMobile);
        QFETCH(QString, memberTel);
        QFETCH(QStringList, expected);
        prepare("insert into member(card_id,name,tel,balance) values('M1','甲','13900000000',12.3);"
                "insert into orderlist(order_id,total_money,order_date) values('A','100.25','2026-03-04 08:00:00'),"
                "('B',50.25,'2026-03-04'),('C',1,'2026-03-05 00:00:00'),('D',1,'2026-03-03 23:59:59');");
        db::Connection c;
        c.open(folder->dbPath(), folder->currentKey());
        till::sms::SaleNoticeInput in;
        in.mode = mode;
        in.ownerOn = true;
        in.morethan = 100;
        in.ownerMobile = ownerMobile;
        in.memberOn = true;
        in.payable = payable;
        // The amount is given already formatted to two decimals, which is why "100.01" and
        // "100.00" texts carry two places while the day total 150.5 does not.
        in.payableText = QString::number(payable, 'f', 2);
        in.card = card;
        in.orderNo = "N1";
        in.cashier = "张三";
        in.memberTel = memberTel;
        in.memberCardId = "M1";
        in.shopName = "小店";
        in.now = QDateTime(QDate(2026, 3, 4), QTime(9, 5, 30));
        QStringList got;
        // Each notice is flattened to mobile:text when it has no template id, otherwise to
        // mobile:templateId|parm.
        for (const till::sms::Notice& n : till::sms::saleNotices(c, in))
            got << n.mobile + ":" + (n.templateId.isEmpty() ? n.text : n.templateId + "|" + n.parm);
        QCOMPARE(got, expected);
    }

    // At start with an undecided mode the till asks the kit's balance, through the first
    // gateway, and stores the mode; an unfilled balance or a failed login decides nothing.
    void decisionAtStart_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<int>("mode");
        // Scripted balances and the mode each must store: -1, 1, or 0 for undecided.
        QTest::newRow("95") << "SkQueryAccu value=95" << -1;
        QTest::newRow("9") << "SkQueryAccu value=9" << 1;
        QTest::newRow("unfilled") << "SkQueryAccu" << 0;
        QTest::newRow("failed login") << "SkInit result=3" << 0;
    }

    void decisionAtStart()
    {
        QFETCH(QString, rules);
        QFETCH(int, mode);
        test::FakeSmsKit fake;
        fake.script({rules});
        // newsms=0 leaves the mode undecided so the start must decide it; the dx row gives the kit
        // an account.
        prepare("delete from dx; insert into dx(user,pass) values('shop','pw'); update setting set newsms=0;");
        start();
        // The decision runs after startTill returns, hence the retrying checks.
        QTRY_VERIFY(fake.functions().contains("SkInit"));
        QTRY_COMPARE(SmsMode, mode);
        QTest::qWait(50);
        QCOMPARE(scalar("select newsms from setting").toInt(), mode);
        QCOMPARE(fake.calls("SkInit").value(0).arg(0), QByteArray("gw1.test:9900"));
        // The balance is only queried after a successful login, and such a session must end with a
        // logout; the failed-login case never reaches SkQueryAccu.
        if (fake.functions().contains("SkQueryAccu"))
            QTRY_COMPARE(fake.functions().last(), QString("SkLogout"));
        QVERIFY(!SmsLoggedIn);
    }

    // A card payment above the threshold in kit mode: the kit logs in on demand and both notices
    // go out; the send log has both entries, newest first.
    void checkoutSendsThroughTheKit()
    {
        test::FakeSmsKit fake;
        // newsms=-1 stores kit mode, so the start decides nothing. The goods cost 60, above the
        // morethan of 50 set below, and the member holds 100.
        prepare("delete from dx; insert into dx(user,pass) values('shop','pw'); update setting set newsms=-1;"
                "insert into goods(goods_id,barcode,goods_no,name,price,costprice,amount,ifdis,ifaddup,unit)"
                " values (1,'690001','A1','可乐',60,6,50,-1,-1,'瓶');"
                "insert into member(card_id,name,tel,balance,addup,buy_times,status) values('M01','张三','13900000000',100,0,0,-1);"
                "update shop_info set shop_name='小店';");
        {
            // The IniFile is destroyed at the end of this block, before start reads cash.ini.
            IniFile ini(folder->file("cash.ini"));
            ini.update([](IniFile& f) {
                f.writeBool("cash", "dx", true);
                f.writeInteger("cash", "morethan", 50);
                f.writeString("cash", "mobile", "13800000000");
                f.writeBool("cash", "payRemind", true);
            });
        }
        start();
        QCOMPARE(SmsMode, -1);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->barcodeinputEdit->setFocus();
        QTest::keyClicks(form->barcodeinputEdit, "690001");
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Return);
        form->State.ismember = true;
        form->State.kayuE = 100;
        form->State.mem_tel = "13900000000";
        MemberCardId = "M01";
        // With signals blocked, setting the card number runs no lookup handlers; the member state
        // set just above stands in for them.
        form->cardNoEdit->blockSignals(true);
        form->cardNoEdit->setText("M01");
        form->cardNoEdit->blockSignals(false);
        form->kafuEdit->setEnabled(true);
        form->kafuEdit->setFocus();
        // Typing 60 into the card field pays the whole sale from the card, and PageDown completes
        // the checkout.
        test::type("60");
        test::press(Qt::Key_Return);
        test::press(Qt::Key_PageDown);
        QTRY_COMPARE(scalar("select count(*) from orderlist").toInt(), 1);
        QTRY_COMPARE(fake.calls("SkMultiSend").size(), 2);
        const QString orderNo = scalar("select order_id from orderlist").toString();
        const auto sends = fake.calls("SkMultiSend");
        // Argument 3 is the mobile number and argument 4 the GBK text. The owner's text shows this
        // one sale as today's total, 60, without decimals.
        QCOMPARE(sends[0].arg(3), QByteArray("13800000000"));
        QCOMPARE(textfile::fromGbk(sends[0].arg(4)),
                 "订单通知:流水号" + orderNo + "金额:60.00,收银员:" + CurrentUser + ",今天累计销售1笔,销售额60");
        QCOMPARE(sends[1].arg(3), QByteArray("13900000000"));
        const QString member = textfile::fromGbk(sends[1].arg(4));
        QVERIFY2(member.startsWith("会员消费提醒:您于"), qPrintable(member));
        // The member balance after the sale is 100 - 60 = ￥40.00.
        QVERIFY2(member.endsWith("用卡预充值消费了￥60.00,流水号为" + orderNo + "卡余额为:￥40.00,(小店)"), qPrintable(member));
        QCOMPARE(sends[0].arg(5), QByteArray("100"));
        // The kit logs in only once for both sends.
        QCOMPARE(fake.calls("SkInit").size(), 1);
        QTRY_VERIFY(SmsLoggedIn);
        const QString log = textfile::read(folder->file("dxinfo.txt"));
        // The log holds the newest entry first, so the member's number, sent second, comes before
        // the owner's.
        QVERIFY(log.indexOf("13900000000") < log.indexOf("13800000000"));
        QVERIFY(!log.contains("pw"));
        QVERIFY(messages->shown.isEmpty());
        // Leaving the till logs the kit out.
        app.reset();
        QCOMPARE(fake.functions().last(), QString("SkLogout"));
    }

    // The kit unavailable: a stored kit mode works as cloud SMS and stays stored.
    void unavailableKitWorksAsCloud()
    {
        // With the kit unloaded, the stored -1 is used as cloud mode 1, while the database value
        // stays -1.
        smskit::unload();
        prepare("update setting set newsms=-1;");
        start();
        QCOMPARE(till::sms::currentMode(), 1);
        QCOMPARE(scalar("select newsms from setting").toInt(), -1);
    }
};

// Creates the application object and runs every private slot, each data-driven test once per row.
QTEST_MAIN(TestTillSms)
#include "tst_tillsms.moc"
