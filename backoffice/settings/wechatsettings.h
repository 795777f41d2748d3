// The shop's WeChat presence on the settings page: the tab "微信设置" (the QR code the owner scans
// to receive WeChat notices, the WeChat accounts bound to the shop with 刷新 and 解除绑定), the
// member-card QR code of "基本设置" with "zsqrcode.jpg", and the cloud-service password box of the
// cloud services page. Every request runs on a worker (tl::cloud::RunTask) and is made only
// online with a shop id.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace tl::cloud { class CloudTask; }
namespace tl::ui { class QrPaintBox; }

namespace tl::bo {

inline constexpr const char* kNoticeQrPath = "/wx/msg/image";
inline constexpr const char* kBoundListPath = "/wx/company/lists";
inline constexpr const char* kCancelBindPath = "/wx/company/cancel_bind";
inline constexpr const char* kMemberQrPath = "/wx/shop/member_qrcode";

// The cloud state the WeChat parts read at each use.
struct WeChatContext {
    std::function<bool()> isOnline;
    std::function<QString()> shopId;
    std::function<QString()> appPath;
    // Opens an address in the browser.
    std::function<void(const QString&)> openPage;
    bool usable() const { return isOnline && shopId && isOnline() && !shopId().isEmpty(); }
};

struct BoundAccount {
    QString nickname, sex, address, openid;
    QByteArray headBmp;   // 32 x 32 Windows bitmap; empty when there is no picture
};

struct BoundAccounts {
    bool ok = false;       // the reply said "true"
    bool listed = false;   // ... and carried fields to read (a ":"); a bare "true" changes nothing shown
    QList<BoundAccount> rows;
};

// The bound-accounts request with each head picture fetched (blocking: run it on a worker).
BoundAccounts FetchBoundAccounts(const QString& shopId);

// The `url` of a reply that says "true" at this path with {shopid}; empty otherwise (blocking).
QString FetchShopUrl(const QString& path, const QString& shopId);

// The tab "微信设置".
class TwxSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit TwxSettingsTab(const WeChatContext& context, QWidget* parent = nullptr);

    // The settings page was shown: the notice QR code and the bound accounts, when online.
    void pageShown();
    void refreshBtnClick();   // 刷新
    void unbindBtnClick();    // 解除绑定

    ui::QrPaintBox* PaintBox1;
    QLabel* qrLabel;
    QLabel* listLabel;
    QTreeWidget* ListView;
    QPushButton* refreshBtn;
    QPushButton* unbindBtn;

    QPointer<cloud::CloudTask> qrTask;
    QPointer<cloud::CloudTask> listTask;
    QPointer<cloud::CloudTask> unbindTask;

private:
    void requestList();
    void showList(const BoundAccounts& accounts);

    WeChatContext m_ctx;
};

// The member-card QR code of "基本设置": the box, its label and the two buttons.
class TmemberCardQr : public QWidget {
    Q_OBJECT
public:
    explicit TmemberCardQr(const WeChatContext& context, QWidget* parent = nullptr);

    // The settings page was shown: the saved picture, or the button to ask for one.
    void pageShown();
    void qrcodeBtnClick();   // 生成店铺专属二维码
    void saveAsBtnClick();   // 二维码另存为

    ui::QrPaintBox* PaintBox2;
    QLabel* qrLabel;
    QPushButton* qrcodeBtn;
    QPushButton* saveAsBtn;

    QPointer<cloud::CloudTask> task;

private:
    QString savedFile() const;
    WeChatContext m_ctx;
};

// "设置云端服务密码" with its panel "云密码", and "登录云端后台".
class TcloudPasswordBox : public QWidget {
    Q_OBJECT
public:
    explicit TcloudPasswordBox(const WeChatContext& context, QWidget* parent = nullptr);

    void setPswBtnClick();   // 设置云端服务密码: shows or hides the panel
    void okBtnClick();       // 确定
    void adminBtnClick();    // 登录云端后台

    QPushButton* setPswBtn;
    QPushButton* adminBtn;
    QGroupBox* pswPanel;
    QLineEdit* pswEdit;
    QLineEdit* psw2Edit;
    QPushButton* okBtn;

    QPointer<cloud::CloudTask> task;

private:
    WeChatContext m_ctx;
};

}  // namespace tl::bo
