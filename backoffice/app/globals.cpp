/*
 * Defines the shared globals of the back office with their start values. resetGlobals repeats
 * every one of those initial values, so a new global needs an entry in both places.
 */
#include "backoffice/app/globals.h"

namespace tl::back {

QString AppPath;
QString ShopId;
QString ShopName;
QString AppTitle = QStringLiteral("Tillora");
int BranchNo = 0;
int WeekNo = 0;
QString CurrencySign;
std::atomic<bool> IsOnline{false};
bool SplashDone = false;
bool LoginOk = false;
QString CurrentUser;
bool FullRights = false;
int SmsMode = 0;
bool SmsLoggedIn = false;

void resetGlobals()
{
    AppPath.clear();
    ShopId.clear();
    ShopName.clear();
    AppTitle = QStringLiteral("Tillora");
    BranchNo = 0;
    WeekNo = 0;
    CurrencySign.clear();
    IsOnline = false;
    SplashDone = false;
    LoginOk = false;
    CurrentUser.clear();
    FullRights = false;
    SmsMode = 0;
    SmsLoggedIn = false;
}

}  // namespace tl::back
