// Receipts at the sale screen: the template memo, the receipt of a finished sale ("output.txt"),
// the print step after a sale, the reprint of the last receipt, the printing switch and the cash
// drawer. The sale screen only hooks these up; the checkout calls BuildReceipt and PrintSale.
#pragma once

#include "common/posprint.h"
#include "till/receipt/receipttext.h"

#include <QDateTime>
#include <QString>
#include <functional>

class QLabel;

namespace tl::till {

class TmainForm;

// "打印模板.txt" into the hidden memo `mubanMemo` (the program's text reader); the built-in default
// when the file is missing or unreadable.
void loadReceiptTemplate(TmainForm& form);

// The values of the sale on the screen, as the receipt takes them.
ReceiptValues receiptValues(TmainForm& form);

// The filled receipt text of the sale on the screen (may be built before the order is stored).
QString ReceiptText(TmainForm& form, const QDateTime& now = QDateTime::currentDateTime());
// Writes a receipt text to "output.txt"; false when it could not be written (the old file is
// then gone, so the previous receipt never prints as this sale's).
bool WriteReceipt(const QString& text);
// ReceiptText and WriteReceipt in one; raises no message.
bool BuildReceipt(TmainForm& form);

// What the print step of a sale did.
struct PrintStepResult {
    bool switchedOff = false;   // printing is switched off: nothing ran
    posprint::PrintResult result = posprint::PrintResult::Printed;
    QString advertId;           // id of the advert printed with the receipt; empty when none
};

// The print step after the order is stored: A4 paper prints the A4 receipt; otherwise the drawer
// pulse, then the receipt (with an advert when adverts were fetched) on the roll of the paper
// setting. `memberQrCaption` and `memberQrFile` are the member-card QR of the sale (empty when
// none). A queue that is not installed prints nothing, sends no pulse and shows the warning below.
PrintStepResult PrintSale(TmainForm& form, const QString& memberQrCaption = {}, const QString& memberQrFile = {});

// The missing-printer warning "未找到打印机：" + name, at the right of the status bar where the
// sale screen's own texts never overwrite it; it stays until the next sale's print step (or the
// next job that reaches the queue).
QLabel* printerWarning(TmainForm& form);
void warnNoPrinter(TmainForm& form);

// "打印上一单": reprints the last receipt (A4 or receipt paper), also while printing is off.
void printPreBtnClick(TmainForm& form);
// The printing switch (button and End key): turns printing off or on for this run.
void ifprintBtnClick(TmainForm& form);
// Insert: opens the cash drawer, also while printing is off.
void openDrawerKey(TmainForm& form);

// The A4 receipt of the current order (`fileName` = program folder + "output.txt"), or the reprint
// of the last one (`fileName` containing "prev_a4.json"). True when a job was handed over.
bool PrintA4(TmainForm& form, const QString& fileName);

// Picks the advert printed with a receipt: an index below `count`. Tests replace it.
extern std::function<int(int count)> AdvertPicker;
// Back to a program that has just started (the A4 warning shows again once).
void resetReceiptState();

}  // namespace tl::till
