// The cashier login window: at start before the sale screen exists, and again from the sale
// screen's "交班" button when another cashier takes over the till.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tl::till {

class TDM;
class TmainForm;

class TloginForm : public QDialog {
    Q_OBJECT
public:
    enum class Mode {
        Start,         // failing or cancelling ends the program
        ShiftChange,   // failing or cancelling keeps the current cashier
    };

    TloginForm(TDM& dm, Mode mode, QWidget* parent = nullptr);
    ~TloginForm() override;

    Mode mode() const { return m_mode; }
    // A cashier logged in through this window (it then set `CurrentUser` and `LoginOk`).
    bool loggedIn() const { return m_loggedIn; }

    // How long the counter of the third wrong password stays in view before the window closes.
    static constexpr int kLastErrorShownMs = 2000;

    quint8 PassTime = 0;             // failed tries in this window
    QComboBox* UserCbx = nullptr;    // users below full rights, fixed list
    QLineEdit* Edit1 = nullptr;      // password, masked
    QLabel* Label3 = nullptr;        // error counter or the initial-password hint
    QPushButton* BitBtn1 = nullptr;  // "登录", the default button
    QPushButton* BitBtn2 = nullptr;  // "取消"

    void BitBtn1Click();
    void BitBtn2Click();
    void UserCbxCloseUp();
    // The password edit got the focus: a shop with hardly any sales is shown the initial password
    // of its default cashier, as long as that cashier still uses it.
    void Edit1Enter();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDM& m_dm;
    Mode m_mode;
    bool m_loggedIn = false;
    int m_hintState = -1;   // -1 not yet decided, 0 no hint, 1 hint (the answer cannot change meanwhile)
    QString m_hint;

    void FormCreate();
    void FormShow();
    void showMessage(const QString& text, const QColor& color);
    bool checkPassword(const QString& user, const QString& typed);
    bool decideHint();
};

// Shows the login modally before the sale screen exists; true when a cashier logged in.
bool runStartLogin(TDM& dm);

// The sale screen's "交班": another cashier logs in while the sale in progress stays as it is;
// status panel 2 names the cashier afterwards (the previous one when the login failed).
void zhuxiaoClick(TmainForm& form);

}  // namespace tl::till
