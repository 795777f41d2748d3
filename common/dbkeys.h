#pragma once
// Keys of the encrypted database file and the small scramblers around them.
//
// The inputs of the key derivation live in "keys.ini" in the program folder, section [keys]:
//   scramble   = the scramble byte of ShowStr, decimal 1..127
//   legacy     = the 5-byte legacy key, scrambled by ShowStr, as hex of the scrambled bytes
//   constant   = 66 hex digits: UnscrambleText gives Base64 text, DES-CFB8 gives the current key
//   passphrase = the DES key passphrase, scrambled by ShowStr, as hex of the scrambled bytes
// Nothing of this is written into the source; tests make their own values with KeySettings::make.

#include <QByteArray>
#include <QString>

namespace tl {

// Name of the key settings file in the program folder.
inline constexpr const char* kKeySettingsFile = "keys.ini";

struct KeySettings {
    quint8 scramble = 0;
    QByteArray legacyScrambled;
    QString constant;
    QByteArray passphraseScrambled;
    bool valid = false;

    // Reads section [keys] of an INI file. `valid` is false when the file is missing or a value
    // is absent or malformed (scramble outside 1..127, legacy not 5 bytes, constant not 66 hex
    // digits, empty passphrase).
    static KeySettings load(const QString& iniPath);

    // Builds the settings from plain values: both keys must be printable ASCII (5 and 12
    // characters), the passphrase non-empty, scramble 1..127. `valid` is false otherwise.
    static KeySettings make(quint8 scramble, const QString& legacyKey, const QString& currentKey,
                            const QString& passphrase, quint8 seed);

    // The [keys] section as load() reads it.
    QString toIni() const;
};

// The process-wide key settings. When none were set, the first call loads keys.ini from the
// program folder (QCoreApplication must exist by then). Set them once at start-up, before other
// threads run; the returned reference stays valid until the next setKeySettings.
void setKeySettings(const KeySettings& settings);
const KeySettings& keySettings();

// Byte-wise scrambler: every byte XOR the configured scramble byte; applying it twice gives the
// input back. The byte form works on Windows ANSI (GBK) bytes and is exact for any bytes.
QByteArray ShowStr(const QByteArray& ansi);
// Text form: GBK bytes of the text, scrambled, decoded from GBK again. Because the scramble byte
// is below 0x80, ASCII text maps to ASCII text and this form is lossless for it; non-ASCII text
// may scramble into bytes that are not valid GBK and then does not come back (use the byte form).
QString ShowStr(const QString& text);
inline QString ShowStr(const char* utf8) { return ShowStr(QString::fromUtf8(utf8)); }

// Hex-pair descrambler: pairs v[0..m], v[0] the seed; every further pair gives one character
// c[i] = ((v[i] XOR key[(i-1) mod n]) - v[i-1]) mod 256 for i = 1..m. An empty key means the
// default key. Returns an empty text for input that is not an even number of hex digits.
QString UnscrambleText(const QString& hexPairs, const QString& key = {});
// The inverse, for the key tool and tests. Characters above U+00FF cannot be scrambled: the
// result is then empty.
QString ScrambleText(const QString& plain, const QString& key, quint8 seed);

// The current database key from the stored constant and the configured passphrase; empty when
// the constant or the settings cannot be read.
QString openQry(const QString& constant);

// The database keys from the current settings: the legacy key (5 bytes) and the current key
// (12 bytes, the ANSI bytes of openQry of the configured constant). Empty when not available.
QByteArray legacyKey();
QByteArray currentKey();

// Building blocks of openQry.
namespace keycrypt {
// First 8 bytes of the SHA-1 digest of the passphrase.
QByteArray desKey(const QByteArray& passphrase);
// DES in 8-bit cipher feedback; key and iv 8 bytes each (empty result otherwise).
QByteArray desCfb8(const QByteArray& key, const QByteArray& iv, const QByteArray& data,
                   bool encrypt);
// Text as UTF-16LE, enciphered with DES-CFB8 (key from the passphrase, IV = the DES encryption of
// the zero block), as Base64; and the inverse (empty on malformed input).
QString encryptString(const QByteArray& passphrase, const QString& text);
QString decryptString(const QByteArray& passphrase, const QString& base64);
} // namespace keycrypt

} // namespace tl

using tl::ShowStr;
using tl::UnscrambleText;
using tl::openQry;
