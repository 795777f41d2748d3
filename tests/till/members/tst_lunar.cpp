// The lunar calendar: the table rows, the anchor, known leap months and new years, every day of
// the range both ways, both unknown ends, and the setters of the lunar date objects.
#include "till/members/lunar.h"
#include "till/members/transdate.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tl::till;

// Tests the lunar conversion functions and the TTransDate and TLunarDate objects; no database or
// data module is opened.
class TestLunar : public QObject {
    Q_OBJECT
private slots:
    void tableRows_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("leap");
        QTest::addColumn<int>("leapDays");
        QTest::addColumn<int>("days");
        // Each row gives the stored table word, the repeated month (0 for none), its length and
        // the year's total: 1900 repeats month 8 with 29 days and has 384 days, while 2016 repeats
        // no month and has 355.
        QTest::newRow("1900") << 1900 << 0x4B68 << 8 << 29 << 384;
        QTest::newRow("2016") << 2016 << 0xA5B0 << 0 << 0 << 355;
        QTest::newRow("2017") << 2017 << 0x52B8 << 6 << 30 << 384;
    }
    void tableRows()
    {
        QFETCH(int, year);
        QFETCH(int, word);
        QFETCH(int, leap);
        QFETCH(int, leapDays);
        QFETCH(int, days);
        // The table is indexed from 1900, so 1900 is entry 0.
        QCOMPARE(int(lunar::kMonthWords[year - 1900]), word);
        QCOMPARE(lunar::leapMonth(year), leap);
        // The third argument asks for the length of the repeated month, so it is only checked
        // where one exists.
        if (leap)
            QCOMPARE(lunar::monthDays(year, leap, true), leapDays);
        QCOMPARE(lunar::yearDays(year), days);
        if (year == 1900) {
            QList<int> months;
            for (int m = 1; m <= 12; ++m)
                months << lunar::monthDays(1900, m);
            // These twelve lengths sum to 355; adding the 29-day repeated month 8 gives the 384 of
            // yearDays.
            QCOMPARE(months, (QList<int>{29, 30, 29, 29, 30, 29, 30, 30, 30, 30, 29, 30}));
        }
    }

    void knownDays_data()
    {
        QTest::addColumn<QDate>("civil");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<bool>("leap");
        // 1900-01-31 is lunar 1900-1-1; the thirty days before it fall in month 12 of 1899, so
        // 1900-01-01 is that month's day 1 and the first convertible day.
        QTest::newRow("anchor") << QDate(1900, 1, 31) << 1900 << 1 << 1 << false;
        QTest::newRow("day before the anchor") << QDate(1900, 1, 30) << 1899 << 12 << 30 << false;
        QTest::newRow("first day") << QDate(1900, 1, 1) << 1899 << 12 << 1 << false;
        QTest::newRow("2017 leap 6") << QDate(2017, 7, 23) << 2017 << 6 << 1 << true;
        QTest::newRow("2017 regular 6") << QDate(2017, 6, 24) << 2017 << 6 << 1 << false;
        QTest::newRow("2020 leap 4") << QDate(2020, 5, 23) << 2020 << 4 << 1 << true;
        QTest::newRow("2023 leap 2") << QDate(2023, 3, 22) << 2023 << 2 << 1 << true;
        QTest::newRow("2025 leap 6") << QDate(2025, 7, 25) << 2025 << 6 << 1 << true;
        QTest::newRow("2026 new year") << QDate(2026, 2, 17) << 2026 << 1 << 1 << false;
        // 2057-02-03 is the last day of month 12 of 2056, the last convertible day.
        QTest::newRow("last day") << QDate(2057, 2, 3) << 2056 << 12 << lunar::monthDays(2056, 12) << false;
    }
    void knownDays()
    {
        QFETCH(QDate, civil);
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(bool, leap);
        const auto d = lunar::fromCivil(civil);
        QVERIFY(d);
        QCOMPARE(*d, (lunar::LunarDay{year, month, day, leap}));
        QCOMPARE(lunar::toCivil(*d), civil);
        // The birthday text leaves the leap flag out.
        QCOMPARE(lunar::birthdayText(civil), QStringLiteral("%1月%2日").arg(month).arg(day));
    }

    void everyDayBothWays()
    {
        int count = 0;
        // Day 0 lets the first day, 1899-12-1, pass the consecutive-day check.
        lunar::LunarDay previous{1899, 12, 0, false};
        for (QDate d(1900, 1, 1); d <= QDate(2057, 2, 3); d = d.addDays(1), ++count) {
            const auto l = lunar::fromCivil(d);
            QVERIFY2(l, qPrintable(d.toString(Qt::ISODate)));
            if (lunar::toCivil(*l) != d)
                QFAIL(qPrintable(d.toString(Qt::ISODate)));
            // Consecutive days: the next day of the month, or day 1 of the next month.
            if (l->day != previous.day + 1 && l->day != 1)
                QFAIL(qPrintable(d.toString(Qt::ISODate)));
            previous = *l;
        }
        // From 1900-01-01 to 2057-01-01 is 157 × 365 + 39 leap days = 57344 days; 33 more days
        // reach 2057-02-03, and counting both ends gives 57378.
        QCOMPARE(count, 57378);
    }

    void unknownEnds_data()
    {
        QTest::addColumn<QDate>("civil");
        // One day on either side of the convertible range, a year far past it, and an invalid
        // date.
        QTest::newRow("1899-12-31") << QDate(1899, 12, 31);
        QTest::newRow("2057-02-04") << QDate(2057, 2, 4);
        QTest::newRow("2100") << QDate(2100, 6, 1);
        QTest::newRow("invalid") << QDate();
    }
    void unknownEnds()
    {
        QFETCH(QDate, civil);
        QVERIFY(!lunar::fromCivil(civil));
        QCOMPARE(lunar::birthdayText(civil), QString());
        TTransDate t;
        // An invalid date is replaced by 1800-01-01, which is also outside the range, so the
        // object still ends up unknown with month and day 0.
        t.setDate(civil.isValid() ? civil : QDate(1800, 1, 1));
        QVERIFY(!t.known());
        QCOMPARE(t.LunarDate()->lMonth(), 0);
        QCOMPARE(t.LunarDate()->lDay(), 0);
    }

    void impossibleLunarDates()
    {
        QVERIFY(!lunar::toCivil({2016, 6, 1, true}).isValid());    // 2016 repeats no month
        QVERIFY(!lunar::toCivil({2016, 1, 31, false}).isValid());
        QVERIFY(!lunar::toCivil({2057, 1, 1, false}).isValid());
        // monthDays still answers 30 for a month of 2060, even though toCivil refuses dates from
        // 2057 on.
        QCOMPARE(lunar::monthDays(2060, 1), 30);
    }

    void transDateSetters()
    {
        TTransDate t;
        // Counts OnChange emissions: setting a new date emits once, and setting the same date
        // again does not.
        QSignalSpy changed(&t, &TTransDate::OnChange);
        t.setDate(QDate(2016, 2, 8));   // lunar 2016-01-01
        QCOMPARE(changed.count(), 1);
        TLunarDate* l = t.LunarDate();
        QCOMPARE(l->lYear(), 2016);
        QCOMPARE(l->MaxMonthDays(), lunar::monthDays(2016, 1));
        t.setDate(QDate(2016, 2, 8));
        QCOMPARE(changed.count(), 1);   // the same day: nothing

        // lDay 30 in a month of 29 days stays; a valid day moves Date.
        const int m29 = lunar::monthDays(2016, 1) == 29 ? 1 : 2;
        QCOMPARE(lunar::monthDays(2016, m29), 29);
        l->setLMonth(m29);
        const QDate before = t.Date();
        // Day 30 does not exist in that month, so lDay keeps its 1 and Date stays put.
        l->setLDay(30);
        QCOMPARE(l->lDay(), 1);
        QCOMPARE(t.Date(), before);
        l->setLDay(15);
        QCOMPARE(t.Date(), lunar::toCivil({2016, m29, 15, false}));
        l->setLYear(1800);   // outside the tables: refused
        QCOMPARE(l->lYear(), 2016);

        // The LeapMonth setter moves between the 6th month of 2017 and its repetition.
        t.setDate(QDate(2017, 6, 24));
        QVERIFY(!l->FlagLeapMonth());
        // 2017-06-24 is day 1 of the regular month 6; switching the flag on moves the date to day
        // 1 of its 30-day repetition, 2017-07-23.
        t.setLeapMonth(true);
        QVERIFY(l->FlagLeapMonth());
        QCOMPARE(t.Date(), QDate(2017, 7, 23));
        QCOMPARE(l->MaxMonthDays(), 30);
        t.setLeapMonth(false);
        QCOMPARE(t.Date(), QDate(2017, 6, 24));
        // Not a leap month: the flag is stored, the date stays.
        t.setDate(QDate(2017, 3, 1));
        // LeapMonth reads back the stored flag, while the lunar date's FlagLeapMonth stays false.
        t.setLeapMonth(true);
        QVERIFY(t.LeapMonth());
        QVERIFY(!l->FlagLeapMonth());
        QCOMPARE(t.Date(), QDate(2017, 3, 1));
    }
};

QTEST_GUILESS_MAIN(TestLunar)
#include "tst_lunar.moc"
