// Program-wide state of the back office: set by the data module at start, the splash thread's
// results (handed to the user-interface thread), the login and the main window; read everywhere.
#pragma once

#include <QString>
#include <atomic>

namespace tl::back {

extern QString AppPath;             // program folder, with a trailing '/'
extern QString ShopId;              // cloud id of the shop; empty when none
extern QString ShopName;
extern QString AppTitle;            // the product's name: "Tillora", or the brand of "help/oem.htm"
extern int BranchNo;                // `fendian` of shop_info
extern int WeekNo;                  // year and week number of today, plus one
extern QString CurrencySign;
extern std::atomic<bool> IsOnline;  // decided once at start by the splash's online test
extern bool SplashDone;
extern bool LoginOk;
extern QString CurrentUser;
extern bool FullRights;             // the logged-in user's level is above 1
extern int SmsMode;                 // `newsms` of setting: -1 the outside SMS kit, else cloud SMS
extern bool SmsLoggedIn;            // the outside SMS kit is logged in

// Back to the values of a program that has just started (tests start several in one process).
void resetGlobals();

}  // namespace tl::back
