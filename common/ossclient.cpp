/*
 * Uploads and downloads single objects of one bucket in object storage over HTTPS with libcurl.
 * Client keeps the temporary credentials and the endpoint, and put and get both go through
 * perform. perform signs the request by HMAC-SHA1 over a string built from the same method, MD5,
 * type, date and token it then sends as headers, and runs one transfer. The receive callback sends
 * a 200 reply into the download file and anything else into a buffer, from which errorCodeOf takes
 * the error code. A shared cancel flag, read by the progress callback, can abort a transfer. get
 * writes into a temporary file and moves it onto the target only after it has been flushed to
 * disk.
 */
#include "common/ossclient.h"

#include "common/cloudsettings.h"
#include "common/getandpost.h"
#include "common/msgbox.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QTemporaryFile>
#include <QXmlStreamReader>

#include <curl/curl.h>

#include <algorithm>
#include <unistd.h>
#include <mutex>

namespace tl::cloud::oss {

// The whole name is percent-encoded, "/" included, so "a/b" travels as "a%2Fb". The host is
// kBucket, a dot, then the endpoint.
QByteArray objectUrl(const QString& endpoint, const QString& name)
{
    return QByteArray("https://") + kBucket + '.' + endpoint.toUtf8() + '/' + name.toUtf8().toPercentEncoding();
}

// The lines come in a fixed order and must match the headers perform sends byte for byte. A GET
// passes an empty MD5 and type, which leaves those lines empty. The resource is the name
// unencoded.
QByteArray stringToSign(const QByteArray& method, const QByteArray& contentMd5, const QByteArray& contentType,
                        const QByteArray& date, const QByteArray& token, const QString& name)
{
    return method + '\n' + contentMd5 + '\n' + contentType + '\n' + date + "\nx-oss-security-token:" + token
           + "\n/" + kBucket + '/' + name.toUtf8();
}

QByteArray signature(const QByteArray& secret, const QByteArray& text)
{
    return QMessageAuthenticationCode::hash(text, secret, QCryptographicHash::Sha1).toBase64();
}

QByteArray httpDate(const QDateTime& moment)
{
    // The C locale keeps day and month names in English whatever the system locale is; the time is
    // converted to UTC to match the literal "GMT".
    return QLocale::c().toString(moment.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
}

// Returns the text of the first Code element inside an Error element, trimmed and cut to 100
// characters. A reply that holds no such element, or is not XML, gives an empty string.
QString errorCodeOf(const QByteArray& reply)
{
    QXmlStreamReader xml(reply);
    bool inError = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("Error"))
            inError = true;
        else if (inError && xml.name() == QLatin1String("Code"))
            return xml.readElementText().trimmed().left(100);
    }
    return {};
}

namespace {

void initCurlOnce()
{
    static std::once_flag once;
    // curl_global_init must run once before any handle is made, and call_once ensures that even
    // when several threads start transfers.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Where the reply goes: the file while the status is 200, a small buffer otherwise (an error text).
struct Sink {
    CURL* curl = nullptr;
    QFile* file = nullptr;
    QByteArray errorBody;
    bool writeFailed = false;
};

size_t receive(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    long status = 0;
    curl_easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &status);
    // The status is read on each chunk. A short write sets writeFailed and returns 0, which makes
    // curl abort the transfer with a write error.
    if (status == 200 && sink->file) {
        if (sink->file->write(data, qint64(n)) != qint64(n)) {
            sink->writeFailed = true;
            return 0;
        }
        return n;
    }
    // Appends only while the buffer holds fewer than 65536 bytes, at most 65536 per chunk.
    // Returning n keeps the transfer going so the whole status arrives.
    if (sink->errorBody.size() < 65536)
        sink->errorBody.append(data, qsizetype(std::min<size_t>(n, 65536)));
    return n;
}

size_t sendFile(char* buffer, size_t size, size_t count, void* user)
{
    auto* file = static_cast<QFile*>(user);
    const qint64 n = file->read(buffer, qint64(size * count));
    // A read of 0 at the end of the file ends the upload; a read error aborts it.
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* cancel = static_cast<std::atomic<bool>*>(user);
    // Any nonzero return aborts the transfer; a null flag never aborts.
    return cancel && cancel->load() ? 1 : 0;
}

// Frees the handle and the header list on every return path of perform; curl_easy_init may leave
// curl null, which perform checks.
struct Handle {
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    ~Handle()
    {
        if (curl)
            curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
    }
    void add(const QByteArray& header) { headers = curl_slist_append(headers, header.constData()); }
};

// Content-MD5 takes the Base64 of the binary digest. The seek back to 0 lets sendFile then read
// the file from its start. Returns empty when the file cannot be read.
QByteArray fileMd5(QFile& file)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    if (!md5.addData(&file))
        return {};
    file.seek(0);
    return md5.result().toBase64();
}

} // namespace

Client::Client(const cloud::OssCredentials& credentials, const QString& endpoint)
    : m_cred(credentials)
    , m_endpoint(endpoint.isEmpty() ? cloud::settings().ossEndpoint : endpoint)
{
}

namespace {

// One signed request; `upload` the file sent by PUT, `download` the file a 200 reply goes into.
Result perform(const cloud::OssCredentials& cred, const QString& endpoint, const QDateTime& now,
               std::atomic<bool>* cancel, const QString& name, QFile* upload, QFile* download)
{
    Result r;
    // Missing credentials or an empty endpoint or name end the call before any network work.
    if (!cred.complete()) {
        r.message = QStringLiteral("没有对象存储的临时凭证");
        return r;
    }
    if (endpoint.isEmpty() || name.isEmpty()) {
        r.message = QStringLiteral("没有设置对象存储的地址");
        return r;
    }
    initCurlOnce();
    Handle h;
    if (!h.curl) {
        r.message = QStringLiteral("无法建立连接");
        return r;
    }
    CURL* c = h.curl;
    const http::Options opt = http::options();
    const QByteArray caFile = QFile::encodeName(opt.caFile);
    const QByteArray url = objectUrl(endpoint, name);
    const QByteArray date = httpDate(now);
    const QByteArray token = cred.token.toUtf8();
    QByteArray md5, type;
    // The MD5 is needed before signing, since it is part of the signed string.
    if (upload) {
        md5 = fileMd5(*upload);
        type = "application/octet-stream";
        if (md5.isEmpty()) {
            r.message = QStringLiteral("无法读取要上传的文件");
            return r;
        }
    }
    const QByteArray method = upload ? "PUT" : "GET";
    const QByteArray sig = signature(cred.authKey.toUtf8(), stringToSign(method, md5, type, date, token, name));

    h.add("Date: " + date);
    h.add("x-oss-security-token: " + token);
    h.add("Authorization: OSS " + cred.authId.toUtf8() + ':' + sig);
    // A header with nothing after the colon removes curl's own default. Without "Expect:" curl
    // would wait for a 100-continue answer before sending the body.
    h.add("Accept:");
    h.add("Expect:");
    if (upload) {
        h.add("Content-Type: " + type);
        h.add("Content-MD5: " + md5);
    }
    // A null list means curl_slist_append failed.
    if (!h.headers) {
        r.message = QStringLiteral("内存不足");
        return r;
    }
    Sink sink;
    sink.curl = c;
    sink.file = download;
    // Milliseconds are rounded up to whole seconds, at least 1: 1500 ms gives 2 s and 0 gives 1.
    // Below 1 byte per second for that long, curl gives up.
    const long receiveSeconds = std::max(1L, (long(opt.receiveTimeoutMs) + 999) / 1000);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    // Keeps curl from using signals for its timeouts, which matters when transfers run off the
    // main thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "zidozor");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(1, opt.connectTimeoutMs)));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, receiveSeconds);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // When set, the configured CA file replaces curl's default bundle for verifying the peer.
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h.headers);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    // Progress must be switched on, or the cancel callback is never called.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, cancel);
    if (upload) {
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, sendFile);
        curl_easy_setopt(c, CURLOPT_READDATA, upload);
        // The size lets curl send a Content-Length instead of a chunked body.
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload->size()));
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    // The status stays 0 when no reply arrived.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    r.status = int(status);
    r.errorCode = errorCodeOf(sink.errorBody);
    // This path also covers a transfer the cancel flag aborted; the translated curl reason then
    // says why.
    if (rc != CURLE_OK) {
        r.message = sink.writeFailed ? QStringLiteral("无法写入下载的文件")
                                     : QStringLiteral("对象存储传输失败：") + msg::chineseReason(QString::fromUtf8(curl_easy_strerror(rc)));
        return r;
    }
    if (status != 200) {
        // Example: a status of 404 with no error code in the body reads "对象存储拒绝了请求（404）".
        r.message = QStringLiteral("对象存储拒绝了请求（%1%2）")
                        .arg(status)
                        .arg(r.errorCode.isEmpty() ? QString() : QStringLiteral("，") + r.errorCode);
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace

Result Client::put(const QString& name, const QString& localPath)
{
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly)) {
        Result r;
        r.message = QStringLiteral("无法读取要上传的文件");
        return r;
    }
    // The file is already open here, which fileMd5 and sendFile need.
    return perform(m_cred, m_endpoint, clock(), cancel, name, &file, nullptr);
}

Result Client::get(const QString& name, const QString& localPath)
{
    const QFileInfo target(localPath);
    // The temporary file lies in the target's own directory, so the final rename stays on the same
    // filesystem. Auto-remove deletes it on every failed return.
    QTemporaryFile temp(target.absolutePath() + QLatin1Char('/') + target.fileName() + QStringLiteral(".tltmp-XXXXXX"));
    temp.setAutoRemove(true);
    if (!temp.open()) {
        Result r;
        r.message = QStringLiteral("无法创建下载文件：") + msg::chineseReason(temp.errorString());
        return r;
    }
    Result r = perform(m_cred, m_endpoint, clock(), cancel, name, nullptr, &temp);
    if (!r.ok)
        return r;
    // Flushing and fsync put the downloaded bytes on disk before they replace the target.
    if (!temp.flush() || ::fsync(temp.handle()) != 0) {
        r.ok = false;
        r.message = QStringLiteral("无法写入下载的文件");
        return r;
    }
    QFile::remove(localPath);
    if (!temp.rename(localPath)) {
        r.ok = false;
        r.message = QStringLiteral("无法写入下载的文件：") + msg::chineseReason(temp.errorString());
        return r;
    }
    // The renamed file now stands at localPath, so auto-remove is turned off to keep the
    // destructor from deleting it.
    temp.setAutoRemove(false);
    return r;
}

} // namespace tl::cloud::oss
