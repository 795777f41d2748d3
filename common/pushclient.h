#pragma once

// The client end of the push channel (the till and the back office): one WebSocket to
// ws://host:port (no TLS, no path, no Origin header), kept open for as long as the client lives.
//
// What it promises:
// - Hello: `hello` goes out as one text frame `helloDelayMs` after each connection is made
//   (not after opening), once per connection. With a negative `helloDelayMs` the owner greets
//   instead, through sendHello() after each connected().
// - Reconnect: after a close, an error or a connect that took longer than `connectTimeoutMs`,
//   it tries again after a delay that starts at `firstRetryMs` and doubles up to `maxRetryMs`,
//   each delay moved at random by up to ±`jitter` of itself. A connection that lasted
//   `stableMs` starts the delays again from `firstRetryMs`.
// - Liveness: a ping every `pingMs` while connected; when its pong has not come `pongTimeoutMs`
//   later the connection is dropped (and retried as above).
// - Frames: text frames of at most push::kMaxFrameBytes are handed on through `frame` in
//   arrival order; binary and larger frames are dropped.
// - stop() and the destructor end it for good: no attempt, no signal afterwards.
// All of it runs on the thread that owns the client (the user-interface thread).

#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <QTimer>
#include <QElapsedTimer>

class QWebSocket;

namespace tl::push {

struct Timings {
    int helloDelayMs = 3000;
    int connectTimeoutMs = 15000;
    int firstRetryMs = 1000;
    int maxRetryMs = 60000;
    int stableMs = 60000;
    int pingMs = 60000;
    int pongTimeoutMs = 20000;
    double jitter = 0.2;
};

// The delay before the next attempt: `base` moved by a uniform random share within ±jitter.
int jitteredDelay(int base, double jitter, QRandomGenerator& random);

class PushClient : public QObject {
    Q_OBJECT
public:
    // `host` without scheme; an empty host makes a client that never connects.
    PushClient(const QString& host, int port, const QString& hello, const Timings& timings = {},
               QObject* parent = nullptr);
    ~PushClient() override;

    void start();
    void stop();

    bool isConnected() const;
    // Sends the hello now; false (nothing sent) while not connected.
    bool sendHello();
    bool isStopped() const { return m_stopped; }
    // The delay the next failure will wait before its jitter (for tests).
    int nextBaseDelayMs() const { return m_nextDelay; }
    // Seeds the jitter (tests).
    void seed(quint32 value) { m_random.seed(value); }

signals:
    void frame(const QString& text);
    void connected();
    void disconnected();
    void helloSent();
    // A reconnect was scheduled `delayMs` from now.
    void retryScheduled(int delayMs);

private:
    void open();
    void onConnected();
    void lost();
    void sendPing();

    QString m_host;
    int m_port = 0;
    QString m_hello;
    Timings m_t;
    QWebSocket* m_socket = nullptr;
    QTimer m_connectTimer;
    QTimer m_retryTimer;
    QTimer m_helloTimer;
    QTimer m_pingTimer;
    QTimer m_pongTimer;
    QElapsedTimer m_since;
    QRandomGenerator m_random;
    int m_nextDelay = 0;
    bool m_stopped = false;
    bool m_started = false;
    bool m_up = false;
};

}  // namespace tl::push
