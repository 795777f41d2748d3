#pragma once

// Exact number and money formatting and parsing shared by the till and the back office.
//
// Every function works on the value's 15-significant-digit decimal form (what the user sees and
// types), never on the raw binary double, so 2.675 formats as "2.68" and 0.35 * 3 truncates to 1.

#include <QString>
#include <QVariant>
#include <QtGlobal>

namespace tl::num {

// Fixed-decimal formatting with the patterns the programs use: "0.00", "#0.00", "0.0", "0.000",
// "#0.000", "0", "#####0", "######0", "#####". A "0" is a digit always printed, a "#" a digit
// printed only when significant ("#####" of 0 is ""). Rounds half away from zero; never prints a
// minus sign before a value that rounds to zero. An unsupported pattern falls back to FloatToStr.
QString FormatFloat(const QString& fmt, double v);

// "%.2f": the same as FormatFloat("0.00", v).
QString Format2f(double v);

// "%.2n": two decimals with "," between groups of three integer digits ("1,234.50", "-0.50").
QString Format2n(double v);

// A money text: the currency sign before FormatFloat(fmt, v), the minus sign before both
// ("-￥3.00"), so the sign never stands between the minus and the digits.
QString FormatMoney(const QString& currencySign, const QString& fmt, double v);

// General format: at most 15 significant digits, never an exponent, no trailing zeros or
// trailing point ("1250", "12.5", "0.0000001", "0"). Infinity and NaN print "INF", "-INF", "NAN".
QString FloatToStr(double v);

// A value read from the database as text: a real in the general format (FloatToStr), NULL as "",
// anything else as its own text.
QString StoredText(const QVariant& v);

// Rounds to the power of ten `digit` (-2 hundredths, -1 tenths, 0 units, 1 tens); ties go to
// the even neighbour: RoundTo(2.5, 0) = 2, RoundTo(1.35, -1) = 1.4.
double RoundTo(double v, int digit);

// Rounds to `decimals` fraction digits, ties away from zero (the numeric twin of FormatFloat).
double RoundHalfAway(double v, int decimals);

// Truncation toward zero of the 15-digit form, so 1.15 * 100 (114.99999999999999) gives 115.
// Values beyond the qint64 range are clamped; NaN gives 0.
qint64 Trunc(double v);

// Whole cents, rounded half away from zero; clamped to the qint64 range.
qint64 ToCents(double v);

// The largest amount a price, a money field or a sale line takes: 99,999,999.99. In whole cents
// (9,999,999,999) it lies far below 2^53, so such an amount, a line priced from it and the sum of
// a sale's lines stay exact as doubles and in qint64 cents; a larger one would be rounded or clamped.
inline constexpr qint64 kMaxAmountCents = 9999999999;
inline constexpr double kMaxAmount = 99999999.99;

// Whether the value in whole cents is within the amount cap, either sign (NaN and infinities are not).
bool AmountFits(double v);

// -1, 0 or 1 comparing two money values in whole cents.
int CompareMoney(double a, double b);

// Plain decimal conversion: optional blanks, optional sign, digits with an optional "." and
// fraction, optional blanks; nothing else (no group separators, no exponent, no "inf").
// Returns def and sets *ok to false when the text is not such a number or out of range.
double StrToFloatDef(const QString& text, double def, bool* ok = nullptr);

// Money text: removes the configured currency sign wherever it stands, every "," and surrounding
// blanks, then converts; 0 when the rest is not a number (also for another currency sign). A
// currency sign that contains digits, ".", "+" or "-" is not removed (it would change the number).
double StrToFloatEx(const QString& text, const QString& currencySign);

} // namespace tl::num
