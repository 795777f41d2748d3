// Weighing-scale barcodes: a label printed by the shop's scale carries a flag, the goods code and
// either the weight or the price of the piece at fixed character positions. Decoding is pure text
// work; looking the goods up and adding the line is in saleops.h.
#pragma once

#include <QString>

namespace tl::till {

// The layout of the scale's codes, as set in "cash.ini". Positions count from 1, both ends included.
struct ScaleLayout {
    enum Mode { Off = 0, Weight = 1, Money = 2 };
    int mode = Off;                     // dianzicheng
    QString flag = QStringLiteral("20"); // biaozhi: the first two characters of every scale code
    int goodsFrom = 3, goodsTo = 8;     // shangpinSpin1, shangpinSpin2
    int intFrom = 9, intTo = 10;        // zhengshuSpin1, zhengshuSpin2
    int decFrom = 11, decTo = 12;       // xiaoshuSpin1, xiaoshuSpin2
};

struct ScaleCode {
    bool valid = false;   // false: not a scale code, the code takes the ordinary look-up
    QString goodsCode;    // the goods' barcode
    QString intPart;
    QString decPart;
    double value = 0;     // intPart "." decPart: the weight (weight mode) or the money (money mode)
};

// Decodes `code` (trimmed by the caller) when scale codes are on, it starts with the flag, it is
// long enough for the layout and the goods code, integer and decimal parts are all digits.
// Anything else is not a scale code, so a goods number such as "2005" still sells normally.
ScaleCode chengchuli(const ScaleLayout& layout, const QString& code);

struct ScaleQuantity {
    bool ok = false;      // false for a money code of goods whose unit price is 0
    double quantity = 0;
    double amount = 0;
};

// Quantity and amount of a decoded code at `unitPrice`: weight mode q = value, a = q x price;
// money mode a = value, q = a / price.
ScaleQuantity scaleQuantity(int mode, double value, double unitPrice);

}  // namespace tl::till
