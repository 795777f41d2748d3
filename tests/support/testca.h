// One throw-away certificate authority per test process, and server certificates it signs for
// the fakes (cloud API, object store): a transport that trusts testCaPem() trusts every fake.
#pragma once

#include <QByteArray>

#include <optional>

namespace tl::test {

struct PemPair {
    QByteArray cert;
    QByteArray key;
};

// The CA's certificate (PEM); empty when it could not be made.
QByteArray testCaPem();
// A server certificate and key for the names, in OpenSSL's notation ("IP:127.0.0.1,DNS:localhost").
std::optional<PemPair> serverCertificate(const char* subjectAltNames);
// Another CA's certificate, which no fake is signed by (the "unknown CA" cases).
QByteArray strangerCaPem();

// A proxy from the environment must not take traffic for this host (and its subdomains).
void bypassProxyFor(const QByteArray& host);

} // namespace tl::test
