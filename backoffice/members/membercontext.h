// What the member pages and dialogs need of the back office's program-wide state. The main
// window fills it from its own state (read again at each use, so a new login applies); tests
// fill it directly.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

class QWidget;

namespace tl::db { class Connection; }

namespace tl::members {

struct MemberContext {
    db::Connection* conn = nullptr;
    std::function<bool()> isOnline = [] { return false; };
    std::function<QString()> shopId = [] { return QString(); };
    std::function<QString()> shopName = [] { return QString(); };
    std::function<QString()> currentUser = [] { return QString(); };
    std::function<QString()> currencySign = [] { return QStringLiteral("￥"); };
    std::function<bool()> fullRights = [] { return false; };
    // The rights test that warns when refused (the main window's RequireFullRights).
    std::function<bool(QWidget* parent)> requireFullRights;
    std::function<int()> smsMode = [] { return 0; };   // -1: the outside SMS kit
    // An SMS through the outside SMS kit; sends nothing until the kit is built.
    std::function<void(const QString& phone, const QString& text)> sendMsg = [](const QString&, const QString&) {};
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // The date of the end-date edit of "批量录入" (the member-entry page), for "批量更改".
    std::function<QDate()> bulkEndDate;

    bool cloudUsable() const
    {
        const QString id = shopId();
        return isOnline() && !id.trimmed().isEmpty() && id != QLatin1String("utf8");
    }
    bool requireRights(QWidget* parent) const { return requireFullRights ? requireFullRights(parent) : fullRights(); }
};

}  // namespace tl::members
