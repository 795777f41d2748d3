// The profit badge of the main window: last month's profit decides a star level from 0 to 5.
#pragma once

#include <QDate>
#include <QString>

namespace tl::db { class Connection; }

namespace tl::back {

struct DateRange {
    QDate from;
    QDate to;   // inclusive
};

// The month before the one `today` lies in (December of the previous year in January).
DateRange lastMonth(const QDate& today);

// Sales total and profit of the orders whose day lies in the range. Throws db::DbError.
struct MonthSums {
    double sales = 0;
    double profit = 0;
};
MonthSums monthSums(db::Connection& conn, const DateRange& range);

struct Badge {
    int level = -1;     // 0..5; -1: a loss or above 500000 leaves the picture as it is
    QString picture;    // relative to the program folder, "img/jibie<level>.png"
    QString hint;
};
// The profit is rounded to whole money, ties to even, before its band is looked up.
Badge badgeFor(double profit);

}  // namespace tl::back
