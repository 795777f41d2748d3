/*
 * Pins down the tl::num helpers that turn doubles into text, round them, convert them to whole
 * cents, compare money amounts and parse typed numbers. Most checks are QtTest data-driven pairs.
 * Each *_data slot declares columns and rows, and the slot of the same name fetches one row at a
 * time and compares a single call against the expected value. Three slots instead sweep large
 * ranges in loops and fail on the first mismatch, so they catch rare doubles that a hand-picked
 * table would miss. The class keeps no state between slots and runs without an application object.
 */
#include "common/numbers.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace tl::num;

class TestNumbers : public QObject {
    Q_OBJECT

private slots:
    void formatFloat_data();
    void formatFloat();
    void format2f_data();
    void format2f();
    void format2nAndMoney_data();
    void format2nAndMoney();
    void formatFloatRoundsDecimalHalvesUp();
    void formatFloatPrintsEveryCent();
    void floatToStr_data();
    void floatToStr();
    void floatToStrReadsBack();
    void roundTo_data();
    void roundTo();
    void roundHalfAway_data();
    void roundHalfAway();
    void trunc_data();
    void trunc();
    void toCents_data();
    void toCents();
    void toCentsAgreesWithTheFormattedCents();
    void compareMoney_data();
    void compareMoney();
    void strToFloatDef_data();
    void strToFloatDef();
    void strToFloatEx_data();
    void strToFloatEx();
};

// Each row gives a picture string, the input double and the exact text expected. The pictures
// cover fixed decimals ("0.00", "0.0", "0.000"), a leading "#", "#" with no "0" at all, optional
// decimals, non-finite values and a picture the formatter does not understand.
void TestNumbers::formatFloat_data()
{
    QTest::addColumn<QString>("fmt");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    // Halves of the decimal form round away from zero even when the double lies just below.
    QTest::newRow("1.845") << "0.00" << 1.845 << "1.85";
    QTest::newRow("2.675") << "0.00" << 2.675 << "2.68";
    QTest::newRow("-1.005") << "0.00" << -1.005 << "-1.01";
    QTest::newRow("0.285") << "0.00" << 0.285 << "0.29";
    QTest::newRow("1.005") << "0.00" << 1.005 << "1.01";
    QTest::newRow("1.015") << "0.00" << 1.015 << "1.02";
    QTest::newRow("8.345") << "0.00" << 8.345 << "8.35";
    // 1.8449999 lies below the half by far more than binary error, so it must go down; any
    // rounding that lifts values too much before cutting would wrongly print 1.85 here.
    QTest::newRow("below half") << "0.00" << 1.8449999 << "1.84";
    // The carry from the hundredths must ripple into the integer part: 9.995 becomes 10.00, one
    // digit longer than the input's integer part.
    QTest::newRow("carry into integer") << "0.00" << 9.995 << "10.00";
    QTest::newRow("carry 999.999") << "0.00" << 999.999 << "1000.00";
    QTest::newRow("0.005") << "0.00" << 0.005 << "0.01";
    QTest::newRow("0.0049") << "0.00" << 0.0049 << "0.00";
    QTest::newRow("tiny") << "0.00" << 1e-20 << "0.00";
    // 0.1 + 0.2 lands slightly above 0.3 and 1.15 * 3 slightly below 3.45 in binary. The first
    // must print 0.30 and the second 3.45, as a decimal half rounded up.
    QTest::newRow("sum 0.1+0.2") << "0.00" << 0.1 + 0.2 << "0.30";
    QTest::newRow("product 1.15*3") << "0.00" << 1.15 * 3 << "3.45";
    QTest::newRow("whole") << "0.00" << 12.0 << "12.00";
    QTest::newRow("large") << "0.00" << 1234567.891 << "1234567.89";
    // 1e15 has sixteen integer digits and must still print in full, without exponent notation.
    QTest::newRow("1e15") << "0.00" << 1e15 << "1000000000000000.00";
    // Never a minus sign before zero.
    QTest::newRow("zero") << "0.00" << 0.0 << "0.00";
    // -0.0 equals 0 but carries a sign bit; the expected text has no minus.
    QTest::newRow("negative zero") << "0.00" << -0.0 << "0.00";
    // -0.004 becomes zero at two decimals, so the sign must be dropped after rounding, not copied
    // from the input.
    QTest::newRow("rounds to -0") << "0.00" << -0.004 << "0.00";
    QTest::newRow("rounds to -0 in units") << "0" << -0.4 << "0";
    QTest::newRow("negative") << "0.00" << -12.5 << "-12.50";
    QTest::newRow("#0.00") << "#0.00" << 0.5 << "0.50";
    QTest::newRow("#0.00 large") << "#0.00" << 123.456 << "123.46";
    QTest::newRow("0.0") << "0.0" << 12.25 << "12.3";
    QTest::newRow("0.0 neg") << "0.0" << -12.25 << "-12.3";
    QTest::newRow("0.0 zero") << "0.0" << 0.04 << "0.0";
    QTest::newRow("0.000") << "0.000" << 1.0005 << "1.001";
    QTest::newRow("0.000 weight") << "0.000" << 0.1 * 3 << "0.300";
    QTest::newRow("#0.000") << "#0.000" << 2.5 << "2.500";
    QTest::newRow("0") << "0" << 2.5 << "3";
    QTest::newRow("0 negative half") << "0" << -2.5 << "-3";
    QTest::newRow("0 small") << "0" << 0.49 << "0";
    QTest::newRow("#####0") << "#####0" << 0.0 << "0";
    QTest::newRow("#####0 value") << "#####0" << 1234.5 << "1235";
    QTest::newRow("######0") << "######0" << 99999999.4 << "99999999";
    // With no "0" placeholder, a result that rounds to zero prints as nothing at all, as the 0.4
    // row also shows, while 0.5 rounds up to "1".
    QTest::newRow("##### zero") << "#####" << 0.0 << "";
    QTest::newRow("##### rounds to zero") << "#####" << 0.4 << "";
    QTest::newRow("##### value") << "#####" << 42.0 << "42";
    QTest::newRow("##### rounds up") << "#####" << 0.5 << "1";
    // "#" after the point marks an optional decimal: 1.5 keeps one, 2.0 keeps none, and "0.0#"
    // keeps at least the one required zero.
    QTest::newRow("optional decimals") << "0.##" << 1.5 << "1.5";
    QTest::newRow("optional decimals none") << "0.##" << 2.0 << "2";
    QTest::newRow("min decimals") << "0.0#" << 1.0 << "1.0";
    // Non-finite inputs give the fixed upper-case words INF, -INF and NAN whatever the picture.
    QTest::newRow("inf") << "0.00" << std::numeric_limits<double>::infinity() << "INF";
    QTest::newRow("-inf") << "0.00" << -std::numeric_limits<double>::infinity() << "-INF";
    QTest::newRow("nan") << "0.00" << std::numeric_limits<double>::quiet_NaN() << "NAN";
    // A picture with text after the digits is not taken as a fixed-decimal format; the expected
    // result is the short general form 12.5 rather than 12.50.
    QTest::newRow("unsupported pattern") << "0.00 元" << 12.5 << "12.5";
}

void TestNumbers::formatFloat()
{
    QFETCH(QString, fmt);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(FormatFloat(fmt, value), expected);
}

// Format2f is expected to behave like the "0.00" picture. Decimal halves go up, -0.001 loses its
// sign, and 50 - 37.8, which is slightly off 12.2 in binary, prints as 12.20.
void TestNumbers::format2f_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("2.675") << 2.675 << "2.68";
    QTest::newRow("-1.005") << -1.005 << "-1.01";
    QTest::newRow("-0.001") << -0.001 << "0.00";
    QTest::newRow("100") << 100.0 << "100.00";
    QTest::newRow("change 50-37.8") << 50 - 37.8 << "12.20";
}

void TestNumbers::format2f()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(Format2f(value), expected);
}

// "%.2n" groups the integer digits; money puts the minus before the currency sign.
void TestNumbers::format2nAndMoney_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("grouped");
    QTest::addColumn<QString>("money");
    QTest::newRow("1234.5") << 1234.5 << "1,234.50" << "￥1234.50";
    QTest::newRow("-1234567.891") << -1234567.891 << "-1,234,567.89" << "-￥1234567.89";
    // 999.999 rounds up to 1000, so the grouped form gains a separator that the unrounded integer
    // part 999 would not have.
    QTest::newRow("999.999") << 999.999 << "1,000.00" << "￥1000.00";
    QTest::newRow("-3") << -3.0 << "-3.00" << "-￥3.00";
    // -0.001 rounds to zero, so neither text carries a minus, including before the currency sign.
    QTest::newRow("-0.001") << -0.001 << "0.00" << "￥0.00";
    QTest::newRow("4.1-2.4") << 4.1 - 2.4 << "1.70" << "￥1.70";
    QTest::newRow("123") << 123.0 << "123.00" << "￥123.00";
}

void TestNumbers::format2nAndMoney()
{
    QFETCH(double, value);
    QFETCH(QString, grouped);
    QFETCH(QString, money);
    QCOMPARE(tl::num::Format2n(value), grouped);
    // The money column never has group separators, unlike Format2n's, so the two paths differ in
    // more than the currency sign.
    QCOMPARE(tl::num::FormatMoney(QStringLiteral("￥"), QStringLiteral("0.00"), value), money);
}

// Every value written with three decimals ending in 5 is a decimal half: it must go up, even
// though about half of these doubles lie just below the half.
void TestNumbers::formatFloatRoundsDecimalHalvesUp()
{
    // n covers every three-decimal half from 0.005 to 999.995. For example, n = 267 gives v = 2675
    // / 1000.0 = 2.675 and up = 268, so the expected text is "2.68".
    for (int n = 0; n < 100000; ++n) {
        // Dividing the exact integer by 1000.0 yields the double nearest the decimal, the same
        // value the literal would parse to.
        const double v = (n * 10 + 5) / 1000.0;
        const int up = n + 1;
        // up is split into whole units and a two-digit zero-padded remainder, so up = 5 gives
        // "0.05".
        const QString expected = QStringLiteral("%1.%2").arg(up / 100).arg(up % 100, 2, 10, QLatin1Char('0'));
        if (FormatFloat(QStringLiteral("0.00"), v) != expected)
            QFAIL(qPrintable(QStringLiteral("%1 gave %2").arg(v, 0, 'g', 17).arg(FormatFloat("0.00", v))));
        if (FormatFloat(QStringLiteral("0.00"), -v) != u'-' + expected)
            QFAIL(qPrintable(QStringLiteral("-%1").arg(v, 0, 'g', 17)));
        // ToCents must match the printed cents on both signs, taking -v to -up and not rounding
        // toward zero.
        if (ToCents(v) != up || ToCents(-v) != -up)
            QFAIL(qPrintable(QStringLiteral("ToCents(%1) gave %2").arg(v, 0, 'g', 17).arg(ToCents(v))));
    }
}

// Walks every cent amount from 0.00 to 9999.99. Format2f must print it exactly, ToCents must
// recover the same integer, and FloatToStr's text must parse back to the identical double.
void TestNumbers::formatFloatPrintsEveryCent()
{
    for (qint64 c = 0; c < 1000000; ++c) {
        // c / 100.0 is the nearest double to the cent amount, which may sit a little above or
        // below it, so both directions of binary error get exercised.
        const double v = c / 100.0;
        const QString expected = QStringLiteral("%1.%2").arg(c / 100).arg(c % 100, 2, 10, QLatin1Char('0'));
        if (Format2f(v) != expected || ToCents(v) != c || FloatToStr(v).toDouble() != v)
            QFAIL(qPrintable(QStringLiteral("cent value %1").arg(c)));
    }
}

// FloatToStr is expected to keep at most 15 significant digits, trim trailing zeros and never use
// exponent notation. For example, 1/3 shows fifteen 3s, 10/3 shows one digit before the point and
// fourteen after, and 123456789012345678 has its digits past the fifteenth replaced by zeros.
void TestNumbers::floatToStr_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("1250") << 1250.0 << "1250";
    QTest::newRow("12.5") << 12.5 << "12.5";
    QTest::newRow("1/3") << 1.0 / 3 << "0.333333333333333";
    QTest::newRow("10/3") << 10.0 / 3 << "3.33333333333333";
    QTest::newRow("2/3") << 2.0 / 3 << "0.666666666666667";
    QTest::newRow("0.29*100") << 0.29 * 100 << "29";
    // 10.3 - 10 is about 0.3000000000000007 in binary, and at 15 digits that error survives as a
    // trailing 1. The error in 0.1 + 0.2, on the next row, does not.
    QTest::newRow("10.3-10") << 10.3 - 10 << "0.300000000000001";
    QTest::newRow("0.1+0.2") << 0.1 + 0.2 << "0.3";
    QTest::newRow("-0.5") << -0.5 << "-0.5";
    QTest::newRow("0") << 0.0 << "0";
    QTest::newRow("-0") << -0.0 << "0";
    QTest::newRow("1e15") << 1e15 << "1000000000000000";
    QTest::newRow("1e20") << 1e20 << "100000000000000000000";
    QTest::newRow("123456789012345678") << 123456789012345678.0 << "123456789012346000";
    // Small magnitudes are written out with leading zeros, never as 1e-07.
    QTest::newRow("1e-7") << 1e-7 << "0.0000001";
    QTest::newRow("-1.5e-7") << -1.5e-7 << "-0.00000015";
    QTest::newRow("0.1") << 0.1 << "0.1";
    QTest::newRow("100.25") << 100.25 << "100.25";
    // The double just below 1 rounds to 1 at fifteen digits and loses its fraction entirely.
    QTest::newRow("near one") << 0.99999999999999989 << "1";
    QTest::newRow("0.0001") << 0.0001 << "0.0001";
    QTest::newRow("0.00012345") << 0.00012345 << "0.00012345";
    QTest::newRow("fifteen digits") << 123456789012345.0 << "123456789012345";
    // 999999999999999.9 rounds up at fifteen digits and gains a sixteenth integer digit.
    QTest::newRow("rounds up to 1e15") << 999999999999999.9 << "1000000000000000";
    QTest::newRow("-1234.5") << -1234.5 << "-1234.5";
    QTest::newRow("3.05") << 3.05 << "3.05";
    QTest::newRow("inf") << std::numeric_limits<double>::infinity() << "INF";
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "NAN";
}

void TestNumbers::floatToStr()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(FloatToStr(value), expected);
}

// The general format is what request bodies carry: reading it back gives the same 15 digits.
void TestNumbers::floatToStrReadsBack()
{
    // The values mix repeating fractions, a tiny quotient and 3.3333333333333335, whose trailing
    // digits lie beyond what 15 digits can carry.
    const double values[] = {1.0 / 7, 123.456, 98765.4321, 1e-5 / 3, 7e14 + 0.5, 0.07, 3.3333333333333335};
    for (double v : values) {
        bool ok = false;
        const double back = StrToFloatDef(FloatToStr(v), -1, &ok);
        QVERIFY(ok);
        // Only the 15-digit text must repeat exactly. The parsed value may differ from v beyond
        // those digits, hence the relative tolerance of 1e-14 on the next line.
        QCOMPARE(FloatToStr(back), FloatToStr(v));
        QVERIFY(std::fabs(back - v) <= std::fabs(v) * 1e-14);
        QVERIFY(!FloatToStr(v).contains(u'e') && !FloatToStr(v).contains(u'E'));
    }
}

// RoundTo takes a power-of-ten position (0 for units, -1 for tenths, -2 for hundredths, 1 for
// tens), and the rows send exact ties to the even neighbour: 2.5 to 2, 3.5 to 4, 0.5 to 0, 125 to
// 120.
void TestNumbers::roundTo_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digit");
    QTest::addColumn<double>("expected");
    QTest::newRow("2.5 units") << 2.5 << 0 << 2.0;
    QTest::newRow("3.5 units") << 3.5 << 0 << 4.0;
    QTest::newRow("-2.5 units") << -2.5 << 0 << -2.0;
    QTest::newRow("-3.5 units") << -3.5 << 0 << -4.0;
    QTest::newRow("0.5 units") << 0.5 << 0 << 0.0;
    QTest::newRow("1.5 units") << 1.5 << 0 << 2.0;
    QTest::newRow("2.51 units") << 2.51 << 0 << 3.0;
    QTest::newRow("1.25 tenths") << 1.25 << -1 << 1.2;
    QTest::newRow("1.35 tenths") << 1.35 << -1 << 1.4;
    QTest::newRow("1.45 tenths") << 1.45 << -1 << 1.4;
    QTest::newRow("0.125 hundredths") << 0.125 << -2 << 0.12;
    QTest::newRow("0.135 hundredths") << 0.135 << -2 << 0.14;
    // 2.675 is expected to give 2.68 at hundredths, the even neighbour, even though the double
    // itself lies just below the half.
    QTest::newRow("2.675 hundredths") << 2.675 << -2 << 2.68;
    QTest::newRow("125 tens") << 125.0 << 1 << 120.0;
    QTest::newRow("135 tens") << 135.0 << 1 << 140.0;
    QTest::newRow("0.04 units") << 0.04 << 0 << 0.0;
    // The till's rounding options: R1 = RoundTo(x + 0.005, -1), R3 = RoundTo(x + 0.05, 0).
    QTest::newRow("R1 12.34") << 12.34 + 0.005 << -1 << 12.3;
    QTest::newRow("R1 12.35") << 12.35 + 0.005 << -1 << 12.4;
    QTest::newRow("R1 12.25") << 12.25 + 0.005 << -1 << 12.3;
    // 12.45 + 0.05 lands on the tie 12.5, which goes to the even 12, while 13.45 + 0.05 gives
    // 13.5, which goes to 14.
    QTest::newRow("R3 12.45") << 12.45 + 0.05 << 0 << 12.0;
    QTest::newRow("R3 13.45") << 13.45 + 0.05 << 0 << 14.0;
    QTest::newRow("R3 12.44") << 12.44 + 0.05 << 0 << 12.0;
}

void TestNumbers::roundTo()
{
    QFETCH(double, value);
    QFETCH(int, digit);
    QFETCH(double, expected);
    QCOMPARE(RoundTo(value, digit), expected);
}

void TestNumbers::roundHalfAway_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("expected");
    QTest::newRow("2.5") << 2.5 << 0 << 3.0;
    QTest::newRow("-2.5") << -2.5 << 0 << -3.0;
    QTest::newRow("1.845") << 1.845 << 2 << 1.85;
    QTest::newRow("2.675") << 2.675 << 2 << 2.68;
    QTest::newRow("-1.005") << -1.005 << 2 << -1.01;
    QTest::newRow("0.285") << 0.285 << 2 << 0.29;
    QTest::newRow("1.25") << 1.25 << 1 << 1.3;
    QTest::newRow("0.0005") << 0.0005 << 3 << 0.001;
    QTest::newRow("tiny") << 1e-9 << 2 << 0.0;
    QTest::newRow("already round") << 12.3 << 2 << 12.3;
}

void TestNumbers::roundHalfAway()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(double, expected);
    QCOMPARE(RoundHalfAway(value, decimals), expected);
}

// Trunc cuts toward zero but first absorbs binary error just below a whole number. 1.15 * 100
// comes out just under 115 yet must give 115, while genuine fractions such as 12.99 and 0.999 are
// dropped.
void TestNumbers::trunc_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("0.35*3") << 0.35 * 3 << qint64(1);
    QTest::newRow("1.05*100") << 1.05 * 100 << qint64(105);
    QTest::newRow("1.15*100") << 1.15 * 100 << qint64(115);
    QTest::newRow("0.29*100") << 0.29 * 100 << qint64(29);
    QTest::newRow("4.35*100") << 4.35 * 100 << qint64(435);
    QTest::newRow("12.99") << 12.99 << qint64(12);
    QTest::newRow("-12.99") << -12.99 << qint64(-12);
    QTest::newRow("0.999") << 0.999 << qint64(0);
    // The double just below 1 is close enough to count as 1, unlike 0.999 two rows up.
    QTest::newRow("near one") << 0.99999999999999989 << qint64(1);
    QTest::newRow("-(1.15*100)") << -(1.15 * 100) << qint64(-115);
    QTest::newRow("zero") << 0.0 << qint64(0);
    QTest::newRow("large") << 123456789012.7 << qint64(123456789012);
    // NaN gives 0, and magnitudes beyond qint64 clamp to its maximum or minimum instead of
    // overflowing.
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
    QTest::newRow("huge") << 1e300 << std::numeric_limits<qint64>::max();
    QTest::newRow("-huge") << -1e300 << std::numeric_limits<qint64>::min();
}

void TestNumbers::trunc()
{
    QFETCH(double, value);
    QFETCH(qint64, expected);
    QCOMPARE(Trunc(value), expected);
}

// ToCents returns whole cents with decimal halves going away from zero. 1.005 and -1.005 give 101
// and -101 even though both doubles lie just inside the half.
void TestNumbers::toCents_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("1.005") << 1.005 << qint64(101);
    QTest::newRow("-1.005") << -1.005 << qint64(-101);
    QTest::newRow("0.1+0.2") << 0.1 + 0.2 << qint64(30);
    QTest::newRow("19.99") << 19.99 << qint64(1999);
    QTest::newRow("0.004") << 0.004 << qint64(0);
    // A negative amount under half a cent gives plain 0.
    QTest::newRow("-0.004") << -0.004 << qint64(0);
    QTest::newRow("1e6") << 1e6 << qint64(100000000);
    QTest::newRow("just above a half cent") << 1.00500001 << qint64(101);
    QTest::newRow("just below a half cent") << 1.00499999 << qint64(100);
    // These two rows reach and pass 2^31 cents (2147483648 is exactly 2^31), so the result needs
    // 64 bits. The half must also still be recognised where doubles are spaced much more coarsely.
    QTest::newRow("half cent near 2e9 cents") << 19999999.995 << qint64(2000000000);
    QTest::newRow("half cent above 2e9 cents") << 21474836.475 << qint64(2147483648);
    QTest::newRow("-2.675") << -2.675 << qint64(-268);
    QTest::newRow("huge") << 1e300 << std::numeric_limits<qint64>::max();
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
}

void TestNumbers::toCents()
{
    QFETCH(double, value);
    QFETCH(qint64, expected);
    QCOMPARE(ToCents(value), expected);
}

// Sums in whole cents must match the cents the rows show: random amounts of every size, and sums
// of them (which land just beside half cents), against the text "0.00" prints.
void TestNumbers::toCentsAgreesWithTheFormattedCents()
{
    // A fixed seed makes every run test the same values, so a failure can be reproduced.
    QRandomGenerator rng(20261214);
    double sum = 0;
    for (int i = 0; i < 200000; ++i) {
        // QRandomGenerator::bounded excludes its upper bound, so scale is a power of ten from
        // 10^-3 to 10^7.
        const double scale = std::pow(10.0, rng.bounded(-3, 8));
        // generateDouble returns values in [0, 1); shifting by 0.3 makes roughly three in ten
        // values negative.
        double v = (rng.generateDouble() - 0.3) * scale;
        // On odd iterations v becomes a running sum of amounts rounded to thousandths. The
        // accumulated binary error puts such sums right beside half cents, where ToCents and the
        // formatter are most likely to disagree.
        if (i % 2) {
            sum += std::round(v * 1000) / 1000;
            v = sum;
        }
        QString text = FormatFloat(QStringLiteral("0.00"), v);
        // Removing the point turns the printed amount into its cents as text, for example "-12.35"
        // to "-1235", which toLongLong reads directly.
        text.remove(QLatin1Char('.'));
        if (ToCents(v) != text.toLongLong())
            QFAIL(qPrintable(QStringLiteral("%1 gave %2, shown %3").arg(v, 0, 'g', 17).arg(ToCents(v)).arg(text)));
    }
}

// CompareMoney returns -1, 0 or 1 at cent precision. The rows behave as if both sides were first
// rounded to cents with halves away from zero, so binary sums that print alike compare equal,
// 10.004 ties with 10.0 and 10.005 exceeds it.
void TestNumbers::compareMoney_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<int>("expected");
    // Enough tendered: 0.1 + 0.2 paid for 0.3 due is exactly enough.
    QTest::newRow("0.1+0.2 vs 0.3") << 0.1 + 0.2 << 0.3 << 0;
    QTest::newRow("lines add up") << 9.99 * 3 << 29.97 << 0;
    QTest::newRow("threshold reached") << 33.33 * 3 << 99.99 << 0;
    QTest::newRow("a cent short") << 99.98 << 99.99 << -1;
    QTest::newRow("a cent more") << 100.0 << 99.99 << 1;
    QTest::newRow("below half cent") << 10.004 << 10.0 << 0;
    QTest::newRow("half cent") << 10.005 << 10.0 << 1;
    QTest::newRow("negatives") << -5.0 << -4.99 << -1;
}

void TestNumbers::compareMoney()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(int, expected);
    QCOMPARE(CompareMoney(a, b), expected);
    // Swapping the arguments must flip the sign, so every row also checks that the comparison is
    // antisymmetric.
    QCOMPARE(CompareMoney(b, a), -expected);
}

// StrToFloatDef accepts only an optional sign, digits and at most one point, with surrounding
// blanks. Exponents, hex, inf, nan, commas, inner blanks, full-width digits and overflow return
// the default -1 and clear the flag.
void TestNumbers::strToFloatDef_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("expected");
    QTest::newRow("integer") << "12" << true << 12.0;
    QTest::newRow("decimal") << "12.5" << true << 12.5;
    QTest::newRow("negative") << "-3.25" << true << -3.25;
    QTest::newRow("plus") << "+3" << true << 3.0;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("trailing point") << "5." << true << 5.0;
    QTest::newRow("blanks") << "  7.1 \t" << true << 7.1;
    QTest::newRow("zero") << "0" << true << 0.0;
    QTest::newRow("exact decimal") << "0.3" << true << 0.3;
    QTest::newRow("many digits") << "123456789.123456789" << true << 123456789.123456789;
    QTest::newRow("empty") << "" << false << -1.0;
    QTest::newRow("blank") << "   " << false << -1.0;
    QTest::newRow("sign only") << "-" << false << -1.0;
    QTest::newRow("point only") << "." << false << -1.0;
    QTest::newRow("letters") << "abc" << false << -1.0;
    QTest::newRow("trailing letters") << "12abc" << false << -1.0;
    QTest::newRow("group separator") << "1,234" << false << -1.0;
    QTest::newRow("comma decimal") << "1,5" << false << -1.0;
    QTest::newRow("two points") << "1.2.3" << false << -1.0;
    QTest::newRow("inner blank") << "1 2" << false << -1.0;
    QTest::newRow("exponent") << "1e5" << false << -1.0;
    QTest::newRow("hex") << "0x10" << false << -1.0;
    QTest::newRow("inf") << "inf" << false << -1.0;
    QTest::newRow("nan") << "nan" << false << -1.0;
    QTest::newRow("double sign") << "--1" << false << -1.0;
    QTest::newRow("full-width digits") << "１２" << false << -1.0;
    // Four hundred nines exceed the double range, so overflow counts as a failure rather than
    // giving infinity.
    QTest::newRow("overflow") << QString(400, u'9') << false << -1.0;
}

void TestNumbers::strToFloatDef()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, expected);
    // gotOk starts as the opposite of the expected flag, so the comparison proves the function
    // actually wrote it.
    bool gotOk = !ok;
    QCOMPARE(StrToFloatDef(text, -1.0, &gotOk), expected);
    QCOMPARE(gotOk, ok);
}

// StrToFloatEx strips the configured sign wherever it stands (in front, before or after the minus,
// at the end), together with blanks and group commas, then parses. A foreign sign or any leftover
// text makes the result 0.
void TestNumbers::strToFloatEx_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sign");
    QTest::addColumn<double>("expected");
    QTest::newRow("plain") << "12.5" << "￥" << 12.5;
    QTest::newRow("sign in front") << "￥12.50" << "￥" << 12.5;
    QTest::newRow("minus before sign") << "-￥5" << "￥" << -5.0;
    QTest::newRow("sign before minus") << "￥-5" << "￥" << -5.0;
    QTest::newRow("group separators") << "￥1,234.50" << "￥" << 1234.5;
    QTest::newRow("millions") << "1,234,567.8" << "￥" << 1234567.8;
    QTest::newRow("sign at end") << "5元" << "元" << 5.0;
    QTest::newRow("multi-character sign") << "RMB 8.8" << "RMB" << 8.8;
    QTest::newRow("other sign set, yuan sign typed") << "￥3" << "$" << 0.0;
    // The half-width yen is a different character from the configured full-width sign, so it is
    // not stripped and the text fails to parse.
    QTest::newRow("half-width yen is another sign") << "¥3.5" << "￥" << 0.0;
    QTest::newRow("foreign sign before minus") << "-$5" << "￥" << 0.0;
    QTest::newRow("dollar") << "$7" << "$" << 7.0;
    QTest::newRow("blanks") << " ￥ 9 " << "￥" << 9.0;
    QTest::newRow("empty sign setting") << "￥2" << "" << 0.0;
    QTest::newRow("letters") << "abc" << "￥" << 0.0;
    QTest::newRow("empty") << "" << "￥" << 0.0;
    QTest::newRow("sign only") << "￥" << "￥" << 0.0;
    QTest::newRow("unknown sign stays") << "€5" << "￥" << 0.0;
    // A sign made of number characters must not change the number.
    QTest::newRow("sign is a point") << "12.5" << "." << 12.5;
    // A sign of "0" must not delete the zero digit: "105" stays 105 rather than 15.
    QTest::newRow("sign is a digit") << "105" << "0" << 105.0;
    QTest::newRow("sign is a minus") << "-5" << "-" << -5.0;
}

void TestNumbers::strToFloatEx()
{
    QFETCH(QString, text);
    QFETCH(QString, sign);
    QFETCH(double, expected);
    QCOMPARE(StrToFloatEx(text, sign), expected);
}

// Runs every private slot without constructing an application object.
QTEST_APPLESS_MAIN(TestNumbers)
#include "tst_numbers.moc"
