// What the sale screen reads once at start from `shop_info`, `setting` and `services`, kept
// apart from the window so it can be checked without one.
#pragma once

#include <QString>

namespace tl::till {

class TDM;

// Reads the shop row, the setting row and the ten service switches into the program-wide state
// (and writes back a money-per-point of 0 as 1; when that cannot be written, says so and goes on).
void loadShopState(TDM& dm);

// Name of the sales badge for `orders` orders with a positive total; empty above 1000000.
QString badgeName(qint64 orders);
// "select count(*)as order_sum from orderlist where total_money>0": the figure counted ahead by
// startPositiveOrderCount when there is one (its error, if any, is thrown here), else counted now.
// Throws db::DbError.
qint64 positiveOrderCount(TDM& dm);
// Starts the count on a thread with a connection of its own (the data module must be open). The
// count reads every order and costs tens of milliseconds on a large file; started before the
// login, it is ready when the sale screen is created.
void startPositiveOrderCount(TDM& dm);

}  // namespace tl::till
