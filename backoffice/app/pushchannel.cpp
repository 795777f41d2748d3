// The main window's push channel: the client made when online with a shop id, its greeting
// (Timer5, after each connection) and the goods page refreshed after a frame changed goods.
#include "backoffice/app/globals.h"
#include "backoffice/app/mainform.h"
#include "backoffice/cloud/pushactions.h"
#include "backoffice/goods/goodsbrwsheet.h"
#include "common/cloudsettings.h"
#include "store/datamodule.h"

#include <QTimer>

namespace tl::back {

void TmainForm::startPushClient()
{
    if (WSClient)
        return;
    WSClient = new bo::PushActions(m_dm.ZConnection, this, AppPath, ShopId, IsOnline.load(), this);
    WSClient->goodsChanged = [this] {
        // The goods page in view shows the new stock, unless the user has an edit there not yet saved.
        auto* goods = qobject_cast<bo::Goodsbrwsheet*>(page(QStringLiteral("Goodsbrwsheet")));
        if (goods && goods->isVisible() && !goods->goodsModel->isDirty())
            goods->refreshClick();
    };
    connect(WSClient, &bo::PushActions::connected, Timer5, qOverload<>(&QTimer::start));
    const cloud::Settings cs = cloud::settings();
    WSClient->start(cs.pushHost, cs.pushPort);
}

void TmainForm::stopPushClient()
{
    if (WSClient)
        WSClient->stop();
}

void TmainForm::followShopId()
{
    if (WSClient && WSClient->shopId() == ShopId)
        return;
    // The connection greeted as the other shop: a new one greets as this one, and the old one's
    // frames still waiting are dropped with it.
    if (WSClient) {
        Timer5->stop();
        WSClient->stop();
        WSClient->deleteLater();
        WSClient = nullptr;
    }
    if (IsOnline && !ShopId.isEmpty())
        startPushClient();
}

void TmainForm::Timer5Timer()
{
    if (WSClient)
        WSClient->greet();
}

}  // namespace tl::back
