// The back-office login: users with a level above 0, three tries, and the reset of the
// administrator's password by SMS.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tl::store { class TDM; }

namespace tl::back {

class TloginForm : public QDialog {
    Q_OBJECT
public:
    explicit TloginForm(store::TDM& dm, QWidget* parent = nullptr);
    ~TloginForm() override;

    int PassTime = 0;
    QComboBox* UserCbx = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label3 = nullptr;         // the message label
    QPushButton* BitBtn1 = nullptr;   // "登录"
    QPushButton* BitBtn2 = nullptr;   // "取消"
    QLabel* forgetLink = nullptr;     // "忘记密码?"

    void BitBtn1Click();
    void BitBtn2Click();
    void forgetClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    store::TDM& m_dm;
};

// Logs in as the first user with full rights without asking (benchmarks start so).
void loginFirstAdministrator(store::TDM& dm);

// The new password of a reset: six digits, each value 000000..999999 equally likely.
QString newResetPassword();

}  // namespace tl::back
