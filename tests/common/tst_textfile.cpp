/*
 * Data-driven QtTest cases for the textfile helpers. Each *_data slot fills a table of rows, and
 * QtTest feeds them one by one to the slot of the same name, which reads them with QFETCH. decode
 * is checked on byte-order marks, plain UTF-8 and a GBK fallback that puts U+FFFD for broken
 * bytes. Further slots cover splitLines on CR, LF and CRLF, read and readLines with their ok flag,
 * writeAtomic replacing a file, and GBK round trips. The file slots share one temporary folder for
 * the object's lifetime, except writeAtomicReplaces, which needs a folder holding only its own
 * file.
 */
#include "common/textfile.h"
#include "tests/support/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tl;

namespace {

using test::bytesOf;

// QVERIFY returns only from this helper, so a failed write marks the test failed while the calling
// slot still runs on.
void writeBytes(const QString& path, const QByteArray& bytes) { QVERIFY(test::writeBytes(path, bytes)); }

} // namespace

class TestTextFile : public QObject {
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void splitLines_data();
    void splitLines();
    void readFiles();
    void readMissing();
    void writeAtomicReplaces();
    void writeAtomicFailures();
    void toGbk_data();
    void toGbk();
    void fromGbk_data();
    void fromGbk();

private:
    QTemporaryDir m_dir;
};

void TestTextFile::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    const QString text = QStringLiteral("收银台=1");
    const QByteArray utf8 = text.toUtf8();
    // These are the UTF-16 little- and big-endian byte-order marks; the loop then appends each
    // character's two bytes in the matching order.
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    for (QChar c : text) {
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    const QByteArray gbk("\xCA\xD5\xD2\xF8\xCC\xA8=1"); // 收银台=1

    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ascii") << QByteArray("a=1\r\n") << "a=1\r\n";
    QTest::newRow("utf-8") << utf8 << text;
    QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBF") + utf8 << text;
    QTest::newRow("utf-16 le") << le << text;
    QTest::newRow("utf-16 be") << be << text;
    // The little-endian data is 2 + 6 × 2 = 14 bytes; one more byte cannot form a code unit and
    // must become a single U+FFFD after the text.
    QTest::newRow("utf-16 le odd byte") << le + QByteArray("\x41") << text + QChar(0xFFFD);
    QTest::newRow("gbk") << gbk << text;
    QTest::newRow("gbk euro") << QByteArray("\x80" "5") << QStringLiteral("€5");
    // A multi-byte sequence cut at the end is not UTF-8: the whole file is read as GBK.
    QTest::newRow("utf-8 cut at end") << QByteArray("a=1\n\xE6\x94") << QStringLiteral("a=1\n鏀");
    QTest::newRow("gbk invalid trail") << QByteArray("\xCA\xD5\xFF") << QStringLiteral("收") + QChar(0xFFFD);
    QTest::newRow("gbk lone lead at end") << QByteArray("ab\xCA") << QStringLiteral("ab") + QChar(0xFFFD);
    // The byte after the lead is a newline, so it is not taken as a trail byte: the lead alone
    // becomes U+FFFD and the newline and x survive.
    QTest::newRow("gbk lead before ascii") << QByteArray("\x81\x0A" "x") << QString(QChar(0xFFFD)) + "\nx";
}

void TestTextFile::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(textfile::decode(bytes), expected);
}

void TestTextFile::splitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("one line") << "a" << QStringList{"a"};
    QTest::newRow("crlf") << "a\r\nb\r\n" << QStringList{"a", "b"};
    QTest::newRow("lf") << "a\nb" << QStringList{"a", "b"};
    QTest::newRow("cr") << "a\rb\r" << QStringList{"a", "b"};
    QTest::newRow("mixed") << "a\r\nb\nc\rd" << QStringList{"a", "b", "c", "d"};
    QTest::newRow("empty lines kept") << "a\r\n\r\n\nb" << QStringList{"a", "", "", "b"};
    // Only CR followed by LF is one break; LF then CR counts twice, leaving an empty line between.
    QTest::newRow("lf cr is two breaks") << "a\n\rb" << QStringList{"a", "", "b"};
    QTest::newRow("only a break") << "\r\n" << QStringList{""};
    // A final break ends the last line without starting a new one, so "a\n\n" gives two lines, not
    // three.
    QTest::newRow("trailing empty line") << "a\n\n" << QStringList{"a", ""};
}

void TestTextFile::splitLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(textfile::splitLines(text), lines);
}

void TestTextFile::readFiles()
{
    const QString path = m_dir.filePath(QStringLiteral("小票自定义.txt"));
    writeBytes(path, QByteArray("\xBB\xB6\xD3\xAD\xB9\xE2\xC1\xD9\r\n\xD0\xBB\xD0\xBB\r\n")); // 欢迎光临 / 谢谢
    bool ok = false;
    // readLines drops the breaks while read keeps the CRLF pairs, both from the same GBK file with
    // a non-ASCII name.
    QCOMPARE(textfile::readLines(path, &ok), (QStringList{QStringLiteral("欢迎光临"), QStringLiteral("谢谢")}));
    QVERIFY(ok);
    QCOMPARE(textfile::read(path, &ok), QStringLiteral("欢迎光临\r\n谢谢\r\n"));
    QVERIFY(ok);
}

void TestTextFile::readMissing()
{
    // Preset to true so each check proves read or readLines set it to false.
    bool ok = true;
    QCOMPARE(textfile::read(m_dir.filePath(QStringLiteral("none.txt")), &ok), QString());
    QVERIFY(!ok);
    ok = true;
    QCOMPARE(textfile::readLines(m_dir.filePath(QStringLiteral("none.txt")), &ok), QStringList());
    QVERIFY(!ok);
    ok = true;
    textfile::read(m_dir.path(), &ok); // a folder is not a text file
    QVERIFY(!ok);
}

void TestTextFile::writeAtomicReplaces()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("output.txt"));
    // The old content is UTF-16 with a byte-order mark; the explicit length of 8 keeps the NUL
    // bytes a plain C string would cut off.
    writeBytes(path, QByteArray("\xFF\xFE" "o\0l\0d\0", 8));
    // An unusual mode, so a replacement that created the file afresh with default permissions
    // would fail the comparison below.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

    const QString text = QStringLiteral("应收:12.50\r\n谢谢惠顾\n");
    QVERIFY(textfile::writeAtomic(path, text));
    // The encoding of the replaced file is not kept: the new content is UTF-8 whatever the old one
    // was.
    QCOMPARE(bytesOf(path), text.toUtf8()); // UTF-8, no byte-order mark
    QCOMPARE(textfile::read(path), text);
    // The replaced file keeps its permissions and no temporary file is left behind.
    const QFile::Permissions ownerGroupOther(0x7077);
    QCOMPARE(QFile::permissions(path) & ownerGroupOther, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // Hidden is included so a leftover temporary file with a dot name would also be listed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("output.txt")});

    // Empty text still succeeds and truncates the file to zero bytes.
    QVERIFY(textfile::writeAtomic(path, QString()));
    QCOMPARE(bytesOf(path), QByteArray());
}

void TestTextFile::writeAtomicFailures()
{
    // Missing parent folders are not created, and writing over a folder fails.
    QVERIFY(!textfile::writeAtomic(m_dir.filePath(QStringLiteral("no/such/folder/a.txt")), QStringLiteral("x")));
    QVERIFY(!textfile::writeAtomic(m_dir.path(), QStringLiteral("x")));
}

void TestTextFile::toGbk_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("ok");
    QTest::newRow("empty") << QString() << QByteArray() << true;
    QTest::newRow("ascii") << "Total 12.50" << QByteArray("Total 12.50") << true;
    QTest::newRow("chinese") << QStringLiteral("收银台") << QByteArray("\xCA\xD5\xD2\xF8\xCC\xA8") << true;
    QTest::newRow("full-width yuan") << QStringLiteral("￥5") << QByteArray("\xA3\xA4" "5") << true;
    QTest::newRow("euro") << QStringLiteral("€") << QByteArray("\x80") << true;
    // Characters outside GBK become '?' while the rest is still encoded, and ok turns false.
    QTest::newRow("not in gbk") << QStringLiteral("a😀b") << QByteArray("a?b") << false;
    QTest::newRow("korean") << QStringLiteral("收한") << QByteArray("\xCA\xD5?") << false;
}

void TestTextFile::toGbk()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QFETCH(bool, ok);
    // Starts opposite to the expected value so the comparison proves toGbk wrote it.
    bool gotOk = !ok;
    QCOMPARE(textfile::toGbk(text, &gotOk), expected);
    QCOMPARE(gotOk, ok);
    // Only lossless rows can round-trip; a '?' would not decode back to the original character.
    if (ok)
        QCOMPARE(textfile::fromGbk(expected), text);
}

void TestTextFile::fromGbk_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("chinese") << QByteArray("\xC1\xAA\xCD\xA8") << QStringLiteral("联通");
    QTest::newRow("mixed") << QByteArray("a\xCA\xD5" "b") << QStringLiteral("a收b");
    QTest::newRow("invalid byte") << QByteArray("a\xFF" "b") << QStringLiteral("a\uFFFDb");
    // The ASCII byte after the lead stays its own character instead of being swallowed as a trail.
    QTest::newRow("invalid trail keeps ascii") << QByteArray("\xCA" "1") << QStringLiteral("\uFFFD1");
    QTest::newRow("cut at end") << QByteArray("a\xCA") << QStringLiteral("a\uFFFD");
    // Explicit lengths keep the NUL byte in both the input and the expected text.
    QTest::newRow("nul") << QByteArray("a\0b", 3) << QString::fromUtf16(u"a\0b", 3);
}

void TestTextFile::fromGbk()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(textfile::fromGbk(bytes), expected);
}

QTEST_APPLESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
