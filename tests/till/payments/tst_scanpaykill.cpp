// A till killed while a scan payment or refund is kept loses no money and takes none twice: a
// child process runs a real till through a sale paid by WeChat (or a return refunded by WeChat)
// while this test holds the database's write lock, so the save waits; the child dies by SIGKILL
// once the kept record says what the test wants. Then the lock goes, the till starts again in
// the same folder, and the sale comes back and is stored once under the kept number.
#include "common/cloudsettings.h"
#include "common/dbkeys.h"
#include "common/getandpost.h"
#include "common/msgbox.h"
#include "store/db.h"
#include "tests/support/fakecloud.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/payments/keptpayment.h"
#include "till/sale/mainform.h"

#include <QApplication>
#include <QLineEdit>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QtTest>
#include <csignal>

using namespace tl;

namespace {

// The child: a till in `folder` against the cloud at `host`; it rings up goods 1 (or returns one
// goods 2 of the receipt "R0001"), waits for the file "go", then checks out with Page Down.
int runChild(const QStringList& args)
{
    const QString folder = args.value(0);
    const bool refund = args.value(1) == "refund";
    setKeySettings(test::ProgramFolder::testKeys());
    cloud::Settings s = cloud::settings();
    s.apiHost = args.value(2);
    s.caFile = args.value(3);
    cloud::setSettings(s);
    http::Options o = http::options();
    o.caFile = s.caFile;
    http::setOptions(o);
    msg::setHandler([](msg::Request& r) {
        if (r.input)
            r.value = "134567890123456789";
        return r.buttons == msg::Buttons::YesNo ? msg::Answer::Yes : msg::Answer::Ok;
    });
    till::TillApp app;
    test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
    if (till::startTill(folder, app) != till::StartResult::Started)
        return 3;
    till::TmainForm* form = app.mainForm.get();
    form->activateWindow();
    (void)QTest::qWaitForWindowActive(form);   // offscreen windows may never report active
    for (int i = 0; i < 500 && !till::IsOnline; ++i)
        QTest::qWait(20);
    till::ShopId = "S1";
    till::PrintOff = true;
    form->barcodeinputEdit->setFocus();
    QTest::keyClicks(form->barcodeinputEdit, refund ? "690002" : "690001");
    QTest::keyClick(form->barcodeinputEdit, Qt::Key_Return);
    if (refund) {
        form->Sale.at(0)[till::SaleLine::Quantity] = "-1";
        form->Sale.at(0)[till::SaleLine::Amount] = "-7.00";
        form->Sale.at(0).marker = till::SaleLine::Returned;
        form->recount();
        till::PayState = 2;
        till::ScanPayNo = "R0001";
        form->receivemoneyEdit->setText("0");
    } else {
        form->Label11->setText("微信支付");
        form->yinlianEdit->setText("12.5");
        form->receivemoneyEdit->setText("0");
    }
    QFile(folder + "ready").open(QIODevice::WriteOnly);
    while (!QFile::exists(folder + "go"))
        QTest::qWait(20);
    form->checkoutBtn->setFocus();
    QTest::keyClick(form->checkoutBtn, Qt::Key_PageDown);
    return 0;   // the test kills the child before it gets here
}

}  // namespace

class TestScanPayKill : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    std::unique_ptr<test::FakeCloud> cloud;

    int scalarInt(const QString& sql)
    {
        db::Connection c;
        c.open(folder->dbPath(), folder->currentKey());
        db::Query q(c);
        db::OpenQuerySQL(q, sql);
        return q.value(0).toInt();
    }

private slots:
    void init()
    {
        till::resetGlobals();
        folder = std::make_unique<test::ProgramFolder>();
        db::Connection c;
        c.open(folder->dbPath(), folder->currentKey());
        c.execScript("insert into goods(goods_id,barcode,name,price,costprice,amount,ifdis,ifaddup)"
                     " values (1,'690001','可乐',12.5,6,50,-1,-1),(2,'690002','饼干',7,4,50,-1,-1)");
        cloud = std::make_unique<test::FakeCloud>();
        QVERIFY(cloud->startTls());
        cloud->on("/common/shop/check_network", "1");
    }
    void cleanup()
    {
        cloud.reset();
        folder.reset();
        till::resetGlobals();
    }

    void killedWhileKept_data()
    {
        QTest::addColumn<bool>("refund");
        QTest::addColumn<int>("delayMs");      // of the cloud's reply
        QTest::addColumn<QString>("killAt");   // the record's state when the child dies
        QTest::addColumn<QString>("message");  // shown by the restarted till (answered Yes)
        const QString restored = "上一笔扫码收款（退款）的销售尚未保存，已恢复，请结账完成";
        QTest::newRow("paid, save waiting") << false << 0 << "paid" << restored;
        QTest::newRow("sent, reply late") << false << 4000 << "sent" << "未能确认支付结果，请查看顾客手机：顾客是否已付款？";
        QTest::newRow("refunded, save waiting") << true << 0 << "refunded" << restored;
    }
    void killedWhileKept()
    {
        QFETCH(bool, refund);
        QFETCH(int, delayMs);
        QFETCH(QString, killAt);
        QFETCH(QString, message);
        const QString path = refund ? "/pay/wx/scan_refund" : "/pay/wx/scan";
        cloud->on(path, test::CloudReply{.body = refund ? "true" : "{\"success\":\"true\"}", .delayMs = delayMs});

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--till-child", folder->path(), refund ? "refund" : "pay", cloud->host(), cloud->caFile()});
        QVERIFY(child.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder->file("ready")), 30000);

        // Another program holds the database: the child's save waits behind it.
        db::Connection holder;
        holder.open(folder->dbPath(), folder->currentKey());
        holder.execScript("BEGIN IMMEDIATE; update goods set price=price where goods_id=1");
        QFile(folder->file("go")).open(QIODevice::WriteOnly);

        auto keptState = [&] {
            const auto bytes = folder->readFile("scanpay.json");
            const auto k = till::keptPaymentFromJson(bytes);
            if (!k)
                return QString();
            switch (k->state) {
            case till::KeptPayment::State::Sent: return QString("sent");
            case till::KeptPayment::State::Waiting: return QString("waiting");
            case till::KeptPayment::State::Paid: return QString("paid");
            case till::KeptPayment::State::Refunded: return QString("refunded");
            }
            return QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(keptState(), killAt, 20000);
        if (killAt == "sent")
            QTRY_COMPARE_WITH_TIMEOUT(cloud->requests(path).size(), 1, 10000);
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QString number = till::keptPaymentFromJson(folder->readFile("scanpay.json"))->orderNo;
        holder.execScript("ROLLBACK");
        holder.close();
        QCOMPARE(scalarInt("select count(*) from orderlist"), 0);

        // The till starts again: the sale is back, and Page Down stores it once.
        test::MessageRecorder messages;
        till::TillApp app;
        test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
        QCOMPARE(till::startTill(folder->path(), app), till::StartResult::Started);
        till::TmainForm* form = app.mainForm.get();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        till::PrintOff = true;
        QCOMPARE(messages.texts(), QStringList{message});
        QCOMPARE(form->Sale.count(), 1);
        QCOMPARE(till::OrderNo, number);
        form->checkoutBtn->setFocus();
        QTest::keyClick(form->checkoutBtn, Qt::Key_PageDown);
        QCOMPARE(scalarInt("select count(*) from orderlist"), 1);
        QCOMPARE(scalarInt(QString("select count(*) from orderlist where order_id='%1'").arg(number)), 1);
        QCOMPARE(scalarInt(refund ? "select amount from goods where goods_id=2" : "select amount from goods where goods_id=1"),
                 refund ? 51 : 49);
        QCOMPARE(cloud->requests(path).size(), 1);
        QVERIFY(!QFile::exists(folder->file("scanpay.json")));
        // A return stored after the restart is noted against its receipt like any other.
        QCOMPARE(QFile::exists(folder->file("returned.txt")), refund);
        if (refund)
            QVERIFY(folder->readFile("returned.txt").contains("R0001"));
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--till-child")
        return runChild(app.arguments().mid(2));
    TestScanPayKill test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scanpaykill.moc"
