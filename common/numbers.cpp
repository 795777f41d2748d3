#include "common/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace tl::num {

namespace {

// A decimal number: the digits with the decimal point after `point` of them (point may be
// negative or beyond the digits). An empty digit string is zero.
struct Decimal {
    bool neg = false;
    std::string digits;
    int point = 0;

    bool isZero() const { return digits.find_first_not_of('0') == std::string::npos; }
};

enum class Rounding { HalfAway, HalfEven, Truncate };

// The value's 15-significant-digit decimal form (glibc's printf rounds the exact binary value).
Decimal toDecimal(double v)
{
    Decimal d;
    if (v == 0.0 || !std::isfinite(v))
        return d;
    d.neg = std::signbit(v);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
    // buf is "d.dddddddddddddde+XX"
    const char* e = buf;
    while (*e && *e != 'e')
        ++e;
    d.digits.push_back(buf[0]);
    d.digits.append(buf + 2, size_t(e - (buf + 2)));
    d.point = std::atoi(e + 1) + 1;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// Adds one unit in the last digit; a carry out of the first digit adds a digit in front.
void incrementLast(Decimal& d)
{
    int i = int(d.digits.size()) - 1;
    for (; i >= 0; --i) {
        if (d.digits[i] == '9') {
            d.digits[i] = '0';
        } else {
            ++d.digits[i];
            return;
        }
    }
    d.digits.insert(d.digits.begin(), '1');
    ++d.point;
}

// Keeps `fracDigits` digits after the point (negative: rounds to tens, hundreds...).
void roundDecimal(Decimal& d, int fracDigits, Rounding mode)
{
    const int len = int(d.digits.size());
    const long keep = long(d.point) + fracDigits;
    if (keep >= len)
        return;
    if (keep < 0) {
        // Every digit lies below half a unit of the rounding position.
        d.digits.clear();
        return;
    }
    bool up = false;
    const char first = d.digits[keep];
    switch (mode) {
    case Rounding::Truncate:
        break;
    case Rounding::HalfAway:
        up = first >= '5';
        break;
    case Rounding::HalfEven:
        if (first != '5') {
            up = first > '5';
        } else if (d.digits.find_first_not_of('0', keep + 1) != std::string::npos) {
            up = true;
        } else {
            const int prev = keep > 0 ? d.digits[keep - 1] - '0' : 0;
            up = (prev % 2) == 1;
        }
        break;
    }
    d.digits.resize(keep);
    if (up)
        incrementLast(d);
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
}

double toDouble(const Decimal& d)
{
    if (d.isZero())
        return 0.0;
    const std::string s = d.digits + "e" + std::to_string(d.point - int(d.digits.size()));
    double v = 0.0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return d.neg ? -v : v;
}

// The value times 10^scale as an integer (the caller has already rounded to `scale` decimals).
qint64 toScaledInteger(const Decimal& d, int scale)
{
    if (d.isZero())
        return 0;
    const long intLen = long(d.point) + scale;
    if (intLen <= 0)
        return 0;
    if (intLen > 19)
        return d.neg ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    std::string s = d.digits.substr(0, size_t(intLen));
    s.resize(size_t(intLen), '0');
    if (d.neg)
        s.insert(s.begin(), '-');
    qint64 n = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), n);
    if (res.ec == std::errc::result_out_of_range)
        return d.neg ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return n;
}

QString nonFinite(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Prints a rounded decimal with at least minInt integer digits and between minFrac and
// maxFrac fraction digits.
QString printDecimal(const Decimal& d, int minInt, int minFrac, int maxFrac)
{
    const int len = int(d.digits.size());
    std::string intPart;
    for (int i = 0; i < d.point; ++i)
        intPart.push_back(i < len ? d.digits[i] : '0');
    if (int(intPart.size()) < minInt)
        intPart.insert(0, size_t(minInt - int(intPart.size())), '0');
    std::string frac;
    for (int i = 0; i < maxFrac; ++i) {
        const long idx = long(d.point) + i;
        frac.push_back(idx >= 0 && idx < len ? d.digits[idx] : '0');
    }
    while (int(frac.size()) > minFrac && frac.back() == '0')
        frac.pop_back();
    std::string out;
    if (d.neg && !d.isZero())
        out.push_back('-');
    out += intPart;
    if (!frac.empty()) {
        out.push_back('.');
        out += frac;
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

} // namespace

QString FormatFloat(const QString& fmt, double v)
{
    // Parse the pattern: [#0]* optionally followed by "." and [#0]*.
    int minInt = 0, minFrac = 0, maxFrac = 0;
    bool afterPoint = false;
    bool valid = !fmt.isEmpty();
    for (const QChar c : fmt) {
        if (c == u'.' && !afterPoint) {
            afterPoint = true;
        } else if (c == u'0' || c == u'#') {
            if (afterPoint) {
                ++maxFrac;
                if (c == u'0')
                    minFrac = maxFrac;
            } else if (c == u'0') {
                ++minInt;
            }
        } else {
            valid = false;
            break;
        }
    }
    if (!valid)
        return FloatToStr(v);
    if (!std::isfinite(v))
        return nonFinite(v);
    Decimal d = toDecimal(v);
    roundDecimal(d, maxFrac, Rounding::HalfAway);
    return printDecimal(d, minInt, minFrac, maxFrac);
}

QString Format2f(double v)
{
    return FormatFloat(QStringLiteral("0.00"), v);
}

QString Format2n(double v)
{
    QString s = Format2f(v);
    if (!std::isfinite(v))
        return s;
    const bool neg = s.startsWith(u'-');
    const qsizetype start = neg ? 1 : 0;
    qsizetype point = s.indexOf(u'.');
    if (point < 0)
        point = s.size();
    for (qsizetype i = point - 3; i > start; i -= 3)
        s.insert(i, u',');
    return s;
}

QString FormatMoney(const QString& currencySign, const QString& fmt, double v)
{
    const QString s = FormatFloat(fmt, v);
    if (s.startsWith(u'-'))
        return u'-' + currencySign + s.mid(1);
    return currencySign + s;
}

QString FloatToStr(double v)
{
    if (!std::isfinite(v))
        return nonFinite(v);
    if (v == 0.0)
        return QStringLiteral("0");
    // Most values print without an exponent in "%.15g", which rounds the exact binary value to 15
    // significant digits as toDecimal does and drops trailing zeros: taken as it is (large
    // uploads format hundreds of thousands of stored prices).
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    if (ec == std::errc() && std::find(buf, end, 'e') == end)
        return QString::fromLatin1(buf, qsizetype(end - buf));
    const Decimal d = toDecimal(v);
    if (d.isZero())
        return QStringLiteral("0");
    const int fracDigits = std::max(0, int(d.digits.size()) - d.point);
    return printDecimal(d, 1, 0, fracDigits);
}

double RoundTo(double v, int digit)
{
    if (!std::isfinite(v))
        return v;
    Decimal d = toDecimal(v);
    roundDecimal(d, -digit, Rounding::HalfEven);
    return toDouble(d);
}

double RoundHalfAway(double v, int decimals)
{
    if (!std::isfinite(v))
        return v;
    Decimal d = toDecimal(v);
    roundDecimal(d, decimals, Rounding::HalfAway);
    return toDouble(d);
}

qint64 Trunc(double v)
{
    if (std::isnan(v))
        return 0;
    if (std::isinf(v))
        return v < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    Decimal d = toDecimal(v);
    roundDecimal(d, 0, Rounding::Truncate);
    return toScaledInteger(d, 0);
}

qint64 ToCents(double v)
{
    if (std::isnan(v))
        return 0;
    if (std::isinf(v))
        return v < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    // Below 2e9 cents the 15-digit decimal form times 100 lies within 1e-5 of v*100, so a value
    // that is not within 1e-4 of a half cent rounds the same from either: no decimal text needed.
    const double x = v * 100.0;
    if (std::fabs(x) < 2e9) {
        const double frac = std::fabs(x - std::trunc(x));
        if (std::fabs(frac - 0.5) > 1e-4)
            return qint64(std::llround(x));
    }
    Decimal d = toDecimal(v);
    roundDecimal(d, 2, Rounding::HalfAway);
    return toScaledInteger(d, 2);
}

bool AmountFits(double v)
{
    if (!std::isfinite(v) || std::fabs(v) > 1e11)
        return false;
    const qint64 c = ToCents(v);
    return c <= kMaxAmountCents && c >= -kMaxAmountCents;
}

int CompareMoney(double a, double b)
{
    const qint64 ca = ToCents(a);
    const qint64 cb = ToCents(b);
    return ca < cb ? -1 : (ca > cb ? 1 : 0);
}

double StrToFloatDef(const QString& text, double def, bool* ok)
{
    if (ok)
        *ok = false;
    const QString t = text.trimmed();
    std::string s;
    s.reserve(size_t(t.size()));
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        if (t[i] == u'-')
            s.push_back('-');
        ++i;
    }
    int intDigits = 0, fracDigits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c >= u'0' && c <= u'9') {
            s.push_back(char(c));
            (point ? fracDigits : intDigits)++;
        } else if (c == u'.' && !point) {
            point = true;
            s.push_back('.');
        } else {
            return def;
        }
    }
    if (intDigits + fracDigits == 0)
        return def;
    double v = 0.0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size())
        return def;
    if (ok)
        *ok = true;
    return v;
}

double StrToFloatEx(const QString& text, const QString& currencySign)
{
    QString s = text;
    const QString sign = currencySign.trimmed();
    bool safeSign = !sign.isEmpty();
    for (const QChar c : sign) {
        if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'+' || c == u'-')
            safeSign = false;
    }
    // Only the configured sign: a text with another currency sign is no number.
    if (safeSign)
        s.remove(sign);
    s.remove(u',');
    return StrToFloatDef(s, 0.0);
}

QString StoredText(const QVariant& v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return FloatToStr(v.toDouble());
    return v.toString();
}

} // namespace tl::num
