/*
 * Runs a local push server for tests as two listeners: a TCP server that clients reach, and a
 * WebSocket server behind it that only the relay connects to. Each accepted TCP connection gets a
 * Relay pairing the client's socket with a new socket to the WebSocket server, and bytes cross it
 * through buffers that pump() flushes unless stalled. Finished handshakes show up at the WebSocket
 * server, where sockets, connection times, origin, path and received text frames are recorded for
 * the test to read. start() must come first; stop() closes both listeners and aborts the open
 * sockets.
 */
#include "tests/support/fakepush.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace tl::test {

// The listening port is a plain TCP relay in front of the WebSocket server, so the fake can stall
// a connection (hold every byte) without closing it.
struct FakePush::Impl {
    // One client connection: both sockets are QPointers because they are deleted on disconnect,
    // and the buffers hold bytes read but not yet forwarded.
    struct Relay {
        QPointer<QTcpSocket> front;
        QPointer<QTcpSocket> back;
        QByteArray toBack, toFront;   // held while stalled
    };

    QTcpServer front;
    QWebSocketServer back{QStringLiteral("fakepush"), QWebSocketServer::NonSecureMode};
    // Entries are never removed, so the raw Relay pointers captured by the socket lambdas stay
    // valid until Impl is destroyed.
    QList<std::shared_ptr<Relay>> relays;
    QList<QPointer<QWebSocket>> sockets;
    QList<PushFrame> frames;
    QList<qint64> connectionTimes;
    QElapsedTimer clock;
    QString lastOrigin, lastPath;
    int attempts = 0;
    int port = 0;
    bool stalled = false;

    // The back socket connects asynchronously, so bytes read before it is connected wait in toBack
    // until the connected signal calls pump again; while stalled, both buffers only grow.
    void pump(Relay& r)
    {
        if (stalled)
            return;
        if (r.back && !r.toBack.isEmpty() && r.back->state() == QAbstractSocket::ConnectedState) {
            r.back->write(r.toBack);
            r.toBack.clear();
        }
        if (r.front && !r.toFront.isEmpty()) {
            r.front->write(r.toFront);
            r.toFront.clear();
        }
    }
};

FakePush::FakePush() : d(std::make_unique<Impl>()) {}

FakePush::~FakePush() { stop(); }

bool FakePush::start()
{
    // Started before listening so every connection and frame time counts from start().
    d->clock.start();
    if (!d->back.listen(QHostAddress::LocalHost, 0))
        return false;
    if (!d->front.listen(QHostAddress::LocalHost, 0))
        return false;
    // Kept so refuse(false) can reopen the same port.
    d->port = d->front.serverPort();

    connect(&d->front, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* in = d->front.nextPendingConnection()) {
            ++d->attempts;
            auto relay = std::make_shared<Impl::Relay>();
            relay->front = in;
            // Parented to the client socket, so the deleteLater on its disconnect removes this one
            // too.
            auto* out = new QTcpSocket(in);
            relay->back = out;
            d->relays.append(relay);
            Impl::Relay* r = relay.get();
            connect(in, &QTcpSocket::readyRead, this, [this, r] {
                r->toBack += r->front->readAll();
                d->pump(*r);
            });
            connect(out, &QTcpSocket::readyRead, this, [this, r] {
                r->toFront += r->back->readAll();
                d->pump(*r);
            });
            connect(out, &QTcpSocket::connected, this, [this, r] { d->pump(*r); });
            // A close on either side is passed to the other, so a server-side close reaches the
            // client.
            connect(out, &QTcpSocket::disconnected, in, [in] { in->disconnectFromHost(); });
            connect(in, &QTcpSocket::disconnected, out, [out] { out->disconnectFromHost(); });
            connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
            out->connectToHost(QHostAddress::LocalHost, d->back.serverPort());
        }
    });

    connect(&d->back, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* s = d->back.nextPendingConnection()) {
            s->setParent(this);
            d->sockets.append(s);
            d->connectionTimes.append(d->clock.elapsed());
            d->lastOrigin = s->origin();
            d->lastPath = s->requestUrl().path();
            // The size after appending, so the first completed handshake is connection 1; attempts
            // that never finish a handshake get no index.
            const int index = d->connectionTimes.size();
            connect(s, &QWebSocket::textMessageReceived, this, [this, index](const QString& text) {
                d->frames.append({text, d->clock.elapsed(), index});
            });
            connect(s, &QWebSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    return true;
}

void FakePush::stop()
{
    // Closing the front first stops new connections while the existing ones are aborted.
    d->front.close();
    for (const QPointer<QWebSocket>& s : d->sockets)
        if (s)
            s->abort();
    for (const auto& r : d->relays) {
        if (r->front)
            r->front->abort();
    }
    d->back.close();
}

int FakePush::port() const { return d->port; }
QList<PushFrame> FakePush::frames() const { return d->frames; }
QList<qint64> FakePush::connectionTimes() const { return d->connectionTimes; }
int FakePush::connections() const { return d->connectionTimes.size(); }
int FakePush::attempts() const { return d->attempts; }
QString FakePush::lastOrigin() const { return d->lastOrigin; }
QString FakePush::lastPath() const { return d->lastPath; }
qint64 FakePush::elapsedMs() const { return d->clock.elapsed(); }

void FakePush::send(const QString& text, bool newestOnly)
{
    QList<QPointer<QWebSocket>> open;
    for (const QPointer<QWebSocket>& s : d->sockets)
        if (s && s->state() == QAbstractSocket::ConnectedState)
            open.append(s);
    // "Newest" is the last to finish its handshake among the still-connected sockets.
    if (newestOnly && !open.isEmpty())
        open = {open.last()};
    for (const QPointer<QWebSocket>& s : open)
        s->sendTextMessage(text);
}

void FakePush::sendBinary(const QByteArray& data)
{
    for (const QPointer<QWebSocket>& s : d->sockets)
        if (s && s->state() == QAbstractSocket::ConnectedState)
            s->sendBinaryMessage(data);
}

void FakePush::closeAll()
{
    for (const QPointer<QWebSocket>& s : d->sockets)
        if (s)
            s->close();
}

void FakePush::refuse(bool on)
{
    // Only new connections are refused; relays already open keep passing bytes, and the result of
    // reopening is not checked.
    if (on)
        d->front.close();
    else if (!d->front.isListening())
        d->front.listen(QHostAddress::LocalHost, quint16(d->port));
}

void FakePush::stall(bool on)
{
    d->stalled = on;
    // On release, every relay is pumped so the bytes held during the stall go out at once.
    if (!on)
        for (const auto& r : d->relays)
            d->pump(*r);
}

}  // namespace tl::test
