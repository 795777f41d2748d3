#include "common/pushclient.h"

#include "common/pushframe.h"

#include <QUrl>
#include <QWebSocket>

#include <algorithm>

namespace tl::push {

int jitteredDelay(int base, double jitter, QRandomGenerator& random)
{
    // share lies in [-jitter, jitter) because generateDouble is in [0, 1); for example, base 1000
    // with jitter 0.2 gives 800 to 1199 ms, and the floor of 1 ms keeps a jitter of 1.0 or more
    // from giving 0 or a negative delay.
    const double share = (random.generateDouble() * 2.0 - 1.0) * jitter;
    return std::max(1, int(double(base) * (1.0 + share)));
}

PushClient::PushClient(const QString& host, int port, const QString& hello, const Timings& timings, QObject* parent)
    : QObject(parent), m_host(host), m_port(port), m_hello(hello), m_t(timings),
      m_random(QRandomGenerator::securelySeeded()), m_nextDelay(timings.firstRetryMs)
{
    for (QTimer* t : {&m_connectTimer, &m_retryTimer, &m_helloTimer, &m_pongTimer})
        t->setSingleShot(true);
    m_connectTimer.setInterval(m_t.connectTimeoutMs);
    m_helloTimer.setInterval(std::max(0, m_t.helloDelayMs));
    m_pingTimer.setInterval(m_t.pingMs);
    m_pongTimer.setInterval(m_t.pongTimeoutMs);
    connect(&m_connectTimer, &QTimer::timeout, this, &PushClient::lost);
    connect(&m_retryTimer, &QTimer::timeout, this, &PushClient::open);
    connect(&m_helloTimer, &QTimer::timeout, this, &PushClient::sendHello);
    connect(&m_pingTimer, &QTimer::timeout, this, &PushClient::sendPing);
    connect(&m_pongTimer, &QTimer::timeout, this, &PushClient::lost);
}

PushClient::~PushClient() { stop(); }

void PushClient::start()
{
    if (m_started || m_stopped || m_host.isEmpty())
        return;
    m_started = true;
    open();
}

void PushClient::stop()
{
    m_stopped = true;
    for (QTimer* t : {&m_connectTimer, &m_retryTimer, &m_helloTimer, &m_pingTimer, &m_pongTimer})
        t->stop();
    if (m_socket) {
        QWebSocket* s = m_socket;
        m_socket = nullptr;
        // Cutting the signals before abort() keeps the abort's own disconnected or error signal
        // from reaching lost() and scheduling a retry.
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
    m_up = false;
}

bool PushClient::isConnected() const { return m_up; }

void PushClient::open()
{
    if (m_stopped)
        return;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    // No Origin header: the origin text stays empty.
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // The socket accepts 16 bytes above kMaxFrameBytes; the text handler below still drops longer
    // messages, and with no binary handler connected, binary messages go nowhere.
    m_socket->setMaxAllowedIncomingFrameSize(quint64(kMaxFrameBytes) + 16);
    m_socket->setMaxAllowedIncomingMessageSize(quint64(kMaxFrameBytes) + 16);
    connect(m_socket, &QWebSocket::connected, this, &PushClient::onConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &PushClient::lost);
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) { lost(); });
    connect(m_socket, &QWebSocket::pong, this, [this](quint64, const QByteArray&) { m_pongTimer.stop(); });
    connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        if (text.size() <= kMaxFrameBytes)
            emit frame(text);
    });
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(m_host);
    url.setPort(m_port);
    url.setPath(QStringLiteral("/"));
    m_connectTimer.start();
    m_socket->open(url);
}

void PushClient::onConnected()
{
    m_connectTimer.stop();
    m_up = true;
    m_since.start();
    if (m_t.helloDelayMs >= 0)
        m_helloTimer.start();
    m_pingTimer.start();
    emit connected();
}

void PushClient::lost()
{
    // The retry-timer test turns a second failure signal from the same drop, such as an error
    // followed by disconnected, into a no-op, so one drop schedules one retry.
    if (m_stopped || m_retryTimer.isActive())
        return;   // already waiting for the next attempt
    const bool wasUp = m_up;
    m_up = false;
    for (QTimer* t : {&m_connectTimer, &m_helloTimer, &m_pingTimer, &m_pongTimer})
        t->stop();
    if (m_socket) {
        QWebSocket* s = m_socket;
        m_socket = nullptr;
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
    // With the defaults, the base grows 1000, 2000, 4000 … 32000, then stays at 60000; a
    // connection that stayed up 60 s resets it, so the next wait is about 1000 ms.
    if (wasUp && m_since.isValid() && m_since.elapsed() >= m_t.stableMs)
        m_nextDelay = m_t.firstRetryMs;
    const int delay = jitteredDelay(m_nextDelay, m_t.jitter, m_random);
    m_nextDelay = std::min(m_nextDelay * 2, m_t.maxRetryMs);
    m_retryTimer.start(delay);
    if (wasUp)
        emit disconnected();
    emit retryScheduled(delay);
}

bool PushClient::sendHello()
{
    if (!m_socket || !m_up)
        return false;
    m_socket->sendTextMessage(m_hello);
    emit helloSent();
    return true;
}

void PushClient::sendPing()
{
    if (!m_socket || !m_up)
        return;
    m_socket->ping();
    // The pong timeout is armed only when none is pending, so the deadline counts from the oldest
    // unanswered ping.
    if (!m_pongTimer.isActive())
        m_pongTimer.start();
}

}  // namespace tl::push
