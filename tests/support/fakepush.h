#pragma once

// A fake push server for tests: a WebSocket server on 127.0.0.1 on a free port, started by the
// test, in the test's own thread. It records the connections and the frames it receives and can
// send, close, refuse new connections and stall (keep the connections open but pass no byte, so
// pings get no pong and a handshake never completes).
//
//   tl::test::FakePush push;
//   QVERIFY(push.start());
//   ... a client to push.host():push.port() ...
//   QTRY_COMPARE(push.frames().size(), 1);
//   push.send(R"({"action":"app_goods",...})");

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace tl::test {

struct PushFrame {
    QString text;
    qint64 atMs = 0;       // since start()
    int connection = 0;    // 1 for the first connection made
};

class FakePush : public QObject {
    Q_OBJECT
public:
    FakePush();
    ~FakePush() override;

    bool start();   // listens on a free port
    void stop();

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const;

    // Frames received, in order; times of each completed connection (since start()).
    QList<PushFrame> frames() const;
    QList<qint64> connectionTimes() const;
    int connections() const;
    // TCP connections accepted (including ones whose handshake never finished).
    int attempts() const;
    // Origin header and request path of the last completed handshake.
    QString lastOrigin() const;
    QString lastPath() const;
    qint64 elapsedMs() const;

    // To every open connection (the newest only with `newestOnly`).
    void send(const QString& text, bool newestOnly = false);
    void sendBinary(const QByteArray& data);
    void closeAll();
    // While refusing, the port is closed: a connect attempt fails at once.
    void refuse(bool on);
    // While stalled, no byte passes in either direction; connections stay open.
    void stall(bool on);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace tl::test
