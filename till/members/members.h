// Members at the counter without a window: the member look-up, the member as the card dialog
// shows it, its discount, whether its card may be attached, its birthday, the re-pricing of the
// sale for a member (or for none), and the member rows the till creates.
#pragma once

#include "store/pushactions.h"
#include "till/core/globals.h"
#include "till/sale/pricing.h"
#include "till/sale/saleline.h"
#include "till/sale/salestate.h"

#include <QDate>
#include <QString>

namespace tl::db { class Query; }

namespace tl::till {

// The member look-up of the member edit and the card dialog, on the trimmed text: card number or
// WeChat card number without regard to case; else the exact name; else the exact telephone; else
// names containing the text; else telephones containing it. The text is bound, never part of the
// SQL. The rows (all columns and `jifen`, the points addup - exchange) stay in `q`, at the first
// row. Returns the number of rows; 0 for an empty text. Throws db::DbError.
int findMember(db::Query& q, const QString& text);

// A LIKE pattern that finds `text` anywhere, with \, % and _ escaped for ESCAPE '\'.
QString containsPattern(const QString& text);

// The member in the current row of a look-up.
struct MemberCard {
    QString card_id, wxcardid, openid, name, tel, addr, email, mtype, birthday, fromdate, enddate, remark;
    double points = 0;    // addup - exchange
    double addup = 0;
    int exchange = 0;
    int discount = 100;   // the member's own discount; 0 or none counts as 100
    double balance = 0;
    int status = 0;       // -1 valid
    int lunar = 0;        // -1 the birthday is a lunar date

    bool valid() const { return status == -1; }
    // Truncated points, as the sale screen shows them.
    int jifen() const;
};
MemberCard memberFromRow(const db::Query& q);

// The discount of the member in percent: its own, or with the points policy (`discount_policy`)
// the rate of the last step of `discount` (in table order, the query's rows) whose threshold is
// not above the points, starting from 100. 0 becomes 100.
int memberRate(const MemberCard& m, const SettingValues& s, const db::Query& steps);

// Why a card cannot be attached: its status, or an end date before today (an end date is valid
// through its day; an empty one never expires).
enum class CardProblem { None, Invalid, Expired };
CardProblem cardProblem(const MemberCard& m, const QDate& today);
QString cardProblemText(CardProblem p);   // the message to show; empty for None

// Today is the member's birthday: a solar birthday equal to today as "M月D日", or a lunar one
// equal to today's lunar "M月D日" (never outside the lunar tables).
bool isBirthday(const QString& birthday, int lunar, const QDate& today);

// Re-prices every line for the member in `state` (or for no member when `state.ismember` is
// false): the rate of a new line (pricing::newLineRate) goes into the discount column, the
// amount is the member or special price x quantity when that price is above 0 and a member is
// attached, else price x quantity x rate / 100, rounded by the shop's option.
void repriceForMember(SaleList& list, const SaleState& state, const PricingOptions& opts);

// The sale's totals after a re-pricing: GoodsCount, and moneyopt only when the lines do not add
// up to the payable. Returns the total quantity text; nothing when a quantity is not a number.
std::optional<QString> recountForMember(SaleList& list, SaleState& state, const PricingOptions& opts,
                                        SaleFields& fields);

// The end date of a card made at the till today.
using push::defaultEndDate;

// Inserts a bare member row (AddMember): the card number, today, today + 730 days, exchange 0
// and the WeChat card. Throws db::DbError (a taken card number among others).
void insertBareMember(db::Query& q, const QString& cardId, const QString& wxCardId, const QDate& today);

// The member sync request for such a row: POST "/common/member/update" when `online` (IsOnline
// and a shop id). The reply is not read.
void postBareMember(const QString& shopId, const QString& cardId, const QDate& today);

// The WeChat member row and its head picture (shared with the back office's push actions).
using push::insertWxMember;
using push::storeHeadPicture;

// Binds a WeChat card to the local card `cardId`, with the nickname and the head-picture bitmap.
void bindWxCard(db::Query& q, const QString& cardId, const QString& wxCardId, const QString& nickName,
                const QByteArray& headPicture);

// Books a points exchange of n on the card (exchange grows by n) and sends it to the cloud.
void exchangePoints(db::Query& q, const QString& shopId, const QString& cardId, int n);

// The member's data as "memberinfo.txt" holds it for printing: rows of caption and value.
QString memberInfoText(const QList<QPair<QString, QString>>& rows, const QDate& today);

// The WeChat member-card QR for a receipt (the checkout asks when online, the service
// "打印微信会员卡" is on and the sale offers a card): GET "/wx/card/qrcode"; a reply with `success`
// "true" and a `qrcode` text is drawn into appPath + "qrcode/qrcodewxc.bmp". Returns that file and
// the caption "微信扫一扫获取微信会员卡"; false with both empty on any failure (an old picture is
// deleted first, so it never prints for another sale).
bool wxCardQrCode(const QString& appPath, QString& picture, QString& caption);

// What the points-exchange box answered.
struct ExchangeRequest {
    enum Kind { NotANumber, Nothing, TooMany, Book } kind = Nothing;
    int n = 0;
};
ExchangeRequest exchangeRequest(const QString& typed, double pointsShown);

}  // namespace tl::till
