// Pricing of the sale list: the recomputation after every change (GoodsCount), the shop's
// rounding options, spend-X-save-Y, spreading a payable fixed by hand over the lines (moneyopt),
// the cost and the member points of the sale, the rate of a newly added line, and the figures the
// discount dialog works with. Plain functions over the sale list, the sale state and the texts of
// the sale screen's total and tender fields, so they run without a window.
//
// All money arithmetic goes through common/numbers.h: amounts are formatted from their
// 15-digit decimal form, sums and comparisons of money are made in whole cents.
#pragma once

#include "till/core/globals.h"
#include "till/sale/saleline.h"
#include "till/sale/salestate.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <optional>

namespace tl::till {

// The till's rounding options ("cash.ini" opt1, opt2, opt3; the settings dialog allows one).
struct RoundingOptions {
    bool s4r5 = false;     // opt1 "金额0.0x四舍五入": R1
    bool round1 = false;   // opt2 "0.xx抹零计算": R2
    bool quzheng = false;  // opt3 "0.x四舍五入": R3
};

// Everything pricing reads besides the lines and the member.
struct PricingOptions {
    RoundingOptions rounding;
    SettingValues setting;                      // the `setting` switches (manjian, alldiscountex, ...)
    QString currencySign = QStringLiteral("￥");
    int lowestDiscount = 0;                     // lowest rate in percent the discount dialog accepts

    // The program-wide values (Setting, CurrencySign, LowestDiscount) with the given rounding.
    static PricingOptions fromGlobals(const RoundingOptions& rounding);
};

// The total and tender fields of the sale screen that pricing reads and writes, as texts. The
// sale screen implements it over its widgets; FieldTexts keeps the texts in memory.
class SaleFields {
public:
    enum class Field {
        ListTotal,       // hidden list total (totalMoneyEdit): sum of quantity x applied unit price
        TotalLabel,      // total label: "应收:" + retail total
        Payable,         // realmoneyEdit "实收:"
        Cash,            // receivemoneyEdit "交来："
        Other,           // yinlianEdit "其他："
        Card,            // kafuEdit "卡付："
        Change,          // changeMoneyEdit "找零："
        PayMode,         // Label11, the pay mode of the other amount
        PriceCaption,    // caption of the retail price column
        SpecialCaption,  // caption of the member / special price column
    };
    virtual ~SaleFields() = default;
    virtual QString text(Field f) const = 0;
    virtual void setText(Field f, const QString& text) = 0;
};

class FieldTexts : public SaleFields {
public:
    // The tender fields start at "0", the others empty.
    FieldTexts();
    QString text(Field f) const override { return m_texts.value(f); }
    void setText(Field f, const QString& text) override { m_texts[f] = text; }

private:
    QMap<Field, QString> m_texts;
};

namespace pricing {

// The rounding operations on a money value.
double R1(double x);   // RoundTo(x + 0.005, -1): tenths, 0.05 up
double R3(double x);   // RoundTo(x + 0.05, 0): units after adding 0.05 (ties to even)
double R2(double x);   // truncation toward zero to a whole number

// The shop's option on a value: R1 when s4r5, then R3 when quzheng, then R2 when round1.
double applyRounding(double x, const RoundingOptions& r);

// Spend X save Y on a payable: with `manjian` on and 0 < `man` <= payable, takes `jian` off for
// every whole `man` of the payable (of the payable less the special-price lines with
// `manjianex`). Works in cents.
double spendSave(double payable, double specialSum, const SettingValues& s);

// GoodsCount: re-prices every line, adds up the totals, applies spend-X-save-Y and the rounding
// option to the payable, and writes the total fields, the column captions and
// state.nodismoney. Returns the total quantity in the shortest decimal form; nothing, with no
// line or field changed, when a line's quantity is not a number.
std::optional<QString> GoodsCount(SaleList& list, SaleState& state, const PricingOptions& opts, SaleFields& fields);

// The price column captions: the star marks the price in force (the special or member price for a
// member, else the retail price). GoodsCount writes them; a sale shown again without re-pricing too.
void ShowPriceCaptions(const SaleState& state, const PricingOptions& opts, SaleFields& fields);

// When money has been tendered (the cash field is not zero): change := cash + other + card -
// payable, "0.00".
void refreshChange(SaleFields& fields, const PricingOptions& opts);

// moneyopt: rounds every line amount (R1, or R3 with round1) and makes the lines add up to the
// payable field. A positive remainder goes to the largest line (the first of equal ones, the first
// line when none is above 0). A negative remainder is taken from the lines with a positive amount,
// largest first, none below 0; what they cannot absorb goes to the line with the lowest amount.
void moneyopt(SaleList& list, const PricingOptions& opts, const SaleFields& fields);

// GetTotalCost: sum of the lines' cost amounts (sub-item 7).
double GetTotalCost(const SaleList& list, const PricingOptions& opts);

// CalcPoints: the points of the sale into state.jf_addup (not rounded), also returned. Doubled on
// a day of the holiday window (both ends included) with `holidaydouble`, or on the member's
// birthday with `birthdouble`. Only lines that earn points (sub-item 9 "-1") and whose money per
// point (sub-item 10) is a positive number count.
double CalcPoints(const SaleList& list, SaleState& state, const PricingOptions& opts,
                  const QDate& today = QDate::currentDate());

// The member discount in percent the lines take from the stored rate text (empty: 100). A rate
// out of range (below 1 or above 100, e.g. stored by an old import) would price a line below 0
// or above its retail price: it counts as no discount (100) and `outOfRange` is set.
double memberDiscount(const QString& rateText, bool* outOfRange = nullptr);
// The status line of a member whose stored discount is out of range.
QString discountOutOfRangeText(const QString& rateText);

// Discount rate text of a line being added for goods with the given `ifdis`.
// Without a member: "100", or `allzhekou` x 10 while the whole-shop discount is on.
// With a member: "100" for goods that take no discount (`ifdis` not "-1"); else the member's
// rate (memberDiscount), and while the whole-shop discount is on: with `disdis` Round(member rate x `allzhekou`
// x 10 / 100), otherwise the smaller of the member rate and Round(`allzhekou` x 10). The same
// rule re-prices the lines when a member is attached, so the order does not matter.
QString newLineRate(const QString& ifdis, const SaleState& state, const SettingValues& s);

// The rate the discount dialog starts with: the member's rate when the points policy
// (`discount_policy`) is on and the member has one in range; empty otherwise.
QString discountPrefill(const SaleState& state, const SettingValues& s);

// What the discount dialog opens with (ShowDiscount).
struct DiscountSetup {
    bool allowed = false;   // false: no line selected, or the line takes no discount
    QString refusal;        // the warning to show when not allowed; empty when there is none
    bool zhengdan = false;  // whole order
    double zhekou_qian = 0; // amount the rate applies to
    double nodis = 0;       // amount that takes no discount
    QString caption;
};
// Whole order: the list total less the lines that take no discount. One line: quantity x retail
// price of the selected line, refused for a line that takes no discount.
DiscountSetup discountSetup(const SaleList& list, const SaleState& state, const PricingOptions& opts,
                            const SaleFields& fields, bool wholeOrder);

// The discount dialog's arithmetic.
// Discount amount for a rate: zhekou_qian - the rounded zhekou_qian x rate / 100, "0.00"; for the
// rate text "0" the whole sale (zhekou_qian + nodis).
QString discountAmountForRate(double zhekou_qian, double nodis, const QString& rateText, const RoundingOptions& r);
// Payable for a discount amount: zhekou_qian - amount + nodis with the rounding option, "0.00";
// for an empty amount zhekou_qian + nodis in the shortest form. BelowZero when the discount is
// larger than the sale, NotANumber when the amount is not a number (both leave payable empty).
struct PayableResult {
    enum Kind { Ok, NotANumber, BelowZero } kind = Ok;
    QString payable;
};
PayableResult payableForDiscountAmount(double zhekou_qian, double nodis, const QString& amountText,
                                       const RoundingOptions& r);
// The lowest payable the lowest discount allows: what the dialog shows for that rate.
double lowestPayable(double zhekou_qian, double nodis, int lowestDiscount, const RoundingOptions& r);

}  // namespace pricing

}  // namespace tl::till
