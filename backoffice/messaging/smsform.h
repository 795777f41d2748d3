// The dialog `TFrmSms` "短信业务": one SMS template of the cloud, with up to five values for its
// bracketed placeholders, sent to a list of mobile numbers; the shop's SMS credit; the members
// with a mobile number (paged from the database, never all at once), whose ticked rows fill the
// number list. The template texts live in the cloud: the dialog previews them locally and sends
// only the template id and the values. Requests run on a worker (tl::cloud::RunTask); offline or
// without a shop id nothing is asked or sent.
#pragma once

#include "common/jsonbody.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace tl::db { class Connection; class KeyedTableModel; }
namespace tl::cloud { class CloudTask; }
namespace tl::ui { class FooterGrid; }

namespace tl::messaging {

inline constexpr const char* kSmsRemainPath = "/sms/shop/remain";
inline constexpr const char* kSmsListsPath = "/sms/shop/lists";
inline constexpr const char* kSmsBatchSendPath = "/sms/shop/batch_send";

// The number of value rows of the dialog.
inline constexpr int kSmsParamRows = 5;

struct SmsContext {
    db::Connection* conn = nullptr;
    std::function<bool()> isOnline;
    std::function<QString()> shopId;
    std::function<QString()> shopName;
    // Opens an address in the browser.
    std::function<void(const QString&)> openPage;
};

// One template of the cloud.
struct TMyList {
    QString ID;        // template_id
    QString Value;     // the template text
    QString VarParam;  // its placeholder names joined by ","; empty when it has none
};

// The names in brackets of a template text, in the order found (shortest matches; every "[" and
// "]" taken out of a match).
QStringList placeholderNames(const QString& text);
// The templates of a "lists" reply, in order; none when the reply does not say "true".
QList<TMyList> parseTemplates(const QString& reply);
// The template text with "[name]" replaced by the value of each row that is not empty; empty
// values leave their placeholders.
QString previewText(const QString& text, const QStringList& names, const QStringList& values);
// The values joined by "|&|", always five parts.
QString smsParm(const QStringList& values);

JsonBody SmsSendBody(const QString& shopId, const QStringList& tels, const QString& templateId, const QString& parm);

// The credit before an answer (figures "xxx"), and from a "remain" reply (empty when it does not
// say "true"); `remain` gets remain_number (0 when it is not a whole number).
QString SmsInfoText(const QString& shopId, const QString& shopName);
QString SmsCreditText(const QString& shopId, const QString& shopName, const QString& reply, int* remain);

// The members with a mobile number: the grid's ten columns.
db::KeyedTableModel* makeSmsMemberModel(db::Connection& conn, QObject* parent);

class TFrmSms : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSms(const SmsContext& context, QWidget* parent = nullptr);

    void ReFreshBtnClick();        // 刷新信息
    void loadTemplates();          // each time 自定义号码 is shown
    void templateClick();          // a template chosen
    void previewBtnClick();        // 短信内容预览, and each change of a value
    void sendBtnClick();           // 发送短信 of 自定义号码
    void checkBtnClick();          // 检查手机号
    void selectAllChkClick();      // 全选
    void chooseBtnClick();         // 发送短信 of 会员群发: the ticked members' numbers

    QLabel* infoLabel;
    QPushButton* ReFreshBtn;
    QPushButton* rechargeBtn;
    QTabWidget* PageControl1;
    QWidget* memberPage;
    QWidget* numberPage;
    ui::FooterGrid* ListView1;
    db::KeyedTableModel* members;
    QCheckBox* selectAllChk;
    QLabel* countLabel;
    QPushButton* chooseBtn;
    QPlainTextEdit* numberMemo;
    QLabel* numberCountLabel;
    QPushButton* checkBtn;
    QListWidget* templateList;
    std::array<QLabel*, kSmsParamRows> paramLabels;
    std::array<QLineEdit*, kSmsParamRows> paramEdits;
    QPlainTextEdit* previewMemo;
    QPushButton* previewBtn;
    QPushButton* sendBtn;

    int SmsRemain = 0;
    const QList<TMyList>& templates() const { return m_templates; }

    QPointer<cloud::CloudTask> creditTask;
    QPointer<cloud::CloudTask> listTask;
    QPointer<cloud::CloudTask> sendTask;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool usable() const;
    void showTicked();
    const TMyList* selectedTemplate() const;
    QStringList paramValues() const;

    SmsContext m_ctx;
    QList<TMyList> m_templates;
    QStringList m_names;   // the placeholder names of the chosen template
};

}  // namespace tl::messaging
