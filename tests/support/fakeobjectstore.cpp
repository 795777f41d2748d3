/*
 * A fake object store served over HTTPS on loopback that checks each request's signing the way the
 * client computes it. start makes a certificate for the bucket host name, merges its CA with any
 * CA the transport already trusts, runs an httplib SSL server on its own thread, and points the
 * object-store endpoint and CA file at it. Every request goes through handle under one mutex: it
 * waits out any fault delay, checks the request with refusal, then stores or serves the named
 * object, or answers with the fault's status. Tests seed objects and credentials, set a clock and
 * faults, and read back the records and stored bytes.
 */
#include "tests/support/fakeobjectstore.h"

#include "common/cloudsettings.h"
#include "common/getandpost.h"
#include "common/ossclient.h"
#include "tests/support/testca.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimeZone>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tl::test {

// Case-insensitive lookup that returns the first value, or an empty array when no header has that
// name.
QByteArray ObjectRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// The mutex guards cred, clock, fault, objects, records and stopping for both the handler thread
// and the test thread.
struct FakeObjectStore::Impl {
    mutable std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    cloud::OssCredentials cred;
    // The clock checks that a request's Date is close to now. Tests replace it to cause skew.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };
    // When set, applies to every request until cleared.
    std::optional<StoreFault> fault;
    QHash<QString, QByteArray> objects;
    QList<ObjectRequest> records;

    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    QTemporaryDir dir;
    std::optional<cloud::Settings> savedSettings;
    std::optional<http::Options> savedOptions;

    void handle(const httplib::Request& req, httplib::Response& res);
    // Empty when the request is signed right; else the <Code> of the refusal.
    QByteArray refusal(const httplib::Request& req, const QString& name) const;
};

namespace {

// Sends an XML error body whose Code element holds the given code.
void refuse(httplib::Response& res, int status, const QByteArray& code)
{
    res.status = status;
    const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error>\n  <Code>" + code.toStdString()
                             + "</Code>\n  <Message>refused by the fake store</Message>\n</Error>\n";
    res.set_content(body, "application/xml");
}

} // namespace

// Checks run in a fixed order and the first failure names the code. The Host header must equal the
// certificate's host name followed by this port. The security token must be non-empty and equal
// the credential's token.
QByteArray FakeObjectStore::Impl::refusal(const httplib::Request& req, const QString& name) const
{
    const QByteArray expectedHost = QByteArray("ri-da-voraro.localhost:") + QByteArray::number(port);
    if (QByteArray::fromStdString(req.get_header_value("Host")) != expectedHost)
        return "InvalidBucketName";
    const QByteArray token = QByteArray::fromStdString(req.get_header_value("x-oss-security-token"));
    if (token.isEmpty() || token != cred.token.toUtf8())
        return "InvalidSecurityToken";
    const QByteArray date = QByteArray::fromStdString(req.get_header_value("Date"));
    // Parsed in the C locale so English day and month names match. The format has GMT as literal
    // text, so the time zone is set to UTC afterwards.
    QDateTime sent = QLocale::c().toDateTime(QString::fromLatin1(date), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    if (!sent.isValid())
        return "AccessDenied";
    sent.setTimeZone(QTimeZone::utc());
    // Allows 15 minutes (900 s) either way: a Date 16 minutes behind the clock gives 960 and is
    // refused.
    if (std::abs(sent.secsTo(clock())) > 15 * 60)
        return "RequestTimeTooSkewed";
    const QByteArray method = QByteArray::fromStdString(req.method);
    QByteArray md5, type;
    // Only PUT has its Content-MD5 checked against the body's base64 MD5. For other methods, md5
    // and type stay empty in the string to sign.
    if (method == "PUT") {
        md5 = QByteArray::fromStdString(req.get_header_value("Content-MD5"));
        type = QByteArray::fromStdString(req.get_header_value("Content-Type"));
        const QByteArray actual
            = QCryptographicHash::hash(QByteArray::fromStdString(req.body), QCryptographicHash::Md5).toBase64();
        if (md5 != actual)
            return "InvalidDigest";
    }
    // The expected header is "OSS <authId>:<signature>", computed with the client's own signing
    // functions and the request's own date and token.
    const QByteArray expected = "OSS " + cred.authId.toUtf8() + ':'
        + tl::cloud::oss::signature(cred.authKey.toUtf8(),
                                      tl::cloud::oss::stringToSign(method, md5, type, date, token, name));
    if (QByteArray::fromStdString(req.get_header_value("Authorization")) != expected)
        return "SignatureDoesNotMatch";
    return {};
}

void FakeObjectStore::Impl::handle(const httplib::Request& req, httplib::Response& res)
{
    ObjectRequest rec;
    rec.method = QByteArray::fromStdString(req.method);
    // The object name is the path without its leading "/".
    rec.name = QString::fromStdString(req.path).mid(1);
    for (const auto& [key, value] : req.headers) {
        if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" || key == "LOCAL_PORT")
            continue;
        rec.headers.append({QByteArray::fromStdString(key), QByteArray::fromStdString(value)});
    }
    rec.bodySize = qint64(req.body.size());

    // The lock is held for the rest of the call, so checks, storing and recording happen one
    // request at a time.
    std::unique_lock lock(mutex);
    // A copy, so a fault changed while the delay waits does not affect this request.
    const std::optional<StoreFault> f = fault;
    // The delay comes before the signing checks, so refused requests are delayed too.
    if (f && f->delayMs > 0)
        stopped.wait_for(lock, std::chrono::milliseconds(f->delayMs), [this] { return stopping; });
    // A signing refusal (403) takes precedence over a fault status, and a fault status takes
    // precedence over every method.
    const QByteArray code = refusal(req, rec.name);
    if (!code.isEmpty()) {
        refuse(res, 403, code);
    } else if (f && f->status != 0) {
        refuse(res, f->status, f->errorCode.isEmpty() ? QByteArray("InternalError") : f->errorCode);
    } else if (rec.method == "PUT") {
        objects.insert(rec.name, QByteArray::fromStdString(req.body));
        res.status = 200;
    } else if (rec.method == "GET") {
        const auto it = objects.constFind(rec.name);
        // A fault body replaces the reply even when no object has that name.
        if (f && f->body) {
            res.status = 200;
            res.set_content(f->body->toStdString(), "application/octet-stream");
        } else if (it == objects.constEnd()) {
            refuse(res, 404, "NoSuchKey");
        } else if (f && f->dropHalfway) {
            res.status = 200;
            const std::string body = it->toStdString();
            res.set_content_provider(body.size(), "application/octet-stream",
                                     [body](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0)
                                             sink.write(body.data(), body.size() / 2);
                                         return false; // closes the connection mid-reply
                                     });
        } else {
            res.status = 200;
            res.set_content(it->toStdString(), "application/octet-stream");
        }
    } else {
        // Methods other than PUT and GET, such as POST and DELETE, reach the handler and get 405.
        refuse(res, 405, "MethodNotAllowed");
    }
    // The record is taken after the reply is chosen, so it carries the status that was sent.
    rec.status = res.status;
    records.append(rec);
}

FakeObjectStore::FakeObjectStore()
    : d(std::make_unique<Impl>())
{
}

FakeObjectStore::~FakeObjectStore() { stop(); }

// Stops any earlier run first, so the settings it saves below are the originals.
bool FakeObjectStore::start()
{
    stop();
    bypassProxyFor("127.0.0.1");
    bypassProxyFor("localhost");
    bypassProxyFor(".localhost");
    {
        std::lock_guard lock(d->mutex);
        d->stopping = false;
    }
    // The certificate names only the bucket host, so the client must address the server by that
    // name.
    const auto certificates = makeCertificates("DNS:ri-da-voraro.localhost");
    if (!certificates || !d->dir.isValid())
        return false;
    const QDir dir(d->dir.path());
    const QString caFile = dir.filePath(QStringLiteral("ca.pem"));
    const QString certFile = dir.filePath(QStringLiteral("store.pem"));
    const QString keyFile = dir.filePath(QStringLiteral("store.key"));
    // Its own CA beside the ones the transport trusts already (a fake cloud started before it).
    QByteArray trusted = certificates->caPem;
    // Appends the CA file already in use, so a fake cloud started earlier stays trusted through
    // the merged file.
    const QString earlier = http::options().caFile;
    if (!earlier.isEmpty()) {
        QFile f(earlier);
        if (f.open(QIODevice::ReadOnly))
            trusted += '\n' + f.readAll();
    }
    const QList<std::pair<QString, QByteArray>> files{
        {caFile, trusted}, {certFile, certificates->server.cert}, {keyFile, certificates->server.key}};
    for (const auto& [path, bytes] : files) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return false;
    }
    d->server = std::make_unique<httplib::SSLServer>(QFile::encodeName(certFile).constData(),
                                                     QFile::encodeName(keyFile).constData());
    if (!d->server->is_valid())
        return false;
    d->server->set_keep_alive_timeout(1);
    // Captures the FakeObjectStore and goes through d to reach the Impl that serves the request.
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) { d->handle(req, res); };
    d->server->Get(".*", handler);
    d->server->Put(".*", handler);
    d->server->Post(".*", handler);
    d->server->Delete(".*", handler);
    d->port = d->server->bind_to_any_port("127.0.0.1");
    if (d->port <= 0)
        return false;
    httplib::SSLServer* s = d->server.get();
    d->thread = std::thread([s] { s->listen_after_bind(); });
    // Waits up to about five seconds for the accept loop. stop() only reaches a server whose loop
    // already runs.
    for (int i = 0; i < 5000 && !s->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!s->is_running()) {
        stop();
        return false;
    }
    // Settings change only after the server runs, so every earlier failure leaves them untouched.
    d->savedSettings = cloud::settings();
    d->savedOptions = http::options();
    cloud::Settings settings = *d->savedSettings;
    // The endpoint is "localhost:<port>". Requests must still carry the bucket host checked in
    // refusal.
    settings.ossEndpoint = endpoint();
    cloud::setSettings(settings);
    http::Options options = *d->savedOptions;
    options.caFile = caFile;
    http::setOptions(options);
    return true;
}

void FakeObjectStore::stop()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->stopped.notify_all();
    // stopping is set and waiters are notified first, so a delayed request ends before the thread
    // is joined.
    if (d->server)
        d->server->stop();
    if (d->thread.joinable())
        d->thread.join();
    d->server.reset();
    d->port = 0;
    if (d->savedSettings) {
        cloud::setSettings(*d->savedSettings);
        d->savedSettings.reset();
    }
    if (d->savedOptions) {
        http::setOptions(*d->savedOptions);
        d->savedOptions.reset();
    }
}

int FakeObjectStore::port() const { return d->port; }

QString FakeObjectStore::endpoint() const { return QStringLiteral("localhost:%1").arg(d->port); }

// Requests are checked against these credentials from the next request on.
void FakeObjectStore::setCredentials(const cloud::OssCredentials& credentials)
{
    std::lock_guard lock(d->mutex);
    d->cred = credentials;
}

void FakeObjectStore::setClock(std::function<QDateTime()> clock)
{
    std::lock_guard lock(d->mutex);
    d->clock = std::move(clock);
}

// Replaces any earlier fault. It holds for every later request until clearFault().
void FakeObjectStore::setFault(const StoreFault& fault)
{
    std::lock_guard lock(d->mutex);
    d->fault = fault;
}

void FakeObjectStore::clearFault()
{
    std::lock_guard lock(d->mutex);
    d->fault.reset();
}

// Seeds an object directly, without a request or a record.
void FakeObjectStore::putObject(const QString& name, const QByteArray& bytes)
{
    std::lock_guard lock(d->mutex);
    d->objects.insert(name, bytes);
}

// std::nullopt when no object has that name, so a missing object differs from an empty one.
std::optional<QByteArray> FakeObjectStore::object(const QString& name) const
{
    std::lock_guard lock(d->mutex);
    const auto it = d->objects.constFind(name);
    if (it == d->objects.constEnd())
        return std::nullopt;
    return *it;
}

// Every request handled so far, in order, each with the status it got.
QList<ObjectRequest> FakeObjectStore::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->records;
}

void FakeObjectStore::clearRequests()
{
    std::lock_guard lock(d->mutex);
    d->records.clear();
}

} // namespace tl::test
