// The lunar date of a civil day as an object the windows hold: TTransDate keeps a civil day and
// its lunar date (TLunarDate) in step; setting either side recomputes the other and notifies.
#pragma once

#include "till/members/lunar.h"

#include <QDate>
#include <QObject>

namespace tl::till {

class TLunarDate : public QObject {
    Q_OBJECT
public:
    // Starts with today's civil year, month and day as placeholders.
    explicit TLunarDate(QObject* owner = nullptr);

    int lYear() const { return m_year; }
    int lMonth() const { return m_month; }
    int lDay() const { return m_day; }
    bool FlagLeapMonth() const { return m_leap; }
    int MaxMonthDays() const { return m_maxDays; }

    // Each setter takes a different value within its range (year 1900 to 2056, month 1 to 12,
    // day 1 to the month's days), recomputes MaxMonthDays (clamping the day) and notifies.
    void setLYear(int y);
    void setLMonth(int m);
    void setLDay(int d);
    void setFlagLeapMonth(bool leap);

    // Days of the month (of its leap repetition when FlagLeapMonth is set and the month is the
    // year's leap month); 30 outside the tables.
    int GetMonthDays(int year, int month) const;

    lunar::LunarDay value() const { return {m_year, m_month, m_day, m_leap}; }
    // Takes all fields at once without notifying (the owner converting a civil day).
    void assign(const lunar::LunarDay& d);

signals:
    void Onchange();

private:
    int m_year = 0;
    int m_month = 0;
    int m_day = 0;
    bool m_leap = false;
    int m_maxDays = 30;
    void recompute();
};

class TTransDate : public QObject {
    Q_OBJECT
public:
    // Starts on today.
    explicit TTransDate(QObject* owner = nullptr);

    QDate Date() const { return m_date; }
    // A different day: converts it and notifies OnChange. A day outside the tables leaves the
    // lunar date unknown (all fields 0; known() false).
    void setDate(const QDate& date);
    TLunarDate* LunarDate() const { return m_lunar; }
    bool known() const { return m_known; }

    bool LeapMonth() const { return m_leapMonth; }
    // Stores the flag; when the lunar month is its year's leap month and the flag differs from
    // the lunar date's, moves to the leap repetition (or back) and sets Date to match.
    void setLeapMonth(bool leap);

    static bool DateToLunarDate(const QDate& date, TLunarDate& lunar);
    static QDate LunarDateToDate(const TLunarDate& lunar);

signals:
    void OnChange();

private:
    QDate m_date;
    TLunarDate* m_lunar;
    bool m_known = false;
    bool m_leapMonth = false;
    void lunarChanged();
};

}  // namespace tl::till
