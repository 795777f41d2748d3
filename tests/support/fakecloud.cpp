/*
 * A fake HTTP or HTTPS server for the cloud API, run on httplib threads. Impl holds one or two
 * Listeners, each a server with its own accept thread. Every request goes through handle, which
 * records it and picks a reply from the script or from a sequence under one mutex. start and
 * startTls call stop first, open the listeners, then install, which saves the process-wide cloud
 * settings and HTTP options and points them at the fake. stop wakes delayed replies, closes the
 * listeners and puts back the saved settings.
 */
#include "tests/support/fakecloud.h"
#include "tests/support/testca.h"

#include "common/cloudsettings.h"
#include "common/getandpost.h"

#include <httplib.h>


#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>

namespace tl::test {

// Header names are compared without regard to case, so "content-type" also finds "Content-Type".
bool RecordedRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Returns the first match in the recorded order, or an empty array when no header has that name.
QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

namespace {

// False when the file cannot be opened or when fewer bytes are written than given.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A proxy from the environment must not take the fake's traffic.
void bypassProxyForLoopback()
{
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        QByteArray value = qgetenv(name);
        if (value.split(',').contains("127.0.0.1"))
            continue;
        if (!value.isEmpty())
            value += ',';
        qputenv(name, value + "127.0.0.1");
    }
}

} // namespace

// One server with its accept thread. port is 0 while the listener is closed, and tls marks the
// HTTPS listener.
struct Listener {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    bool tls = false;
};

// The mutex guards stopping, script, sequences and records, which handler threads and the test
// thread both use. stopped wakes handlers that are sleeping out a delay.
struct FakeCloud::Impl {
    mutable std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    QHash<QString, CloudReply> script;
    QHash<QString, QList<CloudReply>> sequences; // taken in order; the last one repeats
    QList<RecordedRequest> records;

    Listener main;
    Listener twin; // plain HTTP beside an HTTPS main listener
    QTemporaryDir dir;
    QString caFile;

    std::optional<cloud::Settings> savedSettings;
    std::optional<http::Options> savedOptions;

    void handle(bool tls, const httplib::Request& req, httplib::Response& res);
    bool open(Listener& listener, bool tls, const QString& certFile, const QString& keyFile);
    void close(Listener& listener);
    void install();
};

// Runs on a server thread for every method and path. The request is recorded before a reply is
// looked up, so unscripted requests that get 404 also show in requests().
void FakeCloud::Impl::handle(bool tls, const httplib::Request& req, httplib::Response& res)
{
    RecordedRequest rec;
    rec.tls = tls;
    rec.method = QByteArray::fromStdString(req.method);
    rec.path = QString::fromStdString(req.path);
    // The query is cut from the raw target and kept undecoded. req.path already has no query.
    const auto q = req.target.find('?');
    if (q != std::string::npos)
        rec.query = QString::fromStdString(req.target.substr(q + 1));
    for (const auto& [key, value] : req.headers) {
        // The server library adds the peer's and its own address as pseudo headers.
        if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" || key == "LOCAL_PORT")
            continue;
        rec.headers.append({QByteArray::fromStdString(key), QByteArray::fromStdString(value)});
    }
    rec.body = QByteArray::fromStdString(req.body);

    std::optional<CloudReply> reply;
    {
        std::unique_lock lock(mutex);
        records.append(rec);
        // A non-empty sequence takes precedence over a script entry for the same path. With a
        // sequence [A, B], requests get A, B, B, B...
        if (auto it = script.constFind(rec.path); it != script.constEnd())
            reply = *it;
        if (auto it = sequences.find(rec.path); it != sequences.end() && !it->isEmpty())
            reply = it->size() > 1 ? it->takeFirst() : it->first();
        // wait_for releases the mutex while it waits, so other requests and the test's calls go
        // on. It returns early once stop() sets stopping and notifies.
        if (reply && reply->delayMs > 0)
            stopped.wait_for(lock, std::chrono::milliseconds(reply->delayMs), [this] { return stopping; });
    }
    if (!reply) {
        res.status = 404;
        return;
    }
    res.status = reply->status;
    const std::string body = reply->body.toStdString();
    // The announced length is the body plus 1024 bytes. The provider writes the body once and then
    // returns false, so the client sees a reply cut short.
    if (reply->drop) {
        res.set_content_provider(body.size() + 1024, "text/html; charset=utf-8",
                                 [body](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset == 0 && !body.empty())
                                         sink.write(body.data(), body.size());
                                     return false; // closes the connection mid-reply
                                 });
    } else {
        res.set_content(body, "text/html; charset=utf-8");
    }
}

bool FakeCloud::Impl::open(Listener& listener, bool tls, const QString& certFile, const QString& keyFile)
{
    if (tls) {
        listener.server = std::make_unique<httplib::SSLServer>(QFile::encodeName(certFile).constData(),
                                                               QFile::encodeName(keyFile).constData());
    } else {
        listener.server = std::make_unique<httplib::Server>();
    }
    listener.tls = tls;
    httplib::Server& server = *listener.server;
    // False when the server could not be set up, for example when the certificate or key could not
    // be loaded.
    if (!server.is_valid())
        return false;
    // Keep-alive connections idle for more than a second are closed, so stop() does not wait on
    // idle clients.
    server.set_keep_alive_timeout(1);
    // Replies go out at once: with Nagle's delay a reply written in two pieces waits for the
    // client's delayed acknowledgement (about 40 ms a request on this host).
    server.set_tcp_nodelay(true);
    // Each listener passes its own tls flag, so every record tells which listener received it.
    const auto handler = [this, tls](const httplib::Request& req, httplib::Response& res) { handle(tls, req, res); };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Delete(".*", handler);
    server.Patch(".*", handler);
    server.Options(".*", handler);
    // Binds to a free port on loopback only. A result of 0 or less means binding failed.
    listener.port = server.bind_to_any_port("127.0.0.1");
    if (listener.port <= 0)
        return false;
    // The thread holds a reference to the server owned by the listener. close() joins the thread
    // before it resets the pointer.
    listener.thread = std::thread([&server] { server.listen_after_bind(); });
    // stop() only reaches a server whose accept loop already runs.
    for (int i = 0; i < 5000 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return server.is_running();
}

// The steps run in a fixed order: stop the loop, join its thread, then free the server. A listener
// that was never opened has no server and no thread, so only its fields are reset.
void FakeCloud::Impl::close(Listener& listener)
{
    if (listener.server)
        listener.server->stop();
    if (listener.thread.joinable())
        listener.thread.join();
    listener.server.reset();
    listener.port = 0;
    listener.tls = false;
}

// Saves the current settings before changing them, so stop() can restore them. Without a twin, the
// plain-HTTP hosts use the main address. The CA file is set only when the main listener uses TLS.
void FakeCloud::Impl::install()
{
    savedSettings = cloud::settings();
    savedOptions = http::options();
    cloud::Settings s = *savedSettings;
    const QString mainHost = QStringLiteral("127.0.0.1:%1").arg(main.port);
    const QString plainHost = twin.port ? QStringLiteral("127.0.0.1:%1").arg(twin.port) : mainHost;
    s.apiHost = mainHost;
    s.apiHttpHost = plainHost;
    s.secondHost = plainHost;
    cloud::setSettings(s);
    http::Options options = *savedOptions;
    if (main.tls)
        options.caFile = caFile;
    http::setOptions(options);
}

FakeCloud::FakeCloud()
    : d(std::make_unique<Impl>())
{
}

// Stopping in the destructor restores the process-wide settings even when a test never calls
// stop().
FakeCloud::~FakeCloud()
{
    stop();
}

bool FakeCloud::start()
{
    // stop() first puts back any settings saved by an earlier start, so install() saves the
    // originals again and not the fake's own.
    stop();
    bypassProxyForLoopback();
    {
        std::lock_guard lock(d->mutex);
        // Clears the flag left by stop(), so delayed replies wait their full time again.
        d->stopping = false;
    }
    if (!d->open(d->main, false, {}, {})) {
        // Closes anything opened and leaves the settings as they were.
        stop();
        return false;
    }
    d->install();
    return true;
}

bool FakeCloud::startTls()
{
    stop();
    bypassProxyForLoopback();
    {
        std::lock_guard lock(d->mutex);
        d->stopping = false;
    }
    const auto certificates = makeCertificates("IP:127.0.0.1,DNS:localhost");
    // Returns before any listener opens, so there is nothing to close.
    if (!certificates || !d->dir.isValid())
        return false;
    const QDir dir(d->dir.path());
    // The CA path stays in Impl and is what install() and caFile() hand out.
    d->caFile = dir.filePath(QStringLiteral("ca.pem"));
    const QString certFile = dir.filePath(QStringLiteral("server.pem"));
    const QString keyFile = dir.filePath(QStringLiteral("server.key"));
    if (!writeFile(d->caFile, certificates->caPem) || !writeFile(certFile, certificates->server.cert)
        || !writeFile(keyFile, certificates->server.key))
        return false;
    // Both the HTTPS main listener and the plain twin must open, or both are closed again.
    if (!d->open(d->main, true, certFile, keyFile) || !d->open(d->twin, false, {}, {})) {
        stop();
        return false;
    }
    d->install();
    return true;
}

// stopping is set and waiters are notified before the servers are stopped, so delayed replies end
// at once and do not run their full delay while the threads are joined.
void FakeCloud::stop()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->stopped.notify_all();
    d->close(d->main);
    d->close(d->twin);
    // Settings are restored only when they were saved, so a second stop() changes nothing.
    if (d->savedSettings) {
        cloud::setSettings(*d->savedSettings);
        d->savedSettings.reset();
    }
    if (d->savedOptions) {
        http::setOptions(*d->savedOptions);
        d->savedOptions.reset();
    }
}

FakeCloud& FakeCloud::on(const QString& path, const QByteArray& body, int status)
{
    return on(path, CloudReply{.body = body, .status = status});
}

// Removes any sequence for the path, because a sequence would otherwise take precedence over this
// reply.
FakeCloud& FakeCloud::on(const QString& path, const CloudReply& reply)
{
    std::lock_guard lock(d->mutex);
    d->script.insert(path, reply);
    d->sequences.remove(path);
    return *this;
}

// Leaves a script entry for the path in place. An empty list falls back to that entry, because
// handle skips empty sequences.
FakeCloud& FakeCloud::onSequence(const QString& path, const QList<CloudReply>& replies)
{
    std::lock_guard lock(d->mutex);
    d->sequences.insert(path, replies);
    return *this;
}

// Only a null string returns every record. An empty but non-null string matches only requests
// whose path is empty.
QList<RecordedRequest> FakeCloud::requests(const QString& path) const
{
    std::lock_guard lock(d->mutex);
    if (path.isNull())
        return d->records;
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : d->records) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

void FakeCloud::clearRequests()
{
    std::lock_guard lock(d->mutex);
    d->records.clear();
}

// 0 while the fake is stopped.
int FakeCloud::port() const
{
    return d->main.port;
}

QString FakeCloud::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(d->main.port);
}

QString FakeCloud::url(const QString& path) const
{
    return (d->main.tls ? QStringLiteral("https://") : QStringLiteral("http://")) + host() + path;
}

QString FakeCloud::httpUrl(const QString& path) const
{
    // Falls back to the main port when no twin is open, which is the case after start().
    const int port = d->twin.port ? d->twin.port : d->main.port;
    return QStringLiteral("http://127.0.0.1:%1").arg(port) + path;
}

QString FakeCloud::caFile() const
{
    return d->caFile;
}

} // namespace tl::test
