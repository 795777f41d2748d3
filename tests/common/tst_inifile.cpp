/*
 * Tests IniFile against real files, using a fresh temporary directory for each test and raw byte
 * helpers so that expected contents are exact. The tests cover lookups that ignore case, CR LF, LF
 * and CR line ends, four encodings and typed reads that fall back to the default. They also check
 * that writes edit the file in place, keeping comments, spelling and order, and that bad names or
 * values are refused without touching the file. The rest covers several objects and threads
 * sharing one file: a ".lock" file beside the settings serializes writers, and update() applies a
 * group of changes in one locked step.
 */
#include "common/inifile.h"
#include "tests/support/files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <thread>
#include <vector>
#include <unistd.h>

using tl::IniFile;

namespace {

using tl::test::bytesOf;
using tl::test::writeBytes;

// The section name most tests read and write.
const QString kCash = QStringLiteral("cash");

// A settings file as the Windows till left it: CR LF, comments, another section, keys in
// several spellings, a line the class does not understand.
const QByteArray kWindowsFile =
    "; written by hand\r\n"
    "[cash]\r\n"
    "Width=1024\r\n"
    "dayin = 1 \r\n"
    "Qrcode=D:\\shop\\qr.jpg\r\n"
    "garbage line\r\n"
    "\r\n"
    "[import]\r\n"
    "col1=barcode\r\n";

} // namespace

// init runs before every test, so each test starts with no settings file and no lock file.
class TestIniFile : public QObject {
    Q_OBJECT

private slots:
    void init();

    void missingFileGivesDefaults();
    void reads_data();
    void reads();
    void writes_data();
    void writes();
    void typedWritesReadBack();
    void deleteKey();
    void sectionKeys();
    void encodings_data();
    void encodings();
    void refusedWrites_data();
    void refusedWrites();
    void unreadableFileIsNotOverwritten();
    void newFilePermissions();

    void seesChangesOfOthers();
    void twoObjectsInterleaving();
    void concurrentWritersLoseNothing();
    void updateIsOneStep();
    void writeWaitsForLockThenGivesUp();
    void noLockFileLeftBehind();

private:
    QString m_path;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestIniFile::init()
{
    // Replacing the pointer destroys the previous QTemporaryDir, which removes that test's
    // directory.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("cash.ini"));
}

void TestIniFile::missingFileGivesDefaults()
{
    IniFile ini(m_path);
    QCOMPARE(ini.readString(kCash, QStringLiteral("dazheK"), QStringLiteral("109")), QStringLiteral("109"));
    QCOMPARE(ini.readInteger(kCash, QStringLiteral("bianju"), 1), 1);
    QCOMPARE(ini.readBool(kCash, QStringLiteral("F9"), true), true);
    QCOMPARE(ini.readBool(kCash, QStringLiteral("dayin"), false), false);
    QCOMPARE(ini.readFloat(kCash, QStringLiteral("x"), 2.5), 2.5);
    QCOMPARE(ini.sectionKeys(kCash), QStringList());
    // Deleting from a file that does not exist reports success.
    QVERIFY(ini.deleteKey(kCash, QStringLiteral("x")));
    QVERIFY(!QFile::exists(m_path)); // reading never creates the file
}

void TestIniFile::reads_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("type"); // s, i, b or f
    QTest::addColumn<QString>("def");
    QTest::addColumn<QString>("expected");

    const QByteArray f = kWindowsFile;
    QTest::newRow("exact") << f << "cash" << "Width" << "i" << "980" << "1024";
    // Both key and section names are matched without regard to case.
    QTest::newRow("key case") << f << "cash" << "width" << "i" << "980" << "1024";
    QTest::newRow("key case QRcode") << f << "cash" << "QRcode" << "s" << "" << "D:\\shop\\qr.jpg";
    QTest::newRow("section case") << f << "CASH" << "WIDTH" << "i" << "980" << "1024";
    // Blanks around the key and the value are trimmed, so "dayin = 1 " reads as 1.
    QTest::newRow("blanks around") << f << "cash" << "dayin" << "b" << "0" << "1";
    QTest::newRow("other section") << f << "import" << "col1" << "s" << "-" << "barcode";
    QTest::newRow("key of other section") << f << "cash" << "col1" << "s" << "-" << "-";
    QTest::newRow("missing key") << f << "cash" << "Height" << "i" << "680" << "680";
    QTest::newRow("missing section") << f << "other" << "Width" << "i" << "7" << "7";
    // A line without '=' is skipped, so its text is never a key.
    QTest::newRow("unknown line is no key") << f << "cash" << "garbage line" << "s" << "-" << "-";
    QTest::newRow("empty value") << QByteArray("[cash]\nmobile=\n") << "cash" << "mobile" << "s" << "x" << "";
    QTest::newRow("value with =") << QByteArray("[cash]\nk=a=b\n") << "cash" << "k" << "s" << "" << "a=b";
    QTest::newRow("comment not a key") << QByteArray("[cash]\n;k=1\n") << "cash" << ";k" << "s" << "-" << "-";
    QTest::newRow("key before any section") << QByteArray("k=1\n[cash]\n") << "cash" << "k" << "s" << "-" << "-";
    // With duplicates in one section, the first line wins.
    QTest::newRow("first of duplicates") << QByteArray("[cash]\nk=1\nK=2\n") << "cash" << "k" << "s" << "" << "1";
    // A repeated header continues the same section, so "b" in the later [Cash] block belongs to
    // cash.
    QTest::newRow("repeated section") << QByteArray("[cash]\na=1\n[x]\n[Cash]\nb=2\n") << "cash" << "b" << "s" << "" << "2";
    QTest::newRow("header with blanks") << QByteArray("  [ cash ]  \nk=1\n") << "cash" << "k" << "s" << "" << "1";
    // "[other" has no closing bracket, so it does not start a section and k stays in cash.
    QTest::newRow("unclosed header") << QByteArray("[cash]\n[other\nk=1\n") << "cash" << "k" << "s" << "" << "1";
    QTest::newRow("chinese key") << QByteArray("[cash]\n打印=是\n") << "cash" << "打印" << "s" << "" << "是";
    QTest::newRow("no final break") << QByteArray("[cash]\nk=1") << "cash" << "k" << "i" << "0" << "1";
    // A lone CR also ends a line.
    QTest::newRow("cr only") << QByteArray("[cash]\rk=3\r") << "cash" << "k" << "i" << "0" << "3";

    const QByteArray n = "[cash]\nv=%1\n";
    // Builds a one-key cash file whose value text is v.
    const auto num = [&](const char* v) { return QByteArray(n).replace("%1", v); };
    QTest::newRow("int") << num("12") << "cash" << "v" << "i" << "-1" << "12";
    QTest::newRow("int negative") << num("-3") << "cash" << "v" << "i" << "0" << "-3";
    QTest::newRow("int plus") << num("+5") << "cash" << "v" << "i" << "0" << "5";
    // An integer must use the whole text and fit in an int; trailing letters, a decimal point,
    // empty text and 99999999999 all give the default, while 2147483647 (INT_MAX) is read.
    QTest::newRow("int letters") << num("12abc") << "cash" << "v" << "i" << "-1" << "-1";
    QTest::newRow("int empty") << num("") << "cash" << "v" << "i" << "-1" << "-1";
    QTest::newRow("int decimal") << num("1.5") << "cash" << "v" << "i" << "-1" << "-1";
    QTest::newRow("int too large") << num("99999999999") << "cash" << "v" << "i" << "-1" << "-1";
    QTest::newRow("int max") << num("2147483647") << "cash" << "v" << "i" << "-1" << "2147483647";
    // Any nonzero integer reads as true (-1 and 2 included); non-numeric text gives the default,
    // as the "true" (default 0) and "yes" (default 1) rows show.
    QTest::newRow("bool 1") << num("1") << "cash" << "v" << "b" << "0" << "1";
    QTest::newRow("bool 0") << num("0") << "cash" << "v" << "b" << "1" << "0";
    QTest::newRow("bool -1") << num("-1") << "cash" << "v" << "b" << "0" << "1";
    QTest::newRow("bool 2") << num("2") << "cash" << "v" << "b" << "0" << "1";
    QTest::newRow("bool true text") << num("true") << "cash" << "v" << "b" << "0" << "0";
    QTest::newRow("bool junk default true") << num("yes") << "cash" << "v" << "b" << "1" << "1";
    QTest::newRow("float") << num("12.5") << "cash" << "v" << "f" << "0" << "12.5";
    QTest::newRow("float integer") << num("-3") << "cash" << "v" << "f" << "0" << "-3";
    // A comma is not a decimal separator, so "1,5" gives the default 9.
    QTest::newRow("float comma") << num("1,5") << "cash" << "v" << "f" << "9" << "9";
    QTest::newRow("float junk") << num("abc") << "cash" << "v" << "f" << "9" << "9";
}

void TestIniFile::reads()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, type);
    QFETCH(QString, def);
    QFETCH(QString, expected);
    QVERIFY(writeBytes(m_path, file));
    IniFile ini(m_path);
    // The type column picks the typed reader; for bools, "1" means true.
    if (type == u's')
        QCOMPARE(ini.readString(section, key, def), expected);
    else if (type == u'i')
        QCOMPARE(ini.readInteger(section, key, def.toInt()), expected.toInt());
    else if (type == u'b')
        QCOMPARE(ini.readBool(section, key, def == u'1'), expected == u'1');
    else
        QCOMPARE(ini.readFloat(section, key, def.toDouble()), expected.toDouble());
}

void TestIniFile::writes_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // A file that did not exist is created with LF line ends; existing files keep their CR LF.
    QTest::newRow("new file") << QByteArray() << "cash" << "Width" << "980" << QByteArray("[cash]\nWidth=980\n");
    // The stored key keeps its spelling and its line; only the value changes, and blanks around it
    // are dropped.
    QTest::newRow("existing key, other spelling") << kWindowsFile << "CASH" << "width" << "800"
        << QByteArray(kWindowsFile).replace("Width=1024", "Width=800");
    QTest::newRow("existing key with blanks") << kWindowsFile << "cash" << "DAYIN" << "0"
        << QByteArray(kWindowsFile).replace("dayin = 1 ", "dayin=0");
    QTest::newRow("QRcode written as Qrcode") << kWindowsFile << "cash" << "QRcode" << ""
        << QByteArray(kWindowsFile).replace("Qrcode=D:\\shop\\qr.jpg", "Qrcode=");
    // A new key goes right after the section's last key, before the blank line and the next
    // header, using the file's CR LF.
    QTest::newRow("new key after the section's last key") << kWindowsFile << "cash" << "Height" << "680"
        << QByteArray(kWindowsFile).replace("qr.jpg\r\n", "qr.jpg\r\nHeight=680\r\n");
    QTest::newRow("new key in last section") << kWindowsFile << "import" << "col2" << "name"
        << kWindowsFile + "col2=name\r\n";
    // A new section is added at the end after a blank line.
    QTest::newRow("new section") << kWindowsFile << "scale" << "biaozhi" << "20"
        << kWindowsFile + "\r\n[scale]\r\nbiaozhi=20\r\n";
    // In a section with no keys, the new key goes straight after the header, ahead of the comment.
    QTest::newRow("new key in empty section") << QByteArray("[cash]\n; note\n[b]\nx=1\n") << "cash" << "k" << "v"
        << QByteArray("[cash]\nk=v\n; note\n[b]\nx=1\n");
    // The first occurrence is updated and the duplicate in the repeated [CASH] block is removed,
    // so reads cannot find the old 2.
    QTest::newRow("duplicates collapse") << QByteArray("[cash]\nk=1\n[x]\n[CASH]\nK=2\nj=3\n") << "cash" << "k" << "9"
        << QByteArray("[cash]\nk=9\n[x]\n[CASH]\nj=3\n");
    QTest::newRow("same value") << QByteArray("[cash]\nk=1\n") << "cash" << "K" << "1" << QByteArray("[cash]\nk=1\n");
    // "top" sits before any header and is not part of cash, so a separate top=2 is added under
    // [cash].
    QTest::newRow("keys before sections kept") << QByteArray("top=1\n[cash]\n") << "cash" << "top" << "2"
        << QByteArray("top=1\n[cash]\ntop=2\n");
    QTest::newRow("no final break") << QByteArray("[cash]\na=1") << "cash" << "b" << "2" << QByteArray("[cash]\na=1\nb=2\n");
    QTest::newRow("chinese value") << QByteArray() << "cash" << "printer" << "收银打印机"
        << QByteArray("[cash]\nprinter=收银打印机\n");
    // Section and key names are trimmed before they are written or matched.
    QTest::newRow("names trimmed") << QByteArray() << " cash " << " k " << "v" << QByteArray("[cash]\nk=v\n");
}

void TestIniFile::writes()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    if (!before.isEmpty())
        QVERIFY(writeBytes(m_path, before));
    IniFile ini(m_path);
    QVERIFY(ini.writeString(section, key, value));
    // The value is checked in the bytes, through the same object and through a fresh object, so
    // both any cached state and the file must agree.
    QCOMPARE(bytesOf(m_path), after);
    QCOMPARE(ini.readString(section, key, QStringLiteral("?")), value);
    QCOMPARE(IniFile(m_path).readString(section, key, QStringLiteral("?")), value);
}

void TestIniFile::typedWritesReadBack()
{
    IniFile ini(m_path);
    QVERIFY(ini.writeBool(kCash, QStringLiteral("dayin"), true));
    QVERIFY(ini.writeBool(kCash, QStringLiteral("guxian"), false));
    QVERIFY(ini.writeInteger(kCash, QStringLiteral("com"), -1));
    // 0.1+0.2 is 0.30000000000000004 as a double and is expected on disk as "0.3"; 1e15 is written
    // without an exponent.
    QVERIFY(ini.writeFloat(kCash, QStringLiteral("rate"), 0.1 + 0.2));
    QVERIFY(ini.writeFloat(kCash, QStringLiteral("big"), 1e15));
    // Bools are stored as 1 and 0.
    QCOMPARE(bytesOf(m_path), QByteArray("[cash]\ndayin=1\nguxian=0\ncom=-1\nrate=0.3\nbig=1000000000000000\n"));
    QCOMPARE(ini.readBool(kCash, QStringLiteral("dayin"), false), true);
    QCOMPARE(ini.readBool(kCash, QStringLiteral("guxian"), true), false);
    QCOMPARE(ini.readInteger(kCash, QStringLiteral("com"), 0), -1);
    QCOMPARE(ini.readFloat(kCash, QStringLiteral("rate"), 0), 0.3);
    QCOMPARE(ini.readFloat(kCash, QStringLiteral("big"), 0), 1e15);
}

void TestIniFile::deleteKey()
{
    // Key b appears as B=2 in cash and again as b=4 in the repeated [CASH] block; [x] has its own
    // b=3.
    QVERIFY(writeBytes(m_path, "[cash]\r\na=1\r\n;c\r\nB=2\r\n[x]\r\nb=3\r\n[CASH]\r\nb=4\r\n"));
    IniFile ini(m_path);
    QVERIFY(ini.deleteKey(QStringLiteral("Cash"), QStringLiteral("b")));
    // Every line of the key goes, so no older value comes back; other sections keep theirs.
    QCOMPARE(bytesOf(m_path), QByteArray("[cash]\r\na=1\r\n;c\r\n[x]\r\nb=3\r\n[CASH]\r\n"));
    QCOMPARE(ini.readString(kCash, QStringLiteral("b"), QStringLiteral("-")), QStringLiteral("-"));
    QCOMPARE(ini.readString(QStringLiteral("x"), QStringLiteral("b"), QStringLiteral("-")), QStringLiteral("3"));
    // Deleting a key that is absent succeeds and leaves the bytes as they were.
    QVERIFY(ini.deleteKey(kCash, QStringLiteral("none")));
    QCOMPARE(bytesOf(m_path), QByteArray("[cash]\r\na=1\r\n;c\r\n[x]\r\nb=3\r\n[CASH]\r\n"));
}

void TestIniFile::sectionKeys()
{
    // The repeated [CASH] adds "width", which duplicates Width when case is ignored, and a new
    // Height.
    QVERIFY(writeBytes(m_path, kWindowsFile + "[CASH]\r\nwidth=1\r\nHeight=2\r\n"));
    IniFile ini(m_path);
    // Keys come in file order with their first spelling; the duplicate width is listed once.
    QCOMPARE(ini.sectionKeys(QStringLiteral("Cash")),
             (QStringList{QStringLiteral("Width"), QStringLiteral("dayin"), QStringLiteral("Qrcode"), QStringLiteral("Height")}));
    QCOMPARE(ini.sectionKeys(QStringLiteral("import")), QStringList{QStringLiteral("col1")});
    QCOMPARE(ini.sectionKeys(QStringLiteral("none")), QStringList());
}

void TestIniFile::encodings_data()
{
    QTest::addColumn<QByteArray>("file");
    const QString text = QStringLiteral("; 收银台设置\r\n[cash]\r\nprinter=收银打印机\r\n");
    // The mark is FF FE, then each character is written low byte first and high byte second.
    QByteArray le("\xFF\xFE");
    for (QChar c : text)
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    // This row has no byte-order mark, unlike the marked UTF-8 and UTF-16 rows.
    QTest::newRow("gbk") << QByteArray("; \xCA\xD5\xD2\xF8\xCC\xA8\xC9\xE8\xD6\xC3\r\n[cash]\r\nprinter="
                                       "\xCA\xD5\xD2\xF8\xB4\xF2\xD3\xA1\xBB\xFA\r\n");
    QTest::newRow("utf-8") << text.toUtf8();
    QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QTest::newRow("utf-16 le") << le;
}

// Any encoding is read; the file is written back as UTF-8 with its comment intact.
void TestIniFile::encodings()
{
    QFETCH(QByteArray, file);
    QVERIFY(writeBytes(m_path, file));
    IniFile ini(m_path);
    QCOMPARE(ini.readString(kCash, QStringLiteral("printer"), QString()), QStringLiteral("收银打印机"));
    QVERIFY(ini.writeInteger(kCash, QStringLiteral("paper"), 1));
    // Whatever the input encoding, the file comes back as UTF-8 with no mark and with its CR LF
    // kept.
    QCOMPARE(bytesOf(m_path), QStringLiteral("; 收银台设置\r\n[cash]\r\nprinter=收银打印机\r\npaper=1\r\n").toUtf8());
}

void TestIniFile::refusedWrites_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // Each row would break the line structure or make an unreadable entry: CR or LF anywhere, '='
    // in a key, a key starting with ';' or '[', a blank key, ']' in a section, or an empty
    // section.
    QTest::newRow("line break in value") << "cash" << "mobile" << "1\n[cash]\ndayin=1";
    QTest::newRow("cr in value") << "cash" << "mobile" << "1\rx=2";
    QTest::newRow("= in key") << "cash" << "a=b" << "1";
    QTest::newRow("line break in key") << "cash" << "a\nb" << "1";
    QTest::newRow("comment key") << "cash" << ";a" << "1";
    QTest::newRow("section-like key") << "cash" << "[a]" << "1";
    QTest::newRow("empty key") << "cash" << "  " << "1";
    QTest::newRow("] in section") << "ca]sh" << "a" << "1";
    QTest::newRow("empty section") << "" << "a" << "1";
    QTest::newRow("line break in section") << "cash\n[x" << "a" << "1";
}

void TestIniFile::refusedWrites()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QVERIFY(writeBytes(m_path, kWindowsFile));
    IniFile ini(m_path);
    // A refused write returns false and leaves the file byte for byte as it was.
    QVERIFY(!ini.writeString(section, key, value));
    QCOMPARE(bytesOf(m_path), kWindowsFile);
    // Inside update() the refused write is reported and the others are kept.
    QVERIFY(!ini.update([&](IniFile& f) {
        QVERIFY(f.writeString(kCash, QStringLiteral("ok"), QStringLiteral("1")));
        QVERIFY(!f.writeString(section, key, value));
    }));
    QCOMPARE(bytesOf(m_path), QByteArray(kWindowsFile).replace("qr.jpg\r\n", "qr.jpg\r\nok=1\r\n"));
}

void TestIniFile::unreadableFileIsNotOverwritten()
{
    // A path that is a folder cannot be read: nothing may be written in its place.
    const QString folder = m_dir->filePath(QStringLiteral("dir.ini"));
    QVERIFY(QDir().mkdir(folder));
    IniFile dirIni(folder);
    QVERIFY(!dirIni.writeString(kCash, QStringLiteral("a"), QStringLiteral("1")));
    QVERIFY(QFileInfo(folder).isDir());

    // Root ignores permission bits, so the write-only case below could not fail.
    if (::geteuid() == 0)
        QSKIP("file permissions do not hold for root");
    QVERIFY(writeBytes(m_path, kWindowsFile));
    // The write-only file cannot be read, so the read gives the default 5 and the write is refused
    // rather than replacing the content with only the new key.
    QVERIFY(QFile::setPermissions(m_path, QFile::WriteOwner));
    IniFile ini(m_path);
    QCOMPARE(ini.readInteger(kCash, QStringLiteral("Width"), 5), 5);
    QVERIFY(!ini.writeString(kCash, QStringLiteral("a"), QStringLiteral("1")));
    // Read permission is restored so bytesOf can check the file and the temporary directory can be
    // removed.
    QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(bytesOf(m_path), kWindowsFile);
}

// Both programs (possibly started differently) must be able to read the file the other created.
void TestIniFile::newFilePermissions()
{
    // umask can only be read by setting it, so it is set to 0 and at once restored.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    IniFile ini(m_path);
    QVERIFY(ini.writeBool(kCash, QStringLiteral("dx"), true));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(m_path).constData(), &st), 0);
    // With umask 022 the file is expected to be 0644.
    QCOMPARE(st.st_mode & 0777, 0666 & ~mask);
}

void TestIniFile::seesChangesOfOthers()
{
    IniFile ini(m_path);
    QCOMPARE(ini.readInteger(kCash, QStringLiteral("Width"), 980), 980);

    // Another program writes.
    QVERIFY(IniFile(m_path).writeInteger(kCash, QStringLiteral("width"), 1024));
    // Each read checks the file again, so another object's write shows without reopening.
    QCOMPARE(ini.readInteger(kCash, QStringLiteral("Width"), 980), 1024);

    // A hand edit in place, same size, right after the last read.
    QVERIFY(writeBytes(m_path, "[cash]\nwidth=1280\n"));
    // Both edits keep the file the same size, so the object notices the change without relying on
    // a change in size.
    QCOMPARE(ini.readInteger(kCash, QStringLiteral("Width"), 980), 1280);
    QVERIFY(writeBytes(m_path, "[cash]\nwidth=1366\n"));
    QCOMPARE(ini.readInteger(kCash, QStringLiteral("Width"), 980), 1366);

    QVERIFY(QFile::remove(m_path));
    // Once the file is gone, reads give defaults again.
    QCOMPARE(ini.readInteger(kCash, QStringLiteral("Width"), 980), 980);
}

// The till and the back office each hold their own object; neither may drop the other's keys.
void TestIniFile::twoObjectsInterleaving()
{
    QVERIFY(writeBytes(m_path, kWindowsFile));
    IniFile till(m_path);
    IniFile office(m_path);
    QCOMPARE(till.readInteger(kCash, QStringLiteral("Width"), 0), 1024);
    QCOMPARE(office.readString(kCash, QStringLiteral("biaozhi"), QStringLiteral("20")), QStringLiteral("20"));

    QVERIFY(till.writeInteger(kCash, QStringLiteral("Width"), 800));
    QVERIFY(office.writeString(kCash, QStringLiteral("biaozhi"), QStringLiteral("21")));
    QVERIFY(till.writeInteger(kCash, QStringLiteral("Height"), 600));
    QVERIFY(office.writeInteger(kCash, QStringLiteral("dianzicheng"), 1));
    QVERIFY(till.update([](IniFile& f) {
        f.writeBool(kCash, QStringLiteral("maximized"), false);
        f.writeInteger(kCash, QStringLiteral("Top1"), 10);
    }));
    QVERIFY(office.deleteKey(QStringLiteral("import"), QStringLiteral("col1")));

    // The same checks run on both held objects and on a fresh one; nullptr selects the fresh
    // object.
    for (const IniFile* ini : std::initializer_list<const IniFile*>{&till, &office, nullptr}) {
        IniFile fresh(m_path);
        const IniFile& r = ini ? *ini : fresh;
        QCOMPARE(r.readInteger(kCash, QStringLiteral("width"), 0), 800);
        QCOMPARE(r.readInteger(kCash, QStringLiteral("height"), 0), 600);
        QCOMPARE(r.readString(kCash, QStringLiteral("biaozhi"), QString()), QStringLiteral("21"));
        QCOMPARE(r.readInteger(kCash, QStringLiteral("dianzicheng"), 0), 1);
        QCOMPARE(r.readInteger(kCash, QStringLiteral("top1"), 0), 10);
        QCOMPARE(r.readBool(kCash, QStringLiteral("maximized"), true), false);
        QCOMPARE(r.readString(kCash, QStringLiteral("Qrcode"), QString()), QStringLiteral("D:\\shop\\qr.jpg"));
        QCOMPARE(r.readString(QStringLiteral("import"), QStringLiteral("col1"), QStringLiteral("-")), QStringLiteral("-"));
    }
    // Width keeps its spelling and line, and the leading comment survives every write.
    QVERIFY(bytesOf(m_path).startsWith("; written by hand\r\n[cash]\r\nWidth=800\r\n"));
}

// Two writers at the same time, each with its own object: every key arrives and a counter
// incremented inside update() counts every increment.
void TestIniFile::concurrentWritersLoseNothing()
{
    constexpr int kWrites = 60;
    std::atomic<int> failures{0};
    const auto writer = [&](const QString& prefix) {
        IniFile ini(m_path);
        for (int i = 0; i < kWrites; ++i) {
            if (!ini.writeInteger(kCash, prefix + QString::number(i), i))
                ++failures;
            // The read and the increment happen inside one update, so no other writer can slip in
            // between them.
            const bool ok = ini.update([](IniFile& f) {
                f.writeInteger(kCash, QStringLiteral("counter"), f.readInteger(kCash, QStringLiteral("counter"), 0) + 1);
            });
            if (!ok)
                ++failures;
        }
    };
    // Four writers: while one removes the lock file as it finishes, one may wait on that file and
    // another create a new one.
    const QStringList prefixes = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    std::vector<std::thread> writers;
    for (const QString& prefix : prefixes)
        writers.emplace_back(writer, prefix);
    for (std::thread& t : writers)
        t.join();
    QCOMPARE(failures.load(), 0);

    IniFile ini(m_path);
    // 4 writers with 60 increments each give 240.
    QCOMPARE(ini.readInteger(kCash, QStringLiteral("counter"), 0), int(prefixes.size()) * kWrites);
    // 240 numbered keys plus "counter" make 241.
    QCOMPARE(ini.sectionKeys(kCash).size(), prefixes.size() * kWrites + 1);
    for (int i = 0; i < kWrites; ++i)
        for (const QString& prefix : prefixes)
            QCOMPARE(ini.readInteger(kCash, prefix + QString::number(i), -1), i);
    // The last writer to finish removes the lock file.
    QVERIFY(!QFile::exists(m_path + QStringLiteral(".lock")));
}

// The lock file beside the settings file is gone after every write, whether it changed the file,
// changed nothing or was refused; one left by a program that was killed while it wrote is taken
// over and removed. (A waiter that gives up leaves the holder's: writeWaitsForLockThenGivesUp.)
void TestIniFile::noLockFileLeftBehind()
{
    // The lock file name is the settings path plus ".lock".
    const QString lockFile = m_path + QStringLiteral(".lock");
    IniFile ini(m_path);
    QVERIFY(ini.deleteKey(kCash, QStringLiteral("none")));
    QVERIFY(!QFile::exists(lockFile));
    QVERIFY(ini.writeInteger(kCash, QStringLiteral("Width"), 800));
    QVERIFY(!QFile::exists(lockFile));
    QVERIFY(ini.update([](IniFile& f) { f.writeInteger(kCash, QStringLiteral("Width"), 800); }));
    QVERIFY(!QFile::exists(lockFile));
    QVERIFY(!ini.writeString(kCash, QStringLiteral("bad=key"), QStringLiteral("1")));
    QVERIFY(!QFile::exists(lockFile));

    IniFile waiter(m_path);
    // An empty lock file with no process holding it stands for one left by a killed program; the
    // write must take it over.
    QVERIFY(writeBytes(lockFile, ""));
    QVERIFY(waiter.writeInteger(kCash, QStringLiteral("Height"), 600));
    QVERIFY(!QFile::exists(lockFile));
    QCOMPARE(ini.readInteger(kCash, QStringLiteral("height"), 0), 600);
}

void TestIniFile::updateIsOneStep()
{
    QVERIFY(writeBytes(m_path, kWindowsFile));
    IniFile ini(m_path);
    IniFile other(m_path);
    QVERIFY(ini.update([&](IniFile& f) {
        f.writeInteger(kCash, QStringLiteral("Width"), 640);
        f.writeString(kCash, QStringLiteral("new"), QStringLiteral("x"));
        f.deleteKey(kCash, QStringLiteral("dayin"));
        // Reads inside see the pending changes; the file does not have them yet.
        QCOMPARE(f.readInteger(kCash, QStringLiteral("width"), 0), 640);
        QCOMPARE(f.readString(kCash, QStringLiteral("new"), QString()), QStringLiteral("x"));
        QCOMPARE(f.readBool(kCash, QStringLiteral("dayin"), false), false);
        // Width, dayin and Qrcode, minus dayin and plus new, leave 3 keys.
        QCOMPARE(f.sectionKeys(kCash).size(), 3);
        // The other object reads the file, which still holds the old 1024.
        QCOMPARE(other.readInteger(kCash, QStringLiteral("width"), 0), 1024);
        // The nested update succeeds, and its write reaches the file with the outer one, as the
        // reads below show.
        QVERIFY(f.update([](IniFile& g) { g.writeInteger(kCash, QStringLiteral("nested"), 1); }));
    }));
    QCOMPARE(other.readInteger(kCash, QStringLiteral("width"), 0), 640);
    QCOMPARE(other.readInteger(kCash, QStringLiteral("nested"), 0), 1);
    QCOMPARE(other.readBool(kCash, QStringLiteral("dayin"), false), false);

    // An update that changes nothing leaves the file untouched.
    const QByteArray before = bytesOf(m_path);
    // The same inode afterwards shows the file was not replaced.
    struct stat st1 {}, st2 {};
    ::stat(QFile::encodeName(m_path).constData(), &st1);
    QVERIFY(ini.update([](IniFile& f) { f.writeInteger(kCash, QStringLiteral("Width"), 640); }));
    ::stat(QFile::encodeName(m_path).constData(), &st2);
    QCOMPARE(st2.st_ino, st1.st_ino);
    QCOMPARE(bytesOf(m_path), before);

    // An exception inside leaves the file as it was and the object usable.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, ini.update([](IniFile& f) {
        f.writeInteger(kCash, QStringLiteral("Width"), 1);
        throw std::runtime_error("stop");
    }));
    QCOMPARE(bytesOf(m_path), before);
    // The next write succeeds, so the object and the lock are usable again.
    QVERIFY(ini.writeInteger(kCash, QStringLiteral("Width"), 2));
    QCOMPARE(other.readInteger(kCash, QStringLiteral("width"), 0), 2);
}

// While one object holds the lock another one waits; when it is held too long, the write
// reports failure instead of hanging the program.
void TestIniFile::writeWaitsForLockThenGivesUp()
{
    IniFile holder(m_path);
    IniFile waiter(m_path);
    QElapsedTimer timer;
    bool waited = false;
    // The holder keeps the lock for the whole lambda, so the waiter's write from this same thread
    // cannot finish until it gives up.
    QVERIFY(holder.update([&](IniFile& f) {
        f.writeString(kCash, QStringLiteral("held"), QStringLiteral("1"));
        timer.start();
        waited = !waiter.writeString(kCash, QStringLiteral("late"), QStringLiteral("1"));
        QVERIFY(QFile::exists(m_path + QStringLiteral(".lock")));   // still the holder's
    }));
    QVERIFY(waited);
    QVERIFY(!QFile::exists(m_path + QStringLiteral(".lock")));
    // The waiter tries for at least 2.5 s before reporting failure.
    QVERIFY(timer.elapsed() >= 2500);
    // After the holder's update ends, the waiter reads the committed value.
    QCOMPARE(waiter.readString(kCash, QStringLiteral("held"), QString()), QStringLiteral("1"));
    QCOMPARE(waiter.readString(kCash, QStringLiteral("late"), QStringLiteral("-")), QStringLiteral("-"));

    // A lock released soon is waited for.
    std::thread t;
    QVERIFY(holder.update([&](IniFile&) {
        // The thread's write blocks on the holder's lock and succeeds once this update returns
        // after about 200 ms.
        t = std::thread([&] { waited = waiter.writeString(kCash, QStringLiteral("late"), QStringLiteral("2")); });
        QThread::msleep(200);
    }));
    t.join();
    QVERIFY(waited);
    QCOMPARE(holder.readString(kCash, QStringLiteral("late"), QString()), QStringLiteral("2"));
}

// No application object is created; the tests only touch files and threads.
QTEST_APPLESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
