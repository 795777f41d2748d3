#include "till/checkout/aftersale.h"

#include "common/msgbox.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/cloud/onlinedata.h"
#include "till/cloud/saleuploads.h"
#include "till/backup/backups.h"
#include "till/display/poledisplay.h"
#include "till/receipt/receipt.h"
#include "till/returns/returns.h"
#include "till/sale/mainform.h"


namespace tl::till::aftersale {

// The cloud uploads after a sale, SMS, the pole display and backups are separate areas of the
// till; until they are built these steps do nothing and report nothing.

void SaleStored(TmainForm& form, const FinishedSale& sale)
{
    form.SaleStored();   // the kept scan payment has served
    if (!returns::noteStoredReturn(AppPath, sale.list, ReturnedReceipts))
        msg::warning(&form, QStringLiteral("退货小票号未能写入returned.txt"));
}

// The receipt is built from the sale still on the screen, after the order is stored.
bool writeReceipt(TmainForm& form, const FinishedSale&) { return BuildReceipt(form); }

void GetWxCardQrCode(TmainForm& form, QString* picture, QString* caption)
{
    if (!form.GetWxCardQrCode(*picture, *caption)) {
        picture->clear();
        caption->clear();
    }
}

bool printReceipt(TmainForm& form, const FinishedSale&, const QString& qrPicture, const QString& qrCaption)
{
    const PrintStepResult r = PrintSale(form, qrCaption, qrPicture);
    online::ReportAdvertShown(IsOnline, ShopId, r.advertId);
    return r.switchedOff || r.result == posprint::PrintResult::Printed;
}

void startUploads(TmainForm& form, const FinishedSale& sale)
{
    online::UploadContext ctx;
    ctx.shopId = ShopId;
    ctx.shopName = Shop.shopname;
    ctx.cashier = CurrentUser;
    ctx.printTitle = PrintTitle;
    ctx.welcome = WelcomeText;
    ctx.extraText = form.fujiastr;
    ctx.online = IsOnline;
    ctx.memberService = serviceOn(QStringLiteral("微信会员"));
    ctx.orderService = serviceOn(QStringLiteral("微信订单"));
    online::startSaleUploads(form.dm().ZConnection, sale, ctx);
}


void resetPoleDisplay() { display::PoleDisplay::instance().reset(); }

void RefreshLatestBackup() { backup::RefreshLatestBackup(); }

}  // namespace tl::till::aftersale
