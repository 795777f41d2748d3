/*
 * Reads each tender text into whole cents with moneyCents or num::ToCents, compares and subtracts
 * only those integers, and turns a result back into two-decimal text through num::Format2f. The
 * prefill and limit functions clamp an amount in cents against the payable and the member balance.
 * checkTender and tenderFits check the signs of the sums. No function keeps state between calls.
 */
#include "till/checkout/tender.h"

#include "common/numbers.h"
#include "till/core/globals.h"

#include <algorithm>

namespace tl::till {

namespace {

// Amounts the program writes into a money field read with two decimals, as the field shows them.
QString money(qint64 c) { return num::Format2f(double(c) / 100.0); }

}  // namespace

qint64 moneyCents(const QString& text) { return num::ToCents(StrToFloatEx(text)); }

TenderCheck checkTender(const TenderTexts& t, bool listEmpty)
{
    TenderCheck r;
    if (t.cash.trimmed().isEmpty() || listEmpty)
        return r;
    // Every field goes through the same parser before the sum. For example, cash "50", other "0",
    // card "10" and payable "57.5" give 5000 + 0 + 1000 - 5750 = 250 cents, so the change is 2.50.
    const qint64 diff = moneyCents(t.cash) + moneyCents(t.other) + moneyCents(t.card) - moneyCents(t.payable);
    if (diff < 0) {
        r.kind = TenderCheck::Short;
        r.change = QStringLiteral("0");
        return r;
    }
    r.kind = TenderCheck::Covered;
    r.change = num::Format2f(double(diff) / 100.0);
    return r;
}

QString cardPrefill(const QString& payable, double kayuE)
{
    const qint64 p = moneyCents(payable);
    const qint64 balance = num::ToCents(kayuE);
    // With a payable of 30 and a balance of 50 this gives 3000 cents; with a payable of 80 it
    // gives 5000. A balance of 0 or below is returned as it is.
    return money(p < balance && balance > 0 ? p : balance);
}

QString otherPrefill(const QString& payable, const QString& cash, const QString& card)
{
    const qint64 p = moneyCents(payable);
    const qint64 rest = p - moneyCents(cash) - moneyCents(card);
    // Payable 100, cash 30 and card 20 give 5000 cents. With cash 120 the rest is -5000 and is
    // clamped to 0, so a sale never offers a negative amount.
    return money(p >= 0 ? std::clamp<qint64>(rest, 0, p) : std::clamp<qint64>(rest, p, 0));
}

CardLimit limitCard(const QString& card, double kayuE, const QString& payable)
{
    CardLimit r{card, false};
    qint64 c = moneyCents(card);
    const qint64 balance = num::ToCents(kayuE);
    // The balance cap comes first and the payable cap second, so the later cap can replace the
    // text. The card text is kept as typed unless one of the caps changes it.
    if (c > balance) {
        c = balance;
        r.aboveBalance = true;
        r.card = money(c);
    }
    const qint64 p = moneyCents(payable);
    if (p >= 0 && c > p)
        r.card = money(p);
    return r;
}

bool cashCoversPayable(const QString& cash, const QString& payable)
{
    const qint64 p = moneyCents(payable);
    return p > 0 && p <= moneyCents(cash);
}

PayColumns payColumns(const QString& payMode, double other)
{
    PayColumns c;
    if (payMode == QStringLiteral("银联支付"))
        c.yinlian = other;
    else if (payMode == QStringLiteral("微信支付"))
        c.weixin = other;
    else if (payMode == QStringLiteral("支付宝支付"))
        c.zhifb = other;
    else if (payMode == QStringLiteral("微信转账"))
        c.wxtransfer = other;
    else if (payMode == QStringLiteral("支付宝转账"))
        c.alitransfer = other;
    return c;
}

bool tenderFits(double payable, double other, double card)
{
    const qint64 p = num::ToCents(payable);
    const qint64 o = num::ToCents(other);
    const qint64 c = num::ToCents(card);
    // For example, payable 100, other 60 and card 50 leave -10 for the drawer, so the sale does
    // not fit.
    const qint64 cash = p - o - c;
    if (p >= 0)
        return o >= 0 && c >= 0 && cash >= 0;
    return o <= 0 && c <= 0 && cash <= 0;
}

double drawerCash(double payable, double other, double card)
{
    return double(num::ToCents(payable) - num::ToCents(other) - num::ToCents(card)) / 100.0;
}

bool isScanPayMode(const QString& payMode)
{
    return payMode == QStringLiteral("微信支付") || payMode == QStringLiteral("支付宝支付");
}

}  // namespace tl::till
