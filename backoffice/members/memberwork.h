// The data side of the member dialogs: the editor's save, the top-up, the points exchange, the
// purchase history and the steps of "会员卡设置", as plain functions on a connection. Each change
// runs in one transaction (BEGIN IMMEDIATE), so a till writing the same card meanwhile waits and
// both changes land.
#pragma once

#include "common/jsonbody.h"
#include "store/db.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <map>
#include <optional>

namespace tl::members {

// ---- editor ----

// The changed fields of the editor, column -> value to store. Only these are written.
using MemberChanges = std::map<QString, QVariant>;
// Writes the changes to the card (exact number); returns the rows changed (0: no such card).
// With no change nothing is written and the card's presence decides (1 or 0).
int saveMemberChanges(db::Connection& conn, const QString& card, const MemberChanges& changes);

// ---- top-up ----

inline constexpr const char* kAddRechargePath = "/common/member/add_member_recharge";
inline constexpr const char* kWxRechargePath = "/wx/member/recharge";
inline constexpr const char* kRechargeSmsTemplate = "3031030";

struct MemberCardInfo {
    QString card;           // as stored
    QString name, tel;
    double totalRecharge = 0;
    double balance = 0;
};
// The top-up's look-up by the exact trimmed card number.
std::optional<MemberCardInfo> lookUpCard(db::Connection& conn, const QString& cardText);

struct TopUpResult {
    bool found = false;     // false: no such card (any more); nothing was written
    MemberCardInfo after;   // read back inside the transaction
};
// Adds amount + gift (cents) to totalrecharge and balance of the card, writes the history row
// under the stored card number and reads the row back, in one transaction. Throws db::DbError
// (nothing written).
TopUpResult topUpCard(db::Connection& conn, const QString& cardText, qint64 amountCents, qint64 giftCents,
                      const QString& seller, const QString& remark, const QDateTime& now);

// The SMS text through the outside kit and the template parameter of the cloud SMS.
QString topUpSmsText(const QString& card, const QString& amountShown, const QString& giftShown,
                     const QString& currencySign, double balance, const QDateTime& now);
QString topUpSmsParm(const QString& card, const QString& amountShown, const QString& giftShown,
                     const QString& currencySign, double balance, const QDateTime& now);
// The two reports of a top-up, in their order.
JsonBody addRechargeBody(const QString& shopId, const QString& card, qint64 cents, const QString& seller,
                         const QString& remark);
JsonBody wxRechargeBody(const QString& shopId, const QString& shopName, const QString& card, qint64 cents,
                        double balance, const QString& seller);
// The address of the WeChat report on the second host: its scheme when it has one, else http.
// Empty when no second host is set.
QString secondHostUrl(const QString& secondHost, const QString& path);

// ---- points exchange ----

struct MemberPoints {
    QString card, mtype;
    double buyTimes = 0, addup = 0, exchange = 0, available = 0;
};
// The look-up of "积分兑换": card number (any case), then name, then phone.
std::optional<MemberPoints> findMemberForPoints(db::Connection& conn, const QString& text);

struct GiftItem {
    qint64 goodsId = 0;
    QString name, guige, unit;
};
QList<GiftItem> giftItemsByBarcode(db::Connection& conn, const QString& barcode);

enum class ExchangeOutcome { Done, Short, NoMember };
// Checks n against the stored points (addup rounded half to even, minus exchange), raises
// exchange by n and, with a gift, takes one from its stock, all in one transaction.
ExchangeOutcome exchangePoints(db::Connection& conn, const QString& card, qint64 n, std::optional<qint64> giftId);

// ---- purchase history ----

struct HistoryLine {
    QString orderId, goodsNo, name;
    double amount = 0, subtotal = 0;
    QString orderDate, seller;
};
QList<HistoryLine> purchaseHistory(db::Connection& conn, const QString& card);

// ---- 会员卡设置 ----

// The first four steps of `discount` in table order: (jifen, discount_rate) as stored texts.
QList<QPair<QString, QString>> discountSteps(db::Connection& conn);

}  // namespace tl::members
