// The receipt text: the shop's template ("打印模板.txt") filled with the values of a finished sale,
// and the file "output.txt" the printing reads. Plain functions: tests build a sale without a
// window; the sale screen gathers its values with receiptValues (receipt.h).
#pragma once

#include "till/sale/saleline.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

namespace tl::till {

// Everything the template takes from the till, as the sale screen shows it at checkout.
struct ReceiptValues {
    QString title;          // PrintTitle
    QString welcome;        // WelcomeText
    QString cashier;        // CurrentUser
    QString orderNo;        // OrderNo
    QString salesName;      // SalesName
    std::vector<SaleLine> lines;
    QString total;          // 应收: the list total ("[ysje]")
    QString payable;        // 实收 ("[ssje]")
    QString card;           // 卡付 field text
    QString other;          // 其他 field text
    QString cash;           // 交来 (cash tendered) field text
    QString change;         // 找零 field text
    bool member = false;
    QString cardNo;         // member card number field
    QString memberType;
    QString memberName;
    QString memberPhone;
    QString memberAddress;
    double memberPoints = 0;   // redeemable points before the sale
    double cardBalance = 0;    // card balance before the sale
    double salePoints = 0;     // points of this sale
    QString extra;             // fujiastr: each line of "小票自定义.txt" followed by CR LF
    bool bigTitle = false;     // `bigtitle` of "cash.ini"
    QString currencySign;      // stripped by the money parser
};

// The built-in template (21 lines joined with CR LF): the text of the sale screen and of the editor
// when there is no template file.
QString DefaultTemplate();

// Fills `tmpl` (lines joined with CR LF) with the sale at the moment `now`. Every value goes in
// once: a placeholder inside a goods name, the title or the extra text stays as written.
QString FillReceipt(const QString& tmpl, const ReceiptValues& values, const QDateTime& now);

// One copy of the goods block per sale line, padded names, quantity %3s, price and amount %7s,
// the gift mark "赠*" for an amount of exactly "0.00"; the result trimmed.
QString FormatReceiptLines(const QString& block, const std::vector<SaleLine>& lines);

// Half-width columns the template's lines take once filled (an ideograph counts two): each
// placeholder at the width its value is padded to, the free texts (title, extra text) left out,
// trailing blanks not counted. The receipt's text font is fitted to it.
int TemplateColumns(const QString& tmpl);

// The running values the editor's preview shows beside its sample values.
struct PreviewValues {
    QString title;        // PrintTitle (always in the 32-column form)
    QString cashier;      // the logged-in cashier
    QString welcome;      // WelcomeText
    QString extraLines;   // the lines of "小票自定义.txt" joined without line breaks
};

// The editor's preview: the template filled with sample values (see BuildSampleLines).
QString RenderPreview(const QString& tmpl, const PreviewValues& values, const QDateTime& now);
// The preview's two sample lines for one goods block (quantity %4s, no gift mark), trimmed.
QString BuildSampleLines(const QString& block);

// The bytes of "output.txt": the drawer-pulse line ESC p NUL "<" 0xFF, CR LF, the filled text in
// UTF-8 with CR LF line ends, CR LF, ESC i, CR LF.
QByteArray ReceiptFileBytes(const QString& filled);

// Replaces `path` atomically with ReceiptFileBytes(filled); false (and the old file removed, so
// the previous receipt can never print as this one) when it cannot be written.
bool WriteReceiptFile(const QString& path, const QString& filled);

}  // namespace tl::till
