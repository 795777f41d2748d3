// How a grid cell shows its value: the column kinds and formats of the shared grid, and the
// text of one value. Kept apart from the widget so plain figure classes can format with it.
#pragma once

#include <QString>
#include <QVariant>

namespace tl::ui {

enum class ColumnKind {
    Text,     // as stored; exported as a text cell
    Number,   // `decimals` at most (negative: up to 15 significant digits), no group separators;
              // exported as a number
    Money,    // `prefix` + exactly `decimals` ("#0.00"), the minus sign before both ("-￥3.00");
              // with an empty prefix a plain fixed number ("0.0"); exported as a number
    Check,    // a check box, checked for any value but 0 / NULL (the database stores -1 and 0)
    Percent,  // exactly `decimals` + "%" (the value is already a percentage); exported as a number
};

struct ColumnFormat {
    ColumnKind kind = ColumnKind::Text;
    int decimals = 2;         // Number: at most this many; Money, Percent: exactly this many
    QString prefix;           // Money: the currency sign
    bool nullAsZero = false;  // Number, Money, Percent: a null shows and exports as 0 ("￥0.00")
    bool grouped = false;     // Money, Percent with two decimals: "," between groups of three
                              // integer digits ("%.2n": "1,234.50")
};

// The text a cell shows: numbers rounded half away from zero, money with its sign, check
// columns "是"/"否" (what print and export show for them).
QString formatCell(const QVariant& value, const ColumnFormat& format);

// The number format of such a cell in an .xlsx workbook (empty: Excel's general format).
QString excelNumberFormat(const ColumnFormat& format);

}  // namespace tl::ui
