// "短信群发" through the outside SMS kit: the kit account (login, log-out, balance, password),
// the members with a mobile number, a list of numbers with the message, and the send log.
// Every kit call runs on a worker; the account buttons wait meanwhile.
#pragma once

#include "common/cloudtask.h"
#include "store/db.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QWidget;

namespace tl::messaging {

// What the dialog needs of the back office.
struct MsgContext {
    db::Connection* conn = nullptr;
    QString appPath;                                    // with a trailing '/'
    QString currencySign = QStringLiteral("￥");
    std::function<bool()> loggedIn = [] { return false; };   // `SmsLoggedIn`
    std::function<void(bool)> setLoggedIn = [](bool) {};
    std::function<void(const QString& url)> openPage = [](const QString&) {};
};

class TpsweditForm : public QDialog {
    Q_OBJECT
public:
    explicit TpsweditForm(QWidget* parent = nullptr);
    QString oldpsw;   // set by the caller
    QString newpsw;   // set when confirmed
    QLineEdit* oldEdit = nullptr;
    QLineEdit* newEdit = nullptr;
    QLineEdit* confirmEdit = nullptr;
    QPushButton* okBtn = nullptr;
    QPushButton* exitBtn = nullptr;
    void okBtnClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class TmsgForm : public QDialog {
    Q_OBJECT
public:
    explicit TmsgForm(const MsgContext& ctx, QWidget* parent = nullptr);
    ~TmsgForm() override;

    QLineEdit* userEdit = nullptr;
    QLineEdit* passEdit = nullptr;
    QPushButton* loginBtn = nullptr;
    QPushButton* logoutBtn = nullptr;
    QPushButton* balanceBtn = nullptr;
    QPushButton* pswBtn = nullptr;
    QPushButton* regBtn = nullptr;
    QPushButton* payBtn = nullptr;
    QLabel* siteLink = nullptr;
    QLabel* statusLogin = nullptr;
    QLabel* statusUser = nullptr;
    QLabel* statusBalance = nullptr;
    QLabel* statusSend = nullptr;
    QTabWidget* tabs = nullptr;
    QTreeWidget* memberList = nullptr;
    QCheckBox* allCheck = nullptr;
    QLabel* memberCount = nullptr;
    QPushButton* memberSendBtn = nullptr;
    QPlainTextEdit* numberMemo = nullptr;
    QLabel* numberCount = nullptr;
    QPlainTextEdit* textMemo = nullptr;
    QLabel* textHint = nullptr;
    QLabel* textCount = nullptr;
    QPushButton* checkNumbersBtn = nullptr;
    QPushButton* checkTextBtn = nullptr;
    QPushButton* sendBtn = nullptr;
    QWidget* resultPanel = nullptr;
    QPlainTextEdit* okMemo = nullptr;
    QPlainTextEdit* failMemo = nullptr;
    QPushButton* returnBtn = nullptr;
    QPlainTextEdit* logMemo = nullptr;
    QPushButton* refreshBtn = nullptr;
    QPushButton* clearBtn = nullptr;

    void loginBtnClick();
    void logoutBtnClick();
    void balanceBtnClick();
    void pswBtnClick();
    void memberSendBtnClick();
    void checkNumbersBtnClick();
    void checkTextBtnClick();
    void sendBtnClick();
    void refreshBtnClick();
    void clearBtnClick();
    // True while a kit call of the dialog runs.
    bool busy() const { return m_task && m_task->isRunning(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int r) override;

private:
    MsgContext m_ctx;
    QPointer<cloud::CloudTask> m_task;
    QString m_savedPass;   // `pass` of dx; never shown
    void loadAccount();
    void loadMembers();
    void autoLogin();
    void showLoggedIn(const QString& user);
    void refreshBalance();
    void contentChecked(int code, const QString& message);
    void saveAccount(const QString& user, const QString& pass);
    void savePassword(const QString& pass);
    template <typename Work, typename Apply>
    void run(Work work, Apply apply);
    void logoutOnClose();
};

}  // namespace tl::messaging
