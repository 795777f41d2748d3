// Scramblers, key settings and the database key decipher.

#include "common/dbkeys.h"
#include "tests/support/testpaths.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tl;

namespace {

// Test values of our own; nothing here is the shipped key material.
struct Plain {
    quint8 scramble;
    QString legacy;
    QString current;
    QString passphrase;
    quint8 seed;
};

// Test defaults installed before every test by init(); the scramble byte is below 0x20, like the
// one shippedKeysIni expects in the shipped file.
const Plain kPlain{0x11, QStringLiteral("Ab3#x"), QStringLiteral("Q9w!e2R$t4Y%"),
                   QStringLiteral("测试口令 pass"), 0x5A};

// Builds valid settings from kPlain unless other plain values are given; make enciphers and
// scrambles them, so the result keeps no plain key.
KeySettings madeSettings(const Plain& p = kPlain)
{
    return KeySettings::make(p.scramble, p.legacy, p.current, p.passphrase, p.seed);
}

// Only the scramble byte changes after make, so the scrambled fields still come from kPlain's own
// byte; the tests that use this call only ShowStr, which reads nothing but this byte.
KeySettings withScramble(quint8 byte)
{
    KeySettings k = madeSettings();
    k.scramble = byte;
    return k;
}

// Builds the 95 characters from space (0x20) to tilde (0x7E).
QString allPrintableAscii()
{
    QString s;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        s.append(QChar(c));
    return s;
}

// Rejects every byte outside 0x20..0x7E whatever the signedness of char: a byte of 0x80 or more is
// negative if char is signed and fails the first test, or above 0x7E if it is not.
bool isPrintableAscii(const QByteArray& b)
{
    for (char c : b)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

// Truncate replaces any content left from an earlier write to the same path.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

} // namespace

class TestDbKeys : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init before each test function and each data row, so a test that installs other
    // settings cannot leak them into the next one.
    void init() { setKeySettings(madeSettings()); }

    void showStrBytes_data();
    void showStrBytes();
    void showStrText_data();
    void showStrText();

    void scrambleTextRoundTrip_data();
    void scrambleTextRoundTrip();
    void unscrambleMalformed_data();
    void unscrambleMalformed();

    void desCfb8KnownVector();
    void decryptStringKnownAnswer();
    void decryptStringMalformed_data();
    void decryptStringMalformed();

    void openQryOnMadeConstant_data();
    void openQryOnMadeConstant();

    void makeRejects_data();
    void makeRejects();
    void loadReadsWhatToIniWrites();
    void loadRejects_data();
    void loadRejects();

    void shippedKeysIni();
};

// ---- byte-wise scrambler -------------------------------------------------------------------

void TestDbKeys::showStrBytes_data()
{
    QTest::addColumn<int>("scramble");
    QTest::addColumn<QByteArray>("bytes");

    QByteArray all;
    // All 256 byte values, so that every result of the XOR, including NUL and bytes above 0x7F, is
    // checked.
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    const QByteArray gbk = QByteArrayLiteral("\xD6\xD0\xCE\xC4\xC3\xDC\xC2\xEB"); // 中文密码

    QTest::newRow("empty") << 0x11 << QByteArray();
    QTest::newRow("ascii") << 0x11 << QByteArray("admin123");
    QTest::newRow("chinese gbk") << 0x11 << gbk;
    // Same non-ASCII bytes with the largest scramble byte that make accepts in these tests.
    QTest::newRow("chinese gbk, byte 0x7f") << 0x7F << gbk;
    QTest::newRow("all bytes") << 0x13 << all;
    QTest::newRow("all bytes, byte 1") << 0x01 << all;
}

void TestDbKeys::showStrBytes()
{
    QFETCH(int, scramble);
    QFETCH(QByteArray, bytes);
    setKeySettings(withScramble(quint8(scramble)));

    // One pass must XOR each byte with the installed scramble byte, e.g. 'a' (0x61) with 0x11
    // gives 0x70 ('p').
    const QByteArray once = ShowStr(bytes);
    QCOMPARE(once.size(), bytes.size());
    // An empty input has no byte that could change, so it is excluded from the inequality check.
    if (!bytes.isEmpty())
        QVERIFY(once != bytes);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        QCOMPARE(quint8(once.at(i)), quint8(quint8(bytes.at(i)) ^ scramble));
    // XOR with the same byte undoes itself, so a second pass must give back the input.
    QCOMPARE(ShowStr(once), bytes);
}

void TestDbKeys::showStrText_data()
{
    QTest::addColumn<int>("scramble");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << 0x13 << QString();
    QTest::newRow("password") << 0x13 << QStringLiteral("admin888");
    QTest::newRow("printable ascii") << 0x13 << allPrintableAscii();
    // Byte 1 flips only the lowest bit; byte 0x7F turns '~' (0x7E) into 0x01, a control character,
    // which the text form must still carry through.
    QTest::newRow("printable ascii, byte 1") << 0x01 << allPrintableAscii();
    QTest::newRow("printable ascii, byte 0x7f") << 0x7F << allPrintableAscii();
    QTest::newRow("url") << 0x1F << QStringLiteral("https://example.com/a?b=1&c=%20");
}

void TestDbKeys::showStrText()
{
    QFETCH(int, scramble);
    QFETCH(QString, text);
    setKeySettings(withScramble(quint8(scramble)));

    const QString once = ShowStr(text);
    QCOMPARE(once.size(), text.size());
    // The text form agrees with the byte form on ASCII.
    QCOMPARE(once, QString::fromLatin1(ShowStr(text.toLatin1())));
    QCOMPARE(ShowStr(once), text);
}

// ---- hex-pair scrambler --------------------------------------------------------------------

void TestDbKeys::scrambleTextRoundTrip_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("seed");

    QString latin1;
    // Every Latin-1 code unit from 0 to 255, the widest input ScrambleText accepts;
    // unscrambleMalformed shows a character beyond it gives an empty result.
    for (int i = 0; i < 256; ++i)
        latin1.append(QChar(char16_t(i)));

    // Empty text with an empty key must still give a seed pair and decode back to empty.
    QTest::newRow("empty") << QString() << QString() << 0x40;
    QTest::newRow("base64, default key") << QStringLiteral("kUvDfEgH/uME1iZxXONP0dRVhKexDlet")
                                         << QString() << 0x5A;
    QTest::newRow("all latin-1, seed 0") << latin1 << QString() << 0;
    QTest::newRow("all latin-1, seed 255") << latin1 << QStringLiteral("Wxyz") << 255;
    // A key shorter than the text has to be reused along it.
    QTest::newRow("one-letter key") << QStringLiteral("abcabc") << QStringLiteral("k") << 7;
    // Repeated characters would show the same pair repeated unless the scrambling depends on the
    // position or the previous output.
    QTest::newRow("repeated characters") << QStringLiteral("AAAAAAAA") << QString() << 0x41;
}

void TestDbKeys::scrambleTextRoundTrip()
{
    QFETCH(QString, plain);
    QFETCH(QString, key);
    QFETCH(int, seed);

    const QString hex = ScrambleText(plain, key, quint8(seed));
    // Two hex digits for each character plus one leading pair for the seed: "abcabc" with seed 7
    // gives 14 digits, starting with "07".
    QCOMPARE(hex.size(), 2 * (plain.size() + 1));
    QCOMPARE(hex.left(2).toInt(nullptr, 16), seed);
    QCOMPARE(UnscrambleText(hex, key), plain);
    // Upper-case hex digits must decode the same as the lower-case ones produced.
    QCOMPARE(UnscrambleText(hex.toUpper(), key), plain);
    // Another key gives another text.
    if (!plain.isEmpty())
        QVERIFY(UnscrambleText(hex, QStringLiteral("Qqqq")) != plain);
}

void TestDbKeys::unscrambleMalformed_data()
{
    QTest::addColumn<QString>("hex");
    QTest::newRow("empty") << QString();
    QTest::newRow("one digit") << QStringLiteral("a");
    QTest::newRow("odd length") << QStringLiteral("a1b");
    QTest::newRow("not hex") << QStringLiteral("zz11");
    QTest::newRow("blank inside") << QStringLiteral("12 34");
    QTest::newRow("sign") << QStringLiteral("-1ff");
}

void TestDbKeys::unscrambleMalformed()
{
    QFETCH(QString, hex);
    // Each malformed input must give an empty string rather than partly decoded text.
    QVERIFY(UnscrambleText(hex).isEmpty());
    // A character outside Latin-1 cannot be written in one hex pair, so the test expects an empty
    // result.
    QVERIFY(ScrambleText(QStringLiteral("中"), {}, 1).isEmpty());
}

// ---- DES ----------------------------------------------------------------------------------

void TestDbKeys::desCfb8KnownVector()
{
    // 8-bit CFB example of FIPS 81.
    const QByteArray key = QByteArray::fromHex("0123456789abcdef");
    const QByteArray iv = QByteArray::fromHex("1234567890abcdef");
    const QByteArray plain("Now is the time for all ");
    const QByteArray cipher =
        QByteArray::fromHex("f31fda07011462ee187f43d80a7cd9b5b0d290da6e5b9a87");

    // The last argument chooses direction: true enciphers, false deciphers the same vector.
    QCOMPARE(keycrypt::desCfb8(key, iv, plain, true), cipher);
    QCOMPARE(keycrypt::desCfb8(key, iv, cipher, false), plain);
    // A 7-byte key or a 9-byte IV is not the 8 bytes DES takes, and each must give an empty
    // result.
    QVERIFY(keycrypt::desCfb8(key.left(7), iv, plain, true).isEmpty());
    QVERIFY(keycrypt::desCfb8(key, iv + "x", plain, true).isEmpty());
}

void TestDbKeys::decryptStringKnownAnswer()
{
    // Made independently with openssl: key = first 8 bytes of SHA-1 of the passphrase,
    // IV = DES-ECB of the zero block, DES-CFB8 over the UTF-16LE text, Base64.
    const QByteArray passphrase("Open Sesame");
    const QString text = QStringLiteral("Q9w!e2R$t4Y%");
    const QString base64 = QStringLiteral("kUvDfEgH/uME1iZxXONP0dRVhKexDlet");

    // The derived DES key is fixed for this passphrase, which pins down the hash step separately
    // from the cipher.
    QCOMPARE(keycrypt::desKey(passphrase), QByteArray::fromHex("f948496554c368b5"));
    QCOMPARE(keycrypt::decryptString(passphrase, base64), text);
    // The IV comes from the key alone, so enciphering is deterministic and must reproduce the
    // exact Base64.
    QCOMPARE(keycrypt::encryptString(passphrase, text), base64);
    // Only the case differs, so the passphrase must be used byte for byte.
    QVERIFY(keycrypt::decryptString("open sesame", base64) != text);
}

void TestDbKeys::decryptStringMalformed_data()
{
    QTest::addColumn<QString>("base64");
    QTest::newRow("empty") << QString();
    QTest::newRow("not base64") << QStringLiteral("kUvD*EgH");
    // Four Base64 characters decode to 3 bytes, which cannot be whole UTF-16LE code units.
    QTest::newRow("odd byte count") << QStringLiteral("kUvD");
}

void TestDbKeys::decryptStringMalformed()
{
    QFETCH(QString, base64);
    QVERIFY(keycrypt::decryptString("Open Sesame", base64).isEmpty());
}

// ---- key settings and openQry --------------------------------------------------------------

void TestDbKeys::openQryOnMadeConstant_data()
{
    QTest::addColumn<int>("scramble");
    QTest::addColumn<QString>("legacy");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("passphrase");
    QTest::addColumn<int>("seed");

    QTest::newRow("chinese passphrase") << int(kPlain.scramble) << kPlain.legacy << kPlain.current
                                        << kPlain.passphrase << int(kPlain.seed);
    // Spaces and tildes are the two ends of the printable range, with the lowest seed.
    QTest::newRow("ascii passphrase, seed 0")
        << 0x1F << QStringLiteral("     ") << QStringLiteral("~~~~~~~~~~~~")
        << QStringLiteral("k") << 0;
    // Largest scramble byte and seed, with a passphrase longer than the 8 bytes of a DES key.
    QTest::newRow("byte 0x7f, seed 255") << 0x7F << QStringLiteral("zZ9!(")
                                         << QStringLiteral("0123456789ab")
                                         << QStringLiteral("a rather long passphrase 1234567890")
                                         << 255;
}

void TestDbKeys::openQryOnMadeConstant()
{
    QFETCH(int, scramble);
    QFETCH(QString, legacy);
    QFETCH(QString, current);
    QFETCH(QString, passphrase);
    QFETCH(int, seed);

    const KeySettings k = KeySettings::make(quint8(scramble), legacy, current, passphrase,
                                            quint8(seed));
    QVERIFY(k.valid);
    // 66 hex digits match ScrambleText's 2*(n+1) rule for n = 32, the Base64 length of 24 bytes,
    // which is a 12-character key in UTF-16LE.
    QCOMPARE(k.constant.size(), 66);
    // Nothing is kept in plain.
    QVERIFY(!k.toIni().contains(legacy));
    QVERIFY(!k.toIni().contains(current));

    setKeySettings(k);
    // openQry must decipher the constant with the installed settings back to the current key.
    QCOMPARE(openQry(k.constant), current);
    // Both keys are returned as Latin-1 bytes of the plain values handed to make.
    QCOMPARE(currentKey(), current.toLatin1());
    QCOMPARE(legacyKey(), legacy.toLatin1());

    // Another passphrase deciphers the same constant into something else.
    setKeySettings(KeySettings::make(quint8(scramble), legacy, current,
                                     passphrase + QStringLiteral("x"), quint8(seed)));
    QVERIFY(openQry(k.constant) != current);
}

void TestDbKeys::makeRejects_data()
{
    QTest::addColumn<int>("scramble");
    QTest::addColumn<QString>("legacy");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("passphrase");

    // Scramble byte 0 and 0x80 are refused, as in loadRejects.
    QTest::newRow("scramble 0") << 0 << kPlain.legacy << kPlain.current << kPlain.passphrase;
    QTest::newRow("scramble 0x80") << 0x80 << kPlain.legacy << kPlain.current << kPlain.passphrase;
    // Four characters, one short of the five the legacy key has elsewhere in these tests.
    QTest::newRow("legacy too short") << 0x11 << QStringLiteral("abcd") << kPlain.current
                                      << kPlain.passphrase;
    // Five characters, but one lies outside Latin-1.
    QTest::newRow("legacy chinese") << 0x11 << QStringLiteral("ab中cd") << kPlain.current
                                    << kPlain.passphrase;
    QTest::newRow("current too long") << 0x11 << kPlain.legacy << QStringLiteral("0123456789abc")
                                      << kPlain.passphrase;
    // Twelve characters, but a tab is not printable ASCII.
    QTest::newRow("current with tab") << 0x11 << kPlain.legacy << QStringLiteral("0123456789a\t")
                                      << kPlain.passphrase;
    QTest::newRow("empty passphrase") << 0x11 << kPlain.legacy << kPlain.current << QString();
}

void TestDbKeys::makeRejects()
{
    QFETCH(int, scramble);
    QFETCH(QString, legacy);
    QFETCH(QString, current);
    QFETCH(QString, passphrase);
    // The seed is fixed; only the field named by the row is wrong.
    QVERIFY(!KeySettings::make(quint8(scramble), legacy, current, passphrase, 1).valid);
}

void TestDbKeys::loadReadsWhatToIniWrites()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const KeySettings made = madeSettings();
    QVERIFY(made.valid);

    // Other sections, comments, blanks and the spelling of names do not matter.
    QString ini = made.toIni();
    ini.replace(QStringLiteral("[keys]"), QStringLiteral("[Keys]"));
    ini.replace(QStringLiteral("constant="), QStringLiteral("Constant = "));
    // The other sections hold keys named like the real ones; reading either of them instead of the
    // keys section would break the comparisons below.
    const QString text = QStringLiteral("; comment\n[other]\nscramble=99\n\n") + ini
                         + QStringLiteral("[more]\nlegacy=00\n");
    const QString path = dir.filePath(QStringLiteral("keys.ini"));
    // Windows line ends, so a trailing carriage return must not end up in a value.
    writeFile(path, text.toUtf8().replace('\n', "\r\n"));

    const KeySettings loaded = KeySettings::load(path);
    QVERIFY(loaded.valid);
    QCOMPARE(loaded.scramble, made.scramble);
    // The fields compared are the scrambled and enciphered forms, as written, not the plain keys.
    QCOMPARE(loaded.legacyScrambled, made.legacyScrambled);
    QCOMPARE(loaded.constant, made.constant);
    QCOMPARE(loaded.passphraseScrambled, made.passphraseScrambled);

    setKeySettings(loaded);
    QCOMPARE(legacyKey(), kPlain.legacy.toLatin1());
    QCOMPARE(currentKey(), kPlain.current.toLatin1());
}

void TestDbKeys::loadRejects_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // replaces the line of that key; empty value drops it

    // No key: nothing is written, so load gets a path in an empty folder.
    QTest::newRow("no file") << QString() << QString();
    QTest::newRow("scramble missing") << "scramble" << QString();
    QTest::newRow("scramble 0") << "scramble" << "0";
    QTest::newRow("scramble 128") << "scramble" << "128";
    QTest::newRow("scramble text") << "scramble" << "x1";
    // Four bytes decode to a four-character legacy key, one short.
    QTest::newRow("legacy 4 bytes") << "legacy" << "01020304";
    QTest::newRow("legacy not hex") << "legacy" << "0102030g05";
    // Two digits short of the 66 the constant has.
    QTest::newRow("constant 64 digits") << "constant" << QString(64, QLatin1Char('a'));
    // Right length counting the extra 'x', but that last digit is not hex.
    QTest::newRow("constant not hex") << "constant" << QString(65, QLatin1Char('a')) + "x";
    QTest::newRow("passphrase missing") << "passphrase" << QString();
    // An odd digit count cannot be split into byte pairs.
    QTest::newRow("passphrase odd") << "passphrase" << "abc";
}

void TestDbKeys::loadRejects()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("keys.ini"));

    if (!key.isEmpty()) {
        QStringList lines = madeSettings().toIni().split(QLatin1Char('\n'));
        for (QString& line : lines)
            if (line.startsWith(key + QLatin1Char('=')))
                line = value.isEmpty() ? QString() : key + QLatin1Char('=') + value;
        writeFile(path, lines.join(QLatin1Char('\n')).toUtf8());
    }

    const KeySettings loaded = KeySettings::load(path);
    QVERIFY(!loaded.valid);
    // Installing settings that failed to load must leave both keys empty rather than keep the ones
    // init installed.
    setKeySettings(loaded);
    QVERIFY(legacyKey().isEmpty());
    QVERIFY(currentKey().isEmpty());
}

void TestDbKeys::shippedKeysIni()
{
    const KeySettings shipped =
        KeySettings::load(test::sourcePath(QStringLiteral("resources/keys.ini")));
    QVERIFY(shipped.valid);
    // Below 0x20 printable ASCII scrambles to printable ASCII or DEL, never to NUL.
    QVERIFY(shipped.scramble < 0x20);

    setKeySettings(shipped);
    // Keys of the shipped file must have the sizes make accepts: 5 and 12 characters.
    const QByteArray legacy = legacyKey();
    const QByteArray current = currentKey();
    QCOMPARE(legacy.size(), 5);
    QCOMPARE(current.size(), 12);
    QVERIFY(isPrintableAscii(legacy));
    QVERIFY(isPrintableAscii(current));

    // The file is exactly what the key tool makes from these keys.
    const QByteArray passphrase = ShowStr(shipped.passphraseScrambled);
    // The seed is read back from the constant's first hex pair, the pair ScrambleText writes
    // first.
    const quint8 seed = quint8(shipped.constant.left(2).toUInt(nullptr, 16));
    const KeySettings remade =
        KeySettings::make(shipped.scramble, QString::fromLatin1(legacy),
                          QString::fromLatin1(current), QString::fromLatin1(passphrase), seed);
    // Comparing whole INI texts also requires make to give the same output each time for the same
    // inputs.
    QCOMPARE(remade.toIni(), shipped.toIni());
}

QTEST_GUILESS_MAIN(TestDbKeys)
#include "tst_dbkeys.moc"
