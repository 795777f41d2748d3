/*
 * Converts between civil days and lunar dates by counting days from a fixed anchor day through the
 * month-length and leap-month tables. leapMonth reads a year's leap month, monthDays reads one bit
 * of the year's month word, and yearDays adds them up. Both conversions walk whole years first and
 * then months, with the leap repetition counted right after its month.
 */
#include "till/members/lunar.h"

namespace tl::till::lunar {

#include "till/members/lunar_table.inc"

namespace {

// 31 January 1900, lunar 1900-01-01.
const QDate kAnchor(1900, 1, 31);

bool inTables(int y) { return y >= kFirstYear && y <= kLastYear; }

}  // namespace

int leapMonth(int y)
{
    if (!inTables(y))
        return 0;
    const int offset = y - kFirstYear;
    const quint8 b = kLeapBytes[offset / 2];
    // Two years share a byte. For example, 1901 has offset 1, which is odd, so its leap month is
    // the low four bits of byte 0.
    return offset % 2 == 0 ? b >> 4 : b & 0x0F;
}

int monthDays(int y, int m, bool leap)
{
    if (!inTables(y) || m < 1 || m > 12)
        return 30;
    const int l = leapMonth(y);
    // Months after the leap month move down one bit, because the leap repetition takes the bit
    // right after its month. With l=4, month 5 reads bit 10 and the leap 4 reads bit 11.
    int bit = (l == 0 || m <= l) ? 16 - m : 15 - m;
    if (leap) {
        if (m != l)
            return 30;
        bit = 15 - m;
    }
    return (kMonthWords[y - kFirstYear] >> bit) & 1 ? 30 : 29;
}

int yearDays(int y)
{
    int days = 0;
    for (int m = 1; m <= 12; ++m)
        days += monthDays(y, m);
    if (const int l = leapMonth(y))
        days += monthDays(y, l, true);
    return days;
}

std::optional<LunarDay> fromCivil(const QDate& civil)
{
    if (!civil.isValid() || civil < QDate(1900, 1, 1))
        return std::nullopt;
    // Civil days 1 to 30 January map one to one onto days of lunar month 12 of 1899, which the
    // tables do not cover.
    if (civil < kAnchor)
        return LunarDay{1899, 12, civil.day(), false};
    qint64 g = kAnchor.daysTo(civil);
    int y = kFirstYear;
    // Whole years are taken off first. The loop gives up past the last table year.
    while (g >= yearDays(y)) {
        g -= yearDays(y);
        if (++y > kLastYear)
            return std::nullopt;
    }
    const int l = leapMonth(y);
    for (int m = 1; m <= 12; ++m) {
        const int days = monthDays(y, m);
        if (g < days)
            return LunarDay{y, m, int(g) + 1, false};
        g -= days;
        if (m == l) {
            const int leapDays = monthDays(y, m, true);
            if (g < leapDays)
                return LunarDay{y, m, int(g) + 1, true};
            g -= leapDays;
        }
    }
    return std::nullopt;   // not reached: g is below the year's days
}

QDate toCivil(const LunarDay& d)
{
    if (d.year == 1899 && d.month == 12 && !d.leap)
        return d.day >= 1 && d.day <= 30 ? QDate(1900, 1, d.day) : QDate();
    if (!inTables(d.year) || d.month < 1 || d.month > 12 || (d.leap && leapMonth(d.year) != d.month) || d.day < 1 ||
        d.day > monthDays(d.year, d.month, d.leap))
        return {};
    qint64 n = 0;
    for (int y = kFirstYear; y < d.year; ++y)
        n += yearDays(y);
    const int l = leapMonth(d.year);
    for (int m = 1; m < d.month; ++m) {
        n += monthDays(d.year, m);
        if (m == l)
            n += monthDays(d.year, m, true);
    }
    if (d.leap)
        n += monthDays(d.year, d.month);
    // n is the count of days before day 1 of the month. Lunar 1900-01-01 gives n=0, so the result
    // is the anchor itself.
    return kAnchor.addDays(n + d.day - 1);
}

QString birthdayText(const QDate& civil)
{
    const std::optional<LunarDay> d = fromCivil(civil);
    if (!d)
        return {};
    return QStringLiteral("%1月%2日").arg(d->month).arg(d->day);
}

}  // namespace tl::till::lunar
