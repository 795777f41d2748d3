/*
 * Each public call first normalises its URL through checkedUrl, then runs one blocking libcurl
 * transfer that collects the whole reply in memory. Only afterwards is the reply written to a
 * stream or decoded, so a failed transfer leaves the caller's stream untouched. The process-wide
 * options live behind a mutex, and each transfer reads one snapshot of them. libcurl's global
 * setup runs once, before the first handle is made. Each call owns its handle, so concurrent calls
 * share nothing but the options and that one-time setup.
 */
#include "common/getandpost.h"

#include "common/textfile.h"

#include <QFile>
#include <QIODevice>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace tl {

namespace http {
namespace {
// options() returns a copy under this mutex, so a transfer keeps one consistent snapshot even if
// setOptions runs during it.
std::mutex optionsMutex;
Options currentOptions;
} // namespace

Options options()
{
    std::lock_guard lock(optionsMutex);
    return currentOptions;
}

void setOptions(const Options& options)
{
    std::lock_guard lock(optionsMutex);
    currentOptions = options;
}

} // namespace http

namespace {

enum class Method { Get, Post };

void initCurlOnce()
{
    static std::once_flag once;
    // call_once runs the global setup a single time, however many threads reach transfer together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The reply being received, and the most bytes it may have (0: no limit).
struct ReplySink {
    QByteArray* bytes;
    qint64 maxBytes = 0;
};

size_t appendReply(char* data, size_t size, size_t count, void* user)
{
    // libcurl treats any return other than size*count as an error. With maxBytes 1024, 1000 bytes
    // already held and a 100-byte chunk, 1100 exceeds the cap, so 0 is returned.
    const size_t n = size * count;
    try {
        auto* sink = static_cast<ReplySink*>(user);
        if (sink->maxBytes > 0 && sink->bytes->size() + qint64(n) > sink->maxBytes)
            return 0; // too large: libcurl ends the transfer with a write error
        sink->bytes->append(data, qsizetype(n));
    } catch (...) {
        return 0; // libcurl ends the transfer with a write error
    }
    return n;
}

struct EasyHandle {
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    ~EasyHandle()
    {
        if (curl)
            curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
    }
    // A header given as "Name:" with nothing after the colon makes libcurl drop the header it
    // would otherwise add itself.
    void removeHeader(const char* emptyHeader) { headers = curl_slist_append(headers, emptyHeader); }
};

// Only http and https reach libcurl; anything else (file:, ftp:, ...) is refused.
QByteArray checkedUrl(const QString& text, bool dropQuery)
{
    QUrl url(text.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return {};
    url.setScheme(scheme);
    QUrl::FormattingOptions strip = QUrl::RemoveFragment | QUrl::RemoveUserInfo;
    if (dropQuery)
        strip |= QUrl::RemoveQuery;
    url = url.adjusted(strip);
    if (url.path().isEmpty())
        url.setPath(QStringLiteral("/"));
    return url.toEncoded();
}

// Bounds of one transfer beyond the process-wide options (0: none).
struct Limits {
    qint64 maxBytes = 0;
    int totalTimeoutMs = 0;
};

// One blocking transfer. True only when it completed with a 2xx status; `reply` then holds the
// reply bytes. Never throws.
bool transfer(Method method, const QByteArray& url, const QByteArray& body, QByteArray& reply,
              Limits limits = {}) noexcept
{
    try {
        if (url.isEmpty())
            return false;
        initCurlOnce();
        const http::Options opt = http::options();
        EasyHandle h;
        if (!h.curl)
            return false;
        CURL* c = h.curl;
        const bool https = url.startsWith("https:");
        const QByteArray caFile = QFile::encodeName(opt.caFile);
        // This rounds up to whole seconds, at least 1: 60000 gives 60, 1500 gives 2 and 0 gives 1.
        const long receiveSeconds = std::max(1L, (long(opt.receiveTimeoutMs) + 999) / 1000);

        curl_easy_setopt(c, CURLOPT_URL, url.constData());
        // libcurl itself also refuses every other protocol, in addition to the scheme check in
        // checkedUrl.
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        // Without this, libcurl may use signals for time-outs, which clashes with calls running on
        // several threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(c, CURLOPT_USERAGENT, "zidozor");
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(1, opt.connectTimeoutMs)));
        // A receive time-out: give up when not a byte moved for that long.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, receiveSeconds);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile.isEmpty())
            curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendReply);
        // The sink lives on this frame, which outlasts curl_easy_perform, the only place libcurl
        // writes through it.
        ReplySink sink{&reply, limits.maxBytes};
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
        if (limits.totalTimeoutMs > 0)
            curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(limits.totalTimeoutMs));
        h.removeHeader("Accept:");

        if (method == Method::Post) {
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            // libcurl does not copy POSTFIELDS; the body is a parameter, so it stays alive through
            // the perform.
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
            // An explicit size keeps libcurl from measuring the body with strlen, which would stop
            // at a zero byte.
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
            h.removeHeader("Content-Type:");
            h.removeHeader("Expect:");
        } else {
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
            // A redirect from https may only go to https; from http it may go to either.
            curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
        }
        if (!h.headers)
            return false; // out of memory building the header list
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, h.headers);

        // On failure `reply` may still hold part of the body; each caller discards or clears it.
        if (curl_easy_perform(c) != CURLE_OK)
            return false;
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        // A finished transfer with status 304 or 404 still counts as a failure.
        return status >= 200 && status <= 299;
    } catch (...) {
        return false;
    }
}

bool appendTo(QIODevice& stream, const QByteArray& bytes)
{
    try {
        // A short write counts as failure.
        return stream.write(bytes) == bytes.size();
    } catch (...) {
        return false;
    }
}

} // namespace

bool HttpPostStream(const QString& url, const QString& body, QIODevice& stream)
{
    QByteArray reply;
    // The && short-circuits, so the stream is written only after a successful transfer.
    return transfer(Method::Post, checkedUrl(url, true), body.toUtf8(), reply) && appendTo(stream, reply);
}

QString HttpPostText(const QString& url, const QString& body)
{
    QByteArray reply;
    if (!transfer(Method::Post, checkedUrl(url, true), body.toUtf8(), reply))
        return {};
    // POST replies are read as plain UTF-8, while GET text goes through textfile::decode.
    return QString::fromUtf8(reply);
}

bool HttpGetStream(const QString& url, QIODevice& stream)
{
    QByteArray reply;
    return transfer(Method::Get, checkedUrl(url, false), {}, reply) && appendTo(stream, reply);
}

QString HttpGetText(const QString& url)
{
    QByteArray reply;
    if (!transfer(Method::Get, checkedUrl(url, false), {}, reply))
        return {};
    return textfile::decode(reply);
}

bool HttpGetBounded(const QString& url, qint64 maxBytes, int timeoutMs, QByteArray& reply)
{
    // appendReply compares the cap against reply's current size, so the reply must start empty for
    // maxBytes to count this download alone.
    reply.clear();
    if (transfer(Method::Get, checkedUrl(url, false), {}, reply, Limits{maxBytes, timeoutMs}))
        return true;
    // This drops the partial bytes a broken or over-limit transfer left behind.
    reply.clear();
    return false;
}

QString Base64EncodeText(const QString& text)
{
    const QByteArray encoded = text.toUtf8().toBase64();
    QString out;
    // This reserves 2 extra characters for each CR LF: 200 encoded characters reserve 200 +
    // 200/76*2 = 204.
    out.reserve(encoded.size() + encoded.size() / 76 * 2);
    // With 200 characters the lines hold 76, 76 and 48 characters, separated by two CR LF pairs.
    for (qsizetype i = 0; i < encoded.size(); i += 76) {
        if (i > 0)
            out += QLatin1String("\r\n");
        out += QLatin1String(encoded.mid(i, 76));
    }
    return out;
}

} // namespace tl
