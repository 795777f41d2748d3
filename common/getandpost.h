#pragma once

// The one HTTP transport of both programs (libcurl). Blocking calls that may run on any thread;
// each call opens and closes its own handle. Failures never throw: a refused connection, a
// time-out, a certificate error, a non-2xx status or a transfer that broke off all give an empty
// reply (empty text, nothing written to the stream).
//
// POST: the body as UTF-8, no Content-Type and no "Expect: 100-continue" header, user agent
// "zidozor", TLS certificates verified, the system proxy taken from the environment
// (http_proxy, https_proxy, no_proxy), the query part of the URL dropped, a port in the URL
// honoured, redirects not followed. GET: the URL as given, redirects followed (never from https
// to http), the reply bytes unchanged (pictures are binary).
//
// Nothing here logs: URLs may hold secret paths, bodies and replies may hold credentials.

#include <QByteArray>
#include <QString>

class QIODevice;

namespace tl {

namespace http {

// Process-wide transport options. Both programs keep the defaults except the CA file, which the
// cloud settings may set; tests lower the time-outs here, through the same code path.
struct Options {
    int connectTimeoutMs = 60000; // connecting, including the TLS handshake
    int receiveTimeoutMs = 60000; // longest wait without any byte moving (rounded up to seconds)
    QString caFile;               // PEM file of trusted CAs instead of the system's list; empty = system
};

Options options();
void setOptions(const Options& options);

} // namespace http

// Posts the body to the URL and returns the reply decoded as UTF-8; empty on any failure.
QString HttpPostText(const QString& url, const QString& body);

// The POST itself: appends the reply bytes to the stream only when the whole reply arrived with
// a 2xx status. Returns whether it did.
bool HttpPostStream(const QString& url, const QString& body, QIODevice& stream);

// GET of the URL, the reply decoded by the program's text reader (byte-order mark, else UTF-8,
// else GBK); empty on any failure.
QString HttpGetText(const QString& url);

// The GET itself: appends the reply bytes to the stream only when the whole reply arrived with a
// 2xx status. Returns whether it did.
bool HttpGetStream(const QString& url, QIODevice& stream);

// A GET of a file from an outside address (a picture): like HttpGetStream, but the reply may
// hold at most `maxBytes` bytes and the whole transfer, redirects included, may take at most
// `timeoutMs`; either limit ends it as a failure. `reply` holds the bytes on success, else nothing.
bool HttpGetBounded(const QString& url, qint64 maxBytes, int timeoutMs, QByteArray& reply);

// Standard Base64 of the UTF-8 bytes of the text, CR LF between lines of 76 characters.
QString Base64EncodeText(const QString& text);

} // namespace tl

using tl::Base64EncodeText;
using tl::HttpGetBounded;
using tl::HttpGetStream;
using tl::HttpGetText;
using tl::HttpPostStream;
using tl::HttpPostText;
