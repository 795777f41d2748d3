// The push channel's client against the fake push server, with short timings: the hello after
// each connection, the reconnect delays and their jitter, a server down at start, a stalled
// server, frames in order, and no attempt once the client is stopped.
#include "common/pushclient.h"
#include "tests/support/fakepush.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tl;

namespace {

push::Timings quick()
{
    push::Timings t;
    t.helloDelayMs = 300;
    t.connectTimeoutMs = 1000;
    t.firstRetryMs = 100;
    t.maxRetryMs = 800;
    t.stableMs = 60000;
    t.pingMs = 60000;
    t.pongTimeoutMs = 20000;
    return t;
}

const QString kHello = R"({"shopid":"S1","fendian":"0"})";

}  // namespace

class TestPushClient : public QObject {
    Q_OBJECT

private slots:
    // The hello leaves once per connection, its delay after the connection (not the opening).
    void helloAfterEachConnection()
    {
        test::FakePush server;
        QVERIFY(server.start());
        push::PushClient client(server.host(), server.port(), kHello, quick());
        QSignalSpy connected(&client, &push::PushClient::connected);
        client.start();
        QVERIFY(connected.wait(5000));
        QTRY_COMPARE_WITH_TIMEOUT(server.frames().size(), 1, 3000);
        const test::PushFrame hello = server.frames().first();
        QCOMPARE(hello.text, kHello);
        const qint64 after = hello.atMs - server.connectionTimes().first();
        QVERIFY2(after >= 250 && after < 1500, qPrintable(QString::number(after)));
        QCOMPARE(server.lastOrigin(), QString());
        QCOMPARE(server.lastPath(), QString("/"));
        QTest::qWait(700);
        QCOMPARE(server.frames().size(), 1);   // once

        server.closeAll();
        QTRY_COMPARE_WITH_TIMEOUT(server.connections(), 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(server.frames().size(), 2, 3000);
        QCOMPARE(server.frames().last().connection, 2);
        QTest::qWait(500);
        QCOMPARE(server.frames().size(), 2);
    }

    // With a negative hello delay nothing leaves on its own; sendHello() greets on an open
    // connection only.
    void ownerGreets()
    {
        test::FakePush server;
        QVERIFY(server.start());
        push::Timings t = quick();
        t.helloDelayMs = -1;
        push::PushClient client(server.host(), server.port(), kHello, t);
        QVERIFY(!client.sendHello());
        QSignalSpy connected(&client, &push::PushClient::connected);
        client.start();
        QVERIFY(connected.wait(5000));
        QTest::qWait(400);
        QVERIFY(server.frames().isEmpty());
        QVERIFY(client.sendHello());
        QTRY_COMPARE_WITH_TIMEOUT(server.frames().size(), 1, 3000);
        QCOMPARE(server.frames().first().text, kHello);
    }

    // Server down at start: the delays double from the first to the longest, each within ±20 %;
    // once the server listens again the client connects.
    void reconnectDelaysWithinJitter()
    {
        test::FakePush server;
        QVERIFY(server.start());
        server.refuse(true);
        push::PushClient client(server.host(), server.port(), kHello, quick());
        QSignalSpy retries(&client, &push::PushClient::retryScheduled);
        QSignalSpy connected(&client, &push::PushClient::connected);
        client.start();
        QTRY_VERIFY_WITH_TIMEOUT(retries.size() >= 6, 10000);
        const int bases[] = {100, 200, 400, 800, 800, 800};
        for (int i = 0; i < 6; ++i) {
            const int d = retries.at(i).at(0).toInt();
            QVERIFY2(d >= bases[i] * 0.8 - 1 && d <= bases[i] * 1.2 + 1, qPrintable(QString("%1: %2").arg(i).arg(d)));
        }
        QCOMPARE(connected.size(), 0);
        server.refuse(false);
        QVERIFY(connected.wait(5000));
        QTRY_COMPARE_WITH_TIMEOUT(server.frames().size(), 1, 3000);
    }

    // The jitter really spreads the delays (the same base gives different waits).
    void jitterSpreads()
    {
        QRandomGenerator random(42);
        QSet<int> seen;
        for (int i = 0; i < 50; ++i) {
            const int d = push::jitteredDelay(1000, 0.2, random);
            QVERIFY(d >= 800 && d <= 1200);
            seen.insert(d);
        }
        QVERIFY(seen.size() > 10);
    }

    // A connection that lasted the stable time starts the delays from the first again.
    void stableConnectionResetsDelay()
    {
        test::FakePush server;
        QVERIFY(server.start());
        server.refuse(true);
        push::Timings t = quick();
        t.stableMs = 300;
        push::PushClient client(server.host(), server.port(), kHello, t);
        QSignalSpy retries(&client, &push::PushClient::retryScheduled);
        QSignalSpy connected(&client, &push::PushClient::connected);
        client.start();
        QTRY_VERIFY_WITH_TIMEOUT(retries.size() >= 3, 5000);
        server.refuse(false);
        QVERIFY(connected.wait(5000));
        QTest::qWait(400);
        retries.clear();
        server.closeAll();
        QVERIFY(retries.wait(3000));
        const int d = retries.first().at(0).toInt();
        QVERIFY2(d >= 79 && d <= 121, qPrintable(QString::number(d)));
    }

    // A server that stops passing bytes: the unanswered ping drops the connection, handshakes
    // time out meanwhile, and the client is back once the server answers again.
    void stalledServer()
    {
        test::FakePush server;
        QVERIFY(server.start());
        push::Timings t = quick();
        t.pingMs = 200;
        t.pongTimeoutMs = 300;
        t.connectTimeoutMs = 400;
        push::PushClient client(server.host(), server.port(), kHello, t);
        QSignalSpy connected(&client, &push::PushClient::connected);
        QSignalSpy disconnected(&client, &push::PushClient::disconnected);
        client.start();
        QVERIFY(connected.wait(5000));
        QTest::qWait(600);
        QVERIFY(client.isConnected());   // pings answered
        server.stall(true);
        QVERIFY(disconnected.wait(3000));
        QVERIFY(!client.isConnected());
        const int attempts = server.attempts();
        QTRY_VERIFY_WITH_TIMEOUT(server.attempts() >= attempts + 2, 5000);   // timed-out handshakes retried
        QCOMPARE(connected.size(), 1);
        server.stall(false);
        QTRY_VERIFY_WITH_TIMEOUT(client.isConnected(), 5000);
    }

    // Text frames reach the client in order; binary frames are dropped.
    void framesInOrder()
    {
        test::FakePush server;
        QVERIFY(server.start());
        push::PushClient client(server.host(), server.port(), kHello, quick());
        QSignalSpy connected(&client, &push::PushClient::connected);
        QSignalSpy frames(&client, &push::PushClient::frame);
        client.start();
        QVERIFY(connected.wait(5000));
        server.send("one");
        server.sendBinary("binary");
        server.send("two");
        QTRY_COMPARE(frames.size(), 2);
        QCOMPARE(frames.at(0).at(0).toString(), QString("one"));
        QCOMPARE(frames.at(1).at(0).toString(), QString("two"));
    }

    // Stopped or destroyed, or without a host: no attempt.
    void noAttemptWhenStopped()
    {
        test::FakePush server;
        QVERIFY(server.start());
        auto client = std::make_unique<push::PushClient>(server.host(), server.port(), kHello, quick());
        client->start();
        QTRY_COMPARE_WITH_TIMEOUT(server.connections(), 1, 5000);
        client.reset();
        QTest::qWait(100);
        server.closeAll();
        QTest::qWait(800);
        QCOMPARE(server.attempts(), 1);

        push::PushClient stopped(server.host(), server.port(), kHello, quick());
        stopped.start();
        stopped.stop();
        QTest::qWait(500);
        QCOMPARE(server.attempts() <= 2, true);
        QVERIFY(!stopped.isConnected());

        push::PushClient noHost(QString(), server.port(), kHello, quick());
        noHost.start();
        QTest::qWait(300);
        QVERIFY(server.attempts() <= 2);
    }
};

QTEST_MAIN(TestPushClient)
#include "tst_pushclient.moc"
