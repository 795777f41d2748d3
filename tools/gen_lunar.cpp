// Makes the lunar calendar tables of the till (till/members/lunar_table.inc) from ICU's Chinese
// calendar, and checks the till's conversion against ICU.
//
//   gen_lunar <output.inc>   writes the month-length words and leap bytes of lunar 1900 to 2056
//   gen_lunar --check        converts every civil day of the tables' range both ways with the
//                            till's code and compares each with ICU; exit status 1 on a mismatch
#include "till/members/lunar.h"

#include <unicode/ucal.h>
#include <unicode/uversion.h>

#include <QDate>
#include <cstdio>
#include <map>
#include <vector>

namespace {

using tl::till::lunar::kFirstYear;
using tl::till::lunar::kLastYear;

struct IcuDay {
    int month = 0;   // 1 to 12
    bool leap = false;
    int day = 0;
};

class IcuChinese {
public:
    IcuChinese()
    {
        UErrorCode st = U_ZERO_ERROR;
        const UChar utc[] = {'U', 'T', 'C', 0};
        m_cal = ucal_open(utc, -1, "zh@calendar=chinese", UCAL_DEFAULT, &st);
        if (U_FAILURE(st)) {
            std::fprintf(stderr, "ICU: %s\n", u_errorName(st));
            m_cal = nullptr;
        }
    }
    ~IcuChinese()
    {
        if (m_cal)
            ucal_close(m_cal);
    }
    bool ok() const { return m_cal != nullptr; }

    IcuDay at(const QDate& civil)
    {
        UErrorCode st = U_ZERO_ERROR;
        const double noon = double(QDate(1970, 1, 1).daysTo(civil)) * 86400000.0 + 43200000.0;
        ucal_setMillis(m_cal, noon, &st);
        IcuDay d;
        d.month = ucal_get(m_cal, UCAL_MONTH, &st) + 1;
        d.leap = ucal_get(m_cal, UCAL_IS_LEAP_MONTH, &st) != 0;
        d.day = ucal_get(m_cal, UCAL_DATE, &st);
        return d;
    }

private:
    UCalendar* m_cal = nullptr;
};

struct Month {
    int month;
    bool leap;
    int days;
};

// The months of each lunar year, walking the civil days; a lunar year is named after the civil
// year of its first day.
std::map<int, std::vector<Month>> lunarMonths(IcuChinese& icu)
{
    std::map<int, std::vector<Month>> years;
    int year = 0;
    Month current{0, false, 0};
    for (QDate d(1900, 1, 31); d < QDate(2058, 3, 1); d = d.addDays(1)) {
        const IcuDay x = icu.at(d);
        if (x.day == 1) {
            if (current.days > 0 && year >= kFirstYear)
                years[year].push_back(current);
            if (x.month == 1 && !x.leap)
                year = d.year();
            current = {x.month, x.leap, 0};
        }
        ++current.days;
    }
    return years;
}

int write(const char* path)
{
    IcuChinese icu;
    if (!icu.ok())
        return 1;
    const auto years = lunarMonths(icu);
    std::vector<unsigned> words;
    std::vector<int> leaps;
    for (int y = kFirstYear; y <= kLastYear + 1; ++y) {
        const auto it = years.find(y);
        if (it == years.end()) {
            std::fprintf(stderr, "no data for lunar year %d\n", y);
            return 1;
        }
        unsigned word = 0;
        int leap = 0;
        int bit = 15;
        for (const Month& m : it->second) {
            if (m.leap)
                leap = m.month;
            if (m.days == 30)
                word |= 1u << bit;
            --bit;
        }
        if ((leap == 0 && it->second.size() != 12) || (leap != 0 && it->second.size() != 13)) {
            std::fprintf(stderr, "lunar year %d has %zu months\n", y, it->second.size());
            return 1;
        }
        words.push_back(word);
        leaps.push_back(leap);
    }
    FILE* out = std::fopen(path, "w");
    if (!out)
        return 1;
    std::fprintf(out, "// Made by tools/gen_lunar from ICU's Chinese calendar; do not edit.\n");
    std::fprintf(out, "// Month lengths of the lunar years %d to %d.\n", kFirstYear, kLastYear);
    std::fprintf(out, "const quint16 kMonthWords[%d] = {", kLastYear - kFirstYear + 1);
    for (int i = 0; i <= kLastYear - kFirstYear; ++i)
        std::fprintf(out, "%s0x%04X,", i % 10 == 0 ? "\n    " : " ", words[size_t(i)]);
    std::fprintf(out, "\n};\n// Leap months of the lunar years %d to %d, two a byte.\n", kFirstYear, kLastYear + 1);
    std::fprintf(out, "const quint8 kLeapBytes[%d] = {", (kLastYear - kFirstYear + 2) / 2);
    for (int i = 0; i < (kLastYear - kFirstYear + 2) / 2; ++i)
        std::fprintf(out, "%s0x%02X,", i % 12 == 0 ? "\n    " : " ",
                     unsigned(leaps[size_t(2 * i)] << 4 | leaps[size_t(2 * i + 1)]));
    std::fprintf(out, "\n};\n");
    std::fclose(out);
    return 0;
}

int check()
{
    IcuChinese icu;
    if (!icu.ok())
        return 1;
    int days = 0, wrong = 0;
    QDate last;
    for (QDate d(1900, 1, 31);; d = d.addDays(1)) {
        const auto ours = tl::till::lunar::fromCivil(d);
        if (!ours)
            break;
        const IcuDay x = icu.at(d);
        ++days;
        last = d;
        if (ours->month != x.month || ours->leap != x.leap || ours->day != x.day ||
            tl::till::lunar::toCivil(*ours) != d) {
            if (++wrong <= 20)
                std::fprintf(stderr, "%s: ours %d-%s%d-%d, ICU %s%d-%d\n", qPrintable(d.toString(Qt::ISODate)),
                             ours->year, ours->leap ? "leap " : "", ours->month, ours->day, x.leap ? "leap " : "",
                             x.month, x.day);
        }
    }
    std::printf("%d days from 1900-01-31 to %s compared with ICU %s: %d differ\n", days,
                qPrintable(last.toString(Qt::ISODate)), U_ICU_VERSION, wrong);
    return wrong == 0 && days > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && QByteArray(argv[1]) == "--check")
        return check();
    if (argc == 2)
        return write(argv[1]);
    std::fprintf(stderr, "usage: gen_lunar <output.inc> | --check\n");
    return 2;
}
