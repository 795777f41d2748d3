// What the goods pages need of the back office's program-wide state. The main window fills it
// from its own state; tests fill it directly.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace tl::bo {

struct GoodsState {
    bool FullRights = false;
    bool IsOnline = false;
    QString ShopId;
    QString CurrencySign = QStringLiteral("￥");
    // Reads the program-wide values again; the pages call it each time they are shown, so a new
    // login's rights apply. The main window sets it; tests leave it empty.
    std::function<void(GoodsState&)> reload;
    // Dialogs of the stock area opened for one goods row (pack split, restock, sales history) and
    // the supplier dialog; an action whose dialog is not set stays disabled.
    std::function<void(QWidget* parent, qint64 goodsId)> openPackSplit;
    std::function<bool(QWidget* parent, qint64 goodsId)> openRestock;   // true when stock was added
    std::function<void(QWidget* parent, qint64 goodsId)> openSalesHistory;
    std::function<void(QWidget* parent)> openSuppliers;
    void refresh()
    {
        if (reload)
            reload(*this);
    }
};

}  // namespace tl::bo
