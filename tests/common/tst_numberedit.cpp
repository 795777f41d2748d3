// The typing rule of the money, price and quantity fields of both programs, typed and pasted into
// a real line edit: what each kind of field refuses, what it keeps, and the message for a value
// above the limit. The forms' own tests type into the fields of the windows.
#include "common/numberedit.h"
#include "tests/support/messages.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QtTest>

using namespace tl;

namespace {

// A kind with no branch, such as "money", gets the default rule. The rows show its cap,
// 99,999,999.99, with two decimals and the 金额 wording in its message.
ui::NumberRule ruleNamed(const QString& kind)
{
    ui::NumberRule r;
    if (kind == "tender") {
        // A length of 7 counts characters, so typing "12345678" keeps "1234567".
        r.length = 7;
    } else if (kind == "signed") {
        r.negative = true;
    } else if (kind == "price") {
        r.what = "价格";
    } else if (kind == "quantity") {
        // The quantity rule replaces every field of r, not only the ones set above.
        r = ui::quantityRule();
    } else if (kind == "grouped") {
        // Grouped fields accept comma separators: "1,234.567" keeps "1,234.56", and the limit
        // message shows its cap as 999,999.00.
        r.max = 999999;
        r.grouped = true;
    } else if (kind == "yuan") {
        r.max = 99999999;
        // With no decimals the point is refused while the digits stay: "12.5" becomes "125".
        r.decimals = 0;
    }
    return r;
}

}  // namespace

class TestNumberEdit : public QObject {
    Q_OBJECT

private slots:
    void typed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("paste");     // the keys come as one paste
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("message"); // shown for every refused key; empty: none

        const QString money = "金额不能超过99,999,999.99";
        QTest::newRow("third decimal") << "money" << "12.345" << false << "12.34" << "";
        QTest::newRow("third decimal, 13.999") << "money" << "13.999" << false << "13.99" << "";
        QTest::newRow("third decimal, 11.495") << "money" << "11.495" << false << "11.49" << "";
        // Trace: 1, ".", a second "." refused, 2, a third "." refused, 5, which gives "1.25" with
        // no message. Only going over the cap shows a message.
        QTest::newRow("second point") << "money" << "1..2.5" << false << "1.25" << "";
        QTest::newRow("letters and minus") << "money" << "-7a.5" << false << "7.5" << "";
        QTest::newRow("at the cap") << "money" << "99999999.99" << false << "99999999.99" << "";
        // The ninth digit would pass the cap, so it and every later digit are refused, each with
        // the price wording.
        QTest::newRow("past the cap") << "price" << "99999999999999999999" << false << "99999999"
                                      << "价格不能超过99,999,999.99";
        QTest::newRow("past the cap in the fraction") << "money" << "99999999.999" << false << "99999999.99" << "";
        QTest::newRow("tender, seven characters") << "tender" << "12345678" << false << "1234567" << "";
        QTest::newRow("tender, third decimal") << "tender" << "1.005" << false << "1.00" << "";
        QTest::newRow("signed") << "signed" << "-12.345" << false << "-12.34" << "";
        QTest::newRow("signed, minus inside") << "signed" << "1-2" << false << "12" << "";
        // The minus is kept. The ninth 9 goes over the cap, and the message uses the default money
        // wording, not a wording of its own.
        QTest::newRow("signed, below the cap") << "signed" << "-999999999" << false << "-99999999" << money;
        QTest::newRow("quantity, any fraction") << "quantity" << "1.2345" << false << "1.2345" << "";
        QTest::newRow("quantity, past the limit") << "quantity" << "123456789" << false << "12345678"
                                                  << "数量不能超过99999999";
        QTest::newRow("grouped") << "grouped" << "1,234.567" << false << "1,234.56" << "";
        QTest::newRow("grouped, past its limit") << "grouped" << "1000000" << false << "100000"
                                                 << "金额不能超过999,999.00";
        QTest::newRow("whole yuan") << "yuan" << "12.5" << false << "125" << "";
        // A paste is taken whole or not at all: "12.345" leaves the field empty, while typed keys
        // only lose the third decimal.
        QTest::newRow("paste, third decimal") << "money" << "12.345" << true << "" << "";
        QTest::newRow("paste, a number") << "money" << "12.34" << true << "12.34" << "";
        QTest::newRow("paste, past the cap") << "money" << "123456789012" << true << "" << money;
        QTest::newRow("paste, more digits than a double holds") << "money" << QString(400, '9') << true << "" << money;
    }
    void typed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, keys);
        QFETCH(bool, paste);
        QFETCH(QString, shown);
        QFETCH(QString, message);

        QLineEdit edit;
        ui::limitNumber(&edit, ruleNamed(kind));
        edit.show();
        edit.activateWindow();
        // The window must be active before keys are sent, or the key clicks do not reach the edit.
        QVERIFY(QTest::qWaitForWindowActive(&edit));
        test::MessageRecorder messages;
        if (paste) {
            QGuiApplication::clipboard()->setText(keys);
            QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(&edit, keys);
        }
        QCOMPARE(edit.text(), shown);
        if (message.isEmpty()) {
            QCOMPARE(messages.texts(), QStringList{});
        } else {
            // A message is shown for each refused key, so every recorded request must carry
            // exactly the expected text.
            QVERIFY(!messages.shown.isEmpty());
            for (const msg::Request& r : messages.shown)
                QCOMPARE(r.text, message);
        }
    }

    // A selected digit typed over stays within the limit: the value after the key counts.
    void typedOverSelection()
    {
        QLineEdit edit;
        ui::limitNumber(&edit, ruleNamed("money"));
        edit.show();
        test::MessageRecorder messages;
        QTest::keyClicks(&edit, "99999999");
        // The first digit is selected and typed over. The check is on "19999999", the value after
        // the key, so a field already at eight digits still takes it.
        edit.setSelection(0, 1);
        QTest::keyClicks(&edit, "1");
        QCOMPARE(edit.text(), QString("19999999"));
        QVERIFY(messages.shown.isEmpty());
    }

    // What the program writes is never cut, even beyond what may be typed.
    void programTextKept()
    {
        QLineEdit edit;
        ui::limitNumber(&edit, ruleNamed("tender"));
        // setText bypasses the typing rule, so the tender field's limit of seven characters does
        // not apply.
        edit.setText("123456789.5");
        QCOMPARE(edit.text(), QString("123456789.5"));
    }

    void amountFits_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("fits");
        QTest::newRow("the cap") << 99999999.99 << true;
        QTest::newRow("a cent above") << 100000000.0 << false;
        QTest::newRow("minus the cap") << -99999999.99 << true;
        QTest::newRow("far above") << 1e20 << false;
        QTest::newRow("infinite") << qInf() << false;
        QTest::newRow("not a number") << qQNaN() << false;
        // 0.004 above the cap still fits, so the check allows an amount less than half a cent over
        // it.
        QTest::newRow("a half cent below the next") << 99999999.994 << true;
    }
    void amountFits()
    {
        QFETCH(double, value);
        QFETCH(bool, fits);
        QCOMPARE(num::AmountFits(value), fits);
    }
};

QTEST_MAIN(TestNumberEdit)
#include "tst_numberedit.moc"
