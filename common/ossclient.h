#pragma once

// Our client of the cloud object store: a signed PUT or GET of one object of the bucket
// "ri-da-voraro" with temporary credentials, over libcurl with the transport's CA file and
// time-outs (common/getandpost.h) and the proxy of the environment.
//
//   https://ri-da-voraro.<endpoint>/<name, percent-encoded except A-Z a-z 0-9 - _ . ~>
//
// Headers: Date (RFC 1123, GMT), x-oss-security-token, Authorization "OSS <key id>:<signature>",
// the signature being Base64(HMAC-SHA1(secret, S)) with
//   S = method "\n" Content-MD5 "\n" Content-Type "\n" Date "\nx-oss-security-token:" token
//       "\n/ri-da-voraro/" name
// PUT sends Content-Type "application/octet-stream" and Content-MD5 (Base64 of the MD5 digest);
// GET signs both as empty. Blocking calls that may run on any thread; nothing is logged and no
// result carries the credentials.

#include "common/cloudops.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>

namespace tl::cloud::oss {

inline constexpr const char* kBucket = "ri-da-voraro";

struct Result {
    bool ok = false;
    int status = 0;       // the HTTP status; 0 when no reply came
    QString errorCode;    // <Error><Code> of a refusal
    QString message;      // what went wrong, for a log or a message box (never a secret)
};

// "https://ri-da-voraro." + endpoint + "/" + the encoded name.
QByteArray objectUrl(const QString& endpoint, const QString& name);
// The text that is signed, and its signature.
QByteArray stringToSign(const QByteArray& method, const QByteArray& contentMd5, const QByteArray& contentType,
                        const QByteArray& date, const QByteArray& token, const QString& name);
QByteArray signature(const QByteArray& secret, const QByteArray& stringToSign);
// RFC 1123 date in GMT: "Mon, 14 Dec 2026 02:30:00 GMT".
QByteArray httpDate(const QDateTime& moment);
// The <Code> of an <Error> reply; empty when there is none.
QString errorCodeOf(const QByteArray& reply);

class Client {
public:
    // `endpoint` empty: the one of the cloud settings ("oss_endpoint" of "cloud.ini").
    explicit Client(const cloud::OssCredentials& credentials, const QString& endpoint = QString());

    // The clock of the Date header (tests set it off).
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };
    // Set from another thread: the transfer under way ends as a failure.
    std::atomic<bool>* cancel = nullptr;

    // Uploads the file under the object name. Ok on status 200.
    Result put(const QString& name, const QString& localPath);
    // Downloads the object into `localPath` (replaced only when the whole body arrived with status
    // 200; else no file is left there).
    Result get(const QString& name, const QString& localPath);

private:
    cloud::OssCredentials m_cred;
    QString m_endpoint;
};

} // namespace tl::cloud::oss
