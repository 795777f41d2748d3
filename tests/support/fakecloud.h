#pragma once

// A fake of the maker's cloud API for tests: an HTTP or HTTPS server on 127.0.0.1 on a free port
// that records every request and answers each path from a script.
//
//   tl::test::FakeCloud cloud;
//   QVERIFY(cloud.startTls());                                   // or start() for plain HTTP
//   cloud.on("/common/shop/check_network", "1");
//   cloud.on("/common/order/add", {.body = "true", .status = 500});
//   cloud.on("/slow", {.body = "true", .delayMs = 3000});
//   ... code under test ...
//   QCOMPARE(cloud.requests("/common/order/add").value(0).body, expectedBytes);
//
// While it runs, the process-wide cloud settings point at it and the transport trusts its CA;
// stop() (or the destructor) puts back what was there before. startTls() also opens a plain-HTTP
// twin on a second port that shares the script and the record: it serves the back office's
// online test (api_http_host) and the second host, so one fake covers every cloud address.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace tl::test {

struct CloudReply {
    QByteArray body;
    int status = 200;
    int delayMs = 0;   // wait this long before answering (cut short when the fake stops)
    bool drop = false; // announce more bytes than the body has, send the body, close the connection
};

struct RecordedRequest {
    bool tls = false;
    QByteArray method;
    QString path;  // decoded, without the query
    QString query; // as sent, without "?"
    QList<QPair<QByteArray, QByteArray>> headers; // sorted by name, not in the order sent
    QByteArray body; // the exact bytes received

    bool hasHeader(const QByteArray& name) const;   // case-insensitive
    QByteArray header(const QByteArray& name) const; // the first value; empty when absent
};

class FakeCloud {
public:
    FakeCloud();
    ~FakeCloud();
    FakeCloud(const FakeCloud&) = delete;
    FakeCloud& operator=(const FakeCloud&) = delete;

    bool start();    // plain HTTP
    bool startTls(); // HTTPS with a certificate for 127.0.0.1 from a CA made for this fake
    void stop();

    // The reply for a path (exact match, query ignored). Unscripted paths get 404 and an empty body.
    FakeCloud& on(const QString& path, const QByteArray& body, int status = 200);
    FakeCloud& on(const QString& path, const CloudReply& reply);
    // Replies for a path taken one per request, in order; the last one answers every later request.
    FakeCloud& onSequence(const QString& path, const QList<CloudReply>& replies);

    // Requests received so far, in order; only those for `path` when it is given.
    QList<RecordedRequest> requests(const QString& path = QString()) const;
    void clearRequests();

    int port() const;                           // the main listener (HTTPS after startTls)
    QString host() const;                       // "127.0.0.1:<port>"
    QString url(const QString& path) const;     // "http(s)://127.0.0.1:<port>" + path
    QString httpUrl(const QString& path) const; // the plain-HTTP listener (the twin after startTls)
    QString caFile() const;                     // PEM of this fake's CA (after startTls)

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tl::test
