/*
 * Decodes weighing-scale barcodes by cutting fixed, 1-based character ranges out of the code as
 * ScaleLayout describes, then turns the decoded value into a quantity and an amount at the goods'
 * unit price.
 */
#include "till/sale/scalecode.h"

#include "common/numbers.h"

#include <algorithm>

namespace tl::till {

namespace {

// Characters `from` to `to` (from 1); empty when the range is empty or the code too short for it.
QString part(const QString& code, int from, int to)
{
    if (from < 1 || to < from || to > code.size())
        return {};
    return code.mid(from - 1, to - from + 1);
}

bool allDigits(const QString& s)
{
    if (s.isEmpty())
        return false;
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

ScaleCode chengchuli(const ScaleLayout& layout, const QString& code)
{
    ScaleCode r;
    if (layout.mode != ScaleLayout::Weight && layout.mode != ScaleLayout::Money)
        return r;
    if (layout.flag.isEmpty() || code.left(2) != layout.flag)
        return r;
    // With the default layout "201234560125" gives goods "123456", integer "01" and decimal "25",
    // so value 1.25; at a price of 10 weight mode yields amount 12.5, money mode quantity 0.125.
    r.goodsCode = part(code, layout.goodsFrom, layout.goodsTo);
    r.intPart = part(code, layout.intFrom, layout.intTo);
    r.decPart = part(code, layout.decFrom, layout.decTo);
    if (!allDigits(r.goodsCode) || !allDigits(r.intPart) || !allDigits(r.decPart))
        return ScaleCode{};
    r.value = num::StrToFloatDef(r.intPart + QLatin1Char('.') + r.decPart, 0);
    r.valid = true;
    return r;
}

ScaleQuantity scaleQuantity(int mode, double value, double unitPrice)
{
    ScaleQuantity r;
    if (mode == ScaleLayout::Money) {
        // A zero price would divide by zero, so ok stays false.
        if (unitPrice == 0)
            return r;
        r.amount = value;
        r.quantity = value / unitPrice;
    } else {
        r.quantity = value;
        r.amount = value * unitPrice;
    }
    r.ok = true;
    return r;
}

}  // namespace tl::till
