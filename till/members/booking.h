// What a finished sale books on the attached member's row. Checkout calls it inside its own
// transaction, after the order and its lines are written.
#pragma once

#include <QString>

namespace tl::db { class Connection; }

namespace tl::till {

enum class MemberBooking {
    Booked,        // points added, buy_times + 1, discount written, card amount taken off the balance
    BalanceShort,  // the card amount is above the balance: nothing written; roll back with "卡付不能大于卡余额"
    NoMember,      // no row has this card number: nothing written
};

// Books the sale on the member `cardId` (matched exactly, as `MemberCardId` holds it): `addup`
// grows by `points` (the sale's unrounded points), `buy_times` by one, `discount` becomes the
// member discount shown on the sale screen (a whole number; text that is not one is left as it
// was), `balance` falls by `cardAmount`. NULL `addup`, `buy_times` and `balance` count as 0. The
// balance is checked in whole cents on the row as it is now, so a balance cannot be spent twice.
// Runs no transaction of its own: call it inside the checkout's. Throws db::DbError.
MemberBooking bookMemberSale(db::Connection& conn, const QString& cardId, double points, const QString& discount,
                             double cardAmount);

}  // namespace tl::till
