// The discount dialog driven by key presses: the whole order and one line, the lowest discount in
// both directions, the change after "确认", the points-policy prefill and closing without change.
#include "common/numbers.h"
#include "tests/support/keys.h"
#include "tests/support/messages.h"
#include "till/sale/discountform.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace tl;
using namespace tl::till;
using F = SaleFields::Field;
using L = SaleLine;

namespace {

// The sale screen as far as the dialog sees it.
class Host : public QWidget, public PricingHost {
public:
    SaleList list;
    SaleState state;
    FieldTexts fields;
    PricingOptions opts;
    // Counts calls to `recount`, so a test can tell whether the dialog asked for a recount of the
    // whole sale.
    int recounts = 0;
    int inputCleared = 0;
    int cashFocused = 0;

    SaleList& saleList() override { return list; }
    SaleState& saleState() override { return state; }
    SaleFields& saleFields() override { return fields; }
    PricingOptions pricingOptions() const override { return opts; }
    void recount() override
    {
        ++recounts;
        // Recounts exactly as `sell` does, so totals after a discount can be compared with a fresh
        // count.
        pricing::GoodsCount(list, state, opts, fields);
    }
    void showLines() override {}
    void clearGoodsInput() override { ++inputCleared; }
    void focusCashField() override { ++cashFocused; }
    QWidget* hostWindow() override { return this; }

    // Lines of one unit each at the given prices, counted as the sale screen does.
    void sell(const QStringList& prices, const QString& ifdis = "-1")
    {
        for (const QString& p : prices) {
            SaleLine l;
            l.caption = "690000000000" + QString::number(list.count());
            l[L::Name] = "商品";
            l[L::Price] = p;
            l[L::Rate] = "100";
            l[L::Quantity] = "1";
            l[L::Amount] = p;
            l[L::CostPrice] = "0";
            l[L::CostAmount] = "0.000";
            l[L::IfDis] = ifdis;
            l[L::IfAddup] = "-1";
            l[L::MoneyPerPoint] = "1";
            l[L::GoodsId] = QString::number(list.count() + 1);
            l[L::SpecialFlag] = "0";
            list.append(l);
        }
        // Counts once after all lines are added, so Payable and the other fields start at the
        // undiscounted total.
        pricing::GoodsCount(list, state, opts, fields);
    }

    QStringList column(int index) const
    {
        QStringList c;
        for (const SaleLine& l : list.lines)
            c << l[index];
        return c;
    }
};

using test::focused;
using test::press;
using test::type;

void retype(const QString& text)
{
    // Ctrl+A selects the field's current text, so the typed text replaces a prefilled value
    // instead of adding to it.
    QTest::keyClick(focused(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focused(), text);
}

// Opens the dialog as the sale screen does and runs `drive` on it once it is up; whatever
// `drive` leaves open is closed with Esc, so a failing test never blocks.
bool runDiscount(Host& host, bool wholeOrder, std::function<void(TdiscountForm&)> drive, bool* opened = nullptr)
{
    bool seen = false;
    // `ShowDiscount` blocks in the dialog's own modal loop, so this timer is how the test code
    // reaches the open dialog.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TdiscountForm*>(QApplication::activeModalWidget());
        // `seen` makes `drive` run once, even if the timer fires again before it is stopped.
        if (!form || seen)
            return;
        seen = true;
        poll.stop();
        if (QTest::qWaitForWindowActive(form))
            drive(*form);
        if (form->isVisible())
            QTest::keyClick(form, Qt::Key_Escape);
    });
    poll.start();
    // Returns whether the dialog applied a discount. `opened` stays false when `ShowDiscount`
    // refuses before any dialog appears.
    const bool applied = ShowDiscount(host, wholeOrder);
    if (opened)
        *opened = seen;
    return applied;
}

}  // namespace

class TestDiscountForm : public QObject {
    Q_OBJECT

private slots:
    void init() { host.reset(new Host); }
    void cleanup() { host.reset(); }

    // Rate, Enter through the fields, "确认" with Enter.
    void wholeOrder_data()
    {
        QTest::addColumn<QStringList>("prices");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<bool>("opt1");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("payable");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("lineRate");

        // 29.99 × 0.85 = 25.4915, which gives a payable of 25.49 and a discount amount of 4.50.
        // The lines are 9.99 × 0.85 = 8.49 and 20.00 × 0.85 = 17.00.
        QTest::newRow("9.99 + 20.00 at 85") << QStringList{"9.99", "20.00"} << "85" << false << "4.50" << "25.49"
                                           << QStringList{"8.49", "17.00"} << "85";
        // With the `s4r5` rounding flag set, the test expects a payable of 25.50 and lines of 8.50
        // and 17.00 instead.
        QTest::newRow("with R1 the lines are spread") << QStringList{"9.99", "20.00"} << "85" << true << "4.49"
                                                      << "25.50" << QStringList{"8.50", "17.00"} << "85";
        // 12345.67 × 0.9 = 11111.103, shown as 11111.10; the amount is 1234.57.
        QTest::newRow("large sale keeps every digit") << QStringList{"12345.67"} << "90" << false << "1234.57"
                                                      << "11111.10" << QStringList{"11111.10"} << "90";
        QTest::newRow("rate 0 gives the sale away") << QStringList{"9.99", "20.00"} << "0" << false << "29.99"
                                                    << "0.00" << QStringList{"0.00", "0.00"} << "0";
    }
    void wholeOrder()
    {
        QFETCH(QStringList, prices);
        QFETCH(QString, rate);
        QFETCH(bool, opt1);
        QFETCH(QString, amount);
        QFETCH(QString, payable);
        QFETCH(QStringList, lines);
        QFETCH(QString, lineRate);

        host->opts.rounding.s4r5 = opt1;
        host->sell(prices);
        QString caption, shownAmount, shownPayable;
        const bool applied = runDiscount(*host, true, [&](TdiscountForm& form) {
            caption = form.windowTitle();
            // Focus moves rate, amount, payable, 确认, one Enter at a time, and the amount and
            // payable are already filled in after the rate.
            QCOMPARE(focused(), form.rateEdit);
            type(rate);
            press(Qt::Key_Return);
            QCOMPARE(focused(), form.amountEdit);
            shownAmount = form.amountEdit->text();
            shownPayable = form.payableEdit->text();
            press(Qt::Key_Return);
            QCOMPARE(focused(), form.payableEdit);
            press(Qt::Key_Return);
            QCOMPARE(focused(), form.okBtn);
            press(Qt::Key_Return);
        });
        QVERIFY(applied);
        QCOMPARE(caption, QString("折扣[整单]"));
        QCOMPARE(shownAmount, amount);
        QCOMPARE(shownPayable, payable);
        QCOMPARE(host->fields.text(F::Payable), payable);
        QCOMPARE(host->column(L::Amount), lines);
        QCOMPARE(host->column(L::Rate), QStringList(prices.size(), lineRate));
        QCOMPARE(host->cashFocused, 1);   // nothing tendered yet
        QVERIFY(host->inputCleared > 0);

        // The discount survives the next recount.
        host->recount();
        QCOMPARE(host->fields.text(F::Payable), payable);
        QCOMPARE(host->column(L::Amount), lines);
    }

    // Rate "0" makes the whole sale free, a line that takes no discount included; neither leaving
    // the payable nor "确认" holds it to a floor of the no-discount amount.
    void rateZeroWithNoDiscountLine_data()
    {
        QTest::addColumn<bool>("clickOk");
        // The same outcome is expected whether every field is passed with Enter or 确认 is clicked
        // straight after the rate.
        QTest::newRow("Enter through the fields") << false;
        QTest::newRow("确认 clicked after the rate") << true;
    }
    void rateZeroWithNoDiscountLine()
    {
        QFETCH(bool, clickOk);
        test::MessageRecorder messages;
        host->sell({"9.99"});
        host->sell({"20.00"}, "0");
        QVERIFY(runDiscount(*host, true, [&](TdiscountForm& form) {
            type("0");
            if (clickOk) {
                QTest::mouseClick(form.okBtn, Qt::LeftButton);
                return;
            }
            press(Qt::Key_Return);
            QCOMPARE(form.amountEdit->text(), QString("29.99"));
            QCOMPARE(form.payableEdit->text(), QString("0.00"));
            press(Qt::Key_Return);
            press(Qt::Key_Return);
            press(Qt::Key_Return);
        }));
        QVERIFY(messages.shown.isEmpty());
        QCOMPARE(host->fields.text(F::Payable), QString("0.00"));
        QCOMPARE(host->column(L::Amount), (QStringList{"0.00", "0.00"}));
        // The line that takes no discount keeps rate 100 and is still brought to 0.00.
        QCOMPARE(host->column(L::Rate), (QStringList{"0", "100"}));
    }

    // Three lines of 1.00 for 2.00: the lines price at 0.67 each (2.01), the payable given is 2.00,
    // and the change is counted from 2.00.
    void changeAgainstNewPayable()
    {
        host->sell({"1.00", "1.00", "1.00"});
        host->fields.setText(F::Cash, "50");
        host->recount();
        // 3.00 payable against 50 cash gives 47.00 change.
        QCOMPARE(host->fields.text(F::Change), QString("47.00"));
        QVERIFY(runDiscount(*host, true, [](TdiscountForm&) {
            // Two Enters reach the payable field with the rate left as it was, and 2 replaces the
            // computed payable.
            press(Qt::Key_Return);
            press(Qt::Key_Return);
            retype("2");
            press(Qt::Key_Return);
            press(Qt::Key_Return);
        }));
        QCOMPARE(host->fields.text(F::Payable), QString("2.00"));
        QCOMPARE(host->fields.text(F::Change), QString("48.00"));
        // The lines end at 0.60, 0.70 and 0.70, which add up to exactly the 2.00 that was given.
        QCOMPARE(host->column(L::Amount), (QStringList{"0.60", "0.70", "0.70"}));
        // Cash was already entered before the discount, so the cash field is not focused.
        QCOMPARE(host->cashFocused, 0);
    }

    void oneLine()
    {
        host->sell({"9.99", "20.00"});
        // The discount goes to the second line only; the first line keeps its price and rate.
        host->list.selected = 1;
        QString caption;
        QVERIFY(runDiscount(*host, false, [&](TdiscountForm& form) {
            caption = form.windowTitle();
            type("85");
            press(Qt::Key_Return);
            QCOMPARE(form.payableEdit->text(), QString("17.00"));
            press(Qt::Key_Return);
            press(Qt::Key_Return);
            press(Qt::Key_Return);
        }));
        QCOMPARE(caption, QString("折扣[单品]"));
        QCOMPARE(host->column(L::Amount), (QStringList{"9.99", "17.00"}));
        QCOMPARE(host->column(L::Rate), (QStringList{"100", "85"}));
        QCOMPARE(host->fields.text(F::Payable), QString("26.99"));
        // The one-line path updates the payable (9.99 + 17.00 = 26.99) without calling the host's
        // recount.
        QCOMPARE(host->recounts, 0);
    }

    void lineWithoutDiscount()
    {
        test::MessageRecorder messages;
        host->sell({"9.99"});
        host->sell({"20.00"}, "0");
        host->list.selected = 1;
        bool opened = true;
        // Refused before the dialog opens: the test expects a message, one clear of the goods
        // input, and no change to the lines.
        QVERIFY(!runDiscount(*host, false, [](TdiscountForm&) {}, &opened));
        QVERIFY(!opened);
        QCOMPARE(messages.texts(), QStringList{"本商品不参与打折。"});
        QCOMPARE(host->inputCleared, 1);
        QCOMPARE(host->column(L::Amount), (QStringList{"9.99", "20.00"}));
    }

    // The rate typed against the lowest discount of 85.
    void lowestAtRate_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<bool>("refused");
        // Even rate 0 is refused under a floor of 85, unlike in rateZeroWithNoDiscountLine, which
        // sets no floor.
        QTest::newRow("84 refused") << "84" << true;
        QTest::newRow("0 refused") << "0" << true;
        QTest::newRow("85 taken") << "85" << false;
        QTest::newRow("99 taken") << "99" << false;
    }
    void lowestAtRate()
    {
        QFETCH(QString, rate);
        QFETCH(bool, refused);
        test::MessageRecorder messages;
        host->opts.lowestDiscount = 85;
        host->sell({"9.99", "20.00"});
        const bool applied = runDiscount(*host, true, [&](TdiscountForm& form) {
            type(rate);
            press(Qt::Key_Return);
            if (refused) {
                // A refused rate clears the rate and amount and keeps focus on the rate, so the
                // cashier can type again.
                QCOMPARE(focused(), form.rateEdit);
                QCOMPARE(form.rateEdit->text(), QString());
                QCOMPARE(form.amountEdit->text(), QString());
                return;
            }
            press(Qt::Key_Return);
            press(Qt::Key_Return);
            press(Qt::Key_Return);
        });
        QCOMPARE(applied, !refused);
        QCOMPARE(messages.texts(), refused ? QStringList{"折扣过低，系统不允许，请修改"} : QStringList{});
        if (refused) {
            // The refusal is shown with the Information icon, and the sale's amounts stay as they
            // were.
            QCOMPARE(messages.shown.first().icon, msg::Icon::Information);
            QCOMPARE(host->column(L::Amount), (QStringList{"9.99", "20.00"}));
        }
    }

    // The payable typed against the lowest discount of 85 (of 29.99: 25.49).
    void lowestAtPayable_data()
    {
        QTest::addColumn<QString>("payable");
        QTest::addColumn<bool>("refused");
        QTest::newRow("25.48 refused") << "25.48" << true;
        // 29.99 × 0.85 = 25.4915, which gives a floor of 25.49; 25.49 is accepted and 25.48 is
        // refused.
        QTest::newRow("25.49 taken") << "25.49" << false;
        QTest::newRow("28 taken") << "28" << false;
    }
    void lowestAtPayable()
    {
        QFETCH(QString, payable);
        QFETCH(bool, refused);
        test::MessageRecorder messages;
        host->opts.lowestDiscount = 85;
        host->sell({"9.99", "20.00"});
        const bool applied = runDiscount(*host, true, [&](TdiscountForm& form) {
            press(Qt::Key_Return);
            press(Qt::Key_Return);
            retype(payable);
            press(Qt::Key_Return);
            if (refused) {
                QCOMPARE(focused(), form.payableEdit);
                QCOMPARE(form.payableEdit->text(), QString());
                QCOMPARE(form.amountEdit->text(), QString());
                return;
            }
            // An accepted payable is shown again with two decimals, e.g. 28 becomes 28.00.
            QCOMPARE(form.payableEdit->text(), num::Format2f(payable.toDouble()));
            press(Qt::Key_Return);
        });
        QCOMPARE(applied, !refused);
        QCOMPARE(messages.texts(), refused ? QStringList{"折扣过低，系统不允许，请修改"} : QStringList{});
        if (!refused)
            QCOMPARE(host->fields.text(F::Payable), num::Format2f(payable.toDouble()));
        else
            QCOMPARE(host->fields.text(F::Payable), QString("29.99"));
    }

    // A discount amount typed and "确认" clicked straight away is held to the lowest discount too,
    // and never applies a stale rate.
    void typedAmountThenClick()
    {
        test::MessageRecorder messages;
        host->opts.lowestDiscount = 85;
        host->sell({"9.99", "20.00"});
        bool stayedOpen = false;
        runDiscount(*host, true, [&](TdiscountForm& form) {
            press(Qt::Key_Return);
            // A discount amount of 10 leaves 19.99, about 67 percent of 29.99 and below the 85
            // floor. The click must refuse it and keep the dialog open.
            type("10");
            QCOMPARE(form.payableEdit->text(), QString("19.99"));
            QTest::mouseClick(form.okBtn, Qt::LeftButton);
            stayedOpen = form.isVisible();
        });
        QVERIFY(stayedOpen);
        QCOMPARE(messages.texts(), QStringList{"折扣过低，系统不允许，请修改"});
        QCOMPARE(host->column(L::Amount), (QStringList{"9.99", "20.00"}));
        QCOMPARE(host->column(L::Rate), (QStringList{"100", "100"}));

        // Allowed, the amount path gives the lines the rate of the payable.
        messages.shown.clear();
        QVERIFY(runDiscount(*host, true, [&](TdiscountForm& form) {
            press(Qt::Key_Return);
            // An amount of 3 leaves 26.99, about 90 percent. The lines get rate 90: 9.99 × 0.9 =
            // 8.991 gives 8.99, and 20.00 × 0.9 gives 18.00.
            type("3");
            QTest::mouseClick(form.okBtn, Qt::LeftButton);
        }));
        QVERIFY(messages.shown.isEmpty());
        QCOMPARE(host->fields.text(F::Payable), QString("26.99"));
        QCOMPARE(host->column(L::Rate), (QStringList{"90", "90"}));
        QCOMPARE(host->column(L::Amount), (QStringList{"8.99", "18.00"}));
    }

    void nothingToDiscount()
    {
        test::MessageRecorder messages;
        // Every line takes no discount, so a new payable is refused and the test expects the total
        // to stay 29.99.
        host->sell({"9.99", "20.00"}, "0");
        QVERIFY(!runDiscount(*host, true, [&](TdiscountForm& form) {
            press(Qt::Key_Return);
            press(Qt::Key_Return);
            retype("20");
            press(Qt::Key_Return);
            // After the refusal, focus stays on the payable field.
            QCOMPARE(focused(), form.payableEdit);
        }));
        QCOMPARE(messages.texts(), QStringList{"商品不允许打折"});
        QCOMPARE(host->fields.text(F::Payable), QString("29.99"));
    }

    // The rate is prefilled with the member's rate only when the points policy is on and the
    // member has a rate. The note label shows exactly when the rate is prefilled.
    void pointsPolicyPrefill_data()
    {
        QTest::addColumn<bool>("policy");
        QTest::addColumn<QString>("memberRate");
        QTest::addColumn<QString>("shown");
        QTest::newRow("policy on") << true << "90" << "90";
        QTest::newRow("policy off") << false << "90" << "";
        QTest::newRow("no member rate") << true << "" << "";
    }
    void pointsPolicyPrefill()
    {
        QFETCH(bool, policy);
        QFETCH(QString, memberRate);
        QFETCH(QString, shown);
        host->opts.setting.discount_policy = policy;
        // An empty member rate means the sale has no member.
        host->state.ismember = !memberRate.isEmpty();
        host->state.disRate = memberRate;
        host->sell({"10.00"});
        QString rate;
        bool note = false;
        runDiscount(*host, true, [&](TdiscountForm& form) {
            rate = form.rateEdit->text();
            note = form.noteLabel->isVisible();
        });
        QCOMPARE(rate, shown);
        QCOMPARE(note, !shown.isEmpty());
    }

    void escapeChangesNothing()
    {
        host->sell({"9.99", "20.00"});
        QVERIFY(!runDiscount(*host, true, [](TdiscountForm& form) {
            type("85");
            press(Qt::Key_Return);
            QCOMPARE(form.payableEdit->text(), QString("25.49"));
            // Esc throws away the rate already typed and its computed payable; the lines and
            // Payable stay undiscounted.
            press(Qt::Key_Escape);
        }));
        QCOMPARE(host->fields.text(F::Payable), QString("29.99"));
        QCOMPARE(host->column(L::Amount), (QStringList{"9.99", "20.00"}));
        // The goods input is cleared once, even though the dialog was cancelled.
        QCOMPARE(host->inputCleared, 1);
    }

private:
    std::unique_ptr<Host> host;
};

QTEST_MAIN(TestDiscountForm)
#include "tst_discountform.moc"
