/*
 * Loads, holds and applies the key settings from which the two database keys are derived.
 * KeySettings::load reads them from an INI file, make builds them from plain values and toIni
 * writes them back, and keySettings() keeps one process-wide copy behind a mutex, loading keys.ini
 * on first use. legacyKey() only XORs the stored bytes back with the scramble byte. currentKey()
 * runs a chain: the constant's hex pairs are unscrambled into Base64 text, which DES-CFB8
 * deciphers with a key hashed from the unscrambled passphrase. make runs the same chain forwards,
 * so its constant comes back as the given key.
 */
#include "common/dbkeys.h"

#include "common/inifile.h"
#include "common/textfile.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

#include <nettle/cfb.h>
#include <nettle/des.h>
#include <nettle/sha1.h>

#include <cstring>

namespace tl {

namespace {

// Default key of the hex-pair descrambler.
constexpr char kDefaultScrambleKey[] = "Mzfd";

constexpr int kLegacyKeyLength = 5;
constexpr int kCurrentKeyLength = 12;
// One seed byte plus 32 scrambled characters, two hex digits per byte: a 12-character key is 24
// UTF-16LE bytes, which Base64 writes as 32 characters.
constexpr int kConstantDigits = 2 * (1 + 32);

QByteArray toAnsi(const QString& text)
{
    return textfile::toGbk(text);
}

QString fromAnsi(const QByteArray& bytes)
{
    return textfile::fromGbk(bytes);
}

// ---- small parsers -------------------------------------------------------------------------

bool isHexText(const QString& s)
{
    // An odd count is refused so fromHex never meets half a pair; an empty text passes, and
    // callers check the length themselves.
    if (s.size() % 2 != 0)
        return false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

bool isPrintableAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

// The data is taken by value, so the caller's bytes stay untouched; XOR with the same byte twice
// restores them.
QByteArray xorBytes(QByteArray data, quint8 byte)
{
    for (char& c : data)
        c = char(quint8(c) ^ byte);
    return data;
}

QByteArray scrambleKey(const QString& key)
{
    return key.isEmpty() ? QByteArray(kDefaultScrambleKey) : key.toLatin1();
}

// ---- current settings ----------------------------------------------------------------------

struct Current {
    QMutex mutex;
    KeySettings settings;
    bool set = false;
};

Current& current()
{
    // Built on first use; C++ makes this initialisation happen once even when threads race to it.
    static Current c;
    return c;
}

} // namespace

// ---- KeySettings ---------------------------------------------------------------------------

KeySettings KeySettings::load(const QString& iniPath)
{
    KeySettings k;
    // A missing file reads as empty values and fails the checks below.
    const IniFile ini(iniPath);
    const QString section = QStringLiteral("keys");
    bool numberOk = false;
    const uint scramble =
        ini.readString(section, QStringLiteral("scramble"), {}).toUInt(&numberOk);
    const QString legacy = ini.readString(section, QStringLiteral("legacy"), {});
    const QString constant = ini.readString(section, QStringLiteral("constant"), {});
    const QString passphrase = ini.readString(section, QStringLiteral("passphrase"), {});

    // An absent value reads as empty text, which toUInt rejects, so a missing file stops here with
    // valid still false.
    if (!numberOk || scramble < 1 || scramble > 0x7F)
        return k;
    // Ten hex digits, as the legacy key is five bytes.
    if (!isHexText(legacy) || legacy.size() != 2 * kLegacyKeyLength)
        return k;
    if (!isHexText(constant) || constant.size() != kConstantDigits)
        return k;
    if (!isHexText(passphrase) || passphrase.isEmpty())
        return k;

    k.scramble = quint8(scramble);
    k.legacyScrambled = QByteArray::fromHex(legacy.toLatin1());
    // The constant stays hex text; it is unscrambled and deciphered only when currentKey() asks
    // for it.
    k.constant = constant;
    k.passphraseScrambled = QByteArray::fromHex(passphrase.toLatin1());
    k.valid = true;
    return k;
}

KeySettings KeySettings::make(quint8 scramble, const QString& legacyKey, const QString& currentKey,
                              const QString& passphrase, quint8 seed)
{
    KeySettings k;
    if (scramble < 1 || scramble > 0x7F)
        return k;
    if (legacyKey.size() != kLegacyKeyLength || !isPrintableAscii(legacyKey))
        return k;
    if (currentKey.size() != kCurrentKeyLength || !isPrintableAscii(currentKey))
        return k;
    const QByteArray pass = toAnsi(passphrase);
    if (pass.isEmpty())
        return k;

    k.scramble = scramble;
    k.legacyScrambled = xorBytes(legacyKey.toLatin1(), scramble);
    k.passphraseScrambled = xorBytes(pass, scramble);
    // Forward chain: the key enciphered into Base64, then scrambled with the default key and the
    // given seed. For a 12-character key this gives 66 digits, as traced at kConstantDigits;
    // another passphrase cannot change that length.
    k.constant = ScrambleText(keycrypt::encryptString(pass, currentKey), {}, seed);
    k.valid = k.constant.size() == kConstantDigits;
    return k;
}

QString KeySettings::toIni() const
{
    return QStringLiteral("[keys]\nscramble=%1\nlegacy=%2\nconstant=%3\npassphrase=%4\n")
        .arg(scramble)
        .arg(QString::fromLatin1(legacyScrambled.toHex()), constant,
             QString::fromLatin1(passphraseScrambled.toHex()));
}

void setKeySettings(const KeySettings& settings)
{
    Current& c = current();
    QMutexLocker lock(&c.mutex);
    c.settings = settings;
    c.set = true;
}

const KeySettings& keySettings()
{
    Current& c = current();
    QMutexLocker lock(&c.mutex);
    // Without an application nothing is loaded and set stays false, so a later call tries again;
    // until then the defaults (valid false, scramble 0) are returned.
    if (!c.set && QCoreApplication::instance()) {
        const QString path = QCoreApplication::applicationDirPath() + QLatin1Char('/')
                             + QLatin1String(kKeySettingsFile);
        c.settings = KeySettings::load(path);
        c.set = true;
        if (!c.settings.valid)
            qWarning("key settings missing or invalid: %s", qPrintable(path));
    }
    return c.settings;
}

// ---- scramblers ----------------------------------------------------------------------------

QByteArray ShowStr(const QByteArray& ansi)
{
    // Example: scramble 0x05 turns byte 0x41 into 0x44, and 0x44 back into 0x41.
    return xorBytes(ansi, keySettings().scramble);
}

QString ShowStr(const QString& text)
{
    return fromAnsi(ShowStr(toAnsi(text)));
}

QString UnscrambleText(const QString& hexPairs, const QString& key)
{
    // Fewer than two digits holds at most the seed, which gives no character.
    if (hexPairs.size() < 2 || !isHexText(hexPairs))
        return {};
    const QByteArray k = scrambleKey(key);
    const QByteArray v = QByteArray::fromHex(hexPairs.toLatin1());
    QString out;
    // Example with seed 0x10 and a key whose first byte is 0x20: pair 0x71 gives (0x71 XOR 0x20) -
    // 0x10 = 0x41, and ScrambleText turns 0x41 back into 0x71.
    out.reserve(v.size() - 1);
    quint8 prev = quint8(v.at(0));
    for (qsizetype i = 1; i < v.size(); ++i) {
        const quint8 cur = quint8(v.at(i));
        // The key index is i - 1 because v[0] is the seed and carries no character; the
        // subtraction wraps modulo 256 through the quint8 cast.
        const quint8 c = quint8((cur ^ quint8(k.at((i - 1) % k.size()))) - prev);
        out.append(QChar(c));
        prev = cur;
    }
    return out;
}

QString ScrambleText(const QString& plain, const QString& key, quint8 seed)
{
    const QByteArray k = scrambleKey(key);
    QByteArray v;
    v.reserve(plain.size() + 1);
    v.append(char(seed));
    quint8 prev = seed;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const char16_t c = plain.at(i).unicode();
        // A character that does not fit one byte cannot be scrambled, so the whole result is
        // dropped.
        if (c > 0xFF)
            return {};
        const quint8 cur = quint8(quint8(c + prev) ^ quint8(k.at(i % k.size())));
        v.append(char(cur));
        prev = cur;
    }
    return QString::fromLatin1(v.toHex());
}

// ---- key decipher --------------------------------------------------------------------------

namespace keycrypt {

QByteArray desKey(const QByteArray& passphrase)
{
    sha1_ctx ctx;
    sha1_init(&ctx);
    sha1_update(&ctx, size_t(passphrase.size()),
                reinterpret_cast<const uint8_t*>(passphrase.constData()));
    QByteArray digest(SHA1_DIGEST_SIZE, '\0');
    sha1_digest(&ctx, SHA1_DIGEST_SIZE, reinterpret_cast<uint8_t*>(digest.data()));
    // SHA-1 gives 20 bytes; the first 8 form the DES key.
    return digest.left(DES_KEY_SIZE);
}

QByteArray desCfb8(const QByteArray& key, const QByteArray& iv, const QByteArray& data,
                   bool encrypt)
{
    if (key.size() != DES_KEY_SIZE || iv.size() != DES_BLOCK_SIZE)
        return {};
    des_ctx ctx;
    // Weak keys are accepted as they are; parity bits are ignored.
    des_set_key(&ctx, reinterpret_cast<const uint8_t*>(key.constData()));
    uint8_t chain[DES_BLOCK_SIZE];
    memcpy(chain, iv.constData(), DES_BLOCK_SIZE);
    QByteArray out(data.size(), '\0');
    const auto src = reinterpret_cast<const uint8_t*>(data.constData());
    const auto dst = reinterpret_cast<uint8_t*>(out.data());
    // CFB uses the block cipher only in its encrypting direction, for encryption and decryption
    // alike, so des_encrypt serves both branches.
    const auto f = reinterpret_cast<nettle_cipher_func*>(des_encrypt);
    if (encrypt)
        cfb8_encrypt(&ctx, f, DES_BLOCK_SIZE, chain, size_t(data.size()), dst, src);
    else
        cfb8_decrypt(&ctx, f, DES_BLOCK_SIZE, chain, size_t(data.size()), dst, src);
    return out;
}

namespace {

// The IV is the eight zero bytes enciphered under the same key, so it depends on the passphrase
// alone and is never stored.
QByteArray zeroBlockIv(const QByteArray& key)
{
    des_ctx ctx;
    des_set_key(&ctx, reinterpret_cast<const uint8_t*>(key.constData()));
    QByteArray iv(DES_BLOCK_SIZE, '\0');
    des_encrypt(&ctx, DES_BLOCK_SIZE, reinterpret_cast<uint8_t*>(iv.data()),
                reinterpret_cast<const uint8_t*>(iv.constData()));
    return iv;
}

} // namespace

QString encryptString(const QByteArray& passphrase, const QString& text)
{
    const QByteArray key = desKey(passphrase);
    QByteArray plain;
    plain.reserve(text.size() * 2);
    for (QChar c : text) {
        // Low byte first: each character becomes two bytes of UTF-16LE.
        plain.append(char(c.unicode() & 0xFF));
        plain.append(char(c.unicode() >> 8));
    }
    return QString::fromLatin1(desCfb8(key, zeroBlockIv(key), plain, true).toBase64());
}

QString decryptString(const QByteArray& passphrase, const QString& base64)
{
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // An odd byte count cannot hold whole UTF-16 units.
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() % 2 != 0)
        return {};
    const QByteArray key = desKey(passphrase);
    const QByteArray plain = desCfb8(key, zeroBlockIv(key), decoded.decoded, false);
    QString text(plain.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(quint8(plain.at(2 * i)) | (quint8(plain.at(2 * i + 1)) << 8)));
    return text;
}

} // namespace keycrypt

QString openQry(const QString& constant)
{
    // Settings that failed load keep an empty passphrase, so no deciphering is tried and the
    // result is empty.
    const QByteArray passphrase = ShowStr(keySettings().passphraseScrambled);
    if (passphrase.isEmpty())
        return {};
    return keycrypt::decryptString(passphrase, UnscrambleText(constant));
}

QByteArray legacyKey()
{
    const KeySettings& k = keySettings();
    if (!k.valid)
        return {};
    return ShowStr(k.legacyScrambled);
}

QByteArray currentKey()
{
    const KeySettings& k = keySettings();
    if (!k.valid)
        return {};
    // The deciphered text is turned into GBK bytes; an ASCII key of 12 characters gives 12 bytes.
    return toAnsi(openQry(k.constant));
}

} // namespace tl
