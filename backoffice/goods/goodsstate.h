// What the goods pages need of the back office's program-wide state. The main window fills it
// from its own state; tests fill it directly.
#pragma once

#include <QString>
#include <functional>

namespace tl::bo {

struct GoodsState {
    bool FullRights = false;
    bool IsOnline = false;
    QString ShopId;
    QString CurrencySign = QStringLiteral("￥");
    // Reads the program-wide values again; the pages call it each time they are shown, so a new
    // login's rights apply. The main window sets it; tests leave it empty.
    std::function<void(GoodsState&)> reload;
    void refresh()
    {
        if (reload)
            reload(*this);
    }
};

}  // namespace tl::bo
