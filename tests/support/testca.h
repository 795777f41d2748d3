// Throw-away certificate authorities and server certificates for the fakes (cloud API, object store).
#pragma once

#include <QByteArray>

#include <optional>

namespace tl::test {

struct PemPair {
    QByteArray cert;
    QByteArray key;
};

struct Certificates {
    QByteArray caPem;   // a CA made for this call only
    PemPair server;     // the server's certificate, signed by it, and its key
};

// A fresh CA and a server certificate for the names, in OpenSSL's notation
// ("IP:127.0.0.1,DNS:localhost"): each fake trusts only its own CA.
std::optional<Certificates> makeCertificates(const char* subjectAltNames);
// A CA which signed no fake (the "unknown CA" cases).
QByteArray strangerCaPem();

// A proxy from the environment must not take traffic for this host (and its subdomains).
void bypassProxyFor(const QByteArray& host);

} // namespace tl::test
