/*
 * Hashes and checks the stored user passwords. hash draws a 16-byte salt from the system
 * generator, derives 32 bytes with PBKDF2-HMAC-SHA256 at 60000 rounds, and joins the prefix,
 * count, salt and hash with '$'. verify settles the empty values first, then sends the hashed form
 * to verifyHashed. verifyHashed parses and bounds every field before it derives anything, and
 * compares without stopping early. Any other text is compared as the ShowStr-scrambled form and
 * reported as OkLegacy, and only that path needs keySettings.
 */
#include "common/password.h"

#include "common/dbkeys.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QStringList>

#include <nettle/pbkdf2.h>

namespace tl::password {

namespace {

constexpr char kPrefix[] = "pbkdf2-sha256";
constexpr unsigned kIterations = 60000;
constexpr int kSaltSize = 16;
constexpr int kHashSize = 32;
// A stored count above this is treated as damage: it would only stall the login.
constexpr unsigned kMaxIterations = 1000000;

// The output buffer is fixed at kHashSize, so every derivation gives 32 bytes; the count goes
// straight to nettle, so callers bound it first.
QByteArray derive(const QString& plain, unsigned iterations, const QByteArray& salt)
{
    const QByteArray bytes = plain.toUtf8();
    QByteArray out(kHashSize, '\0');
    pbkdf2_hmac_sha256(size_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.constData()),
                       iterations, size_t(salt.size()),
                       reinterpret_cast<const uint8_t*>(salt.constData()), size_t(out.size()),
                       reinterpret_cast<uint8_t*>(out.data()));
    return out;
}

// Compares without stopping at the first difference, so timing tells nothing about the content.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

QByteArray strictBase64(const QString& text)
{
    // Any character outside the Base64 alphabet makes the whole field empty, which the caller
    // treats as malformed.
    const auto r = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    return r ? r.decoded : QByteArray();
}

Verdict verifyHashed(const QString& plain, const QString& stored)
{
    // A well-formed value splits into exactly four parts: prefix, count, salt and hash. The prefix
    // is not checked again here because isHashed already did.
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4)
        return Verdict::Wrong;
    bool ok = false;
    const uint iterations = parts.at(1).toUInt(&ok);
    // A non-number, 0, or more than a million rounds is rejected before any costly derivation.
    if (!ok || iterations < 1 || iterations > kMaxIterations)
        return Verdict::Wrong;
    const QByteArray salt = strictBase64(parts.at(2));
    const QByteArray expected = strictBase64(parts.at(3));
    // The salt may be any non-empty length, but the hash must be exactly 32 bytes.
    if (salt.isEmpty() || expected.size() != kHashSize)
        return Verdict::Wrong;
    return sameBytes(derive(plain, iterations, salt), expected) ? Verdict::Ok : Verdict::Wrong;
}

} // namespace

bool isHashed(const QString& stored)
{
    return stored.startsWith(QLatin1String(kPrefix) + QLatin1Char('$'));
}

QString hash(const QString& plain)
{
    if (plain.isEmpty())
        return {};
    // Four 32-bit words fill the 16 salt bytes.
    quint32 words[kSaltSize / 4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray salt(reinterpret_cast<const char*>(words), kSaltSize);
    const QByteArray h = derive(plain, kIterations, salt);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(QLatin1String(kPrefix))
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(h.toBase64()));
}

Verdict verify(const QString& plain, const QString& stored)
{
    // An empty stored text is the empty password, so only an empty typed password matches it.
    if (stored.isEmpty())
        return plain.isEmpty() ? Verdict::Ok : Verdict::Wrong;
    if (plain.isEmpty())
        return Verdict::Wrong;
    if (isHashed(stored))
        return verifyHashed(plain, stored);
    // The old scrambled form means nothing without the configured scramble byte.
    if (!keySettings().valid)
        return Verdict::Wrong;
    // The typed password is scrambled with ShowStr, and its UTF-8 bytes are compared with the
    // stored text.
    return sameBytes(ShowStr(plain).toUtf8(), stored.toUtf8()) ? Verdict::OkLegacy : Verdict::Wrong;
}

} // namespace tl::password
