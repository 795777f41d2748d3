// The Chinese lunar calendar for the lunar years 1900 to 2056: month lengths and leap months
// from the checked-in tables (made by tools/gen_lunar from ICU's Chinese calendar), and the
// conversions between a civil day and a lunar date. Plain functions; TTransDate wraps them.
#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace tl::till::lunar {

inline constexpr int kFirstYear = 1900;
inline constexpr int kLastYear = 2056;

// The tables, indexed by lunar year - 1900.
// Month lengths: bit 15 is month 1, a set bit 30 days; a leap month's bit follows its month's.
extern const quint16 kMonthWords[kLastYear - kFirstYear + 1];
// Leap months, two years a byte, the even offset in the high four bits; 0 none, else the month
// that is repeated.
extern const quint8 kLeapBytes[(kLastYear - kFirstYear + 2) / 2];

struct LunarDay {
    int year = 0;
    int month = 0;   // 1 to 12
    int day = 0;     // 1 to 30
    bool leap = false;   // the leap repetition of `month`
    bool operator==(const LunarDay&) const = default;
};

// The month that is repeated in lunar year y (0 none or outside the tables).
int leapMonth(int y);
// Days of month m of lunar year y (of its leap repetition with `leap`); 30 outside the tables.
int monthDays(int y, int m, bool leap = false);
// Days of the lunar year y, its leap repetition included.
int yearDays(int y);

// The civil day's lunar date. Days 1 to 30 January 1900 are days of the 12th month of 1899.
// Nothing before 1 January 1900 or after the last day of lunar 2056.
std::optional<LunarDay> fromCivil(const QDate& civil);
// The civil day of a lunar date; an invalid date outside the tables or for a day that does
// not exist (a leap flag on a month that is not repeated, a day beyond the month's length).
QDate toCivil(const LunarDay& lunar);

// The day's lunar month and day as "M月D日" (no leading zeros, the leap flag left out); empty
// when the day is outside the tables.
QString birthdayText(const QDate& civil);

}  // namespace tl::till::lunar
