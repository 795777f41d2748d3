// Money and focus faults found at the counter, each as a cashier meets it at the real sale screen
// (keys and clicks, the fake cloud online): where the focus goes after a click, what a member's
// balance holds after the card paid all of it, what "找零：" shows after a scan refund, a sale
// restored from a kept payment, the editing keys in the member and voucher edits, the WeChat
// member-card QR under the receipt, and where the keys go after a checkout stopped on a save
// error, for each way of tendering, and the wait of a checkout for a file another program holds.
#include "common/cloudtask.h"
#include "common/getandpost.h"
#include "platform/printers.h"
#include "store/db.h"
#include "tests/support/dialogs.h"
#include "tests/support/fakecloud.h"
#include "tests/support/keys.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/checkout/saveorder.h"
#include "till/checkout/savewaitform.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/members/members.h"
#include "till/payments/keptpayment.h"
#include "till/payments/paymodeform.h"
#include "till/sale/discountform.h"
#include "till/sale/mainform.h"
#include "till/tray/tray.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace tl;

namespace {

using test::focused;
using test::press;
using test::type;

const QString kQueue = QStringLiteral("POS58");

QString pdfText(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC).remove(QLatin1Char(' '));
}

}  // namespace

class TestCounterFaults : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    std::unique_ptr<test::FakeCloud> cloud;
    std::unique_ptr<test::MessageRecorder> messages;
    std::unique_ptr<till::TillApp> app;
    till::TmainForm* form = nullptr;
    const int saveWaitLimit = till::saveWaitLimit();

    db::Connection& conn() { return form->dm().ZConnection; }
    QVariant scalar(const QString& sql)
    {
        db::Query q(conn());
        db::OpenQuerySQL(q, sql);
        return q.isEmpty() ? QVariant() : q.value(0);
    }
    int orders() { return scalar("select count(*) from orderlist").toInt(); }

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
        till::PrintOff = true;
    }
    void scan(const QString& code)
    {
        form->barcodeinputEdit->setFocus();
        QTest::keyClicks(form->barcodeinputEdit, code);
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Return);
    }
    // The member "M01" as the member dialog attaches it; the balance is stored as the back office
    // left it (50 - 22.20, which is not exactly 27.80 as a double).
    void attachMember(const QString& wxCard = "W01")
    {
        db::Query q(conn());
        db::ExecQuerySQL(q, "insert into member(card_id,wxcardid,name,balance,addup,buy_times,status)"
                            " values('M01',:wx,'张三',50-22.2,10,2,-1)", {{":wx", wxCard}});
        till::MemberCard m;
        m.card_id = "M01";
        m.wxcardid = wxCard;
        m.name = "张三";
        m.balance = scalar("select balance from member where card_id='M01'").toDouble();
        m.status = -1;
        form->attachMember(m, 100);
    }
    // Enter on the empty goods input, Enter on the member edit: the cash field.
    void toCash()
    {
        form->barcodeinputEdit->setFocus();
        press(Qt::Key_Return);
        if (focused() == form->cardNoEdit)
            press(Qt::Key_Return);
        QCOMPARE(focused(), form->receivemoneyEdit);
    }

    void clickTakesFocus();
    void editKeysInCodeEdits();
    void cardPaysWholeBalance();
    void scanRefundLeavesNoChange();
    void restoredSaleChecksOut();
    void deleteInMemberEdit();
    void memberCardQrPrinted();

private slots:
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        db::Connection c;
        c.open(folder->dbPath(), folder->currentKey());
        c.execScript("insert into goods(goods_id,barcode,name,price,costprice,amount,ifdis,ifaddup)"
                     " values (1,'690001','可乐',27.8,6,50,-1,-1),(2,'690002','饼干',7,4,50,-1,-1),"
                     "(3,'690003','口香糖',2.5,1,50,-1,-1)");
        c.close();
        cloud = std::make_unique<test::FakeCloud>();
        QVERIFY(cloud->startTls());
        cloud->on("/common/shop/check_network", "1");
        messages = std::make_unique<test::MessageRecorder>();
        startTill();
    }
    void cleanup()
    {
        cloud::WaitForTasks(5000);
        till::setSaveWaitLimit(saveWaitLimit);
        app.reset();
        platform::clearPrinterCatalogue();
        till::Services.clear();
        messages.reset();
        cloud.reset();
        folder.reset();
    }

    void counterFault_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("emptied member edit, a click on the goods input") << "click";
        QTest::newRow("the card pays the whole balance") << "balance";
        QTest::newRow("a WeChat refund shows no change") << "refund";
        QTest::newRow("a sale restored from a kept payment") << "restored";
        QTest::newRow("Delete in the member edit") << "delete";
        QTest::newRow("Home and End in the member and voucher edits") << "editkeys";
        QTest::newRow("the member-card QR under the receipt") << "qr";
    }
    void counterFault()
    {
        QFETCH(QString, fault);
        if (fault == "click")
            clickTakesFocus();
        else if (fault == "balance")
            cardPaysWholeBalance();
        else if (fault == "refund")
            scanRefundLeavesNoChange();
        else if (fault == "restored")
            restoredSaleChecksOut();
        else if (fault == "delete")
            deleteInMemberEdit();
        else if (fault == "qr")
            memberCardQrPrinted();
        else if (fault == "editkeys")
            editKeysInCodeEdits();
    }

    // "打折" for the whole order of 可乐 and 饼干 (34.80): what is typed last, in the rate, the
    // discount amount or the payable, is what "确认" applies, clicked straight away or reached
    // with Enter; the lines then add up to the payable shown.
    void wholeOrderDiscount_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("click");
        QTest::addColumn<QString>("payable");
        for (const bool click : {true, false}) {
            const char* how = click ? "确认 clicked" : "Enter to 确认";
            QTest::newRow(qPrintable(QString("rate 80, %1").arg(how))) << "rate" << "80" << click << "27.84";
            QTest::newRow(qPrintable(QString("discount 4.8, %1").arg(how))) << "amount" << "4.8" << click << "30.00";
            QTest::newRow(qPrintable(QString("payable 30, %1").arg(how))) << "payable" << "30" << click << "30.00";
        }
    }
    void wholeOrderDiscount()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, click);
        QFETCH(QString, payable);
        scan("690001");
        scan("690002");
        QCOMPARE(form->realmoneyEdit->text(), QString("34.80"));
        bool seen = false;
        test::whenModalShown<till::TdiscountForm>([&](till::TdiscountForm& d) {
            seen = true;
            QCOMPARE(focused(), d.rateEdit);
            if (field != "rate")
                press(Qt::Key_Return);
            if (field == "payable")
                press(Qt::Key_Return);
            type(typed);
            if (click) {
                QTest::mouseClick(d.okBtn, Qt::LeftButton);
                return;
            }
            while (focused() != d.okBtn && focused() && focused()->window() == &d)
                press(Qt::Key_Return);
            press(Qt::Key_Return);
        });
        form->barcodeinputEdit->setFocus();
        press(Qt::Key_F6);
        QVERIFY(seen);
        QCOMPARE(form->realmoneyEdit->text(), payable);
        qint64 lines = 0;
        for (const till::SaleLine& l : form->Sale.lines)
            lines += qRound64(l[till::SaleLine::Amount].toDouble() * 100);
        QCOMPARE(lines, qRound64(payable.toDouble() * 100));
        form->activateWindow();   // offscreen, the dialog does not hand the activation back
        QVERIFY(QTest::qWaitForWindowActive(form));
        // The cash field shows "0", which is not empty: the goods input keeps the keys (a code
        // scanned next adds a line), and Enter twice leads on to tendering.
        QTRY_COMPARE(focused(), form->barcodeinputEdit);
        press(Qt::Key_Return);
        press(Qt::Key_Return);
        QCOMPARE(focused(), form->receivemoneyEdit);
        type("50");
        press(Qt::Key_Return);
        press(Qt::Key_PageDown);
        QCOMPARE(orders(), 1);
        QCOMPARE(scalar("select total_money from orderlist").toDouble(), payable.toDouble());
        QCOMPARE(scalar("select cash from orderlist").toDouble(), payable.toDouble());
    }

    // Another program holds the database when the checkout stores the sale of one 口香糖 (2.50).
    // After the message the keys are the cashier's again at "结算打印": a digit typed there changes
    // nothing, and a code scanned there (its Enter) only tries the checkout again, which fails
    // again. A cashier who goes back to "交来：" with a kept scan payment cannot type there either.
    // The tender stays as it was (no cash sale instead of a card sale, no change from a scanned
    // code), and the retry stores what the screen shows.
    void keysAfterSaveError_data()
    {
        QTest::addColumn<QString>("tender");
        QTest::addColumn<QString>("after");
        QTest::addColumn<double>("payable");
        QTest::addColumn<double>("weixin");
        QTest::addColumn<double>("cash");
        QTest::addColumn<double>("card");
        const struct {
            const char* tender;
            double payable, weixin, cash, card;
        } tenders[] = {{"kept scan payment", 2.5, 2.5, 0, 0},
                       {"card payment", 2.5, 0, 0, 2.5},
                       {"voucher", 1.8, 0, 1.8, 0},
                       {"plain cash", 2.5, 0, 2.5, 0}};
        for (const auto& t : tenders)
            for (const char* after : {"save error", "typed digit", "scan", "scan into 交来"}) {
                if (QByteArray(after) == "scan into 交来" && QByteArray(t.tender) != "kept scan payment")
                    continue;   // there the cashier changes the tender on purpose
                QTest::newRow(qPrintable(QString("%1, %2").arg(t.tender, after)))
                    << t.tender << after << t.payable << t.weixin << t.cash << t.card;
            }
    }
    void keysAfterSaveError()
    {
        QFETCH(QString, tender);
        QFETCH(QString, after);
        QFETCH(double, payable);
        QFETCH(double, weixin);
        QFETCH(double, cash);
        QFETCH(double, card);
        conn().setBusyTimeout(200);   // the 5000 ms of the till, scaled down
        till::setSaveWaitLimit(300);  // the waiting window gives up soon
        if (tender == "voucher") {
            till::Services["微信优惠券"] = true;
            form->yhqEdt->setEnabled(true);
            cloud->on("/wx/voucher/query_one_voucher", R"({"success":"true","money":"0.7"})");
        }
        if (tender == "kept scan payment") {
            till::Services["微信支付"] = true;
            cloud->on("/pay/wx/scan", R"({"success":"true"})");
            messages->inputs = {"130000000000000001"};
        }
        scan("690003");
        if (tender == "card payment")
            attachMember();
        db::Connection other;
        other.open(folder->dbPath(), folder->currentKey());
        other.execScript("BEGIN IMMEDIATE; update goods set price=price where goods_id=1");

        form->barcodeinputEdit->setFocus();
        press(Qt::Key_Return);
        if (tender == "voucher") {
            press(Qt::Key_Return);   // the empty member edit: on to the voucher
            QCOMPARE(focused(), form->yhqEdt);
            type("V1");
            press(Qt::Key_Return);
            QTRY_COMPARE(form->realmoneyEdit->text(), QString("1.80"));
            press(Qt::Key_Return);   // the same voucher is not taken twice: on to the cash
            QCOMPARE(form->realmoneyEdit->text(), QString("1.80"));
        } else if (focused() == form->cardNoEdit) {
            press(Qt::Key_Return);
        }
        QCOMPARE(focused(), form->receivemoneyEdit);
        if (tender == "kept scan payment") {
            // No cash: the rest goes to "其他：", WeChat Pay is chosen and the checkout goes on.
            test::whenModalShown<till::TFrmPayMode>([](till::TFrmPayMode& d) { QTest::keyClick(d.ListView1, Qt::Key_Return); });
            press(Qt::Key_Return);
            // The offscreen platform does not hand the activation back after a dialog by itself;
            // the Enter the till posts then finds no focus, and the cashier presses Page Down.
            form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form));
            const auto saveRefused = [&] { return !messages->texts().filter("销售单未保存：").isEmpty(); };
            QTest::qWait(100);
            if (!saveRefused()) {
                QCOMPARE(focused(), form->checkoutBtn);
                press(Qt::Key_PageDown);
            }
            QTRY_VERIFY(saveRefused());
            QCOMPARE(cloud->requests("/pay/wx/scan").size(), 1);
            QVERIFY(form->kept);
            QCOMPARE(form->yinlianEdit->text(), QString("2.50"));
        } else {
            if (tender == "card payment") {
                press(Qt::Key_Return);   // no cash: the card pays
                QCOMPARE(form->kafuEdit->text(), QString("2.50"));
            } else {
                type("5");
                press(Qt::Key_Return);
            }
            QCOMPARE(focused(), form->checkoutBtn);
            press(Qt::Key_PageDown);
            QVERIFY(messages->texts().last().startsWith("销售单未保存："));
        }
        QCOMPARE(orders(), 0);
        // A wait window of the scan payment took the activation; it comes back to the sale screen
        // with the control that has its focus.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QTRY_COMPARE(focused(), form->checkoutBtn);

        const QString shownPayable = form->realmoneyEdit->text();
        const QStringList shownTender = {form->receivemoneyEdit->text(), form->kafuEdit->text(), form->yinlianEdit->text(),
                                         form->changeMoneyEdit->text()};
        const qsizetype refusals = messages->texts().filter("销售单未保存：").size();
        if (after == "typed digit") {
            type("1");
        } else if (after == "scan") {
            type("690002");
            press(Qt::Key_Return);
            // Enter on "结算打印" tried the checkout again (through the waiting window), and the
            // database is still held.
            QCOMPARE(messages->texts().filter("销售单未保存：").size(), refusals + 1);
            QCOMPARE(orders(), 0);
            QTRY_COMPARE(focused(), form->checkoutBtn);
        } else if (after == "scan into 交来") {
            QTest::mouseClick(form->receivemoneyEdit, Qt::LeftButton);
            QCOMPARE(focused(), form->receivemoneyEdit);
            type("08802");
            QCOMPARE(form->statusPanel1->text(), QString("本单已扫码收款，请结账完成"));
            press(Qt::Key_Return);   // Enter goes on to the checkout button
            QCOMPARE(focused(), form->checkoutBtn);
        }
        QCOMPARE(form->Sale.count(), 1);
        QCOMPARE(form->realmoneyEdit->text(), shownPayable);
        QCOMPARE(QStringList({form->receivemoneyEdit->text(), form->kafuEdit->text(), form->yinlianEdit->text(),
                              form->changeMoneyEdit->text()}),
                 shownTender);

        other.execScript("ROLLBACK");
        press(Qt::Key_PageDown);
        QCOMPARE(orders(), 1);
        QCOMPARE(scalar("select total_money from orderlist").toDouble(), payable);
        QCOMPARE(scalar("select weixin from orderlist").toDouble(), weixin);
        QCOMPARE(scalar("select cash from orderlist").toDouble(), cash);
        QCOMPARE(scalar("select sum(subtotal) from order_detail").toDouble(), 2.5);
        if (tender == "card payment")
            QCOMPARE(qRound64(scalar("select balance from member where card_id='M01'").toDouble() * 100), 2780 - qRound64(card * 100));
        QCOMPARE(cloud->requests("/pay/wx/scan").size(), tender == "kept scan payment" ? 1 : 0);
        QVERIFY(form->Sale.isEmpty());
        QCOMPARE(focused(), form->barcodeinputEdit);
    }

    // Another program holds the file past the busy time-out (a back office clearing old sales)
    // while the cashier checks out one 口香糖 (2.50, cash 5): the checkout is not refused at once
    // but waits in a window that keeps painting and ignores Enter. When the holder commits, the
    // sale is stored once and the screen reset; when the cashier gives up (Esc, 取消) or the wait
    // passes its limit, the refusal shows, the sale stays and a later checkout stores it once.
    void waitForHeldFile_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("holder commits") << "commit";
        QTest::newRow("Esc") << "esc";
        QTest::newRow("取消 clicked") << "click";
        QTest::newRow("wait limit passes") << "limit";
    }
    void waitForHeldFile()
    {
        QFETCH(QString, end);
        conn().setBusyTimeout(1500);   // the 5000 ms of the till, scaled down; a try waits far less
        if (end == "limit")
            till::setSaveWaitLimit(2500);
        scan("690003");
        toCash();
        type("5");
        press(Qt::Key_Return);
        QCOMPARE(focused(), form->checkoutBtn);
        db::Connection other;
        other.open(folder->dbPath(), folder->currentKey());
        other.execScript("BEGIN IMMEDIATE; update goods set price=price where goods_id=1");

        bool shown = false;
        qint64 longestGap = 0;
        test::whenModalShown<till::TsaveWaitForm>([&](till::TsaveWaitForm& w) {
            shown = true;
            QCOMPARE(w.windowTitle(), QString("正在保存"));
            // The holder is a connection of this process: no other program is seen to name.
            QCOMPARE(w.Label1->text(), QString("其他程序正在使用数据库文件，销售单稍后自动保存……"));
            QCOMPARE(w.cancelBtn->text(), QString("取消"));
            QCOMPARE(orders(), 0);
            QVERIFY(!focused() || focused()->window() == &w);
            press(Qt::Key_Return);   // a key typed while the till seemed stuck gives nothing up
            // Events are handled between the tries: the window paints and answers.
            QElapsedTimer clock, gap;
            clock.start();
            gap.start();
            while (clock.elapsed() < 800 && w.isVisible()) {
                QTest::qWait(10);
                longestGap = std::max(longestGap, gap.restart());
            }
            if (end != "limit")
                QVERIFY(w.isVisible());
            if (end == "commit") {
                QCOMPARE(orders(), 0);
                other.execScript("COMMIT");
                QTRY_VERIFY(!w.isVisible());
            } else if (end == "esc") {
                press(Qt::Key_Escape);
            } else if (end == "click") {
                QTest::mouseClick(w.cancelBtn, Qt::LeftButton);
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 5000);
            }
            QVERIFY(!w.isVisible());
        });
        press(Qt::Key_PageDown);
        QVERIFY(shown);
        QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
        if (end == "commit") {
            QVERIFY(messages->texts().filter("销售单未保存").isEmpty());
        } else {
            QCOMPARE(messages->texts().last(), QString("销售单未保存：数据库正被其他程序使用，请稍后再试"));
            QCOMPARE(orders(), 0);
            QCOMPARE(scalar("select amount from goods where goods_id=3").toDouble(), 50.0);
            QCOMPARE(form->Sale.count(), 1);
            QCOMPARE(form->receivemoneyEdit->text(), QString("5"));
            // A sale that could not be stored leaves the keys on "结算打印": nothing scanned
            // changes the tender, and Enter tries again.
            form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form));
            QTRY_COMPARE(focused(), form->checkoutBtn);
            other.execScript("ROLLBACK");
            press(Qt::Key_PageDown);
        }
        QCOMPARE(orders(), 1);
        QCOMPARE(scalar("select count(*) from order_detail").toInt(), 1);
        QCOMPARE(scalar("select total_money from orderlist").toDouble(), 2.5);
        QCOMPARE(scalar("select cash from orderlist").toDouble(), 2.5);
        QCOMPARE(scalar("select amount from goods where goods_id=3").toDouble(), 49.0);
        QVERIFY(form->Sale.isEmpty());
        QCOMPARE(form->statusPanel1->text(), QString("处理完毕，等待下一位顾客"));
        QCOMPARE(conn().connectionBusyTimeout(), 1500);
    }

    // A database shell (here the tool "dbread") holds the write lock while the cashier checks out;
    // the waiting window names it, and F9 hides the till with the window. The tries go on hidden:
    // once the shell lets go the sale is stored once, whether the till is still hidden or was
    // shown again meanwhile, and the screen is ready for the next customer with no message.
    void heldFileWhileHidden_data()
    {
        QTest::addColumn<QString>("end");      // what the shell does
        QTest::addColumn<bool>("shownAgain");  // F9 brings the till back before the file is free
        QTest::newRow("freed while hidden") << "ROLLBACK" << false;
        QTest::newRow("hidden, shown again, then freed") << "COMMIT" << true;
    }
    void heldFileWhileHidden()
    {
        QFETCH(QString, end);
        QFETCH(bool, shownAgain);
        till::TillTray* tray = till::TillTray::of(*form);
        QVERIFY(tray);
        scan("690003");
        toCash();
        type("5");
        press(Qt::Key_Return);
        QCOMPARE(focused(), form->checkoutBtn);
        test::HeldByOtherProgram shell(*folder, "BEGIN IMMEDIATE; update goods set price=price where goods_id=1");
        QVERIFY(shell.held());

        bool shown = false;
        test::whenModalShown<till::TsaveWaitForm>([&](till::TsaveWaitForm& w) {
            shown = true;
            QCOMPARE(w.Label1->text(), QString("程序“dbread”正在使用数据库文件，销售单稍后自动保存……"));
            tray->hotKeyPressed();
            QTRY_VERIFY(!form->isVisible());
            QVERIFY(!w.isVisible());
            QTest::qWait(700);   // several tries while hidden
            QCOMPARE(orders(), 0);
            if (shownAgain) {
                tray->hotKeyPressed();
                QTRY_VERIFY(form->isVisible());
                QTRY_VERIFY(w.isVisible());
                QTest::qWait(300);
            }
            QVERIFY(shell.run(end));
            QTRY_COMPARE(orders(), 1);
            QTRY_VERIFY(!w.isVisible());
        });
        press(Qt::Key_PageDown);
        QVERIFY(shown);
        QCOMPARE(form->isVisible(), shownAgain);
        QCOMPARE(orders(), 1);
        QCOMPARE(scalar("select count(*) from order_detail").toInt(), 1);
        QCOMPARE(scalar("select amount from goods where goods_id=3").toDouble(), 49.0);
        QVERIFY(form->Sale.isEmpty());
        QCOMPARE(form->statusPanel1->text(), QString("处理完毕，等待下一位顾客"));
        QVERIFY(messages->texts().filter("销售单未保存").isEmpty());
        if (!shownAgain) {
            tray->hotKeyPressed();
            QTRY_VERIFY(form->isVisible());
        }
        QTRY_VERIFY(!QApplication::activeModalWidget());
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QTRY_COMPARE(focused(), form->barcodeinputEdit);
        scan("690003");   // the next customer
        QCOMPARE(form->Sale.count(), 1);
    }
};

// The cashier empties the member edit and clicks the goods input: the focus stays there, and the
// sale paid in cash is booked as cash.
void TestCounterFaults::clickTakesFocus()
{
    scan("690001");
    attachMember();
    form->cardNoEdit->setFocus();
    form->cardNoEdit->selectAll();
    press(Qt::Key_Backspace);
    QVERIFY(!form->State.ismember);
    QTest::mouseClick(form->barcodeinputEdit, Qt::LeftButton);
    QTest::qWait(50);   // the leaving of the member edit is handled after the click
    QCOMPARE(focused(), form->barcodeinputEdit);
    toCash();
    type("30");
    press(Qt::Key_Return);
    QCOMPARE(form->changeMoneyEdit->text(), QString("2.20"));
    press(Qt::Key_PageDown);
    QCOMPARE(orders(), 1);
    QCOMPARE(scalar("select cash from orderlist").toDouble(), 27.8);
    QCOMPARE(scalar("select yinlian from orderlist").toDouble(), 0.0);
}

// The card pays exactly the balance: the balance is 0, not a tiny negative amount.
void TestCounterFaults::cardPaysWholeBalance()
{
    scan("690001");
    attachMember();
    toCash();
    press(Qt::Key_Return);   // no cash: the card takes the payable
    QCOMPARE(form->kafuEdit->text(), QString("27.80"));
    QCOMPARE(focused(), form->checkoutBtn);
    press(Qt::Key_PageDown);
    QCOMPARE(orders(), 1);
    const double balance = scalar("select balance from member where card_id='M01'").toDouble();
    QVERIFY2(balance == 0.0, qPrintable(QString::number(balance, 'g', 17)));
}

// A return refunded by WeChat: the money went back to the phone, "找零：" offers no cash.
void TestCounterFaults::scanRefundLeavesNoChange()
{
    cloud->on("/pay/wx/scan_refund", "true");
    scan("690002");
    form->Sale.at(0)[till::SaleLine::Quantity] = "-1";
    form->Sale.at(0)[till::SaleLine::Amount] = "-7.00";
    form->Sale.at(0).marker = till::SaleLine::Returned;
    form->recount();
    till::PayState = 2;
    till::ScanPayNo = "R0001";
    form->barcodeinputEdit->setFocus();
    press(Qt::Key_Return);
    form->receivemoneyEdit->setText("0");
    form->checkoutBtn->setFocus();
    press(Qt::Key_PageDown);
    QTRY_COMPARE(orders(), 1);
    QCOMPARE(cloud->requests("/pay/wx/scan_refund").size(), 1);
    QCOMPARE(scalar("select weixin from orderlist").toDouble(), -7.0);
    QCOMPARE(form->changeMoneyEdit->text(), QString("0.00"));
}

// The till went down after a WeChat payment: the restored sale shows its price column as before
// and "结算打印" checks it out with a click.
void TestCounterFaults::restoredSaleChecksOut()
{
    scan("690001");
    QVERIFY(form->checkoutBtn->isEnabled());
    const QString priceCaption = form->ListView->headerItem()->text(2);
    QVERIFY(priceCaption.startsWith("*单价"));
    till::KeptPayment k;
    k.kind = till::KeptPayment::Kind::Pay;
    k.mode = "微信支付";
    k.fen = 2780;
    k.orderNo = "26121400007";
    k.state = till::KeptPayment::State::Paid;
    k.sale.lines = form->Sale.lines;
    k.sale.selected = 0;
    k.sale.listTotal = "27.80";
    k.sale.totalLabel = form->totalLabel->text();
    k.sale.payable = form->realmoneyEdit->text();
    k.sale.goodsCount = form->goodsCountLabel->text();
    k.sale.cash = "0";
    k.sale.card = "0";
    k.sale.other = "27.8";
    k.sale.payMode = "微信支付";
    k.sale.change = "0.00";
    k.sale.state = form->State;
    QVERIFY(till::writeKeptPayment(folder->path(), k));
    app.reset();
    till::resetGlobals();
    startTill();
    QCOMPARE(messages->texts(), QStringList{"上一笔扫码收款（退款）的销售尚未保存，已恢复，请结账完成"});
    QCOMPARE(form->Sale.count(), 1);
    QCOMPARE(form->ListView->headerItem()->text(2), priceCaption);
    QVERIFY(form->checkoutBtn->isEnabled());
    QTest::mouseClick(form->checkoutBtn, Qt::LeftButton);
    QTRY_COMPARE(orders(), 1);
    QCOMPARE(scalar("select order_id from orderlist").toString(), QString("26121400007"));
    QCOMPARE(scalar("select weixin from orderlist").toDouble(), 27.8);
}

// Delete in the member edit edits the card number; emptying it drops the member; the sale line
// stays.
void TestCounterFaults::deleteInMemberEdit()
{
    scan("690001");
    attachMember();
    form->cardNoEdit->setFocus();
    form->cardNoEdit->setCursorPosition(0);
    press(Qt::Key_Delete);
    QCOMPARE(form->cardNoEdit->text(), QString("01"));
    QCOMPARE(form->Sale.count(), 1);
    press(Qt::Key_Delete);
    press(Qt::Key_Delete);
    QCOMPARE(form->cardNoEdit->text(), QString());
    QVERIFY(!form->State.ismember);
    QCOMPARE(form->Sale.count(), 1);
}

// A member without the WeChat card: the card's QR, fetched from the cloud while the cashier
// works, prints under the receipt.
void TestCounterFaults::memberCardQrPrinted()
{
    cloud->on("/wx/card/qrcode", R"({"success":"true","qrcode":"https://wx.example/card/S1"})");
    till::Services["打印微信会员卡"] = true;
    const QString jobs = folder->file("jobs");
    QDir().mkpath(jobs);
    platform::setPrinterCatalogue({kQueue}, kQueue, jobs);
    platform::clearRecordedJobs();
    till::PrinterName = kQueue;
    till::PrintOff = false;
    scan("690001");
    attachMember(QString());
    QTRY_COMPARE(cloud->requests("/wx/card/qrcode").size(), 1);
    QVERIFY(cloud::WaitForTasks(5000));
    toCash();
    type("30");
    press(Qt::Key_Return);
    press(Qt::Key_PageDown);
    QCOMPARE(orders(), 1);
    QString pdf;
    for (const auto& job : platform::recordedJobs())
        if (!job.pdfFile.isEmpty())
            pdf = job.pdfFile;
    QVERIFY(!pdf.isEmpty());
    QVERIFY(pdfText(pdf).contains("微信扫一扫获取微信会员卡"));
    QCOMPARE(cloud->requests("/wx/card/qrcode").size(), 1);
}

// Home, End and Delete in the member edit and the voucher edit move and edit in the number; no
// key typed there leaves the edit, switches printing or removes a sale line.
void TestCounterFaults::editKeysInCodeEdits()
{
    till::Services["微信优惠券"] = true;
    form->yhqEdt->setEnabled(true);
    scan("690001");
    attachMember();
    const bool printOff = till::PrintOff;
    for (QLineEdit* edit : {form->cardNoEdit, form->yhqEdt}) {
        edit->setFocus();
        if (edit == form->yhqEdt)
            type("V12");
        press(Qt::Key_Home);
        QCOMPARE(focused(), edit);
        QCOMPARE(edit->cursorPosition(), 0);
        press(Qt::Key_Delete);
        press(Qt::Key_End);
        QCOMPARE(focused(), edit);
        QCOMPARE(edit->cursorPosition(), 2);
        QCOMPARE(edit->text(), edit == form->cardNoEdit ? QString("01") : QString("12"));
        QCOMPARE(form->Sale.count(), 1);
        QCOMPARE(till::PrintOff, printOff);
    }
}

QTEST_MAIN(TestCounterFaults)
#include "tst_counterfaults.moc"
