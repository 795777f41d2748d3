// The back office and the till writing one card at once: a child process runs the till's real
// checkout (or its points exchange) on the same "dat.db" while the member dialogs work, and every
// cent and point of both lands. Kill tests: a child changing members (points into balance on
// 20,000 members, top-ups one after another) dies by SIGKILL; afterwards all of a change is
// stored or none.
#include "backoffice/members/memberbrowse.h"
#include "backoffice/members/memberdialogs.h"
#include "backoffice/members/memberwork.h"
#include "common/dbkeys.h"
#include "store/db.h"
#include "tests/support/memberfixture.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/checkout/saveorder.h"
#include "till/members/members.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

#include "common/numbers.h"
#include <csignal>

using namespace tl;
using namespace tl::members;

namespace {

// Empty files in the program folder serve as flags between this process and its child.
bool exists(const QString& path) { return QFile::exists(path); }
void touch(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
}

// The till's sale on a card: one line of goods 1 at 30, paid by the card, 30 points.
till::OrderData cardSale(const QString& card, double cardAmount)
{
    // The order number and date are fixed, so each child run stores the same order.
    till::OrderData o;
    o.orderId = QStringLiteral("202612130001");
    o.cardId = card;
    o.seller = QStringLiteral("小王");
    o.orderDate = QStringLiteral("2026-12-13 10:00:00");
    o.totalMoney = 30;
    o.payableText = QStringLiteral("30.00");
    o.card = cardAmount;
    o.payMode = QStringLiteral("会员卡");
    o.lines.push_back({QStringLiteral("6901"), 1, 30, QStringLiteral("1")});
    o.member = till::OrderMember{card, 30, QStringLiteral("90"), cardAmount};
    return o;
}

// Children: "checkout <folder> <card> <amount> [hold]" stores a card sale as the till does,
// holding its transaction open at the commit until "<folder>release" exists when asked;
// "exchange <folder> <card> <n>" books a points exchange as the till does; "convert <folder>"
// and "topups <folder>" change members until they are killed.
int runChild(const QStringList& args)
{
    // The child sets the key settings the test folder uses, so the key it passes to open matches
    // that folder's database.
    setKeySettings(test::ProgramFolder::testKeys());
    const QString kind = args.value(0), folder = args.value(1);
    if (kind == "checkout" || kind == "exchange") {
        // The data module is opened on the folder as the till does; if it does not open, the child
        // exits with 3.
        till::TDM dm(folder);
        if (dm.DataModuleCreate() != till::TDM::OpenResult::Ok)
            return 3;
        if (kind == "exchange") {
            db::Query q(dm.ZConnection);
            till::exchangePoints(q, QString(), args.value(2), args.value(3).toInt());
            return 0;
        }
        const bool hold = args.value(4) == "hold";
        // The hook is called at named checkout points. At "commit", when asked to hold, the child
        // creates "holding" and then polls for "release" for up to about 10 s (1000 × 10 ms).
        till::setCheckoutPointHook([&](const char* p) {
            if (hold && QByteArray(p) == "commit") {
                touch(folder + "holding");
                for (int i = 0; i < 1000 && !exists(folder + "release"); ++i)
                    QThread::msleep(10);
                QThread::msleep(300);   // still holding when the back office already waits
            }
        });
        const till::SaveResult r = till::SaveOrder(dm.ZConnection, cardSale(args.value(2), args.value(3).toDouble()));
        // Exit codes: 0 for a stored sale, 4 for a failed save, 3 for a data module that did not
        // open, 2 for an unknown kind.
        return r.ok() ? 0 : 4;
    }
    db::Connection conn;
    conn.open(folder + "dat.db", tl::currentKey());
    // "started" tells the parent the connection is open, so its kill lands while members are being
    // changed.
    touch(folder + "started");
    if (kind == "convert") {
        // Loops until killed; each pass moves points into balance with "1" as its argument.
        for (;;)
            pointsIntoBalance(conn, QStringLiteral("1"));
    }
    if (kind == "topups") {
        // Top-ups of 100 to 106 in turn, on card A001, as "admin".
        for (int i = 0;; ++i)
            topUpCard(conn, QStringLiteral("A001"), 100 + i % 7, 3, QStringLiteral("admin"), QString(),
                      QDateTime::currentDateTime());
    }
    return 2;
}

}  // namespace

class TestMemberWriters : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    db::Connection conn;

    // The dialogs run as "admin" with full rights on the test's own connection.
    MemberContext context()
    {
        MemberContext c;
        c.conn = &conn;
        c.currentUser = [] { return QStringLiteral("admin"); };
        c.fullRights = [] { return true; };
        return c;
    }
    // Starts this same test program with "--member-child" so main routes into runChild. The
    // process object is parented to the test, and the child's output goes to the test's console.
    QProcess* child(const QStringList& args)
    {
        auto* p = new QProcess(this);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QCoreApplication::applicationFilePath(), QStringList{"--member-child"} + args);
        return p;
    }
    // Runs a child to the end and requires a normal exit with code 0.
    void runChild(const QStringList& args)
    {
        QProcess* p = child(args);
        QVERIFY(p->waitForFinished(60000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }
    // Returns the first column of the first row as stored text, or "none" when there is no row.
    QString value(const QString& sql)
    {
        db::Query q(conn);
        db::OpenQuerySQL(q, sql);
        return q.isEmpty() ? QString("none") : num::StoredText(q.value(0));
    }
    // The dialogs are clicked and typed into, so each must be the active window first.
    void activate(QWidget& w)
    {
        w.show();
        w.activateWindow();   // xcb: asks the X server for the focus (Xvfb has no window manager)
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
    }

private slots:
    void init()
    {
        till::resetGlobals();
        folder = std::make_unique<test::ProgramFolder>();
        conn.open(folder->dbPath(), folder->currentKey());
        test::addMemberFixture(conn);
        // A001 starts with balance and total recharge both 100. Goods 1 with barcode 6901 at 30 is
        // the line the child's card sale sells.
        conn.execScript("update member set balance=100,totalrecharge=100 where card_id='A001';"
                        "insert into goods(goods_id,barcode,name,price,amount) values(1,'6901','杯子',30,100)");
    }
    void cleanup()
    {
        conn.close();
        folder.reset();
    }

    void cardPaymentBetweenLookUpAndTopUp_data()
    {
        QTest::addColumn<bool>("hold");
        QTest::newRow("the till done before 充值") << false;
        QTest::newRow("充值 waits for the till's open transaction") << true;
    }
    // The form looks up balance 100, the till then takes 30 by card, and only then is 100 topped
    // up. The expected 170 shows the top-up adds to the stored balance rather than writing back
    // the looked-up 100 plus 100.
    void cardPaymentBetweenLookUpAndTopUp()
    {
        QFETCH(bool, hold);
        test::MessageRecorder shown;
        TrechargeForm f(context());
        activate(f);
        f.cardEdit->setText("A001");
        QVERIFY(f.qrymember());   // balance 100 as looked up
        f.amountEdit->setValue(100);
        QProcess* till = child({"checkout", folder->path(), "A001", "30", hold ? "hold" : ""});
        if (hold) {
            // With hold, the test waits until the child is inside its commit before releasing it.
            // The child then sleeps a further 300 ms, so the click below meets a still-open
            // transaction.
            QTRY_VERIFY_WITH_TIMEOUT(exists(folder->file("holding")), 20000);
            touch(folder->file("release"));
        } else {
            QVERIFY(till->waitForFinished(60000));
        }
        QTest::mouseClick(f.chongzhiBtn, Qt::LeftButton);   // waits for the till's commit
        if (till->state() != QProcess::NotRunning)
            QVERIFY(till->waitForFinished(60000));
        QCOMPARE(till->exitCode(), 0);
        QCOMPARE(value("select balance from member where card_id='A001'"), QString("170"));
        QCOMPARE(value("select totalrecharge from member where card_id='A001'"), QString("200"));
        QCOMPARE(value("select count(*) from orderlist where card_id='A001'"), QString("1"));
        QCOMPARE(value("select buy_times from member where card_id='A001'"), QString("4"));
        QCOMPARE(value("select count(*) from recharge_his where card_id='A001' and recharge=100"), QString("1"));
        // Exactly one message is shown, and it reports the balance of 170.
        QCOMPARE(shown.texts(), QStringList{"卡号:A001 充值:100.00 赠送:0.00成功。\n卡余额为：￥170.00"});
    }

    void editorSavesAPhoneAfterACheckout()
    {
        test::MessageRecorder shown;
        // The editor is opened before the checkout, so it holds values from before the sale.
        TmemberEditfrm f(context(), "A001");
        activate(f);
        runChild({"checkout", folder->path(), "A001", "30"});
        f.telEdit->setText("13912345678");
        QTest::mouseClick(f.saveBtn, Qt::LeftButton);
        QCOMPARE(shown.texts(), QStringList{});
        // Saving only the phone keeps the till's changes: the balance of 70.0 is the starting 100
        // minus the 30 paid by card.
        QCOMPARE(value("select tel||'|'||addup||'|'||buy_times||'|'||balance||'|'||discount from member where card_id='A001'"),
                 QString("13912345678|380.0|4|70.0|90"));
    }

    void tillExchangeBetweenLookUpAndConfirm()
    {
        test::MessageRecorder shown;
        TjfForm f(context());
        activate(f);
        f.searchEdit->setText("AB");
        f.queryjifenBtnClick();
        // 99.6 points are shown as available before the till's exchange of 60 points.
        QCOMPARE(f.availLbl->text(), QString("可兑换积分：99.6"));
        runChild({"exchange", folder->path(), "AB", "60"});
        f.pointsEdit->setText("50");
        f.exchangeBtnClick();
        QCOMPARE(shown.texts(), QStringList{"可兑换积分不足"});
        // The refused 50 leaves the till's 60 in place. The accepted 40 is then added to it, 100
        // in all.
        QCOMPARE(value("select exchange from member where card_id='AB'"), QString("60"));
        f.pointsEdit->setText("40");
        f.exchangeBtnClick();
        QCOMPARE(value("select exchange from member where card_id='AB'"), QString("100"));
    }

    void killDuringPointsIntoBalance()
    {
        // 20,000 members each with 1000 points, nothing exchanged and no balance, so one
        // conversion touches every row.
        conn.execScript("delete from member;"
                        "with recursive n(i) as (select 1 union all select i+1 from n where i<20000) "
                        "insert into member(card_id,name,addup,exchange,balance) select 'K'||i,'会员'||i,1000,0,0 from n");
        // Four rounds, each reset to zero and killed after 5 to 299 ms.
        for (int round = 0; round < 4; ++round) {
            conn.execScript("update member set exchange=0,balance=0");
            QFile::remove(folder->file("started"));
            QProcess* p = child({"convert", folder->path()});
            QTRY_VERIFY_WITH_TIMEOUT(exists(folder->file("started")), 20000);
            QTest::qWait(QRandomGenerator::global()->bounded(5, 300));
            p->kill();
            QVERIFY(p->waitForFinished(10000));
            // Each run moves every available point at once: all members alike, points and balance agreeing.
            QCOMPARE(value("select count(distinct exchange||'/'||balance) from member"), QString("1"));
            QCOMPARE(value("select count(*) from member where exchange<>balance"), QString("0"));
            // The database file itself must survive the kill intact.
            QCOMPARE(value("PRAGMA integrity_check"), QString("ok"));
        }
    }

    void killDuringTopUps()
    {
        // Rounds accumulate: the history and the card's totals grow over all four rounds.
        for (int round = 0; round < 4; ++round) {
            QFile::remove(folder->file("started"));
            QProcess* p = child({"topups", folder->path()});
            QTRY_VERIFY_WITH_TIMEOUT(exists(folder->file("started")), 20000);
            QTest::qWait(QRandomGenerator::global()->bounded(20, 300));
            p->kill();
            QVERIFY(p->waitForFinished(10000));
            // Every top-up stored raised the card and wrote its history row, or neither.
            QCOMPARE(value("select round((select totalrecharge from member where card_id='A001')*100)"),
                     value("select round((100+ifnull(sum(recharge+gifts),0))*100) from recharge_his where card_id='A001'"));
            // Balance and total recharge both started at 100, so any difference would be one
            // raised without the other.
            QCOMPARE(value("select round((select balance-totalrecharge from member where card_id='A001')*100)"), QString("0"));
        }
        // At least one top-up was committed across the rounds, so the checks above compared real
        // changes.
        QVERIFY(value("select count(*) from recharge_his").toInt() > 0);
    }
};

// With "--member-child" the program runs as a child with only a QCoreApplication. Otherwise it
// runs the tests under a QApplication, which the dialogs need.
int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--member-child") {
        QCoreApplication app(argc, argv);
        return runChild(app.arguments().mid(2));
    }
    QApplication app(argc, argv);
    TestMemberWriters test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_memberwriters.moc"
