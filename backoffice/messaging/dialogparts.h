// Pieces the cloud messaging dialogs (短信业务, 微信群发) share.
#pragma once

#include <QString>
#include <functional>

class QGroupBox;
class QPushButton;

namespace tl::messaging {

// A push button that Enter in the dialog does not press.
QPushButton* dialogButton(const QString& caption);

// The "注册" box: what the service needs (`text`), the service's site (cloud settings
// `sms_site`) as a link, and "账号充值" (disabled without a site); both open the site through
// `openPage`. `rechargeBtn` receives the button.
QGroupBox* makeRegisterBox(const QString& text, int maxWidth, std::function<void(const QString&)> openPage,
                           QPushButton** rechargeBtn);

}  // namespace tl::messaging
