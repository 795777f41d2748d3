// What the stock pages and dialogs need of the back office's program-wide state. The main window
// fills it from its own state; tests fill it directly.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QWidget;

namespace tl::db { class Connection; }

namespace tl::stock {

struct StockContext {
    db::Connection* conn = nullptr;
    QString appPath;                                  // program folder, trailing '/'
    std::function<QByteArray()> dbKey;                // the key that opens "dat.db" (backups)
    std::function<bool()> isOnline = [] { return false; };
    std::function<QString()> shopId = [] { return QString(); };
    std::function<bool()> fullRights = [] { return true; };
    std::function<bool(QWidget*)> requireFullRights = [](QWidget*) { return true; };
    std::function<QString()> currencySign = [] { return QStringLiteral("￥"); };
    // The goods pages show changed stock (the main window's goods table read again).
    std::function<void()> goodsChanged = [] {};
    // Enter moves to the next field in the dialogs that ask for it.
    std::function<void(QWidget*)> bindEnter = [](QWidget*) {};
};

}  // namespace tl::stock
