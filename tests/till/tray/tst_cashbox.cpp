// The cash drawer's account: the day's sums from each table (other days, open receivables and
// owner-paid expenses left out, returns taken off), whole cents everywhere, the bookings, the
// view password in front, and a booking that survives a killed till.
#include "common/dbkeys.h"
#include "common/password.h"
#include "store/db.h"
#include "tests/support/dialogs.h"
#include "tests/support/keys.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/sale/mainform.h"
#include "till/tray/cashbox.h"
#include "till/tray/cashmgrform.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace tl;
namespace cashbox = till::cashbox;

namespace {

// Gives today's date moved by `offset` days, as text in the same yyyy-MM-dd form the fixtures'
// dates use; for example, -1 gives yesterday's date.
QString day(int offset) { return QDate::currentDate().addDays(offset).toString("yyyy-MM-dd"); }

// "{d0}" today, "{d-1}" yesterday, "{d1}" tomorrow in a fixture's SQL.
QString dated(QString sql)
{
    // Only the offsets -2 to 1 are replaced, so a placeholder such as "{d2}" would stay in the SQL
    // as written. For example, "{d0} 23:59:59" becomes today's date followed by that time.
    for (int o : {-2, -1, 0, 1})
        sql.replace(QString("{d%1}").arg(o), day(o));
    return sql;
}

// The child: books `cents` through the till's code on its own connection, says so, and waits to
// be killed.
int runChild(const QStringList& args)
{
    // The key settings are set before the database is opened, so that `currentKey()` returns the
    // test folder's key. Without this, the child could not open the parent's database.
    setKeySettings(test::ProgramFolder::testKeys());
    db::Connection c;
    c.open(args.value(0), currentKey());
    // The first argument is the database path and the second is the amount in cents. If booking
    // fails, the child exits with code 2 and prints nothing, so the parent's wait for "booked"
    // fails.
    if (!cashbox::book(c, QDate::currentDate(), args.value(1).toLongLong()))
        return 2;
    // This line tells the parent that `book` has returned. The flush pushes it through the pipe at
    // once instead of leaving it in the stdio buffer.
    std::fputs("booked\n", stdout);
    std::fflush(stdout);
    // The child never ends by itself. It stays alive until the parent kills it, so the kill lands
    // after the booking and before any normal shutdown.
    for (;;)
        QThread::sleep(1);
}

}  // namespace

// A fresh program folder is made for each test in `init`. The till and the message recorder are
// made only in `startTill`, so a test can first touch the folder without a running till.
class TestCashBox : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    // This recorder answers message boxes from its `answers` queue and keeps each box's text in
    // `shown`.
    std::unique_ptr<test::MessageRecorder> messages;
    std::unique_ptr<till::TillApp> app;
    till::TmainForm* form = nullptr;

    // Returns the till's own connection. It is usable only after `startTill` has set `form`.
    db::Connection& conn() { return form->dm().ZConnection; }
    QVariant scalar(const QString& sql)
    {
        db::Query q(conn());
        db::OpenQuerySQL(q, sql);
        return q.isEmpty() ? QVariant() : q.value(0);
    }
    // The recorder is created before the till, so messages shown during start are caught. The
    // cashier's login is armed before `startTill` runs, because the login window comes up inside
    // it.
    void startTill()
    {
        messages = std::make_unique<test::MessageRecorder>();
        app = std::make_unique<till::TillApp>();
        test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
        QCOMPARE(till::startTill(folder->path(), *app), till::StartResult::Started);
        form = app->mainForm.get();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
    }
    // Reads column 1 of a row. The in list has four rows and the out list three, in the order
    // noted at `summary_data`.
    QString inRow(till::TcashmgrForm& box, int row) { return box.inList->topLevelItem(row)->text(1); }
    QString outRow(till::TcashmgrForm& box, int row) { return box.outList->topLevelItem(row)->text(1); }

    // Opens the cash box from the toolbar and runs `drive` in it.
    void withCashBox(const std::function<void(till::TcashmgrForm&)>& drive)
    {
        // `shown` is a local captured by reference. This only works because the handler runs
        // during the click below, before this function returns.
        bool shown = false;
        test::whenModalShown<till::TcashmgrForm>([&](till::TcashmgrForm& box) {
            shown = true;
            drive(box);
        });
        QTest::mouseClick(form->cashboxBtn, Qt::LeftButton);
        // Waits until no modal window is open. The `drive` callback must therefore close the cash
        // box itself, by Escape or the close button.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(shown);
    }

private slots:
    // The till is not started here. Each test starts it itself, after it has prepared rows or run
    // a child process on the folder.
    void init() { folder = std::make_unique<test::ProgramFolder>(); }
    void cleanup()
    {
        // The till is destroyed before the recorder and the folder, so it no longer uses either of
        // them when they go.
        app.reset();
        messages.reset();
        folder.reset();
    }

    // Amounts are compared as the text the lists show, and the balance as whole cents held in
    // qint64.
    void summary_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QStringList>("in");     // 收银现金, 会员充值, 欠款收回, 合计
        QTest::addColumn<QStringList>("out");    // 财务支出, 钱箱日结, 合计
        QTest::addColumn<qint64>("balance");
        QTest::newRow("empty day") << "" << QStringList{"￥0.00", "￥0.00", "￥0.00", "合计:￥0.00"}
                                   << QStringList{"￥0.00", "￥0.00", "合计:￥0.00"} << qint64(0);
        // Today's 1.1 + 2.2 + 0.05 gives ￥3.35, or 335 cents. The row dated today with no time
        // still counts. Yesterday's 50 and tomorrow's 70 fall outside the day.
        QTest::newRow("orders of today only, to the last second")
            << "insert into orderlist(order_id,order_date,cash,total_money) values"
               "('1','{d0} 00:00:00',1.1,1.1),('2','{d0} 23:59:59',2.2,2.2),('3','{d-1} 23:59:59',50,50),"
               "('4','{d1} 00:00:00',70,70),('5','{d0}',0.05,0.05)"
            << QStringList{"￥3.35", "￥0.00", "￥0.00", "合计:￥3.35"} << QStringList{"￥0.00", "￥0.00", "合计:￥0.00"}
            << qint64(335);
        // Only today's top-up of 20 counts. For receivables, only the one with status -1 and
        // today's date counts: 3.5 is in, while the open 100 and the older 7 are left out. That
        // makes 23.50, or 2350 cents.
        QTest::newRow("top-ups, receivables collected and open")
            << "insert into recharge_his(card_id,recharge,recharge_date) values('M1',20,'{d0} 10:00:00'),('M1',10,'{d-1} 10:00:00');"
               "insert into regmoney(name,money,indate,status) values('甲',3.5,'{d0} 11:00:00',-1),('乙',100,'{d0} 11:00:00',0),"
               "('丙',7,'{d-2} 11:00:00',-1)"
            << QStringList{"￥0.00", "￥20.00", "￥3.50", "合计:￥23.50"} << QStringList{"￥0.00", "￥0.00", "合计:￥0.00"}
            << qint64(2350);
        // Only today's 钱箱 expense of 2.1 counts. The 店主 expense and yesterday's one are left out.
        // Adding the booked 10.2, the out total is 12.30, and with a float of 100 the balance is
        // 10000 - 1230 = 8770 cents.
        QTest::newRow("drawer expenses, not the owner's")
            << "insert into extrapay(name,pay,payfrom,registime) values('水费',2.1,'钱箱','{d0} 09:00:00'),"
               "('房租',50,'店主','{d0} 09:00:00'),('电费',9,'钱箱','{d-1} 09:00:00');"
               "insert into cashbox(cash_date,chushi,jiezhang) values('{d0}',100,10.2)"
            << QStringList{"￥0.00", "￥0.00", "￥0.00", "合计:￥0.00"} << QStringList{"￥2.10", "￥10.20", "合计:￥12.30"}
            << qint64(10000 - 1230);
        // 0.3 - 0.1 - 0.2 must come to exactly zero cents, both in the shown sums and in the
        // balance.
        QTest::newRow("a return takes cash off, to exactly nothing")
            << "insert into orderlist(order_id,order_date,cash,total_money) values"
               "('1','{d0} 08:00:00',0.3,0.3),('2','{d0} 09:00:00',-0.1,-0.1),('3','{d0} 10:00:00',-0.2,-0.2)"
            << QStringList{"￥0.00", "￥0.00", "￥0.00", "合计:￥0.00"} << QStringList{"￥0.00", "￥0.00", "合计:￥0.00"}
            << qint64(0);
        // The balance may go below zero: a float of 0 with 3 booked out gives -300 cents.
        QTest::newRow("more out than in")
            << "insert into cashbox(cash_date,chushi,jiezhang) values('{d0}',0,3)"
            << QStringList{"￥0.00", "￥0.00", "￥0.00", "合计:￥0.00"} << QStringList{"￥0.00", "￥3.00", "合计:￥3.00"}
            << qint64(-300);
    }
    // The fixture rows are inserted after the till has started and before the box opens. The box
    // reads its sums when it opens.
    void summary()
    {
        QFETCH(QString, rows);
        QFETCH(QStringList, in);
        QFETCH(QStringList, out);
        QFETCH(qint64, balance);
        startTill();
        if (!rows.isEmpty())
            conn().execScript(dated(rows));
        withCashBox([&](till::TcashmgrForm& box) {
            QCOMPARE(box.windowTitle(), QString("钱箱管理"));
            for (int i = 0; i < 4; ++i)
                QCOMPARE(inRow(box, i), in[i]);
            for (int i = 0; i < 3; ++i)
                QCOMPARE(outRow(box, i), out[i]);
            QCOMPARE(box.jieyu, balance);
            // When the box opens, the focus is on the booking field. `test::type` in the later
            // tests relies on this.
            QCOMPARE(test::focused(), static_cast<QWidget*>(box.jiezhangEdit));
            test::press(Qt::Key_Escape);
        });
        // The first opening of the day made today's row.
        QCOMPARE(scalar(dated("select count(*) from cashbox where date(cash_date)='{d0}'")).toInt(), 1);
    }

    // 0.10 + 0.70 in, 0.80 taken out: exactly the balance, so no question, and 0 stored.
    void bookingTheWholeBalance()
    {
        startTill();
        conn().execScript(dated("insert into orderlist(order_id,order_date,cash,total_money) values"
                                "('1','{d0} 08:00:00',0.1,0.1),('2','{d0} 09:00:00',0.7,0.7)"));
        withCashBox([&](till::TcashmgrForm& box) {
            // Here 0.1 + 0.7 comes to 80 cents.
            QCOMPARE(box.jieyu, qint64(80));
            test::type("0.80");
            test::press(Qt::Key_Return);
            QVERIFY(messages->shown.isEmpty());
            QCOMPARE(box.jiezhangEdit->text(), QString());
            QCOMPARE(outRow(box, 1), QString("￥0.80"));
            QCOMPARE(box.jieyu, qint64(0));
            // After a successful booking, the field is cleared and focus moves to the in list. The
            // next Return moves it on to the close button.
            QCOMPARE(test::focused(), static_cast<QWidget*>(box.inList));
            test::press(Qt::Key_Return);   // to the closing button
            QCOMPARE(test::focused(), static_cast<QWidget*>(box.closeBtn));
            test::press(Qt::Key_Return);
        });
        db::Query q(conn());
        db::OpenQuerySQL(q, dated("select jieyu,jiezhang,typeof(jieyu) as t from cashbox where date(cash_date)='{d0}'"));
        QCOMPARE(q.rowCount(), 1);
        QCOMPARE(q.number("jieyu"), 0.0);   // not -1.1E-16
        QCOMPARE(q.number("jiezhang"), 0.8);
    }

    // Float 200, 150 taken out, cash of 10.10 and 0.20 taken (whose sum as doubles is not 10.30):
    // every stored amount is the double nearest its whole cents, compared exactly.
    void storedAmountsAreWholeCents()
    {
        // Returning from the float field moves on without closing the box. The booking field is
        // then focused by hand.
        startTill();
        conn().execScript(dated("insert into orderlist(order_id,order_date,cash,total_money) values"
                                "('1','{d0} 08:00:00',10.1,10.1),('2','{d0} 09:00:00',0.2,0.2)"));
        withCashBox([&](till::TcashmgrForm& box) {
            box.chushiEdit->setFocus();
            box.chushiEdit->selectAll();
            test::type("200");
            test::press(Qt::Key_Return);
            box.jiezhangEdit->setFocus();
            test::type("150");
            test::press(Qt::Key_Return);
            QCOMPARE(inRow(box, 3), QString("合计:￥10.30"));
            // A float of 200, plus 10.30 taken, minus 150 booked, gives 60.30, or 6030 cents.
            QCOMPARE(box.jieyu, qint64(6030));
            test::press(Qt::Key_Return);   // to the closing button
            test::press(Qt::Key_Return);
        });
        db::Query q(conn());
        db::OpenQuerySQL(q, dated("select chushi,jiezhang,jieyu from cashbox where date(cash_date)='{d0}'"));
        QCOMPARE(q.rowCount(), 1);
        const struct {
            const char* column;
            double expected;
        } stored[] = {{"chushi", 200.0}, {"jiezhang", 150.0}, {"jieyu", 60.3}};
        for (const auto& s : stored) {
            const double v = q.number(QString::fromLatin1(s.column));
            QVERIFY2(v == s.expected, qPrintable(QString("%1 = %2").arg(s.column).arg(v, 0, 'g', 17)));
        }
    }

    // A second Enter finds the field empty and books nothing; 0 and less are refused too.
    void bookingIsRefusedWithoutAnAmount_data()
    {
        // An empty field, 0 and text that is not a number all give the same refusal message.
        QTest::addColumn<QString>("typed");
        QTest::newRow("second Enter") << "";
        QTest::newRow("zero") << "0";
        QTest::newRow("no number") << "abc";
    }
    void bookingIsRefusedWithoutAnAmount()
    {
        QFETCH(QString, typed);
        startTill();
        // The float of 50 is stored before the box opens. The first booking of 1 then leaves 4900
        // cents.
        conn().execScript(dated("insert into cashbox(cash_date,chushi) values('{d0}',50)"));
        withCashBox([&](till::TcashmgrForm& box) {
            test::type("1");
            test::press(Qt::Key_Return);
            QCOMPARE(box.jieyu, qint64(4900));
            box.jiezhangEdit->setFocus();
            test::type(typed);
            test::press(Qt::Key_Return);
            QCOMPARE(messages->texts(), QStringList{"结账金额必须大于0"});
            QCOMPARE(test::focused(), static_cast<QWidget*>(box.jiezhangEdit));
            test::press(Qt::Key_Escape);
        });
        // A stored jiezhang of 1.0 shows that the refused second attempt booked nothing more.
        QCOMPARE(scalar(dated("select jiezhang from cashbox where date(cash_date)='{d0}'")).toDouble(), 1.0);
    }

    void bookingOverTheBalance_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes books it") << true;
        QTest::newRow("No keeps it") << false;
    }
    void bookingOverTheBalance()
    {
        QFETCH(bool, yes);
        startTill();
        conn().execScript(dated("insert into cashbox(cash_date,chushi) values('{d0}',5)"));
        // The single answer is queued before the box opens. It is used by the over-balance
        // question.
        messages->answers = {yes ? msg::Answer::Yes : msg::Answer::No};
        withCashBox([&](till::TcashmgrForm& box) {
            test::type("5.01");
            test::press(Qt::Key_Return);
            QCOMPARE(messages->texts(), QStringList{"钱箱里结余金额小于此次结账金额，确认要进行结账操作吗？"});
            // With Yes, 500 - 501 gives -1 cent. With No, the balance and the typed text stay as
            // they were.
            QCOMPARE(box.jieyu, yes ? qint64(-1) : qint64(500));
            QCOMPARE(test::focused(), yes ? static_cast<QWidget*>(box.inList) : static_cast<QWidget*>(box.jiezhangEdit));
            QCOMPARE(box.jiezhangEdit->text(), yes ? QString() : QString("5.01"));
            test::press(Qt::Key_Escape);
        });
        // With No, nothing was booked on the row, and the column reads as 0.0.
        QCOMPARE(scalar(dated("select jiezhang from cashbox where date(cash_date)='{d0}'")).toDouble(), yes ? 5.01 : 0.0);
    }

    // The opening float, yesterday's balance, and Escape leaving the stored balance alone.
    void floatAndYesterday()
    {
        startTill();
        // Today's row already holds a balance of 777. Escape must leave it alone, while the close
        // button later stores the new 100.10.
        conn().execScript(dated("insert into cashbox(cash_date,jieyu) values('{d-1}',12.5);"
                                "insert into cashbox(cash_date,jieyu) values('{d0}',777)"));
        withCashBox([&](till::TcashmgrForm& box) {
            QCOMPARE(box.yesterdayEdit->text(), QString("12.50"));
            QVERIFY(box.yesterdayEdit->isReadOnly());
            QCOMPARE(box.chushiEdit->text(), QString("0.00"));
            box.chushiEdit->setFocus();
            box.chushiEdit->selectAll();
            test::type("100.1");
            test::press(Qt::Key_Return);
            // The float field is reformatted to two decimals when Return is pressed, and the
            // balance follows: 10010 cents.
            QCOMPARE(box.chushiEdit->text(), QString("100.10"));
            QCOMPARE(box.jieyu, qint64(10010));
            test::press(Qt::Key_Escape);
        });
        QCOMPARE(scalar(dated("select chushi from cashbox where date(cash_date)='{d0}'")).toDouble(), 100.1);
        QCOMPARE(scalar(dated("select jieyu from cashbox where date(cash_date)='{d0}'")).toDouble(), 777.0);
        // Without yesterday's row the field stays empty.
        conn().execScript(dated("delete from cashbox where date(cash_date)='{d-1}'"));
        withCashBox([&](till::TcashmgrForm& box) {
            QCOMPARE(box.yesterdayEdit->text(), QString());
            QTest::mouseClick(box.closeBtn, Qt::LeftButton);
        });
        // Closing with the button wrote today's balance, which is the float of 100.1 with no other
        // movement.
        QCOMPARE(scalar(dated("select jieyu from cashbox where date(cash_date)='{d0}'")).toDouble(), 100.1);
    }

    // The view password in front of the cash box, read at each press.
    void viewPassword_data()
    {
        QTest::addColumn<QString>("needpsw");
        QTest::addColumn<QString>("stored");   // "hash:x" a hashed x, "legacy:x" the old scrambled x,
                                               // "legacyblob:x" that as a BLOB
        QTest::addColumn<QString>("typed");    // "<cancel>" for the cancel button
        QTest::addColumn<bool>("opens");
        // A prompt is expected only when needpsw is -1 and some value is stored. The "not asked"
        // and "empty password set" rows open the box without one.
        QTest::newRow("asked, right") << "-1" << "hash:8888" << "8888" << true;
        QTest::newRow("asked, wrong") << "-1" << "hash:8888" << "888" << false;
        QTest::newRow("asked, cancelled") << "-1" << "hash:8888" << "<cancel>" << false;
        QTest::newRow("asked, empty password set") << "-1" << "" << "" << true;
        QTest::newRow("not asked") << "0" << "hash:8888" << "" << true;
        QTest::newRow("old form, right") << "-1" << "legacy:1234" << "1234" << true;
        QTest::newRow("old form, wrong") << "-1" << "legacy:1234" << "4321" << false;
        QTest::newRow("old form as a BLOB, right") << "-1" << "legacyblob:1234" << "1234" << true;
    }
    void viewPassword()
    {
        QFETCH(QString, needpsw);
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, opens);
        startTill();
        // `value` stays empty when `stored` is "", and that gives the row with no password set.
        QString value;
        if (stored.startsWith("hash:"))
            value = password::hash(stored.mid(5));
        else if (stored.startsWith("legacy"))
            value = ShowStr(stored.section(':', 1));
        const bool blob = stored.startsWith("legacyblob:");
        db::Query q(conn());
        db::ExecQuerySQL(q, "update shop_info set needpsw=:n,viewpsw=:v",
                         {{":n", needpsw.toInt()}, {":v", blob ? QVariant(value.toUtf8()) : QVariant(value)}});
        if (blob)
            QCOMPARE(scalar("select typeof(viewpsw) from shop_info").toString(), QString("blob"));
        const bool asks = needpsw == "-1" && !value.isEmpty();
        bool prompted = false;
        if (asks)
            test::whenModalShown<till::TFrmPassWord>([&](till::TFrmPassWord& d) {
                prompted = true;
                QCOMPARE(d.windowTitle(), QString("密码输入"));
                // A correct password is typed first, so that the refusal comes from the cancel
                // button alone.
                if (typed == "<cancel>") {
                    test::type("8888");
                    QTest::mouseClick(d.cancelBtn, Qt::LeftButton);
                    return;
                }
                test::type(typed);
                test::press(Qt::Key_Return);   // to "确定"
                QCOMPARE(test::focused(), static_cast<QWidget*>(d.okBtn));
                test::press(Qt::Key_Return);
            });
        // A box that must not open leaves this handler armed for a short while only.
        auto boxShown = std::make_shared<bool>(false);
        // The handler stays armed for 10 s when the box should open, but only 1.5 s otherwise, so
        // that an unused handler does not outlive the test.
        test::whenModalShown<till::TcashmgrForm>([boxShown](till::TcashmgrForm&) { *boxShown = true; }, {},
                                                 opens ? 10000 : 1500);
        QTest::mouseClick(form->cashboxBtn, Qt::LeftButton);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(prompted, asks);
        // Waits past the 1500 ms the handler is armed, so any box that opens late has shown before
        // `boxShown` is checked.
        if (!opens)
            QTest::qWait(1600);
        QCOMPARE(*boxShown, opens);
        QCOMPARE(messages->texts(), opens ? QStringList{} : QStringList{"密码错误!"});
        // For old-form values, a right password leaves a hashed value stored, and a wrong one
        // leaves the old form.
        if (stored.startsWith("legacy")) {
            const QString now = scalar("select viewpsw from shop_info").toString();
            QCOMPARE(password::isHashed(now), opens);   // upgraded by the right password only
        }
    }

    // A booking is committed when the button returns: a till killed right after keeps it.
    void bookingSurvivesKill()
    {
        // The child is this same test program started in child mode. The till is not running, so
        // the child is the only one writing to the database.
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--cashbox-child", folder->dbPath(), "80"});
        QVERIFY(child.waitForStarted());
        // Waits up to 20 s for the child's "booked" line, which it prints only after `book` has
        // returned.
        QVERIFY(child.waitForReadyRead(20000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("booked"));
        child.kill();
        QVERIFY(child.waitForFinished());
        // CrashExit confirms that the child was killed and did not shut down normally.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        startTill();
        // One row for today is still there after the kill. With no float, booking 80 out leaves
        // -80 cents.
        QCOMPARE(scalar(dated("select count(*) from cashbox where date(cash_date)='{d0}'")).toInt(), 1);
        withCashBox([&](till::TcashmgrForm& box) {
            QCOMPARE(outRow(box, 1), QString("￥0.80"));
            QCOMPARE(box.jieyu, qint64(-80));
            test::press(Qt::Key_Escape);
        });
    }
};

int main(int argc, char** argv)
{
    // Child mode needs no widgets, so a QCoreApplication is enough. The arguments after the flag
    // go to `runChild`.
    if (argc > 1 && QByteArray(argv[1]) == "--cashbox-child") {
        QCoreApplication app(argc, argv);
        return runChild(app.arguments().mid(2));
    }
    // The normal run needs a QApplication, because the tests drive real windows.
    QApplication app(argc, argv);
    TestCashBox test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cashbox.moc"
