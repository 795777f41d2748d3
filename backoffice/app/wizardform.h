// The first-run wizard `TwizardForm`: on an online start while the shop has no name yet, three
// pages record the shop's name, type and owner's phone, set the administrator's password (in the
// database and as the cloud-service password), show the QR code for WeChat notices and tell the
// cloud about the shop. Requests run off the user-interface thread (tl::cloud::RunTask).
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringList>

namespace tl::store { class TDM; }
namespace tl::cloud { class CloudTask; }

namespace tl::back {

inline constexpr const char* kWxImagePath = "/wx/msg/image";
inline constexpr const char* kWxShopInfoPath = "/wx/msg/shop_info";

// The 22 shop types in the order of the list.
QStringList wizardShopTypes();
// The cloud-service password digest: MD5 of the UTF-8 bytes, upper-case hexadecimal.
QString cloudPasswordDigest(const QString& text);

class TwizardForm : public QDialog {
    Q_OBJECT
public:
    explicit TwizardForm(store::TDM& dm, QWidget* parent = nullptr);

    QStackedWidget* PageControl1;
    QWidget* page1;
    QWidget* page2;
    QWidget* page3;
    QLineEdit* shopidEdit;
    QLineEdit* shopnameEdit;
    QComboBox* shoptypeCBX;
    QPushButton* next1Btn;
    QLineEdit* passEdt;
    QLineEdit* pass2Edt;
    QLineEdit* phoneEdt;
    QPushButton* next2Btn;
    QLabel* psBarcode1;   // the notice QR code
    QImage qrCode;        // one pixel per module; null when there is none
    QPushButton* finishBtn;

    void next1BtnClick();
    void next2BtnClick();
    void finishBtnClick();
    // Leaving the confirmation edit: false (and the warning) when it differs from the password.
    bool pass2EdtExit();

    QPointer<cloud::CloudTask> task;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    store::TDM& m_dm;
    bool m_checking = false;
    void showQr(const QString& url);
    // Page 3 and the request of its QR code.
    void showPage3();
};

}  // namespace tl::back
