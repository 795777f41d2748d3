#pragma once

// A fake of the cloud object store for tests: HTTPS on 127.0.0.1 with a certificate of the test
// CA for "ri-da-voraro.localhost", checking each request as the real store does (the signature,
// the security token, a Date within 15 minutes, the Content-MD5 of a PUT), storing PUTs and
// serving GETs, refusing with 403 or 404 and an <Error><Code> body.
//
//   tl::test::FakeObjectStore store;
//   QVERIFY(store.start());                  // after a FakeCloud, if any: it trusts that one's CA too
//   store.setCredentials({"id", "secret", "token"});
//   store.putObject("S1000.db", bytes);
//   store.setFault({.dropHalfway = true});   // scripted trouble for every request until cleared
//   ... code under test ...
//   QCOMPARE(store.requests().size(), 1);
//
// While it runs, "oss_endpoint" of the process-wide cloud settings is "localhost:<port>" and the
// transport trusts the test CA; stop() (or the destructor) puts back what was there.

#include "common/cloudops.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tl::test {

struct ObjectRequest {
    QByteArray method;
    QString name; // the object name, decoded
    QList<QPair<QByteArray, QByteArray>> headers;
    qint64 bodySize = 0;
    int status = 0; // what the fake answered
    QByteArray header(const QByteArray& name) const; // case-insensitive; empty when absent
};

struct StoreFault {
    int status = 0;          // answer every request with this status (and an <Error> body) instead
    QByteArray errorCode{};  // the <Code> of that answer
    int delayMs = 0;         // wait this long before answering (cut short by stop())
    bool dropHalfway = false; // GET: announce the whole length, send half, close
    std::optional<QByteArray> body{}; // GET: serve these bytes with status 200 whatever is stored
};

class FakeObjectStore {
public:
    FakeObjectStore();
    ~FakeObjectStore();
    FakeObjectStore(const FakeObjectStore&) = delete;
    FakeObjectStore& operator=(const FakeObjectStore&) = delete;

    bool start();
    void stop();
    int port() const;
    QString endpoint() const; // "localhost:<port>"

    void setCredentials(const cloud::OssCredentials& credentials);
    // The store's clock for the Date check.
    void setClock(std::function<QDateTime()> clock);
    void setFault(const StoreFault& fault);
    void clearFault();

    void putObject(const QString& name, const QByteArray& bytes);
    std::optional<QByteArray> object(const QString& name) const;
    QList<ObjectRequest> requests() const;
    void clearRequests();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tl::test
