// Order numbers of the till: the local time "yyMMddhhmmss" without its first character (11
// digits). Used by the checkout and by suspending a sale.
#pragma once

#include <QDateTime>
#include <QString>

namespace tl::db { class Connection; }

namespace tl::till {

// The number for a moment: 2016-11-30 14:05:09 gives "61130140509".
QString orderNumberAt(const QDateTime& t);

// True when the number is stored in `orderlist` or is the "no" of a suspended sale in
// appPath + "hlist.xml". Throws db::DbError.
bool orderNumberTaken(db::Connection& conn, const QString& appPath, const QString& number);

// A new order number for the moment `now`: two sales in one second, or a year digit repeated a
// decade later, would give a number already in use; then the next second is taken until the
// number is free. Throws db::DbError.
QString NewOrderNo(db::Connection& conn, const QString& appPath, const QDateTime& now = QDateTime::currentDateTime());

}  // namespace tl::till
