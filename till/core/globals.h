// Program-wide state of the till: set at start (and by the login, the sale and the member
// windows), read by every part of the till. Lives on the user-interface thread; only `IsOnline`
// is written by the start-up online check, hence atomic.
#pragma once

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>
#include <atomic>

namespace tl::till {

extern QString AppPath;               // program folder, with a trailing '/'
extern std::atomic<bool> IsOnline;    // the cloud answered the online test at start
extern QString ShopId;                // cloud id of the shop; "utf8" counts as empty
extern QString CurrentUser;           // logged-in cashier
extern bool LoginOk;
extern QString PrintTitle;
extern QString WelcomeText;
extern int LowestDiscount;
extern QString CurrencySign;
extern int PointsRate;
extern int SmsMode;
extern bool SmsLoggedIn;
extern QString OrderNo;
extern int InputState;                // 1 entering goods, 2 tendering, 3 tendered
extern int PayState;                  // 0 sale, 1 cash after failed refund, 2 WeChat refund, 3 Alipay refund
extern QString MemberCardId;
extern QString MemberOpenId;
extern QString SalesName;
extern QString SalesNo;
extern QString ScanPayNo;
extern QStringList ReturnedReceipts;  // receipts whose lines the sale returns; noted when it is stored

// Options of the `setting` row, under their column names.
struct SettingValues {
    int backup_every = 0;
    bool discount_policy = false;
    bool holidaydouble = false;
    bool birthdouble = false;
    bool manjian = false;
    bool manjianex = false;
    bool alldiscount = false;
    bool alldiscountex = false;
    bool disdis = false;
    bool zeromsg = false;
    QDate holidayfrom;
    QDate holidayto;
    int man = 0;
    int jian = 0;
    double allzhekou = 0;
    int add_rate = 1;
};
extern SettingValues Setting;

// Shop values the sale screen keeps from `shop_info`.
struct ShopValues {
    QString shopname;
    bool needpsw = false;
    QString viewpsw;   // as stored
};
extern ShopValues Shop;

// Cloud service switches read once at start: on when `isuse` is -1.
extern QMap<QString, bool> Services;
bool serviceOn(const QString& name);

// The program-wide values of one sale back to those of a new sale (entering goods, normal sale,
// no member, no salesperson, no scan payment).
void resetSaleGlobals();

// Back to the values of a program that has just started (tests start several tills in one process).
void resetGlobals();

// Money text to number: the currency sign and group separators are removed; 0 when no number.
double StrToFloatEx(const QString& text);

}  // namespace tl::till
