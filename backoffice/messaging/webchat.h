// The dialog `TFrmWebChat` "微信群发": a titled WeChat message through the cloud to the members
// whose cards are bound to a WeChat account. It lists the bound members (paged from the
// database, never all at once), shows the shop's message credit and the QR code of the "like"
// campaign that earns free messages. Requests run on a worker (tl::cloud::RunTask); offline or
// without a shop id nothing is sent.
#pragma once

#include "common/jsonbody.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace tl::db { class Connection; class KeyedTableModel; }
namespace tl::cloud { class CloudTask; }
namespace tl::ui { class FooterGrid; class QrPaintBox; }

namespace tl::messaging {

inline constexpr const char* kWxRemainPath = "/sms/shop/wx_remain";
inline constexpr const char* kWxLikePath = "/wx/like/set";
inline constexpr const char* kWxBatchSendPath = "/msg/member/batch_send";

struct WebChatContext {
    db::Connection* conn = nullptr;
    std::function<bool()> isOnline;
    std::function<QString()> shopId;
    std::function<QString()> shopName;
    // Opens an address in the browser.
    std::function<void(const QString&)> openPage;
};

// The shop's credit text: before an answer (figures "xxx") and from a "wx_remain" reply.
QString WebChatInfoText(const QString& shopId, const QString& shopName);
QString WebChatCreditText(const QString& shopId, const QString& shopName, const QString& reply);

// The bound members' grid columns; the last (openid) is kept but not shown.
db::KeyedTableModel* makeBoundMemberModel(db::Connection& conn, QObject* parent);

// The members chosen for a message: the card numbers and openids of those that have an openid,
// in the same order, and how many ticked members were left out for having none.
struct WebChatRecipients {
    QStringList cards;
    QStringList openids;
    int leftOut = 0;
};

JsonBody WebChatSendBody(const QString& shopId, const QString& title, const QString& message,
                         const WebChatRecipients& to);

class TFrmWebChat : public QDialog {
    Q_OBJECT
public:
    explicit TFrmWebChat(const WebChatContext& context, QWidget* parent = nullptr);

    // Fills the member list, the first screen at once and the rest in steps; the number read at
    // once (0 and the red note when there is no bound member).
    int loadMembers();
    void ReFreshBtnClick();            // 刷新信息
    void selectAllChkClick();          // 全选
    void chooseBtnClick();             // 发送短信 of the member tab: the ticked members
    void sendBtnClick();               // 发送微信

    QLabel* infoLabel;
    ui::QrPaintBox* PaintBox1;
    QLabel* qrLabel;
    QPushButton* ReFreshBtn;
    QPushButton* rechargeBtn;
    QTabWidget* PageControl1;
    QWidget* memberPage;
    QWidget* sendPage;
    ui::FooterGrid* ListView1;
    db::KeyedTableModel* members;
    QCheckBox* selectAllChk;
    QLabel* countLabel;
    QPushButton* chooseBtn;
    QPlainTextEdit* cardMemo;
    QLabel* cardCountLabel;
    QLabel* leftOutLabel;
    QPlainTextEdit* msgMemo;
    QLineEdit* titleEdit;
    QPushButton* sendBtn;

    const WebChatRecipients& recipients() const { return m_recipients; }

    QPointer<cloud::CloudTask> creditTask;
    QPointer<cloud::CloudTask> likeTask;
    QPointer<cloud::CloudTask> sendTask;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool usable() const;
    void showTicked();

    WebChatContext m_ctx;
    WebChatRecipients m_recipients;
};

}  // namespace tl::messaging
