/*
 * Generates throw-away P-256 keys and X.509 certificates with OpenSSL. makeCertificates makes a
 * new self-signed CA, then a server certificate signed by it. It returns both as PEM text and
 * frees every OpenSSL object first. strangerCaPem goes the same way and keeps only the CA.
 * bypassProxyFor appends a host to both spellings of the no-proxy variable.
 */
#include "tests/support/testca.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QByteArrayList>
#include <QtGlobal>

#include <atomic>
#include <ctime>

namespace tl::test {

namespace {

QByteArray bioText(BIO* bio)
{
    char* data = nullptr;
    // Copies exactly the n bytes the memory BIO holds; the BIO still owns them, so callers copy
    // before BIO_free.
    const long n = BIO_get_mem_data(bio, &data);
    return QByteArray(data, n);
}

QByteArray certPem(X509* cert)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    QByteArray out = bioText(bio);
    BIO_free(bio);
    return out;
}

QByteArray keyPem(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    QByteArray out = bioText(bio);
    BIO_free(bio);
    return out;
}

// Signs a certificate for `key`: a CA when issuer is null (self-signed), else a server
// certificate for the given names.
X509* makeCert(EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, const char* names)
{
    static std::atomic<long> serial{1};
    const bool ca = issuer == nullptr;
    X509* x = X509_new();
    // The value 2 selects X.509 version 3, which extensions need.
    X509_set_version(x, 2);
    // Serial = (current seconds mod 100000) × 1000 + a process-wide counter. Seconds ending in
    // 12345 on the third call give 12345003, and the atomic counter keeps calls in the same second
    // apart.
    ASN1_INTEGER_set(X509_get_serialNumber(x), long(std::time(nullptr) % 100000) * 1000 + serial++);
    // Valid from an hour back, which covers clocks slightly behind, until seven days ahead.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 7L * 24 * 3600);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    const char* cn = ca ? "Tillora test CA" : "Tillora test server";
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    // A CA names itself as issuer; a server certificate names the CA's subject.
    X509_set_issuer_name(x, ca ? name : X509_get_subject_name(issuer));

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // For a CA the certificate itself is the context's issuer, so its identifiers are taken from
    // its own key.
    X509V3_set_ctx(&ctx, ca ? x : issuer, x, nullptr, nullptr, 0);
    auto addExt = [&](int nid, const char* value) {
        // An extension that cannot be built is left out and signing goes on.
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        if (ext) {
            X509_add_ext(x, ext, -1);
            X509_EXTENSION_free(ext);
        }
    };
    addExt(NID_subject_key_identifier, "hash");
    if (ca) {
        addExt(NID_basic_constraints, "critical,CA:TRUE");
        addExt(NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        // keyid:always takes the CA's subject key identifier, which the CA branch above always
        // requests.
        addExt(NID_authority_key_identifier, "keyid:always");
        addExt(NID_basic_constraints, "critical,CA:FALSE");
        addExt(NID_key_usage, "critical,digitalSignature");
        addExt(NID_ext_key_usage, "serverAuth");
        addExt(NID_subject_alt_name, names);
    }
    X509_sign(x, ca ? key : issuerKey, EVP_sha256());
    return x;
}

struct Authority {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    QByteArray pem;
};

Authority makeAuthority()
{
    Authority a;
    a.key = EVP_EC_gen("P-256");
    if (a.key) {
        a.cert = makeCert(a.key, nullptr, nullptr, nullptr);
        a.pem = certPem(a.cert);
    }
    return a;
}

} // namespace

std::optional<Certificates> makeCertificates(const char* subjectAltNames)
{
    Authority ca = makeAuthority();
    EVP_PKEY* key = EVP_EC_gen("P-256");
    // If either key failed, whatever was made is freed; the OpenSSL free functions accept null.
    if (!ca.key || !key) {
        X509_free(ca.cert);
        EVP_PKEY_free(ca.key);
        EVP_PKEY_free(key);
        return std::nullopt;
    }
    X509* cert = makeCert(key, ca.cert, ca.key, subjectAltNames);
    // The PEM text is copied out before the objects are freed.
    Certificates out{ca.pem, {certPem(cert), keyPem(key)}};
    X509_free(cert);
    EVP_PKEY_free(key);
    X509_free(ca.cert);
    EVP_PKEY_free(ca.key);
    return out;
}

QByteArray strangerCaPem()
{
    const auto c = makeCertificates("DNS:stranger.localhost");
    return c ? c->caPem : QByteArray();
}

void bypassProxyFor(const QByteArray& host)
{
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        QByteArray value = qgetenv(name);
        // A host already in the list is left alone, so repeated calls do not grow the variable;
        // otherwise it is appended after a comma.
        if (value.split(',').contains(host))
            continue;
        if (!value.isEmpty())
            value += ',';
        qputenv(name, value + host);
    }
}

} // namespace tl::test
