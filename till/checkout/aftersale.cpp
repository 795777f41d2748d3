#include "till/checkout/aftersale.h"

namespace tl::till::aftersale {

// Receipts, printing, the cloud uploads after a sale, SMS, the pole display and backups are
// separate areas of the till; until they are built these steps do nothing and report nothing.

bool writeReceipt(TmainForm&, const FinishedSale&) { return false; }

void GetWxCardQrCode(QString* picture, QString* caption)
{
    picture->clear();
    caption->clear();
}

bool printReceipt(TmainForm&, const FinishedSale&, const QString&, const QString&) { return true; }

void startUploads(const FinishedSale&) {}

void SendSaleSms(TmainForm&, const FinishedSale&) {}

void resetPoleDisplay() {}

void RefreshLatestBackup() {}

}  // namespace tl::till::aftersale
