/*
 * Defines the till-wide values with their start values. resetSaleGlobals returns the per-sale ones
 * to those values, and resetGlobals returns all of them, calling resetSaleGlobals on the way. Both
 * functions must repeat the initializers above exactly, or a reset leaves a value different from a
 * fresh start.
 */
#include "till/core/globals.h"

#include "common/numbers.h"

namespace tl::till {

QString AppPath;
std::atomic<bool> IsOnline{false};
QString ShopId;
QString CurrentUser;
bool LoginOk = false;
QString PrintTitle;
QString WelcomeText;
int LowestDiscount = 0;
QString CurrencySign = QStringLiteral("￥");
int PointsRate = 1;
int SmsMode = 0;
bool SmsLoggedIn = false;
QString OrderNo = QStringLiteral("00000000000");
int InputState = 1;
int PayState = 0;
QString MemberCardId;
QString MemberOpenId;
QString SalesName;
QString SalesNo;
QString ScanPayNo;
QStringList ReturnedReceipts;
SettingValues Setting;
ShopValues Shop;
QMap<QString, bool> Services;

// A service name that was never stored counts as off.
bool serviceOn(const QString& name) { return Services.value(name, false); }

void resetSaleGlobals()
{
    InputState = 1;
    PayState = 0;
    MemberCardId.clear();
    MemberOpenId.clear();
    SalesName.clear();
    SalesNo.clear();
    ScanPayNo.clear();
    ReturnedReceipts.clear();
}

// The values above only: the areas reset their own state, and startTill calls both.
void resetGlobals()
{
    AppPath.clear();
    IsOnline = false;
    ShopId.clear();
    CurrentUser.clear();
    LoginOk = false;
    PrintTitle.clear();
    WelcomeText.clear();
    LowestDiscount = 0;
    CurrencySign = QStringLiteral("￥");
    PointsRate = 1;
    SmsMode = 0;
    SmsLoggedIn = false;
    OrderNo = QStringLiteral("00000000000");
    resetSaleGlobals();
    Setting = SettingValues{};
    Shop = ShopValues{};
    Services.clear();
}

// Parses with the current CurrencySign, so changing the sign changes what this accepts.
double StrToFloatEx(const QString& text) { return tl::num::StrToFloatEx(text, CurrencySign); }

}  // namespace tl::till
