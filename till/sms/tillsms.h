// SMS at the till without a window: the account of the kit, the mode this run works in, the
// after-sale notices of a finished sale and today's totals they quote.
#pragma once

#include "common/sms.h"
#include "store/db.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <vector>

namespace tl::till::sms {

using tl::sms::Account;

// The first row of `dx` (empty when none).
Account readAccount(db::Connection& conn);
// `newsms` := mode; throws db::DbError.
void storeMode(db::Connection& conn, int mode);
// The mode of this run: `SmsMode`, with a stored kit mode working as cloud SMS while the kit is
// unavailable.
int currentMode();
// The first day, as the stored text, of the range [day, day + 1).
QString dayStart(const QDate& day);
QString dayEnd(const QDate& day);

struct DayTotals {
    QString bishu;      // number of orders
    QString xiaoshou;   // their total, general format
};
// Orders of one day: count and total. Throws db::DbError.
DayTotals dayTotals(db::Connection& conn, const QDate& day);

// Eleven digits: the only numbers a notice goes to.
bool isElevenDigits(const QString& phone);

// What SendSaleSms needs of a finished sale and the settings.
struct SaleNoticeInput {
    int mode = 0;                 // currentMode()
    bool ownerOn = false;         // `dx` of cash.ini
    int morethan = 100;           // yuan
    QString ownerMobile;          // `mobile`
    bool memberOn = false;        // `payRemind`
    double payable = 0;
    QString payableText;          // as shown
    double card = 0;              // paid from the member card
    QString orderNo;
    QString cashier;
    QString memberTel;
    QString memberCardId;
    QString shopName;
    QDateTime now;
};

struct Notice {
    QString mobile;
    QString text;         // the kit's message
    QString templateId;   // the cloud's template
    QString parm;         // its values joined by "|&|"
};

// The owner's and the member's notices of a sale (none, one or both), read with `conn` (today's
// totals, the member's balance after the sale). Throws db::DbError.
std::vector<Notice> saleNotices(db::Connection& conn, const SaleNoticeInput& in);

}  // namespace tl::till::sms
