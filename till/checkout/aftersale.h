// What happens around a stored sale besides storing it: the receipt, the printing, the cloud
// notices and uploads, the SMS notices, the pole display and the backup copy. Each step gets a
// snapshot of the finished sale taken before the screen is reset. The steps whose areas are not
// built yet are empty here and do nothing; their areas fill them.
#pragma once

#include "till/checkout/saveorder.h"
#include "till/sale/saleline.h"
#include "till/sale/salestate.h"

#include <QString>

namespace tl::till {

class TmainForm;

struct FinishedSale {
    OrderData order;          // as stored (number, date, payable, cost, pay modes, member)
    SaleList list;            // the lines as shown
    SaleState state;          // member and figures of the sale
    double quantity = 0;      // total quantity
    QString cashText;         // cash received as typed
    QString changeText;       // change as shown
    QString salesName;
    QString salesNo;
    QString memberOpenId;
    QString listTotalText;    // amount before discounts as shown (the hidden list total)
};

namespace aftersale {

// The sale is stored (after its COMMIT, before the screen resets): the kept scan payment is
// removed and the receipts it returned are noted in "returned.txt".
void SaleStored(TmainForm& form, const FinishedSale& sale);
// The receipt text of the sale into "output.txt"; true when written.
bool writeReceipt(TmainForm& form, const FinishedSale& sale);
// The WeChat member-card QR code under the receipt: picture file and caption, empty when none.
// The members code fetched it on a worker when the member was attached; nothing waits here.
void GetWxCardQrCode(TmainForm& form, QString* picture, QString* caption);
// Prints the receipt (A4, advert or plain receipt) and opens the drawer; false when it failed.
bool printReceipt(TmainForm& form, const FinishedSale& sale, const QString& qrPicture, const QString& qrCaption);
// Member push, the owner's order notice, the remote stock update and the sales upload.
void startUploads(TmainForm& form, const FinishedSale& sale);
// The owner's and the member's SMS notices (till/sms/smsscreen.cpp).
void SendSaleSms(TmainForm& form, const FinishedSale& sale);
// Blank pole display: form feed, then ESC "QA0.00" CR; errors ignored.
void resetPoleDisplay();
void RefreshLatestBackup();
// Nothing on Linux: the kernel trims a process's memory itself.
inline void TrimWorkingSet() {}

}  // namespace aftersale

}  // namespace tl::till
