// Pricing of the sale list without a window: the rounding options, spend-X-save-Y, the
// recomputation of lines and totals, spreading a payable over the lines, points, the rate of a new
// line and what the discount dialog opens with.
#include "till/sale/pricing.h"

#include <QtTest>

using namespace tl::till;
using F = SaleFields::Field;
using L = SaleLine;

namespace {

// Text defaults for one sale line: a single unit at 10.00, rate 100 and amount 10.00, taking part
// in discounts and points at 10 money a point. Rows change only the fields they test. Amount is
// never derived from price, rate or quantity here, so a row that changes one of those must set a
// matching amount itself.
struct LineSpec {
    QString price = "10.00";
    QString special;          // member or special price, empty for none
    QString rate = "100";
    QString qty = "1";
    QString amount = "10.00";
    // Rows set "0" for goods outside discounts: GoodsCount puts them back at full price and adds
    // them to nodismoney, and discountSetup refuses them.
    QString ifdis = "-1";
    QString flag = "0";       // "-1" special price
    SaleLine::Marker marker = SaleLine::Normal;
    // "0" keeps the line out of points: in calcPoints that row earns only the second line's 1
    // point.
    QString ifaddup = "-1";
    // Money per point: "10" makes 25.00 worth 2.5 points.
    QString perPoint = "10";
    // Summed by GetTotalCost: 12.000 and 3.30 give the 15.3 checked in goodsCountTotals.
    QString cost = "0.000";
};

// Copies a spec into the indexed text fields of a SaleLine. Caption, name, CostPrice and GoodsId
// are the same on every line made here, so no expectation can come from them.
SaleLine makeLine(const LineSpec& s)
{
    SaleLine l;
    l.caption = "6900000000001";
    l[L::Name] = "商品";
    l[L::Price] = s.price;
    l[L::MemberPrice] = s.special;
    l[L::Rate] = s.rate;
    l[L::Quantity] = s.qty;
    l[L::Amount] = s.amount;
    l[L::CostPrice] = "0";
    l[L::CostAmount] = s.cost;
    l[L::IfDis] = s.ifdis;
    l[L::IfAddup] = s.ifaddup;
    l[L::MoneyPerPoint] = s.perPoint;
    l[L::GoodsId] = "1";
    l[L::SpecialFlag] = s.flag;
    l.marker = s.marker;
    return l;
}

// A plain line of one unit whose amount is `amount`.
LineSpec plain(const QString& amount)
{
    // Price and amount are the same text, so one unit at rate 100 already matches its amount and
    // GoodsCount has nothing to recompute.
    LineSpec s;
    s.price = amount;
    s.amount = amount;
    return s;
}

// Each line's Amount text in list order, so a whole list can be compared in one QCOMPARE after
// GoodsCount or moneyopt.
QStringList amounts(const SaleList& list)
{
    QStringList a;
    for (const SaleLine& l : list.lines)
        a << l[L::Amount];
    return a;
}

// Puts the three positional flags into s4r5, round1 and quzheng, in that order. The test rows call
// them R1, R2 and R3.
RoundingOptions rounding(bool opt1, bool opt2, bool opt3)
{
    RoundingOptions r;
    r.s4r5 = opt1;
    r.round1 = opt2;
    r.quzheng = opt3;
    return r;
}

}  // namespace

// Each slot with a _data partner runs once per row. No state is shared between slots: each one
// builds its own list, state, options and fields.
class TestPricing : public QObject {
    Q_OBJECT

private slots:
    void roundingOptions_data()
    {
        QTest::addColumn<bool>("opt1");
        QTest::addColumn<bool>("opt2");
        QTest::addColumn<bool>("opt3");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");

        // R1 goes to one decimal with the half rounding up: 12.25 gives 12.3, not 12.2.
        QTest::newRow("R1 12.34") << true << false << false << 12.34 << 12.3;
        QTest::newRow("R1 12.35") << true << false << false << 12.35 << 12.4;
        QTest::newRow("R1 12.25 goes up") << true << false << false << 12.25 << 12.3;
        QTest::newRow("R1 8.49") << true << false << false << 8.49 << 8.5;
        // R3 goes to a whole number with its boundary between .45 and .46: 12.45 drops to 12,
        // while 12.46 and 12.5 rise to 13.
        QTest::newRow("R3 12.45") << false << false << true << 12.45 << 12.0;
        QTest::newRow("R3 12.46") << false << false << true << 12.46 << 13.0;
        QTest::newRow("R3 12.5") << false << false << true << 12.5 << 13.0;
        // R2 drops the fraction toward zero, so 12.99 gives 12 and -3.7 gives -3, not -4.
        QTest::newRow("R2 12.99") << false << true << false << 12.99 << 12.0;
        // The value is computed as 0.35 * 3 rather than written as 1.05, so it is the product a
        // line really holds, and it still truncates to 1.
        QTest::newRow("R2 1.05 stays 1") << false << true << false << 0.35 * 3 << 1.0;
        QTest::newRow("R2 toward zero") << false << true << false << -3.7 << -3.0;
        QTest::newRow("none") << false << false << false << 12.345 << 12.345;
        // The order is R1, R3, R2.
        QTest::newRow("R1 before R2") << true << true << false << 12.96 << 13.0;
        // The order in the comment above is fixed by these two rows. 12.96 is 13.0 after R1 and R2
        // keeps 13, and 12.6 is 13 after R3 and R2 keeps 13. With R2 first, both would give 12.
        QTest::newRow("R3 before R2") << false << true << true << 12.6 << 13.0;
    }
    void roundingOptions()
    {
        QFETCH(bool, opt1);
        QFETCH(bool, opt2);
        QFETCH(bool, opt3);
        QFETCH(double, value);
        QFETCH(double, expected);
        // QCOMPARE on doubles is a fuzzy comparison, so 12.3 matches whatever binary value the
        // rounding gives.
        QCOMPARE(pricing::applyRounding(value, rounding(opt1, opt2, opt3)), expected);
    }

    // The payable of a sale of one normal and one special-price line under spend-X-save-Y.
    void spendSave_data()
    {
        // jian is fixed at 10 in the test, so with man 100 each full 100 saves 10. For example,
        // 250 holds two hundreds and comes to 230.
        QTest::addColumn<bool>("manjian");
        QTest::addColumn<int>("man");
        QTest::addColumn<bool>("manjianex");
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("special");
        QTest::addColumn<bool>("truncate");
        QTest::addColumn<QString>("payable");

        QTest::newRow("250 becomes 230") << true << 100 << false << "250.00" << "" << false << "230.00";
        // Below the threshold nothing comes off.
        QTest::newRow("99.99 stays") << true << 100 << false << "99.99" << "" << false << "99.99";
        // The threshold itself counts: 100.00 becomes 90.00.
        QTest::newRow("exactly 100") << true << 100 << false << "100.00" << "" << false << "90.00";
        // The special line's 100.00 counts with the normal 150.00: 250 total, two steps off, 230.
        QTest::newRow("special counts") << true << 100 << false << "150.00" << "100.00" << false << "230.00";
        // With manjianex only the normal 150.00 is stepped: one step of 10 off gives 240.00.
        QTest::newRow("manjianex leaves special out") << true << 100 << true << "150.00" << "100.00" << false
                                                      << "240.00";
        // Together the lines pass 100 (50 + 60 = 110), yet nothing comes off because the normal 50
        // alone holds no full hundred.
        QTest::newRow("manjianex threshold on the whole") << true << 100 << true << "50.00" << "60.00" << false
                                                          << "110.00";
        QTest::newRow("off") << false << 100 << false << "250.00" << "" << false << "250.00";
        // A man of 0 turns the promotion off rather than dividing by zero.
        QTest::newRow("man 0") << true << 0 << false << "250.00" << "" << false << "250.00";
        // 250.40 less 20 is 230.40, and R2 truncation then gives 230.00.
        QTest::newRow("rounding after the promotion") << true << 100 << false << "250.40" << "" << true << "230.00";
        // A returned line makes the normal part negative: no surcharge.
        QTest::newRow("returns never add") << true << 100 << true << "-150.00" << "300.00" << false << "150.00";
    }
    void spendSave()
    {
        QFETCH(bool, manjian);
        QFETCH(int, man);
        QFETCH(bool, manjianex);
        QFETCH(QString, normal);
        QFETCH(QString, special);
        QFETCH(bool, truncate);
        QFETCH(QString, payable);

        // Only jian is fixed here. Every other setting comes from the row.
        PricingOptions opts;
        opts.setting.manjian = manjian;
        opts.setting.man = man;
        opts.setting.jian = 10;
        opts.setting.manjianex = manjianex;
        opts.rounding.round1 = truncate;
        SaleList list;
        LineSpec n = plain(normal);
        // A negative normal amount becomes a returned line: the positive price, quantity -1 and
        // the Returned marker. Its amount keeps the negative text from plain().
        if (normal.startsWith('-')) {
            n.price = normal.mid(1);
            n.qty = "-1";
            n.rate = "100";
            n.marker = SaleLine::Returned;
        }
        list.append(makeLine(n));
        // The special line's amount is the row's text, and its member price of 1.00 is only the
        // special price the flag refers to. The payable rows show the full amount counted, not
        // 1.00.
        if (!special.isEmpty()) {
            LineSpec s = plain(special);
            s.special = "1.00";
            s.flag = "-1";
            s.marker = SaleLine::Special;
            list.append(makeLine(s));
        }
        SaleState state;
        FieldTexts fields;
        // GoodsCount returns an optional; QVERIFY passes only when it holds a value, which is how
        // a successful count is told from a refused one.
        QVERIFY(pricing::GoodsCount(list, state, opts, fields));
        QCOMPARE(fields.text(F::Payable), payable);
    }

    // One line through GoodsCount: its new amount and the value it adds to the no-discount sum.
    void goodsCountLine_data()
    {
        // A single line per row, so its amount and the Payable field must match. nodis is this
        // line's share of state.nodismoney, read from a fresh SaleState.
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("special");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("ifdis");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<int>("marker");
        QTest::addColumn<bool>("member");
        QTest::addColumn<bool>("alldiscountex");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<double>("nodis");

        const int N = SaleLine::Normal, R = SaleLine::Returned, S = SaleLine::Special;
        // 10.00 x 2 at rate 100 gives 20.00.
        QTest::newRow("plain") << "10.00" << "" << "100" << "2" << "20.00" << "-1" << "0" << N << false << false
                               << "20.00" << 0.0;
        // An existing discounted amount (rate 85, 17.00) is kept, not reset to 20.00.
        QTest::newRow("discount kept") << "10.00" << "" << "85" << "2" << "17.00" << "-1" << "0" << N << false
                                       << false << "17.00" << 0.0;
        // Fractional scale quantity: 10.00 x 5.67 gives 56.70.
        QTest::newRow("scale quantity") << "10.00" << "" << "100" << "5.67" << "56.70" << "-1" << "0" << N << false
                                        << false << "56.70" << 0.0;
        // For a member the member price replaces retail: 8.00 x 3 = 24.00.
        QTest::newRow("member price") << "10.00" << "8.00" << "100" << "3" << "30.00" << "-1" << "0" << N << true
                                      << false << "24.00" << 0.0;
        // The member price wins over the stored rate: 8.00 x 3 = 24.00 replaces the 25.50 from
        // rate 85.
        QTest::newRow("member price whatever the rate") << "10.00" << "8.00" << "85" << "3" << "25.50" << "-1" << "0"
                                                        << N << true << false << "24.00" << 0.0;
        QTest::newRow("member price, no member") << "10.00" << "8.00" << "100" << "3" << "30.00" << "-1" << "0" << N
                                                 << false << false << "30.00" << 0.0;
        // Rate 0 makes the line free, whatever price or amount it had.
        QTest::newRow("rate 0 is free") << "10.00" << "" << "0" << "2" << "20.00" << "-1" << "0" << N << false
                                        << false << "0.00" << 0.0;
        // Rate 0 is checked before the member price: 0.00, not 8.00 x 2.
        QTest::newRow("rate 0 beats member price") << "10.00" << "8.00" << "0" << "2" << "16.00" << "-1" << "0" << N
                                                   << true << false << "0.00" << 0.0;
        // ifdis 0 undoes the 85 rate: back to 10.00 x 2 = 20.00, and all 20 goes into nodismoney.
        QTest::newRow("ifdis 0 undoes a discount") << "10.00" << "" << "85" << "2" << "17.00" << "0" << "0" << N
                                                   << false << false << "20.00" << 20.0;
        // A no-discount line still takes the member price (8.00 x 2 = 16.00), and that 16 is what
        // nodismoney gets.
        QTest::newRow("ifdis 0 member price") << "10.00" << "8.00" << "100" << "2" << "20.00" << "0" << "0" << N
                                              << true << false << "16.00" << 16.0;
        // With alldiscountex a special line is repriced at its special price, 7.00 x 2 = 14.00.
        // Without it, the 17.00 from rate 85 stays.
        QTest::newRow("special with alldiscountex") << "10.00" << "7.00" << "85" << "2" << "17.00" << "-1" << "-1"
                                                    << S << false << true << "14.00" << 0.0;
        QTest::newRow("special without alldiscountex") << "10.00" << "7.00" << "85" << "2" << "17.00" << "-1" << "-1"
                                                       << S << false << false << "17.00" << 0.0;
        // Returned lines are left as recorded: -18.00 stays although the member price would give
        // -16.00.
        QTest::newRow("returned line keeps its refund") << "10.00" << "8.00" << "90" << "-2" << "-18.00" << "-1"
                                                        << "0" << R << true << false << "-18.00" << 0.0;
        QTest::newRow("returned special, alldiscountex") << "10.00" << "7.00" << "100" << "-1" << "-10.00" << "-1"
                                                         << "-1" << R << false << true << "-10.00" << 0.0;
        QTest::newRow("price 0") << "0.00" << "" << "100" << "1" << "0.00" << "-1" << "0" << N << false << false
                                 << "0.00" << 0.0;
    }
    void goodsCountLine()
    {
        QFETCH(QString, price);
        QFETCH(QString, special);
        QFETCH(QString, rate);
        QFETCH(QString, qty);
        QFETCH(QString, amount);
        QFETCH(QString, ifdis);
        QFETCH(QString, flag);
        QFETCH(int, marker);
        QFETCH(bool, member);
        QFETCH(bool, alldiscountex);
        QFETCH(QString, expected);
        QFETCH(double, nodis);

        LineSpec s;
        s.price = price;
        s.special = special;
        s.rate = rate;
        s.qty = qty;
        s.amount = amount;
        s.ifdis = ifdis;
        s.flag = flag;
        // The marker passes through the table as an int and is cast back to the enum.
        s.marker = SaleLine::Marker(marker);
        SaleList list;
        list.append(makeLine(s));
        SaleState state;
        // Only ismember decides whether MemberPrice applies.
        state.ismember = member;
        PricingOptions opts;
        opts.setting.alldiscountex = alldiscountex;
        FieldTexts fields;
        QVERIFY(pricing::GoodsCount(list, state, opts, fields));
        QCOMPARE(list.at(0)[L::Amount], expected);
        QCOMPARE(fields.text(F::Payable), expected);
        QCOMPARE(state.nodismoney, nodis);
        // A second count changes nothing.
        QVERIFY(pricing::GoodsCount(list, state, opts, fields));
        QCOMPARE(list.at(0)[L::Amount], expected);
    }

    void goodsCountTotals()
    {
        SaleList list;
        LineSpec a;   // retail 10.00 x 2, member price 8.00
        a.special = "8.00";
        a.qty = "2";
        a.amount = "20.00";
        a.cost = "12.000";
        list.append(makeLine(a));
        LineSpec b = plain("5.50");   // no discount
        b.ifdis = "0";
        b.qty = "1.5";
        b.amount = "8.25";
        b.cost = "3.30";
        list.append(makeLine(b));
        LineSpec c = plain("3.00");   // 90 % of 3.00
        c.rate = "90";
        c.amount = "2.70";
        list.append(makeLine(c));

        // The currency sign goes into the total label, into both price captions and into parsing
        // Cash as "$50".
        PricingOptions opts;
        opts.currencySign = "$";
        SaleState state;
        FieldTexts fields;
        // Values left over from an earlier sale: the count must reset Other to "0" and clear
        // PayMode.
        fields.setText(F::Other, "5");
        fields.setText(F::PayMode, "微信支付");

        // The returned text is the total quantity, 2 + 1.5 + 1 = 4.5.
        QCOMPARE(pricing::GoodsCount(list, state, opts, fields), std::optional<QString>("4.5"));
        QCOMPARE(amounts(list), (QStringList{"20.00", "8.25", "2.70"}));
        // ListTotal adds quantity times the price in force before rates: 20.00 + 8.25 + 3.00 =
        // 31.25, so line c's 90 rate is not in it.
        QCOMPARE(fields.text(F::ListTotal), QString("31.25"));
        QCOMPARE(fields.text(F::TotalLabel), QString("应收:$31.25"));
        // Payable is the sum of line amounts: 20.00 + 8.25 + 2.70 = 30.95.
        QCOMPARE(fields.text(F::Payable), QString("30.95"));
        // The asterisk marks the price in force: retail here, and the special caption once a
        // member is set.
        QCOMPARE(fields.text(F::PriceCaption), QString("*单价$"));
        QCOMPARE(fields.text(F::SpecialCaption), QString("特价$"));
        QCOMPARE(fields.text(F::Other), QString("0"));
        QCOMPARE(fields.text(F::PayMode), QString());
        QCOMPARE(fields.text(F::Change), QString("0"));   // nothing tendered: left alone
        // Only line b has ifdis 0, so nodismoney is its 8.25.
        QCOMPARE(state.nodismoney, 8.25);
        QCOMPARE(pricing::GetTotalCost(list, opts), 15.3);

        // With a member: the member price is in force, the retail total stays, change is given.
        state.ismember = true;
        fields.setText(F::Cash, "$50");
        QVERIFY(pricing::GoodsCount(list, state, opts, fields));
        // The member price moves line a to 8.00 x 2 = 16.00; the other two are unchanged.
        QCOMPARE(amounts(list), (QStringList{"16.00", "8.25", "2.70"}));
        // ListTotal now uses the member price for a: 16.00 + 8.25 + 3.00 = 27.25, while the label
        // keeps the retail 31.25.
        QCOMPARE(fields.text(F::ListTotal), QString("27.25"));
        QCOMPARE(fields.text(F::TotalLabel), QString("应收:$31.25"));
        QCOMPARE(fields.text(F::Payable), QString("26.95"));
        // Change is cash less payable: 50 - 26.95 = 23.05.
        QCOMPARE(fields.text(F::Change), QString("23.05"));
        QCOMPARE(fields.text(F::PriceCaption), QString("单价$"));
        QCOMPARE(fields.text(F::SpecialCaption), QString("*特价$"));
    }

    // A line of 0.35 x 3 truncated by R2 is 1.00 and stays 1.00 on every later count, although
    // the rate it implies (1 / 1.05) times 1.05 lies a hair below 1 in binary.
    void truncationDoesNotDrift()
    {
        SaleList list;
        LineSpec s;
        s.price = "0.35";
        s.qty = "3";
        s.amount = "1.05";
        list.append(makeLine(s));
        PricingOptions opts;
        // R2 is the only rounding on, and it truncates to a whole number, so any value a hair
        // below 1.00 would show as 0.00.
        opts.rounding.round1 = true;
        SaleState state;
        FieldTexts fields;
        // Each pass reads back the amount the previous pass wrote, so one pass alone would not
        // show a drift.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(pricing::GoodsCount(list, state, opts, fields));
            QCOMPARE(list.at(0)[L::Amount], QString("1.00"));
            QCOMPARE(fields.text(F::Payable), QString("1.00"));
        }
    }

    void lineRoundingInGoodsCount_data()
    {
        QTest::addColumn<bool>("opt1");
        QTest::addColumn<bool>("opt3");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("expected");
        QTest::newRow("R1 12.34") << true << false << "12.34" << "12.30";
        QTest::newRow("R1 12.35") << true << false << "12.35" << "12.40";
        QTest::newRow("R3 12.45") << false << true << "12.45" << "12.00";
    }
    void lineRoundingInGoodsCount()
    {
        QFETCH(bool, opt1);
        QFETCH(bool, opt3);
        QFETCH(QString, amount);
        QFETCH(QString, expected);
        SaleList list;
        LineSpec s;
        s.price = "20.00";
        // 20.00 at rate 62 would be 12.40. Each stored amount differs from that, and each expected
        // value follows from rounding the stored amount: 12.34 gives 12.30 by R1 and 12.45 gives
        // 12.00 by R3.
        s.rate = "62";
        s.amount = amount;
        list.append(makeLine(s));
        PricingOptions opts;
        opts.rounding = rounding(opt1, false, opt3);
        SaleState state;
        FieldTexts fields;
        QVERIFY(pricing::GoodsCount(list, state, opts, fields));
        QCOMPARE(list.at(0)[L::Amount], expected);
        QCOMPARE(fields.text(F::Payable), expected);
    }

    void invalidQuantityChangesNothing()
    {
        SaleList list;
        list.append(makeLine(plain("3.00")));
        LineSpec bad = plain("4.00");
        // A quantity that is not a number makes the whole count fail.
        bad.qty = "x";
        list.append(makeLine(bad));
        // The first line's amount is changed away from 3.00, so a count that still rewrote lines
        // before failing would show it.
        list.at(0)[L::Amount] = "2.00";
        SaleState state;
        state.nodismoney = 7;
        FieldTexts fields;
        fields.setText(F::Payable, "9.99");
        // Payable and nodismoney also keep their old values: the failure leaves list, fields and
        // state as they were.
        QVERIFY(!pricing::GoodsCount(list, state, PricingOptions{}, fields));
        QCOMPARE(list.at(0)[L::Amount], QString("2.00"));
        QCOMPARE(fields.text(F::Payable), QString("9.99"));
        QCOMPARE(state.nodismoney, 7.0);
    }

    void moneyopt_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("payable");
        QTest::addColumn<bool>("round1");
        QTest::addColumn<QStringList>("expected");

        // Lines of 8.49 and 17.00 come out as 8.50 and 16.99: the 0.01 the first line gains is
        // taken from the larger one, so they still make 25.49.
        QTest::newRow("whole-order discount 85 on 9.99 and 20.00")
            << QStringList{"8.49", "17.00"} << "25.49" << false << QStringList{"8.50", "16.99"};
        QTest::newRow("adds up already") << QStringList{"8.50", "17.00"} << "25.50" << false
                                         << QStringList{"8.50", "17.00"};
        // 5 + 7 + 7 = 19 against 20: the extra 1.00 goes to the first of the two largest lines.
        QTest::newRow("surplus to the first largest") << QStringList{"5.00", "7.00", "7.00"} << "20.00" << false
                                                      << QStringList{"5.00", "8.00", "7.00"};
        // No line above 0 to choose from, so the first line takes the whole 3.00.
        QTest::newRow("nothing above 0: first line") << QStringList{"0.00", "0.00"} << "3.00" << false
                                                     << QStringList{"3.00", "0.00"};
        // A shortfall of 0.80 empties 0.50 and then 0.30, leaving 0.20 on the last line, and no
        // line goes below 0.
        QTest::newRow("never below 0") << QStringList{"0.50", "0.30", "0.20"} << "0.20" << false
                                       << QStringList{"0.00", "0.00", "0.20"};
        // The shortfall of 11 - 5 = 6 is taken from the largest line, 6.00, which empties it.
        QTest::newRow("shortfall largest first") << QStringList{"2.00", "6.00", "3.00"} << "5.00" << false
                                                 << QStringList{"2.00", "0.00", "3.00"};
        // With round1 the lines go through R3 first: 12.46 becomes 13.00 and 7.40 becomes 7.00,
        // which already make 20.00.
        QTest::newRow("round1 rounds lines by R3") << QStringList{"12.46", "7.40"} << "20.00" << true
                                                   << QStringList{"13.00", "7.00"};
        // Lines totalling -3.00 against -8.00: the 2.00 goes to 0 and the returned line takes the
        // other 3.00, ending at -8.00.
        QTest::newRow("return absorbs the rest") << QStringList{"-5.00", "2.00"} << "-8.00" << false
                                                 << QStringList{"-8.00", "0.00"};
    }
    void moneyopt()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, payable);
        QFETCH(bool, round1);
        QFETCH(QStringList, expected);
        SaleList list;
        for (const QString& a : lines)
            list.append(makeLine(plain(a)));
        PricingOptions opts;
        opts.rounding.round1 = round1;
        FieldTexts fields;
        fields.setText(F::Payable, payable);
        // moneyopt reads the target from the Payable field and rewrites line amounts in place. No
        // GoodsCount runs first, so the lines enter exactly as given.
        pricing::moneyopt(list, opts, fields);
        QCOMPARE(amounts(list), expected);
    }

    void calcPoints_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("ifaddup");
        QTest::addColumn<QString>("perPoint");
        QTest::addColumn<bool>("holidaydouble");
        QTest::addColumn<QDate>("holidayto");
        QTest::addColumn<bool>("birthday");
        QTest::addColumn<bool>("birthdouble");
        QTest::addColumn<double>("points");

        const QDate today(2024, 5, 1);
        const QDate yesterday = today.addDays(-1);
        // Totals include a second line that earns 1 point (10.00 at 10 a point), or 2 when doubled.
        QTest::newRow("plain") << "25.00" << "-1" << "10" << false << today << false << false << 3.5;
        // The window includes its last day: a holidayto equal to the day passed in still doubles.
        QTest::newRow("holiday, last day included") << "25.00" << "-1" << "10" << true << today << false << false
                                                    << 7.0;
        // A window that ended the day before gives no doubling.
        QTest::newRow("holiday over") << "25.00" << "-1" << "10" << true << yesterday << false << false << 3.5;
        QTest::newRow("window but switch off") << "25.00" << "-1" << "10" << false << today << false << false << 3.5;
        QTest::newRow("birthday doubled") << "25.00" << "-1" << "10" << false << today << true << true << 7.0;
        QTest::newRow("birthday, no doubling") << "25.00" << "-1" << "10" << false << today << true << false << 3.5;
        // Points goods off, and every invalid rate below, leave only the second line's 1 point.
        QTest::newRow("no points goods") << "25.00" << "0" << "10" << false << today << false << false << 1.0;
        QTest::newRow("rate 0") << "25.00" << "-1" << "0" << false << today << false << false << 1.0;
        QTest::newRow("rate empty") << "25.00" << "-1" << "" << false << today << false << false << 1.0;
        QTest::newRow("rate not a number") << "25.00" << "-1" << "abc" << false << today << false << false << 1.0;
        QTest::newRow("rate negative") << "25.00" << "-1" << "-10" << false << today << false << false << 1.0;
    }
    void calcPoints()
    {
        QFETCH(QString, amount);
        QFETCH(QString, ifaddup);
        QFETCH(QString, perPoint);
        QFETCH(bool, holidaydouble);
        QFETCH(QDate, holidayto);
        QFETCH(bool, birthday);
        QFETCH(bool, birthdouble);
        QFETCH(double, points);

        const QDate today(2024, 5, 1);
        PricingOptions opts;
        opts.setting.holidaydouble = holidaydouble;
        opts.setting.holidayfrom = QDate(2024, 4, 25);
        opts.setting.holidayto = holidayto;
        opts.setting.birthdouble = birthdouble;
        SaleState state;
        state.isbirthday = birthday;
        // jf_addup starts at 99 and must end equal to the points, so CalcPoints overwrites it
        // rather than adding to it.
        state.jf_addup = 99;
        SaleList list;
        LineSpec s = plain(amount);
        s.ifaddup = ifaddup;
        s.perPoint = perPoint;
        list.append(makeLine(s));
        list.append(makeLine(plain("10.00")));
        // The day is passed in, so the holiday rows do not depend on the clock.
        QCOMPARE(pricing::CalcPoints(list, state, opts, today), points);
        QCOMPARE(state.jf_addup, points);
    }

    void newLineRate_data()
    {
        QTest::addColumn<bool>("member");
        QTest::addColumn<QString>("memberRate");
        QTest::addColumn<QString>("ifdis");
        QTest::addColumn<bool>("alldiscount");
        QTest::addColumn<bool>("disdis");
        QTest::addColumn<double>("allzhekou");
        QTest::addColumn<QString>("expected");

        // Results are rate text where "100" means no discount. allzhekou is on a scale of ten, so
        // 8.5 gives "85".
        QTest::newRow("no member") << false << "" << "-1" << false << false << 0.0 << "100";
        QTest::newRow("no member, shop discount") << false << "" << "-1" << true << false << 8.5 << "85";
        QTest::newRow("member") << true << "90" << "-1" << false << false << 0.0 << "90";
        // ifdis 0 leaves a member at "100", whatever the member rate.
        QTest::newRow("member, no-discount goods") << true << "90" << "0" << false << false << 0.0 << "100";
        QTest::newRow("member without a rate") << true << "" << "-1" << false << false << 0.0 << "100";
        // Member rate and shop rate compete and the lower wins: 85 beats 90, and 80 beats 85.
        QTest::newRow("member, shop discount lower") << true << "90" << "-1" << true << false << 8.5 << "85";
        QTest::newRow("member, own rate lower") << true << "80" << "-1" << true << false << 8.5 << "80";
        // disdis multiplies the two instead: 90 x 8.0 / 10 = 72.
        QTest::newRow("member, discount on discount") << true << "90" << "-1" << true << true << 8.0 << "72";
        // 85 x 0.9 = 76.5, and the half goes to the even 76.
        QTest::newRow("discount on discount, tie to even") << true << "85" << "-1" << true << true << 9.0 << "76";
        QTest::newRow("no-discount goods under shop discount") << true << "90" << "0" << true << true << 8.5 << "100";
        // A stored rate out of range would price the line below 0 or above its retail price.
        QTest::newRow("rate above 100 counts as none") << true << "999" << "-1" << false << false << 0.0 << "100";
        QTest::newRow("negative rate counts as none") << true << "-50" << "-1" << false << false << 0.0 << "100";
        QTest::newRow("rate 0 counts as none") << true << "0" << "-1" << false << false << 0.0 << "100";
        // An invalid member rate counts as 100, so discount on discount gives 100 x 0.8 = 80.
        QTest::newRow("bad rate, discount on discount") << true << "-50" << "-1" << true << true << 8.0 << "80";
        QTest::newRow("bad rate under shop discount") << true << "101" << "-1" << true << false << 8.5 << "85";
    }
    void newLineRate()
    {
        QFETCH(bool, member);
        QFETCH(QString, memberRate);
        QFETCH(QString, ifdis);
        QFETCH(bool, alldiscount);
        QFETCH(bool, disdis);
        QFETCH(double, allzhekou);
        QFETCH(QString, expected);
        SaleState state;
        state.ismember = member;
        state.disRate = memberRate;
        SettingValues s;
        s.alldiscount = alldiscount;
        s.disdis = disdis;
        s.allzhekou = allzhekou;
        QCOMPARE(pricing::newLineRate(ifdis, state, s), expected);
    }

    void discountSetup()
    {
        SaleList list;
        LineSpec a = plain("20.00");
        a.qty = "2";
        a.amount = "40.00";
        list.append(makeLine(a));
        LineSpec b = plain("5.00");
        b.ifdis = "0";
        list.append(makeLine(b));
        SaleState state;
        PricingOptions opts;
        FieldTexts fields;
        // GoodsCount runs first so state and fields hold this sale's figures before the dialog
        // values are taken.
        QVERIFY(pricing::GoodsCount(list, state, opts, fields));

        auto whole = pricing::discountSetup(list, state, opts, fields, true);
        QVERIFY(whole.allowed);
        QCOMPARE(whole.caption, QString("折扣[整单]"));
        // The whole-sale setup splits the sale: 40.00 from line a can be discounted, and line b's
        // 5.00 cannot.
        QCOMPARE(whole.zhekou_qian, 40.0);
        QCOMPARE(whole.nodis, 5.0);

        list.selected = 0;
        auto line = pricing::discountSetup(list, state, opts, fields, false);
        QVERIFY(line.allowed);
        QCOMPARE(line.caption, QString("折扣[单品]"));
        // For the selected line a, all 40.00 can be discounted and nothing is excluded.
        QCOMPARE(line.zhekou_qian, 40.0);
        QCOMPARE(line.nodis, 0.0);

        list.selected = 1;
        auto refused = pricing::discountSetup(list, state, opts, fields, false);
        // Line b has ifdis 0, so a line discount on it is refused with a message.
        QVERIFY(!refused.allowed);
        QCOMPARE(refused.refusal, QString("本商品不参与打折。"));

        // With no line selected (-1), a line discount is refused.
        list.selected = -1;
        QVERIFY(!pricing::discountSetup(list, state, opts, fields, false).allowed);
    }
};

// Runs the slots under a QCoreApplication, with no GUI application created.
QTEST_GUILESS_MAIN(TestPricing)
#include "tst_pricing.moc"
