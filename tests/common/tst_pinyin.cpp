/*
 * Checks the pinyin helpers against fixed rows. PinyinInitials swaps each ideograph in
 * U+4E00..U+9FA5 for the initial of its first reading and keeps every other UTF-16 unit.
 * PinyinOfChar gives one or all initials of a character. PinyinLookup reads a flat table of three
 * slots per ideograph. IsGB2312Text is expected to pass only ASCII and the hanzi from B0A1 to
 * D7F9. Each _data slot feeds its rows to the slot of the same name through QFETCH.
 */
#include "common/pinyin.h"

#include <QtTest>

class TestPinyin : public QObject
{
    Q_OBJECT

private slots:
    void initials_data();
    void initials();
    void ofChar_data();
    void ofChar();
    void lookup_data();
    void lookup();
    void tableInvariants();
    void gb2312_data();
    void gb2312();
};

void TestPinyin::initials_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("goods name") << u"可口可乐500ml"_qs << u"kkkl500ml"_qs;
    QTest::newRow("full-width letters") << u"ＡＢ"_qs << u"ＡＢ"_qs;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("ascii kept as is") << u"Coke 1.25L"_qs << u"Coke 1.25L"_qs;
    QTest::newRow("fixed readings") << u"中国行长乐"_qs << u"zgxcl"_qs;
    // 一 is U+4E00 and 龥 is U+9FA5, the two ends of the mapped range.
    QTest::newRow("first and last of range") << u"一龥"_qs << u"yy"_qs;
    // One code point below and one above the range; both come back unchanged.
    QTest::newRow("just outside range") << u"\u4DFF\u9FA6"_qs << u"\u4DFF\u9FA6"_qs;
    QTest::newRow("punctuation kept") << u"雪碧（大）"_qs << u"xb（d）"_qs;
    // The emoji is two surrogate units, both outside the range, so both pass through.
    QTest::newRow("surrogate pair kept") << u"茶🍵"_qs << u"c🍵"_qs;
    // A character with no reading still gives a letter, because tableInvariants requires slot 1 of
    // every ideograph to be a letter.
    QTest::newRow("no-reading fallback") << u"兙桛"_qs << u"sx"_qs;
}

void TestPinyin::initials()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(PinyinInitials(text), expected);
}

void TestPinyin::ofChar_data()
{
    QTest::addColumn<QChar>("c");
    QTest::addColumn<bool>("firstOnly");
    QTest::addColumn<QString>("expected");

    QTest::newRow("长 first") << QChar(u'长') << true << u"c"_qs;
    // With firstOnly false, every non-blank slot is joined in order, so 长 gives c then z.
    QTest::newRow("长 all") << QChar(u'长') << false << u"cz"_qs;
    QTest::newRow("行 all") << QChar(u'行') << false << u"xh"_qs;
    QTest::newRow("乐 all") << QChar(u'乐') << false << u"ly"_qs;
    QTest::newRow("中 all, one letter") << QChar(u'中') << false << u"z"_qs;
    QTest::newRow("吕 ü reading") << QChar(u'吕') << true << u"l"_qs;
    QTest::newRow("女 ü reading") << QChar(u'女') << true << u"n"_qs;
    QTest::newRow("ascii") << QChar(u'A') << true << u"A"_qs;
    QTest::newRow("full-width comma") << QChar(u'，') << false << u"，"_qs;
}

void TestPinyin::ofChar()
{
    QFETCH(QChar, c);
    QFETCH(bool, firstOnly);
    QFETCH(QString, expected);
    QCOMPARE(PinyinOfChar(c, firstOnly), expected);
}

void TestPinyin::lookup_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");

    QTest::newRow("一 slot 1") << 0 << u"y"_qs;
    QTest::newRow("一 blank slot 2") << 1 << u" "_qs;
    QTest::newRow("丁 slot 2") << 4 << u"z"_qs;
    // The offset is 0x177F = 6015, times 3 is 18045, which is the first slot of 长.
    QTest::newRow("长 slot 1") << (0x957F - 0x4E00) * 3 << u"c"_qs;
    QTest::newRow("negative") << -1 << QString();
    // There are 0x9FA5 − 0x4E00 + 1 = 20902 ideographs and 3 slots each, so 62706 slots; index
    // 62706 is the first one out of range.
    QTest::newRow("one past end") << 62706 << QString();
}

void TestPinyin::lookup()
{
    QFETCH(int, index);
    QFETCH(QString, expected);
    QCOMPARE(PinyinLookup(index), expected);
}

// Every ideograph has one of the 23 initials first; further slots hold other letters of
// that set, each once, with blanks only at the end.
void TestPinyin::tableInvariants()
{
    const QString letters = u"abcdefghjklmnopqrstwxyz"_qs;
    QVERIFY(!PinyinLookup(62705).isEmpty());
    for (int u = 0x4E00; u <= 0x9FA5; ++u) {
        const int at = (u - 0x4E00) * 3;
        const QString s1 = PinyinLookup(at), s2 = PinyinLookup(at + 1), s3 = PinyinLookup(at + 2);
        const QString where = QString::number(u, 16);
        QVERIFY2(s1.size() == 1 && letters.contains(s1), qPrintable(where));
        QVERIFY2(s2 == u" "_qs || (s2.size() == 1 && letters.contains(s2) && s2 != s1), qPrintable(where));
        // A letter in slot 3 needs slot 2 to be a letter too, so blanks can only trail.
        QVERIFY2(s3 == u" "_qs || (s3.size() == 1 && letters.contains(s3) && s3 != s1 && s3 != s2
                                   && s2 != u" "_qs),
                 qPrintable(where));
        // Called without firstOnly, PinyinOfChar must return slot 1 for every ideograph.
        QCOMPARE(PinyinOfChar(QChar(char16_t(u))), s1);
    }
}

void TestPinyin::gb2312_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");

    QTest::newRow("empty") << QString() << true;
    QTest::newRow("ascii") << u"Coca-Cola 500ml #1"_qs << true;
    QTest::newRow("中国") << u"中国"_qs << true;
    QTest::newRow("ascii and hanzi") << u"可口可乐500ml"_qs << true;
    QTest::newRow("lowest code 啊 B0A1") << u"啊"_qs << true;
    QTest::newRow("highest code 座 D7F9") << u"座"_qs << true;
    QTest::newRow("full-width comma A3AC") << u"，"_qs << false;
    QTest::newRow("comma after hanzi") << u"中国，"_qs << false;
    QTest::newRow("middle dot A1A4") << u"·"_qs << false;
    QTest::newRow("kana A4A2") << u"あ"_qs << false;
    // D8A1 is the first code after D7F9, so it is rejected.
    QTest::newRow("level-2 hanzi 亍 D8A1") << u"亍"_qs << false;
    QTest::newRow("GBK-only 镕 E946") << u"朱镕基"_qs << false;
    // Inside 0xB0A1..0xD7F9 as a number, but a GBK addition (second byte below 0xA1).
    QTest::newRow("GBK-only 谞 D7A0") << u"谞"_qs << false;
    QTest::newRow("not in GBK") << u"😀"_qs << false;
    // A lone high surrogate has no GB2312 code.
    QTest::newRow("lone surrogate") << QString(QChar(char16_t(0xD800))) << false;
}

void TestPinyin::gb2312()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(IsGB2312Text(text), expected);
}

// QTEST_GUILESS_MAIN lets the test run without a display.
QTEST_GUILESS_MAIN(TestPinyin)
#include "tst_pinyin.moc"
