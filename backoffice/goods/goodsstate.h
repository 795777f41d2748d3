// What the goods pages need of the back office's program-wide state. The main window fills it
// from its own state; tests fill it directly.
#pragma once

#include <QString>

namespace tl::bo {

struct GoodsState {
    bool FullRights = false;
    bool IsOnline = false;
    QString ShopId;
    QString CurrencySign = QStringLiteral("￥");
};

}  // namespace tl::bo
