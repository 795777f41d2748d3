// "cash.ini" of the till without windows: defaults, how values are read (case, booleans, bad
// numbers, ranges, GBK), what the dialog's save writes and keeps, two writers at once, the
// virtual-key code table and the hot-key conflict check.
#include "common/inifile.h"
#include "common/textfile.h"
#include "platform/printers.h"
#include "tests/support/programfolder.h"
#include "till/settings/keycodes.h"
#include "till/settings/tillsettings.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QtTest>

#include <thread>

using namespace tl;
using namespace tl::till;

namespace {

// Available screen area handed to readIni by most tests. Placement defaults come from it: Left1
// 470 = (1920 - 980) / 2, Top1 200 = (1080 - 680) / 2, and the icon's left 1870 = 1920 - 50.
const QRect kScreen(0, 0, 1920, 1080);

// Flattens every field into a map keyed by its ini key name, so tests can compare any field by
// that name. QVariantMap keeps its keys sorted, so a field added to TillSettings must be added
// both here and in the defaults test, or the key-list comparison there fails.
QVariantMap asMap(const TillSettings& s)
{
    return {
        {"dazhe", s.dazhe}, {"dazheK", s.dazheK}, {"jifen", s.jifen}, {"jifenK", s.jifenK},
        {"shuliang", s.shuliang}, {"shuliangK", s.shuliangK}, {"dayin", s.dayin}, {"beijing", s.beijing},
        {"maxform", s.maxform}, {"guxian", s.guxian}, {"com", s.com}, {"bianju", s.bianju},
        {"onlyhotkey", s.onlyhotkey}, {"showIco", s.showIco}, {"dx", s.dx}, {"morethan", s.morethan},
        {"mobile", s.mobile}, {"payRemind", s.payRemind}, {"opt1", s.opt1}, {"opt2", s.opt2}, {"opt3", s.opt3},
        {"printer", s.printer}, {"paper", s.paper}, {"logo", s.logo}, {"QRcode", s.QRcode},
        {"bigtitle", s.bigtitle}, {"pic", s.pic}, {"F9", s.F9}, {"dianzicheng", s.dianzicheng},
        {"biaozhi", s.biaozhi}, {"shangpinSpin1", s.shangpinSpin1}, {"shangpinSpin2", s.shangpinSpin2},
        {"zhengshuSpin1", s.zhengshuSpin1}, {"zhengshuSpin2", s.zhengshuSpin2},
        {"xiaoshuSpin1", s.xiaoshuSpin1}, {"xiaoshuSpin2", s.xiaoshuSpin2}, {"maximized", s.maximized},
        {"Width", s.Width}, {"Height", s.Height}, {"Top1", s.Top1}, {"Left1", s.Left1},
        {"top", s.top}, {"left", s.left},
    };
}

// QVERIFY inside a helper only returns from this helper. The calling test goes on running, but the
// failure is still recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Lines of `section` (case-insensitive) in the file text.
QStringList sectionLines(const QString& text, const QString& section)
{
    QStringList out;
    bool in = false;
    // A line starting with '[' turns collection on or off, so every block whose header matches in
    // any case is collected. Blank lines are dropped. Lines are trimmed but not otherwise
    // filtered, so a ';' comment inside the section would be returned too.
    for (const QString& line : textfile::splitLines(text)) {
        const QString t = line.trimmed();
        if (t.startsWith('['))
            in = t.compare('[' + section + ']', Qt::CaseInsensitive) == 0;
        else if (in && !t.isEmpty())
            out << t;
    }
    return out;
}

}  // namespace

// QTest runs each private slot as a test function in declaration order. A slot named X_data
// supplies the rows that X fetches with QFETCH.
class TestTillSettings : public QObject {
    Q_OBJECT

private slots:
    // Installs a two-printer catalogue whose default is the second name. The defaults and the
    // "empty printer" row expect that default; cleanupTestCase clears the catalogue so no later
    // code sees it.
    void initTestCase() { platform::setPrinterCatalogue({"POS58", "收银机"}, "收银机"); }
    void cleanupTestCase() { platform::setPrinterCatalogue({}, {}); }

    void defaultsWithoutFile()
    {
        // A fresh program folder with no "cash.ini", so every value below comes from the built-in
        // defaults.
        test::ProgramFolder folder(false);
        const TillSettings s = readIni(folder.path(), kScreen);
        // The three key codes 109, 107 and 106 are the keypad -, + and * codes, per the keyCodes
        // rows. QRcode and pic default to fixed file names joined directly onto the folder path.
        const QVariantMap expected{
            {"dazhe", "-"}, {"dazheK", "109"}, {"jifen", "+"}, {"jifenK", "107"}, {"shuliang", "*"},
            {"shuliangK", "106"}, {"dayin", false}, {"beijing", false}, {"maxform", false}, {"guxian", false},
            {"com", 0}, {"bianju", 1}, {"onlyhotkey", false}, {"showIco", false}, {"dx", false},
            {"morethan", 100}, {"mobile", ""}, {"payRemind", false}, {"opt1", false}, {"opt2", false},
            {"opt3", false}, {"printer", "收银机"}, {"paper", 0}, {"logo", ""},
            {"QRcode", folder.path() + "torvqrcode.jpg"}, {"bigtitle", false}, {"pic", folder.path() + "bg.bmp"},
            {"F9", true}, {"dianzicheng", 0}, {"biaozhi", "20"}, {"shangpinSpin1", 3}, {"shangpinSpin2", 8},
            {"zhengshuSpin1", 9}, {"zhengshuSpin2", 10}, {"xiaoshuSpin1", 11}, {"xiaoshuSpin2", 12},
            {"maximized", false}, {"Width", 980}, {"Height", 680}, {"Top1", 200}, {"Left1", 470},
            {"top", 50}, {"left", 1870},
        };
        const QVariantMap actual = asMap(s);
        // Comparing the key lists first catches a field missing from, or extra in, asMap. The loop
        // then names the first key whose value differs.
        QCOMPARE(actual.keys(), expected.keys());
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(actual.value(it.key()) == it.value(), qPrintable(it.key()));
        QVERIFY(!QFile::exists(folder.file("cash.ini")));   // reading writes nothing

        // Copies the read settings into the running globals. The checks show the three key codes,
        // the printer name and the QR-code file passed through unchanged, and with all booleans at
        // their defaults each global flag is off.
        setRunningValues(s);
        QCOMPARE(DiscountKeyCode, QString("109"));
        QCOMPARE(PointsKeyCode, QString("107"));
        QCOMPARE(QuantityKeyCode, QString("106"));
        QVERIFY(!PrintOff);
        QVERIFY(!PoleDisplayOn);
        QVERIFY(!KeyboardOnly);
        QVERIFY(!TrayOnClose);
        QCOMPARE(PrinterName, QString("收银机"));
        QCOMPARE(QrCodeFile, folder.path() + "torvqrcode.jpg");
    }

    void valuesRead_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        // Each row writes one file text and checks one key. Key and section names match in any
        // case, and a saved "Qrcode" still fills the QRcode field.
        QTest::newRow("key case") << "[cash]\nWIDTH=1000" << "Width" << QVariant(1000);
        QTest::newRow("section case") << "[CASH]\nbianju=4" << "bianju" << QVariant(4);
        QTest::newRow("QRcode as Qrcode") << "[cash]\nQrcode=/img/qr.png" << "QRcode" << QVariant("/img/qr.png");
        // Any non-zero integer reads as true, including 2 and -1; 0 reads as false.
        QTest::newRow("boolean 2") << "[cash]\ndayin=2" << "dayin" << QVariant(true);
        QTest::newRow("boolean -1") << "[cash]\nguxian=-1" << "guxian" << QVariant(true);
        QTest::newRow("boolean 0") << "[cash]\nF9=0" << "F9" << QVariant(false);
        // Text that is not a number falls back to the key's default, as the next two rows show for
        // numbers. F9 defaults to true, so "no" still gives true.
        QTest::newRow("boolean text") << "[cash]\nF9=no" << "F9" << QVariant(true);
        QTest::newRow("bad number") << "[cash]\nbianju=abc" << "bianju" << QVariant(1);
        QTest::newRow("empty number") << "[cash]\nmorethan=" << "morethan" << QVariant(100);
        // A key in another section is ignored even when that section comes first and "cash" is
        // empty.
        QTest::newRow("other section") << "[till]\ndazhe=x\n[cash]\n" << "dazhe" << QVariant("-");
        // Captions are trimmed of blanks, including around a full-width character.
        QTest::newRow("caption kept") << "[cash]\ndazhe= ／ " << "dazhe" << QVariant("／");
        // bianju is kept in 0..10, so 25 becomes 10 and -3 becomes 0.
        QTest::newRow("bianju high") << "[cash]\nbianju=25" << "bianju" << QVariant(10);
        QTest::newRow("bianju low") << "[cash]\nbianju=-3" << "bianju" << QVariant(0);
        // com is kept in 0..2, morethan at most 10000, paper at most 2, and dianzicheng at least
        // 0.
        QTest::newRow("com high") << "[cash]\ncom=5" << "com" << QVariant(2);
        QTest::newRow("com none") << "[cash]\ncom=-1" << "com" << QVariant(0);
        QTest::newRow("morethan high") << "[cash]\nmorethan=20000" << "morethan" << QVariant(10000);
        QTest::newRow("paper high") << "[cash]\npaper=7" << "paper" << QVariant(2);
        QTest::newRow("scale mode low") << "[cash]\ndianzicheng=-1" << "dianzicheng" << QVariant(0);
        // Each of the six barcode position spins has its own range. A goods start below 3 becomes
        // 3 and a goods end above 10 becomes 10. An integer start above 11 becomes 11 and an
        // integer end above 13 becomes 13. A decimal start below 8 becomes 8, while a decimal end
        // of 13 is within range.
        QTest::newRow("goods start low") << "[cash]\nshangpinSpin1=1" << "shangpinSpin1" << QVariant(3);
        QTest::newRow("goods end high") << "[cash]\nshangpinSpin2=12" << "shangpinSpin2" << QVariant(10);
        QTest::newRow("integer start high") << "[cash]\nzhengshuSpin1=12" << "zhengshuSpin1" << QVariant(11);
        QTest::newRow("integer end high") << "[cash]\nzhengshuSpin2=40" << "zhengshuSpin2" << QVariant(13);
        QTest::newRow("decimal start low") << "[cash]\nxiaoshuSpin1=2" << "xiaoshuSpin1" << QVariant(8);
        QTest::newRow("decimal end in range") << "[cash]\nxiaoshuSpin2=13" << "xiaoshuSpin2" << QVariant(13);
        // biaozhi stays a string, so "21" is kept as text.
        QTest::newRow("scale flag") << "[cash]\nbiaozhi=21" << "biaozhi" << QVariant("21");
        // An empty printer name falls back to the catalogue default set in initTestCase; a name
        // outside the catalogue is kept as written.
        QTest::newRow("empty printer") << "[cash]\nprinter=" << "printer" << QVariant("收银机");
        QTest::newRow("printer kept") << "[cash]\nprinter=Kitchen" << "printer" << QVariant("Kitchen");
        // Width is capped at the screen width of 1920, and Height is raised to at least 300.
        QTest::newRow("width above screen") << "[cash]\nWidth=5000" << "Width" << QVariant(1920);
        QTest::newRow("height too small") << "[cash]\nHeight=20" << "Height" << QVariant(300);
        // With Left1 absent, the window is centred on the width that was read: (1920 - 1000) / 2 =
        // 460. The next row does the same vertically: (1080 - 480) / 2 = 300.
        QTest::newRow("centred on width read") << "[cash]\nWidth=1000" << "Left1" << QVariant(460);
        QTest::newRow("centred on height read") << "[cash]\nHeight=480" << "Top1" << QVariant(300);
        // Left1 is clipped to 0. Top1 3000 becomes 1080 - 680 = 400, so the window's bottom edge
        // stays on screen.
        QTest::newRow("left off screen") << "[cash]\nLeft1=-400" << "Left1" << QVariant(0);
        QTest::newRow("top off screen") << "[cash]\nTop1=3000" << "Top1" << QVariant(400);
        // The icon's left is pulled back to 1872, 48 short of the right edge. A negative top
        // becomes 0.
        QTest::newRow("icon right of screen") << "[cash]\nleft=5000" << "left" << QVariant(1872);
        QTest::newRow("icon above screen") << "[cash]\ntop=-10" << "top" << QVariant(0);
        QTest::newRow("maximised") << "[cash]\nmaximized=1" << "maximized" << QVariant(true);
    }

    // The file is written as UTF-8; GBK input has its own test. The contains check turns a
    // misspelt key in a row into a clear failure instead of a comparison against an empty
    // QVariant.
    void valuesRead()
    {
        QFETCH(QString, file);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        test::ProgramFolder folder(false);
        writeFile(folder.file("cash.ini"), file.toUtf8());
        const QVariantMap actual = asMap(readIni(folder.path(), kScreen));
        QVERIFY(actual.contains(key));
        QCOMPARE(actual.value(key), expected);
    }

    void placementOnScreenWithOffset()
    {
        // A screen whose available area does not start at (0, 0), e.g. below a top panel.
        test::ProgramFolder folder(false);
        // Screen origin (100, 40) with size 1280 x 760 and no "cash.ini", so the default 980 x 680
        // window is centred inside this area.
        const TillSettings s = readIni(folder.path(), QRect(100, 40, 1280, 760));
        // Offsets are (1280 - 980) / 2 = 150 and (760 - 680) / 2 = 40, each added to the area's
        // origin.
        QCOMPARE(QRect(s.Left1, s.Top1, s.Width, s.Height), QRect(100 + 150, 40 + 40, 980, 680));
        // The icon's left is the area's right edge, 1380, minus 50. Its top stays at 50 and is not
        // shifted by the area's y of 40.
        QCOMPARE(s.left, 100 + 1280 - 50);
        QCOMPARE(s.top, 50);
    }

    void gbkFileIsRead()
    {
        test::ProgramFolder folder(false);
        // CRLF line ends and GBK bytes. Backslashes in the logo path must come back unchanged,
        // with no escape handling.
        writeFile(folder.file("cash.ini"),
                  textfile::toGbk("[cash]\r\ndazhe=减\r\nlogo=D:\\图片\\标志.png\r\nprinter=收银机\r\n"));
        const TillSettings s = readIni(folder.path(), kScreen);
        QCOMPARE(s.dazhe, QString("减"));
        QCOMPARE(s.logo, QString("D:\\图片\\标志.png"));
        QCOMPARE(s.printer, QString("收银机"));
    }

    void saveWritesDialogKeysInOrder()
    {
        test::ProgramFolder folder(false);
        // Starts from defaults and sets a mix of values. The surrounding blanks in the three
        // captions test trimming on save.
        TillSettings s;
        s.dazhe = " a ";
        s.dazheK = "65";
        s.jifen = "b ";
        s.jifenK = "66";
        s.shuliang = " c";
        s.shuliangK = "67";
        s.guxian = true;
        s.com = 2;
        s.bianju = 4;
        s.dx = true;
        s.morethan = 250;
        s.mobile = "13800138000";
        s.opt3 = true;
        s.printer = "POS58";
        s.paper = 1;
        // logo is not one of the dialog's keys, so the save must leave it out of the file.
        s.logo = "/not/written/by/the/dialog.png";
        QVERIFY(saveDialogSettings(folder.path(), s));

        IniFile ini(folder.file("cash.ini"));
        // The section must hold exactly the dialog keys, in dialogKeys order, 23 of them. The
        // expected lines show booleans written as 0/1 and captions trimmed.
        QCOMPARE(ini.sectionKeys("cash"), dialogKeys());
        QCOMPARE(dialogKeys().size(), 23);
        const QStringList lines = sectionLines(textfile::read(folder.file("cash.ini")), "cash");
        QCOMPARE(lines, QStringList({"dazhe=a", "dazheK=65", "jifen=b", "jifenK=66", "shuliang=c", "shuliangK=67",
                                     "dayin=0", "beijing=0", "maxform=0", "guxian=1", "com=2", "bianju=4",
                                     "onlyhotkey=0", "showIco=0", "dx=1", "morethan=250", "mobile=13800138000",
                                     "payRemind=0", "opt1=0", "opt2=0", "opt3=1", "printer=POS58", "paper=1"}));
        // Reading the saved file back gives the trimmed caption, the port number and only the one
        // option that was set.
        const TillSettings back = readIni(folder.path(), kScreen);
        QCOMPARE(back.dazhe, QString("a"));
        QCOMPARE(back.com, 2);
        QVERIFY(back.opt3 && !back.opt1 && !back.opt2);
    }

    void saveKeepsOtherLinesAndOneLinePerKey()
    {
        test::ProgramFolder folder(false);
        // The file has a hand-written comment, an upper-case section and key, a second "dazhe"
        // line in the same section, a key the dialog does not know, and "dazhe" again in another
        // section.
        writeFile(folder.file("cash.ini"),
                  "; written by hand\r\n[CASH]\r\nDAZHE=x\r\nWIDTH=1000\r\nshangpinSpin1=4\r\nfuture=7\r\n"
                  "dazhe=y\r\n[other]\r\ndazhe=z\r\n");
        TillSettings s;
        s.dazhe = "/";
        s.dazheK = "191";
        QVERIFY(saveDialogSettings(folder.path(), s));

        const QString text = textfile::read(folder.file("cash.ini"));
        QVERIFY(text.startsWith("; written by hand\r\n"));   // line breaks of the file kept too
        const QStringList cash = sectionLines(text, "cash");
        // After the save, only one dazhe line remains in the section. It keeps the first spelling,
        // DAZHE, with the new value, and the later duplicate is gone.
        QCOMPARE(cash.filter(QRegularExpression("^dazhe=", QRegularExpression::CaseInsensitiveOption)),
                 QStringList{"DAZHE=/"});
        // Keys the dialog does not write keep their lines, and the other section is not touched.
        QVERIFY(cash.contains("WIDTH=1000"));
        QVERIFY(cash.contains("shangpinSpin1=4"));
        QVERIFY(cash.contains("future=7"));
        QCOMPARE(sectionLines(text, "other"), QStringList{"dazhe=z"});
        QCOMPARE(readIni(folder.path(), kScreen).Width, 1000);
    }

    void twoWritersLoseNoKey()
    {
        // The till saves its dialog while the back office saves its scale keys and the floating
        // icon writes its place: every key of all three ends up in the file.
        test::ProgramFolder folder(false);
        const QString path = folder.file("cash.ini");
        const QStringList scaleKeys{"dianzicheng", "biaozhi", "shangpinSpin1", "shangpinSpin2",
                                    "zhengshuSpin1", "zhengshuSpin2", "xiaoshuSpin1", "xiaoshuSpin2"};
        // Three threads each write 40 times to the same file; the file must end up holding every
        // writer's keys.
        constexpr int rounds = 40;
        std::atomic<int> failures{0};
        std::thread till([&] {
            for (int i = 0; i < rounds; ++i) {
                TillSettings s;
                // bianju cycles through 0..10, so the last round leaves 39 % 11 = 6.
                s.bianju = i % 11;
                if (!saveDialogSettings(folder.path(), s))
                    ++failures;
            }
        });
        std::thread backOffice([&] {
            IniFile ini(path);
            for (int i = 0; i < rounds; ++i) {
                // update runs the lambda with the IniFile and returns false if the write does not
                // succeed; each false counts as a failure.
                const bool ok = ini.update([&](IniFile& f) {
                    for (int k = 0; k < scaleKeys.size(); ++k)
                        f.writeInteger("cash", scaleKeys[k], k + 1);
                });
                if (!ok)
                    ++failures;
            }
        });
        std::thread icon([&] {
            IniFile ini(path);
            for (int i = 0; i < rounds; ++i)
                if (!ini.writeInteger("cash", "top", i) || !ini.writeInteger("cash", "left", i))
                    ++failures;
        });
        till.join();
        backOffice.join();
        icon.join();
        QCOMPARE(failures.load(), 0);

        IniFile ini(path);
        const QStringList keys = ini.sectionKeys("cash");
        // 23 dialog keys + 8 scale keys + 2 icon keys = 33. An exact count means a lost key and a
        // doubled key both fail.
        QCOMPARE(keys.size(), 23 + 8 + 2);
        for (const QString& k : dialogKeys() + scaleKeys + QStringList{"top", "left"})
            QVERIFY2(keys.contains(k), qPrintable(k));
        // Each writer's last value survives: bianju 6 from round 39, xiaoshuSpin2 = 7 + 1 = 8 as
        // the eighth scale key, and left 39.
        QCOMPARE(ini.readInteger("cash", "bianju", -1), (rounds - 1) % 11);
        QCOMPARE(ini.readInteger("cash", "xiaoshuSpin2", -1), 8);
        QCOMPARE(ini.readInteger("cash", "left", -1), rounds - 1);
    }

    void unwritableFileIsReported()
    {
        // A "cash.ini" that cannot be read back (here a folder of that name) is never written over.
        test::ProgramFolder folder(false);
        // A folder named "cash.ini" stands where the file should be.
        QVERIFY(QDir(folder.path()).mkdir("cash.ini"));
        // Both the dialog save and a single-key write return false, the folder is left in place,
        // and a read falls back to the default bianju of 1.
        QVERIFY(!saveDialogSettings(folder.path(), TillSettings{}));
        QVERIFY(!writeIniString(folder.path(), "logo", "/x.png"));
        QVERIFY(QFileInfo(folder.file("cash.ini")).isDir());
        QCOMPARE(readIni(folder.path(), kScreen).bianju, 1);
    }

    void keyCodes_data()
    {
        // Each row is a Qt key, whether it came from the keypad, the Windows virtual-key code the
        // program stores, and the caption shown for that code. The same Qt key gives different
        // codes on and off the keypad: 5 is 101 or 53, - is 109 or 189, / is 111 or 191.
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<int>("vk");
        QTest::addColumn<QString>("caption");
        QTest::newRow("F6") << int(Qt::Key_F6) << false << 117 << "F6";
        QTest::newRow("F1") << int(Qt::Key_F1) << false << 112 << "F1";
        QTest::newRow("F12") << int(Qt::Key_F12) << false << 123 << "F12";
        QTest::newRow("keypad *") << int(Qt::Key_Asterisk) << true << 106 << "*";
        QTest::newRow("keypad +") << int(Qt::Key_Plus) << true << 107 << "+";
        QTest::newRow("keypad -") << int(Qt::Key_Minus) << true << 109 << "-";
        QTest::newRow("keypad .") << int(Qt::Key_Period) << true << 110 << ".";
        QTest::newRow("keypad /") << int(Qt::Key_Slash) << true << 111 << "/";
        QTest::newRow("keypad 5") << int(Qt::Key_5) << true << 101 << "5";
        QTest::newRow("keypad 0") << int(Qt::Key_0) << true << 96 << "0";
        QTest::newRow("digit 5") << int(Qt::Key_5) << false << 53 << "5";
        QTest::newRow("letter") << int(Qt::Key_Q) << false << 81 << "Q";
        QTest::newRow("main -") << int(Qt::Key_Minus) << false << 189 << "-";
        QTest::newRow("main /") << int(Qt::Key_Slash) << false << 191 << "/";
        QTest::newRow("Enter") << int(Qt::Key_Return) << false << 13 << "Enter";
        QTest::newRow("Insert") << int(Qt::Key_Insert) << false << 45 << "Insert";
        QTest::newRow("PageDown") << int(Qt::Key_PageDown) << false << 34 << "PageDown";
        QTest::newRow("Delete") << int(Qt::Key_Delete) << false << 46 << "Delete";
    }

    void keyCodes()
    {
        QFETCH(int, qtKey);
        QFETCH(bool, keypad);
        QFETCH(int, vk);
        QFETCH(QString, caption);
        // Keypad keys are told apart by Qt::KeypadModifier, so the row's flag picks the modifier.
        const Qt::KeyboardModifiers mods = keypad ? Qt::KeypadModifier : Qt::NoModifier;
        QCOMPARE(keys::vkFromQt(qtKey, mods), vk);
        QCOMPARE(keys::vkCaption(vk), caption);
        // The reverse mapping must give back both the Qt key and the keypad flag, so a stored code
        // can be turned back into a key.
        const keys::QtKey back = keys::qtFromVk(vk);
        QCOMPARE(back.key, qtKey);
        QCOMPARE(back.keypad, keypad);
        const QKeyEvent press(QEvent::KeyPress, qtKey, mods);
        QVERIFY(keys::matches(press, QString::number(vk)));
        // The same key on (or off) the keypad is another key.
        const QKeyEvent other(QEvent::KeyPress, qtKey, keypad ? Qt::NoModifier : Qt::KeypadModifier);
        // The opposite form is only asserted not to match when it yields a different code; a key
        // that maps to the same code either way skips the check.
        if (keys::vkFromEvent(other) != vk)
            QVERIFY(!keys::matches(other, QString::number(vk)));
    }

    void otherKeyForms_data()
    {
        // Other Qt forms that must fold onto one code. Shift+8 arrives as '*' and still gives 56;
        // shifted '=' arrives as '+' and gives 187. Keypad Enter gives the same 13 as Return.
        // Keypad Home, sent when NumLock is off, gives 36, and a keypad decimal comma gives 110. A
        // key with no code gives 0.
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("vk");
        QTest::newRow("shifted digit") << int(Qt::Key_Asterisk) << int(Qt::ShiftModifier) << 56;
        QTest::newRow("shifted =") << int(Qt::Key_Plus) << int(Qt::ShiftModifier) << 187;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 13;
        QTest::newRow("keypad Home, NumLock off") << int(Qt::Key_Home) << int(Qt::KeypadModifier) << 36;
        QTest::newRow("keypad decimal comma") << int(Qt::Key_Comma) << int(Qt::KeypadModifier) << 110;
        QTest::newRow("lower-case letter key") << int(Qt::Key_A) << int(Qt::NoModifier) << 65;
        QTest::newRow("unknown key") << int(Qt::Key_Launch0) << int(Qt::NoModifier) << 0;
    }

    void otherKeyForms()
    {
        QFETCH(int, qtKey);
        QFETCH(int, modifiers);
        QFETCH(int, vk);
        QCOMPARE(keys::vkFromQt(qtKey, Qt::KeyboardModifiers(modifiers)), vk);
    }

    void codeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("vk");
        // Stored code text is trimmed before parsing. Non-numbers, empty text, 0 and 300 all give
        // NoKey.
        QTest::newRow("number") << "109" << 109;
        QTest::newRow("blanks") << " 106 " << 106;
        QTest::newRow("text") << "abc" << keys::NoKey;
        QTest::newRow("empty") << "" << keys::NoKey;
        QTest::newRow("zero") << "0" << keys::NoKey;
        QTest::newRow("too big") << "300" << keys::NoKey;
    }

    void codeText()
    {
        QFETCH(QString, text);
        QFETCH(int, vk);
        QCOMPARE(keys::vkFromText(text), vk);
        // A code that is not a key matches no key press.
        if (vk == keys::NoKey)
            QVERIFY(!keys::matches(QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier), text));
    }

    void hotKeyCheck_data()
    {
        // Each column holds a caption and a code text for one of the three hot keys.
        QTest::addColumn<QStringList>("discount");   // caption, code
        QTest::addColumn<QStringList>("points");
        QTest::addColumn<QStringList>("quantity");
        QTest::addColumn<int>("problem");
        QTest::addColumn<QString>("message");
        const int none = int(HotKeyProblem::None), caption = int(HotKeyProblem::SameCaption),
                  key = int(HotKeyProblem::SameKey), reserved = int(HotKeyProblem::ReservedKey);
        const QString conflict = "快捷键冲突，请修改设置";
        QTest::newRow("defaults") << QStringList{"-", "109"} << QStringList{"+", "107"} << QStringList{"*", "106"}
                                  << none << "";
        QTest::newRow("same caption, other codes")
            << QStringList{"-", "109"} << QStringList{"-", "189"} << QStringList{"*", "106"} << caption << conflict;
        // Captions are compared after trimming, so " -" clashes with "-".
        QTest::newRow("same caption after trimming")
            << QStringList{"-", "109"} << QStringList{"+", "107"} << QStringList{" -", "189"} << caption << conflict;
        // Captions "a" and "A" with the same code 65 are reported as SameKey, not SameCaption.
        QTest::newRow("same code, other captions")
            << QStringList{"a", "65"} << QStringList{"+", "107"} << QStringList{"A", "65"} << key << conflict;
        // Reserved keys are named in the message by the caption of their code, not by the caption
        // typed: the empty captions for F2 and Insert still give "F2" and "Insert".
        QTest::newRow("F2 taken by the till")
            << QStringList{"", "113"} << QStringList{"+", "107"} << QStringList{"*", "106"} << reserved
            << "F2是收银台的固定按键，不能设为快捷键，请修改设置";
        QTest::newRow("F11 taken by the till")
            << QStringList{"-", "109"} << QStringList{"F11", "122"} << QStringList{"*", "106"} << reserved
            << "F11是收银台的固定按键，不能设为快捷键，请修改设置";
        QTest::newRow("keypad / is the line discount")
            << QStringList{"/", "111"} << QStringList{"+", "107"} << QStringList{"*", "106"} << reserved
            << "/是收银台的固定按键，不能设为快捷键，请修改设置";
        QTest::newRow("Insert opens the drawer")
            << QStringList{"-", "109"} << QStringList{"+", "107"} << QStringList{"", "45"} << reserved
            << "Insert是收银台的固定按键，不能设为快捷键，请修改设置";
        // F6 may carry the discount, but F7 and F8 are the fixed quantity and member keys, so they
        // clash as SameKey; F10 is free.
        QTest::newRow("discount on F6, its own key")
            << QStringList{"F6", "117"} << QStringList{"+", "107"} << QStringList{"*", "106"} << none << "";
        QTest::newRow("discount on F7, the quantity key")
            << QStringList{"F7", "118"} << QStringList{"+", "107"} << QStringList{"*", "106"} << key << conflict;
        QTest::newRow("quantity on F8, the member key")
            << QStringList{"-", "109"} << QStringList{"+", "107"} << QStringList{"F8", "119"} << key << conflict;
        QTest::newRow("free function key")
            << QStringList{"-", "109"} << QStringList{"F10", "121"} << QStringList{"*", "106"} << none << "";
        // Two codes that match no key are not treated as the same key.
        QTest::newRow("codes that match no key")
            << QStringList{"-", "abc"} << QStringList{"+", "abc"} << QStringList{"*", "106"} << none << "";
    }

    void hotKeyCheck()
    {
        QFETCH(QStringList, discount);
        QFETCH(QStringList, points);
        QFETCH(QStringList, quantity);
        QFETCH(int, problem);
        QFETCH(QString, message);
        // checkHotKeys takes the three caption/code pairs in discount, points, quantity order.
        // hotKeyMessage turns its result into the text to show, which is empty when there is no
        // problem.
        const HotKeyCheck check =
            checkHotKeys({discount[0], discount[1]}, {points[0], points[1]}, {quantity[0], quantity[1]});
        QCOMPARE(int(check.problem), problem);
        QCOMPARE(hotKeyMessage(check), message);
    }
};

// QTEST_MAIN supplies main() for this class. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_MAIN(TestTillSettings)
#include "tst_tillsettings.moc"
