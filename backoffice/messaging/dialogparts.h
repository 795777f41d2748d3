// Pieces the cloud messaging dialogs (短信业务, 微信群发) share.
#pragma once

#include <QString>
#include <functional>

class QGroupBox;
class QPushButton;
class QWidget;

namespace tl::db { class KeyedTableModel; }
namespace tl::ui { class FooterGrid; }

namespace tl::messaging {

// A push button that Enter in the dialog does not press.
QPushButton* dialogButton(const QString& caption);

// The "注册" box: what the service needs (`text`), the service's site (cloud settings
// `sms_site`) as a link, and "账号充值" (disabled without a site); both open the site through
// `openPage`. `rechargeBtn` receives the button.
QGroupBox* makeRegisterBox(const QString& text, int maxWidth, std::function<void(const QString&)> openPage,
                           QPushButton** rechargeBtn);

// "全选" of a member list: ticks every member (those not read yet are read first; a failure is
// told over `parent`) or clears the ticks. False when the list is empty (nothing changed).
bool tickAllMembers(QWidget* parent, bool on, db::KeyedTableModel& members, ui::FooterGrid& grid);

}  // namespace tl::messaging
