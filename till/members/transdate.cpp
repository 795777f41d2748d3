/*
 * Keeps a civil day and its lunar date in step. TTransDate owns a TLunarDate: setDate converts
 * through lunar::fromCivil and loads the fields with assign, which emits nothing, so only OnChange
 * fires. A change made through a TLunarDate setter emits Onchange, and lunarChanged converts back
 * with lunar::toCivil and moves Date.
 */
#include "till/members/transdate.h"

namespace tl::till {

TLunarDate::TLunarDate(QObject* owner) : QObject(owner)
{
    const QDate today = QDate::currentDate();
    m_year = today.year();
    m_month = today.month();
    m_day = today.day();
    // Today's civil day is clamped to the lunar month's length, so a 31 becomes 29 or 30.
    recompute();
}

int TLunarDate::GetMonthDays(int year, int month) const
{
    // Outside the tables every month counts 30 days, so the setters and the clamping still have a
    // bound.
    if (year < lunar::kFirstYear || year > lunar::kLastYear)
        return 30;
    return lunar::monthDays(year, month, m_leap && lunar::leapMonth(year) == month);
}

void TLunarDate::recompute()
{
    m_maxDays = GetMonthDays(m_year, m_month);
    if (m_day > m_maxDays)
        m_day = m_maxDays;
}

void TLunarDate::setLYear(int y)
{
    if (y == m_year || y < lunar::kFirstYear || y > lunar::kLastYear)
        return;
    m_year = y;
    recompute();
    emit Onchange();
}

void TLunarDate::setLMonth(int m)
{
    if (m == m_month || m < 1 || m > 12)
        return;
    m_month = m;
    recompute();
    emit Onchange();
}

void TLunarDate::setLDay(int d)
{
    if (d == m_day || d < 1 || d > GetMonthDays(m_year, m_month))
        return;
    m_day = d;
    recompute();
    emit Onchange();
}

void TLunarDate::setFlagLeapMonth(bool leap)
{
    if (leap == m_leap)
        return;
    m_leap = leap;
    recompute();
    emit Onchange();
}

void TLunarDate::assign(const lunar::LunarDay& d)
{
    m_year = d.year;
    m_month = d.month;
    m_day = d.day;
    m_leap = d.leap;
    // Year 0 is the unknown date that a failed conversion loads; MaxMonthDays is then 0 rather
    // than 30.
    m_maxDays = d.year == 0 ? 0 : GetMonthDays(d.year, d.month);
}

TTransDate::TTransDate(QObject* owner) : QObject(owner), m_lunar(new TLunarDate(this))
{
    // m_date starts invalid, so today passes setDate's equality check and is converted.
    setDate(QDate::currentDate());
    connect(m_lunar, &TLunarDate::Onchange, this, &TTransDate::lunarChanged);
}

void TTransDate::setDate(const QDate& date)
{
    if (date == m_date)
        return;
    m_date = date;
    m_known = DateToLunarDate(date, *m_lunar);
    emit OnChange();
}

bool TTransDate::DateToLunarDate(const QDate& date, TLunarDate& lunar)
{
    const std::optional<lunar::LunarDay> d = lunar::fromCivil(date);
    lunar.assign(d.value_or(lunar::LunarDay{}));
    return d.has_value();
}

QDate TTransDate::LunarDateToDate(const TLunarDate& lunar)
{
    lunar::LunarDay d = lunar.value();
    // The leap flag only counts in the year's leap month.
    if (d.leap && lunar::leapMonth(d.year) != d.month)
        d.leap = false;
    return lunar::toCivil(d);
}

void TTransDate::lunarChanged()
{
    const QDate d = LunarDateToDate(*m_lunar);
    // A lunar date with no civil day leaves Date and known as they were and emits nothing.
    if (!d.isValid())
        return;
    m_date = d;
    m_known = true;
    emit OnChange();
}

void TTransDate::setLeapMonth(bool leap)
{
    m_leapMonth = leap;
    if (!m_known || lunar::leapMonth(m_lunar->lYear()) != m_lunar->lMonth() || m_lunar->FlagLeapMonth() == leap)
        return;
    m_lunar->setFlagLeapMonth(leap);   // notifies; lunarChanged moves Date
}

}  // namespace tl::till
