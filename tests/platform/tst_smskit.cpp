// The SMS kit layer against the fake kit library: when the kit counts as unavailable, the bytes
// the kit receives (GBK), one call at a time, a hung call, lengths beyond the buffers, and the
// account password kept out of every log.
#include "common/sms.h"
#include "platform/smskit.h"
#include "tests/support/fakesmskit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

using namespace tl;
using tl::test::FakeSmsKit;

class TestSmsKit : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { smskit::unload(); }

    void unavailable_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<bool>("available");
        const QString gw = QStringLiteral("sms_gateways=gw1.test;gw2.test\n");
        QTest::newRow("no setting") << QString(QStringLiteral("[cloud]\n") + gw) << false;
        QTest::newRow("missing file") << QString(QStringLiteral("[cloud]\nsms_kit=nothere.so\n") + gw) << false;
        QTest::newRow("not a library") << QString(QStringLiteral("[cloud]\nsms_kit=cloud.ini\n") + gw) << false;
        QTest::newRow("missing symbol") << QString(QStringLiteral("[cloud]\nsms_kit=") + FakeSmsKit::partialLibraryPath() + "\n" + gw)
                                        << false;
        QTest::newRow("no gateways") << QString(QStringLiteral("[cloud]\nsms_kit=") + FakeSmsKit::libraryPath() + "\n") << false;
        QTest::newRow("complete") << QString(QStringLiteral("[cloud]\nsms_kit=") + FakeSmsKit::libraryPath() + "\n" + gw) << true;
    }

    void unavailable()
    {
        QFETCH(QString, ini);
        QFETCH(bool, available);
        FakeSmsKit fake(false);
        QTemporaryDir folder;
        QFile f(folder.filePath(QStringLiteral("cloud.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini.toUtf8());
        f.close();
        QCOMPARE(smskit::configure(sms::kitConfig(folder.path())), available);
        QCOMPARE(smskit::available(), available);
        QCOMPARE(smskit::unavailableReason().isEmpty(), available);
        // Unavailable: every call fails in the layer and nothing reaches a library.
        const int rc = smskit::init(smskit::firstGateway(), QStringLiteral("u"), QStringLiteral("p"));
        QCOMPARE(rc == 0, available);
        QCOMPARE(fake.calls().size(), available ? 1 : 0);
        bool loggedIn = false;
        QCOMPARE(sms::sendOne({QStringLiteral("u"), QStringLiteral("p")}, &loggedIn, QStringLiteral("13800000000"),
                              QStringLiteral("x"), folder.filePath(QStringLiteral("dxinfo.txt")))
                     .isEmpty(),
                 !available);
    }

    // The arguments of SkInit and SkMultiSend in GBK, the gateway lists, and the buffers sized
    // as asked.
    void bytes()
    {
        FakeSmsKit fake;
        fake.script({QStringLiteral("SkMultiSend result=0 sent=") + FakeSmsKit::value(QStringLiteral("13800000000"))});
        QCOMPARE(smskit::threeGateways(), QStringLiteral("gw1.test:9900;gw2.test:9900;gw3.test:9900"));
        QCOMPARE(smskit::firstGateway(), QStringLiteral("gw1.test:9900"));
        QCOMPARE(smskit::init(smskit::threeGateways(), QStringLiteral("店铺"), QStringLiteral("密钥")), 0);
        const smskit::SendResult r = smskit::multiSend(QStringLiteral("13800000000\r\n13900000000"), QStringLiteral("生日快乐"), 48);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.sent, QStringLiteral("13800000000"));
        QCOMPARE(r.failed, QString());
        const auto init = fake.calls(QStringLiteral("SkInit")).value(0);
        QCOMPARE(init.arg(0), QByteArray("gw1.test:9900;gw2.test:9900;gw3.test:9900"));
        QCOMPARE(init.arg(1), QByteArray("\xb5\xea\xc6\xcc"));   // 店铺 in GBK
        QCOMPARE(init.arg(2), QByteArray("\xc3\xdc\xd4\xbf"));   // 密钥
        QCOMPARE(init.arg(3), QByteArray("0"));
        QCOMPARE(init.arg(4), QByteArray());
        const auto send = fake.calls(QStringLiteral("SkMultiSend")).value(0);
        QCOMPARE(send.arg(0), QByteArray("101"));
        QCOMPARE(send.arg(3), QByteArray("13800000000\r\n13900000000"));
        QCOMPARE(send.arg(4), QByteArray("\xc9\xfa\xc8\xd5\xbf\xec\xc0\xd6"));
        QCOMPARE(send.arg(5), QByteArray("48"));
        QCOMPARE(send.arg(6), QByteArray("48"));
        QVERIFY(smskit::loggedIn());
        smskit::logout();
        QVERIFY(!smskit::loggedIn());
    }

    // Lengths the kit reports beyond its buffers are clamped; negative ones count as none.
    void oversizeLengths_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("failed");
        QTest::newRow("beyond") << "SkMultiSend result=7061 sent=1380000000012345 failed=13900000000 sentlen=100000 failedlen=5000"
                                << "1380000000" << "1390000000";
        QTest::newRow("negative") << "SkMultiSend result=0 sent=13800000000 sentlen=-5 failedlen=-1" << "" << "";
    }

    void oversizeLengths()
    {
        QFETCH(QString, rule);
        QFETCH(QString, sent);
        QFETCH(QString, failed);
        FakeSmsKit fake;
        fake.script({rule});
        const smskit::SendResult r = smskit::multiSend(QStringLiteral("13800000000"), QStringLiteral("x"), 10);
        QCOMPARE(r.sent, sent);
        QCOMPARE(r.failed, failed);
        // The check's buffer is 1 KiB: a long message comes back whole, without overrun.
        fake.script({QStringLiteral("SkCheckContent result=3 message=") + FakeSmsKit::value(QString(2000, QLatin1Char('x')))});
        QString message;
        QCOMPARE(smskit::checkContent(QStringLiteral("x"), &message), 3);
        QCOMPARE(message.size(), 1023);
    }

    // Threads calling at once are served one after the other.
    void oneCallAtATime()
    {
        FakeSmsKit fake;
        fake.script({QStringLiteral("SkQueryAccu value=95 wait=30"), QStringLiteral("SkMultiSend wait=30")});
        QList<QFuture<void>> runs;
        for (int i = 0; i < 6; ++i) {
            runs << QtConcurrent::run([i] {
                if (i % 2)
                    smskit::queryAccu();
                else
                    smskit::multiSend(QStringLiteral("13800000000"), QStringLiteral("x"), 100);
            });
        }
        for (auto& r : runs)
            r.waitForFinished();
        QCOMPARE(fake.functions().size(), 6);
        QVERIFY(!fake.functions().contains(QStringLiteral("OVERLAP")));
        QCOMPARE(smskit::queryAccu(), 95);
    }

    // A call that does not return in time fails; while it hangs later calls fail at once; after
    // it returned the kit works again.
    void hungCall()
    {
        FakeSmsKit fake(true, 300);
        fake.script({QStringLiteral("SkMultiSend wait=1200"), QStringLiteral("SkMultiSend result=0")});
        QElapsedTimer t;
        t.start();
        QCOMPARE(smskit::multiSend(QStringLiteral("13800000000"), QStringLiteral("x"), 100).code, smskit::Failed);
        QVERIFY(t.elapsed() < 1000);
        t.restart();
        QCOMPARE(smskit::queryAccu(-1), -1);
        QCOMPARE(smskit::init(smskit::firstGateway(), QStringLiteral("u"), QStringLiteral("p")), smskit::Failed);
        QVERIFY(t.elapsed() < 100);
        QCOMPARE(fake.functions(), QStringList{QStringLiteral("SkMultiSend")});
        QTRY_COMPARE_WITH_TIMEOUT(smskit::multiSend(QStringLiteral("13800000000"), QStringLiteral("x"), 100).code, 0, 3000);
    }

    // The balance check logs in with the first gateway, reads and logs out under one hold, and
    // leaves a login the program holds alone.
    void balanceCheck()
    {
        FakeSmsKit fake;
        fake.script({QStringLiteral("SkQueryAccu value=95")});
        sms::BalanceCheck c = sms::checkBalance({QStringLiteral("shop"), QStringLiteral("secret")});
        QVERIFY(c.loginOk);
        QCOMPARE(c.rawBalance, 95);
        QCOMPARE(fake.functions(), (QStringList{"SkInit", "SkQueryAccu", "SkLogout"}));
        QCOMPARE(fake.calls(QStringLiteral("SkInit")).value(0).arg(0), QByteArray("gw1.test:9900"));
        fake.clearLog();
        QCOMPARE(smskit::init(smskit::firstGateway(), QStringLiteral("shop"), QStringLiteral("secret")), 0);
        c = sms::checkBalance({QStringLiteral("shop"), QStringLiteral("secret")});
        QCOMPARE(c.rawBalance, 95);
        QCOMPARE(fake.functions(), (QStringList{"SkInit", "SkQueryAccu"}));
        QVERIFY(smskit::loggedIn());
    }

    // The account password reaches the kit and nothing else: not the send log, not the program's
    // messages.
    void noPasswordInLogs()
    {
        static QStringList messages;
        messages.clear();
        auto old = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { messages << m; });
        FakeSmsKit fake;
        fake.script({QStringLiteral("SkMultiSend result=5")});
        QTemporaryDir folder;
        const QString log = folder.filePath(QStringLiteral("dxinfo.txt"));
        bool loggedIn = false;
        const QString secret = QStringLiteral("Pa55-secret");
        QCOMPARE(sms::sendOne({QStringLiteral("shop"), secret}, &loggedIn, QStringLiteral("13800000000"), QStringLiteral("hi"), log),
                 QStringLiteral("发送返回状态码：5"));
        QVERIFY(loggedIn);
        QCOMPARE(sms::checkBalance({QStringLiteral("shop"), secret}).loginOk, true);
        smskit::configure(smskit::Config{QStringLiteral("/nothere.so"), FakeSmsKit::gateways(), 1000});
        qInstallMessageHandler(old);
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(!text.contains(secret.toUtf8()));
        QVERIFY(text.contains("发送失败号码：\r\n13800000000\r\n"));
        QVERIFY(!messages.join(QLatin1Char('\n')).contains(secret));
        QVERIFY(!smskit::unavailableReason().contains(secret));
        QCOMPARE(fake.calls(QStringLiteral("SkInit")).value(0).arg(2), secret.toUtf8());
    }
};

QTEST_MAIN(TestSmsKit)
#include "tst_smskit.moc"
