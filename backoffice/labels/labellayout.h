// The printed labels, built on the band renderer: sheets of labels for an ordinary A4 printer
// (4×11, 5×15 or 6×19 labels, centred on the sheet, filled left to right, then down) and the
// label printer's page of one label. A label shows the goods name (one line, cut with "…" when
// too long), the price and the Code 128 symbol of the barcode with its text; a barcode Code 128
// cannot carry (empty, non-ASCII) prints as text only.
#pragma once

#include "common/bandreport.h"
#include "store/db.h"

#include <QList>
#include <QString>

namespace tl::labels {

// One queue row.
struct QueuedLabel {
    qint64 aid = 0;
    QString code;   // goods_No
    QString name;   // goods_Name
    double price = 0;
};

// The whole queue in the order it was filled (aid). Throws DbError.
QList<QueuedLabel> ReadQueue(db::Connection& conn);

// The three sheet layouts of "条码打印": 1 "4列*11行(48*24mm)", 2 "5列*15行(38*18mm)",
// 3 "6列*19行(30*14mm)".
struct SheetLayout {
    int columns, rows;
    double width, height;   // one label, millimetres
};
SheetLayout SheetLayoutOf(int number);   // numbers outside 1..3 give the first

// The price as printed: the currency sign, then two decimals with groups ("￥1,234.50").
QString LabelPrice(const QString& currencySign, double price);

// Label sheets on A4 for the queue; an empty queue gives one empty sheet.
report::Report SheetReport(const QList<QueuedLabel>& labels, int layoutNumber, const QString& currencySign);

// The label printer's pages, one label a page of `widthMm` × `heightMm`: the name at the top of a
// band starting 5 mm from the page's top, the price 4.6 mm below it, the Code 128 symbol (code
// set B) 9.1 mm below it, 12 mm high with its text.
report::Report LabelPrinterReport(const QList<QueuedLabel>& labels, double widthMm, double heightMm,
                                  const QString& currencySign);

// A label size typed in millimetres: a number above 0 (decimals allowed), else `fallback`.
double LabelSize(const QString& text, double fallback);

}  // namespace tl::labels
