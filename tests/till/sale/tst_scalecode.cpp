// Decoding of weighing-scale barcodes and the quantity and amount they give.
#include "common/numbers.h"
#include "till/sale/scalecode.h"

#include <QtTest>

using namespace tl;
using till::ScaleLayout;

namespace {

// Builds a layout from a mode, a flag and six positions taken in pos order: goods from and to,
// integer part from and to, decimal part from and to, so pos needs at least six entries. The
// default {3, 8, 9, 10, 11, 12} reads "2000123405678" as goods "001234" (characters 3 to 8),
// integer "05" (9 to 10) and decimals "67" (11 to 12), which gives 5.67.
ScaleLayout layout(int mode, const QString& flag = QStringLiteral("20"), QList<int> pos = {3, 8, 9, 10, 11, 12})
{
    ScaleLayout l;
    l.mode = mode;
    l.flag = flag;
    l.goodsFrom = pos[0];
    l.goodsTo = pos[1];
    l.intFrom = pos[2];
    l.intTo = pos[3];
    l.decFrom = pos[4];
    l.decTo = pos[5];
    return l;
}

}  // namespace

class TestScaleCode : public QObject {
    Q_OBJECT

private slots:
    void decode_data()
    {
        QTest::addColumn<ScaleLayout>("layout");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("goodsCode");
        QTest::addColumn<double>("value");

        const ScaleLayout weight = layout(ScaleLayout::Weight);
        QTest::newRow("weight code, default layout") << weight << "2000123405678" << true << "001234" << 5.67;
        QTest::newRow("money code, default layout")
            << layout(ScaleLayout::Money) << "2000123412345" << true << "001234" << 12.34;
        // The default layout reads nothing past character 12, so a thirteenth character is not
        // needed; with eleven the code is refused.
        QTest::newRow("twelve characters are enough") << weight << "200012340567" << true << "001234" << 5.67;
        QTest::newRow("scale codes off") << layout(ScaleLayout::Off) << "2000123405678" << false << "" << 0.0;
        // Starting with the flag "20" is not enough: the code must also reach the last position of
        // the layout.
        QTest::newRow("goods number starting with the flag") << weight << "2005" << false << "" << 0.0;
        QTest::newRow("one character short") << weight << "20001234056" << false << "" << 0.0;
        QTest::newRow("other flag") << weight << "2100123405678" << false << "" << 0.0;
        QTest::newRow("letter in the goods code") << weight << "20AB123405678" << false << "" << 0.0;
        QTest::newRow("letter in the weight") << weight << "2000123405X78" << false << "" << 0.0;
        QTest::newRow("blank in the integer part") << weight << "20001234 5678" << false << "" << 0.0;
        // With flag "28" and positions {3, 7, 8, 9, 10, 12}, "2812345012345" gives goods "12345",
        // integer "01" and decimals "234", so 1.234.
        QTest::newRow("own layout")
            << layout(ScaleLayout::Weight, "28", {3, 7, 8, 9, 10, 12}) << "2812345012345" << true << "12345" << 1.234;
        // A goods range that starts after it ends makes the code invalid.
        QTest::newRow("positions in the wrong order")
            << layout(ScaleLayout::Weight, "20", {8, 3, 9, 10, 11, 12}) << "2000123405678" << false << "" << 0.0;
        QTest::newRow("empty flag") << layout(ScaleLayout::Weight, "") << "2000123405678" << false << "" << 0.0;
    }
    void decode()
    {
        QFETCH(ScaleLayout, layout);
        QFETCH(QString, code);
        QFETCH(bool, valid);
        QFETCH(QString, goodsCode);
        QFETCH(double, value);
        const till::ScaleCode sc = till::chengchuli(layout, code);
        QCOMPARE(sc.valid, valid);
        if (valid) {
            QCOMPARE(sc.goodsCode, goodsCode);
            // Both values go through num::FloatToStr, so their texts are compared, not exact
            // doubles.
            QCOMPARE(num::FloatToStr(sc.value), num::FloatToStr(value));
        }
    }

    void quantityAndAmount_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("unitPrice");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("amount");

        // Mode 1 rows are weight codes and mode 2 rows money codes, as the row names say. Weight:
        // quantity is the value and amount value times price, 0.35 × 2.99 = 1.0465 shown as
        // "1.05". Money: amount is the value and quantity value divided by price, 12.34 / 4 =
        // 3.085 and 10 / 3 shown as "3.333"; a price of 0 is refused there, but for weight it just
        // gives 0.00.
        QTest::newRow("weight: 5.670 kg at 10.00") << 1 << 5.67 << 10.0 << true << "5.670" << "56.70";
        QTest::newRow("weight: half cent rounds up") << 1 << 0.35 << 2.99 << true << "0.350" << "1.05";
        QTest::newRow("money: 12.34 at 4.00") << 2 << 12.34 << 4.0 << true << "3.085" << "12.34";
        QTest::newRow("money: 10.00 at 3.00") << 2 << 10.0 << 3.0 << true << "3.333" << "10.00";
        QTest::newRow("money at price 0 refused") << 2 << 5.67 << 0.0 << false << "" << "";
        QTest::newRow("weight at price 0") << 1 << 5.67 << 0.0 << true << "5.670" << "0.00";
    }
    void quantityAndAmount()
    {
        QFETCH(int, mode);
        QFETCH(double, value);
        QFETCH(double, unitPrice);
        QFETCH(bool, ok);
        QFETCH(QString, quantity);
        QFETCH(QString, amount);
        const till::ScaleQuantity q = till::scaleQuantity(mode, value, unitPrice);
        QCOMPARE(q.ok, ok);
        if (ok) {
            // Quantities are compared at three decimals and amounts at two, both through
            // num::FormatFloat.
            QCOMPARE(num::FormatFloat("#0.000", q.quantity), quantity);
            QCOMPARE(num::FormatFloat("0.00", q.amount), amount);
        }
    }
};

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestScaleCode)
#include "tst_scalecode.moc"
