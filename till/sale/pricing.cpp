/*
 * Prices the sale screen: GoodsCount re-prices each line from its texts, sums the amounts in
 * cents, applies spend-save and the rounding option, and writes the total, payable and change
 * fields through SaleFields. moneyopt runs after the payable field holds its final value and
 * spreads the cents left over across the line amounts. The discount helpers take a DiscountSetup
 * from discountSetup and turn a rate or an amount into figures for the dialog. CalcPoints and
 * GetTotalCost only read the lines. GoodsCount and CalcPoints also write their results into
 * SaleState.
 */
#include "till/sale/pricing.h"

#include "common/discountrule.h"
#include "common/numbers.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace tl::till {

using F = SaleFields::Field;
using L = SaleLine;

// The global values are read when this is called, so a later change to Setting, CurrencySign or
// LowestDiscount reaches pricing only through a fresh call.
PricingOptions PricingOptions::fromGlobals(const RoundingOptions& rounding)
{
    PricingOptions o;
    o.rounding = rounding;
    o.setting = Setting;
    o.currencySign = CurrencySign;
    o.lowestDiscount = LowestDiscount;
    return o;
}

FieldTexts::FieldTexts()
{
    // These four fields are parsed as money by refreshChange, so they start as "0" rather than
    // empty.
    for (F f : {F::Cash, F::Other, F::Card, F::Change})
        m_texts[f] = QStringLiteral("0");
}

namespace pricing {

namespace {

// Every money text read in this file goes through here, so a currency sign in the text is handled
// by num::StrToFloatEx.
double money(const QString& text, const PricingOptions& o) { return num::StrToFloatEx(text, o.currencySign); }

double fromCents(qint64 c) { return double(c) / 100.0; }

// Each set option on the unrounded value; the last one set wins (the settings allow one).
double roundEachOnRaw(double raw, const RoundingOptions& r)
{
    double v = raw;
    if (r.s4r5)
        v = R1(raw);
    if (r.quzheng)
        v = R3(raw);
    if (r.round1)
        v = R2(raw);
    return v;
}

// Discount amount for a rate in percent, without the "0 makes the whole sale free" rule.
double discountAmount(double zhekou_qian, double rate, const RoundingOptions& r)
{
    // With rate 85 on 100.00 and no rounding option set, v is 85 and the discount comes out as
    // 15.00.
    const double v = roundEachOnRaw(zhekou_qian * rate / 100.0, r);
    return num::StrToFloatDef(num::Format2f(zhekou_qian - v), 0.0);
}

}  // namespace

double R1(double x) { return num::RoundTo(x + 0.005, -1); }
double R3(double x) { return num::RoundTo(x + 0.05, 0); }
double R2(double x) { return double(num::Trunc(x)); }

double applyRounding(double x, const RoundingOptions& r)
{
    if (r.s4r5)
        x = R1(x);
    if (r.quzheng)
        x = R3(x);
    if (r.round1)
        x = R2(x);
    return x;
}

double spendSave(double payable, double specialSum, const SettingValues& s)
{
    if (!s.manjian || s.man <= 0)
        return payable;
    // Example: payable 250.00, man 100, jian 10 gives p 25000 and step 10000, so n is 2 and 230.00
    // is returned. With manjianex and 80.00 of special lines, base is 17000, n is 1 and 240.00 is
    // returned.
    const qint64 p = num::ToCents(payable);
    const qint64 step = qint64(s.man) * 100;
    if (step > p)
        return payable;
    const qint64 base = s.manjianex ? p - num::ToCents(specialSum) : p;
    // Special-price lines larger than the payable (returns in the sale) earn nothing, never a surcharge.
    const qint64 n = std::max<qint64>(0, base / step);
    return fromCents(p - n * qint64(s.jian) * 100);
}

void refreshChange(SaleFields& fields, const PricingOptions& opts)
{
    // Change is only written once cash has been entered. A sale paid fully by card, with cash at
    // 0, leaves the change field as it was.
    const qint64 cash = num::ToCents(money(fields.text(F::Cash), opts));
    if (cash == 0)
        return;
    const qint64 tendered = cash + num::ToCents(money(fields.text(F::Other), opts)) +
                            num::ToCents(money(fields.text(F::Card), opts));
    // Example: cash 100, other 0, card 0 and payable 87.50 give 1250 cents, written as "12.50".
    // The result is negative while too little has been tendered.
    fields.setText(F::Change, num::Format2f(fromCents(tendered - num::ToCents(money(fields.text(F::Payable), opts)))));
}

void ShowPriceCaptions(const SaleState& state, const PricingOptions& opts, SaleFields& fields)
{
    const QString& sign = opts.currencySign;
    // The star moves to the member/special column for a member and to the retail column otherwise.
    fields.setText(F::SpecialCaption, (state.ismember ? QStringLiteral("*特价") : QStringLiteral("特价")) + sign);
    fields.setText(F::PriceCaption, (state.ismember ? QStringLiteral("单价") : QStringLiteral("*单价")) + sign);
}

std::optional<QString> GoodsCount(SaleList& list, SaleState& state, const PricingOptions& opts, SaleFields& fields)
{
    // A quantity that is not a number stops the count before anything is changed.
    std::vector<double> quantities;
    // This first pass reads only the quantities, so a bad quantity on any line returns before a
    // single amount or field has been written.
    quantities.reserve(size_t(list.count()));
    for (const SaleLine& line : list.lines) {
        bool ok = false;
        const double q = num::StrToFloatDef(line[L::Quantity], 0.0, &ok);
        if (!ok)
            return std::nullopt;
        quantities.push_back(q);
    }

    const QString& sign = opts.currencySign;
    ShowPriceCaptions(state, opts, fields);

    double retailTotal = 0, listTotal = 0, quantityTotal = 0, nodis = 0;
    // Payable and special are kept in whole cents so the sum of many "0.00" amounts does not
    // drift.
    qint64 payable = 0, special = 0;   // cents
    for (int i = 0; i < list.count(); ++i) {
        SaleLine& line = list.at(i);
        const double q = quantities[size_t(i)];
        const double a0 = money(line[L::Amount], opts);
        const double r = money(line[L::Price], opts);
        const double s = line[L::MemberPrice].isEmpty() ? 0.0 : money(line[L::MemberPrice], opts);
        const QString& rateText = line[L::Rate];
        const bool takesDiscount = line[L::IfDis] != QLatin1String("0");

        // The rate is the one the current amount implies, so a discount given to the line survives;
        // a returned line always keeps the amount it was sold for.
        const bool keepsAmount = takesDiscount || line.marker == SaleLine::Returned;
        double rate = 100;
        if (!rateText.isEmpty() && keepsAmount && r != 0 && q != 0)
            rate = rateText == QLatin1String("0") ? 0.0 : a0 / q / r * 100.0;

        double amount = 0, unit = 0;
        // The member price replaces the rate only for a line that is not free and not returned. A
        // returned line keeps the amount derived from its sale.
        if (state.ismember && s > 0 && rateText != QLatin1String("0") && line.marker != SaleLine::Returned) {
            amount = s * q;
            unit = s;
        } else {
            amount = r * q * rate / 100.0;
            unit = r;
        }
        // The rounding option is applied per line here and again to the payable below.
        line[L::Amount] = num::Format2f(applyRounding(amount, opts.rounding));

        if (line[L::SpecialFlag] == QLatin1String("-1")) {
            // Special prices take no store-wide discount.
            if (opts.setting.alldiscountex && a0 > 0)
                line[L::Amount] = num::Format2f(s * q);
            special += num::ToCents(money(line[L::Amount], opts));
        }

        retailTotal += r * q;
        listTotal += q * unit;
        payable += num::ToCents(money(line[L::Amount], opts));
        quantityTotal += q;
        if (!takesDiscount)
            nodis += q * (state.ismember && s > 0 ? s : r);
    }
    state.nodismoney = nodis;

    fields.setText(F::ListTotal, num::Format2f(listTotal));
    fields.setText(F::TotalLabel, QStringLiteral("应收:") + sign + num::Format2f(retailTotal));
    fields.setText(F::Other, QStringLiteral("0"));
    fields.setText(F::PayMode, QString());

    // Rounding is applied after spend-save, so the save is worked out on the unrounded payable.
    double due = spendSave(fromCents(payable), fromCents(special), opts.setting);
    due = applyRounding(due, opts.rounding);
    fields.setText(F::Payable, num::Format2f(due));
    refreshChange(fields, opts);
    // The returned value is the total quantity. Callers display it, while the money results go
    // into the fields.
    return num::FloatToStr(quantityTotal);
}

void moneyopt(SaleList& list, const PricingOptions& opts, const SaleFields& fields)
{
    const int n = list.count();
    if (n == 0)
        return;
    std::vector<qint64> cents(static_cast<size_t>(n));
    qint64 sum = 0;
    for (int i = 0; i < n; ++i) {
        const double a = money(list.at(i)[L::Amount], opts);
        // Each amount is rounded first, and any drift between the rounded lines and the payable
        // field becomes diff below.
        const double b = opts.rounding.round1 ? R3(a) : R1(a);
        cents[size_t(i)] = num::ToCents(b);
        sum += cents[size_t(i)];
    }

    // Example: lines of 5.00, 7.00 and 7.00 with a payable of 19.05 give a diff of 5 cents, which
    // goes to the second line (the first of the two largest).
    qint64 diff = num::ToCents(money(fields.text(F::Payable), opts)) - sum;
    if (diff > 0) {
        // The largest line, the first of equal ones; the first line when none is above 0.
        size_t target = 0;
        for (size_t i = 1; i < cents.size(); ++i)
            if (cents[i] > cents[target])
                target = i;
        if (cents[target] <= 0)
            target = 0;
        cents[target] += diff;
    } else if (diff < 0) {
        // Taken from the largest lines first, none driven below 0.
        std::vector<size_t> order(cents.size());
        std::iota(order.begin(), order.end(), size_t(0));
        // The stable sort keeps equal lines in list order, so among equals the earlier line gives
        // up cents first.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cents[a] > cents[b]; });
        for (size_t i : order) {
            // The order is descending, so once a line at or below 0 is reached, no later line has
            // anything left to give.
            if (diff == 0 || cents[i] <= 0)
                break;
            const qint64 take = std::min(cents[i], -diff);
            cents[i] -= take;
            diff += take;
        }
        if (diff < 0) {
            // Only when the payable lies below the sale's returned lines.
            const auto lowest = std::min_element(cents.begin(), cents.end());
            *lowest += diff;
        }
    }
    for (int i = 0; i < n; ++i)
        list.at(i)[L::Amount] = num::Format2f(fromCents(cents[size_t(i)]));
}

double GetTotalCost(const SaleList& list, const PricingOptions& opts)
{
    double total = 0;
    // This sum is a plain double, unlike the cent sums in GoodsCount.
    for (const SaleLine& line : list.lines)
        total += money(line[L::CostAmount], opts);
    return total;
}

double CalcPoints(const SaleList& list, SaleState& state, const PricingOptions& opts, const QDate& today)
{
    const SettingValues& s = opts.setting;
    const bool holiday = s.holidaydouble && s.holidayfrom.isValid() && s.holidayto.isValid() &&
                         s.holidayfrom <= today && today <= s.holidayto;
    // The factor is 2 at most: a holiday that is also the birthday still doubles only once.
    const double m = holiday || (state.isbirthday && s.birthdouble) ? 2.0 : 1.0;
    double points = 0;
    for (const SaleLine& line : list.lines) {
        if (line[L::IfAddup] != QLatin1String("-1"))
            continue;
        bool ok = false;
        const double perPoint = num::StrToFloatDef(line[L::MoneyPerPoint], 0.0, &ok);
        if (!ok || perPoint <= 0)
            continue;   // no sensible rate: the line earns nothing rather than infinite points
        // Example: an amount of 50.00 at 10 per point on a doubling day earns 10 points.
        points += money(line[L::Amount], opts) / perPoint * m;
    }
    state.jf_addup = points;
    return points;
}

double memberDiscount(const QString& rateText, bool* outOfRange)
{
    // Text that does not parse counts as 100 before the range check.
    const double rate = num::StrToFloatDef(rateText, 100.0);
    const bool bad = !members::DiscountInRange(rate);
    if (outOfRange)
        *outOfRange = bad;
    return bad ? 100.0 : rate;
}

QString discountOutOfRangeText(const QString& rateText)
{
    return QStringLiteral("会员折扣%1超出范围（1到100），本单按不打折计价").arg(rateText.trimmed());
}

QString newLineRate(const QString& ifdis, const SaleState& state, const SettingValues& s)
{
    if (!state.ismember)
        return s.alldiscount ? num::FloatToStr(s.allzhekou * 10) : QStringLiteral("100");
    if (ifdis != QLatin1String("-1"))
        return QStringLiteral("100");
    const double member = memberDiscount(state.disRate);
    if (!s.alldiscount)
        return num::FloatToStr(member);
    if (s.disdis)
        return num::FloatToStr(num::RoundTo(member * s.allzhekou * 10 / 100, 0));
    return num::FloatToStr(std::min(member, num::RoundTo(s.allzhekou * 10, 0)));
}

QString discountPrefill(const SaleState& state, const SettingValues& s)
{
    const QString rate = state.disRate.trimmed();
    bool outOfRange = false;
    // The rate returned here is discarded. The call serves only to set outOfRange.
    memberDiscount(rate, &outOfRange);
    return s.discount_policy && !outOfRange ? rate : QString();
}

DiscountSetup discountSetup(const SaleList& list, const SaleState& state, const PricingOptions& opts,
                            const SaleFields& fields, bool wholeOrder)
{
    DiscountSetup d;
    d.zhengdan = wholeOrder;
    if (wholeOrder) {
        d.allowed = true;
        // The selection is ignored for a whole order, which is always allowed. The figures come
        // from the last GoodsCount.
        d.zhekou_qian = money(fields.text(F::ListTotal), opts) - state.nodismoney;
        d.nodis = state.nodismoney;
        d.caption = QStringLiteral("折扣[整单]");
        return d;
    }
    // With no valid selection, allowed stays false and refusal stays empty, so there is nothing to
    // warn about.
    if (list.selected < 0 || list.selected >= list.count())
        return d;
    const SaleLine& line = list.at(list.selected);
    if (line[L::IfDis] == QLatin1String("0")) {
        d.refusal = QStringLiteral("本商品不参与打折。");
        return d;
    }
    d.allowed = true;
    d.zhekou_qian = num::StrToFloatDef(line[L::Quantity], 0.0) * money(line[L::Price], opts);
    d.nodis = 0;
    d.caption = QStringLiteral("折扣[单品]");
    return d;
}

QString discountAmountForRate(double zhekou_qian, double nodis, const QString& rateText, const RoundingOptions& r)
{
    if (rateText.trimmed() == QLatin1String("0"))
        return num::Format2f(zhekou_qian + nodis);   // the whole sale becomes free
    // A rate that does not parse becomes 0. That discounts all of zhekou_qian but, unlike the "0"
    // text, none of nodis.
    return num::Format2f(discountAmount(zhekou_qian, num::StrToFloatDef(rateText, 0.0), r));
}

PayableResult payableForDiscountAmount(double zhekou_qian, double nodis, const QString& amountText,
                                       const RoundingOptions& r)
{
    PayableResult res;
    if (amountText.isEmpty()) {
        res.payable = num::Format2f(zhekou_qian + nodis);
        return res;
    }
    bool ok = false;
    const double amount = num::StrToFloatDef(amountText, 0.0, &ok);
    if (!ok) {
        res.kind = PayableResult::NotANumber;
        return res;
    }
    // Example: zhekou_qian 100, nodis 20 and an amount of 15 give a payable of 105.00.
    const double p = zhekou_qian - amount + nodis;
    // The test is made in cents, so a tiny negative float error that rounds to 0 cents still
    // passes.
    if (num::ToCents(p) < 0) {
        res.kind = PayableResult::BelowZero;
        return res;
    }
    res.payable = num::Format2f(applyRounding(p, r));
    return res;
}

double lowestPayable(double zhekou_qian, double nodis, int lowestDiscount, const RoundingOptions& r)
{
    // Example: zhekou_qian 100, nodis 20 and a lowest discount of 80 give a discount of 20 and a
    // payable of 100.
    const double amount = discountAmount(zhekou_qian, lowestDiscount, r);
    return num::RoundHalfAway(applyRounding(zhekou_qian - amount + nodis, r), 2);
}

}  // namespace pricing

}  // namespace tl::till
