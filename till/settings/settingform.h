// The till's settings dialog ("设置"): three pages "基本设置", "打印设置" and "快捷键" chosen by
// the buttons at the left. "确定" checks the hot keys, writes the dialog's keys of "cash.ini" and
// applies them to the running till; "取消" and Escape close without saving. The logo, QR and
// background pictures are written as soon as they are chosen.
#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QWidget;

namespace tl::till {

class TmainForm;

class TsettingForm : public QDialog {
    Q_OBJECT
public:
    // `mainForm` is the sale screen the settings apply to (may be null: only the running values
    // and the file are then changed).
    explicit TsettingForm(TmainForm* mainForm, QWidget* parent = nullptr);
    ~TsettingForm() override;

    // Picks a picture file starting in the given folder; empty when cancelled. Tests replace it.
    std::function<QString(const QString& folder)> pictureDialog;

    QPushButton* basicBtn = nullptr;
    QPushButton* printBtn = nullptr;
    QPushButton* hotkeyBtn = nullptr;
    QStackedWidget* pages = nullptr;
    QWidget* basicPage = nullptr;
    QWidget* printPage = nullptr;
    QWidget* hotkeyPage = nullptr;
    QPushButton* okBtn = nullptr;
    QPushButton* cancelBtn = nullptr;

    // 基本设置
    QCheckBox* maxformChk = nullptr;
    QCheckBox* beijingChk = nullptr;
    QLabel* changeBgLink = nullptr;
    QCheckBox* showIcoChk = nullptr;
    QCheckBox* guxianChk = nullptr;
    QLabel* comLabel = nullptr;
    QComboBox* comBox = nullptr;
    QCheckBox* opt1Chk = nullptr;
    QCheckBox* opt3Chk = nullptr;
    QCheckBox* opt2Chk = nullptr;
    QCheckBox* dxChk = nullptr;
    QWidget* smsPanel = nullptr;
    QSpinBox* morethanSpin = nullptr;
    QLineEdit* mobileEdit = nullptr;
    QCheckBox* payRemindChk = nullptr;

    // 打印设置
    QCheckBox* dayinChk = nullptr;
    QComboBox* printerBox = nullptr;
    QComboBox* paperBox = nullptr;
    QPushButton* templateBtn = nullptr;
    QSpinBox* bianjuSpin = nullptr;
    QLabel* logoImg = nullptr;
    QLabel* logoClearLink = nullptr;
    QLabel* qrImg = nullptr;
    QLabel* qrClearLink = nullptr;

    // 快捷键
    QLineEdit* dazheEdit = nullptr;
    QLabel* dazheKLbl = nullptr;
    QLineEdit* jifenEdit = nullptr;
    QLabel* jifenKLbl = nullptr;
    QLineEdit* shuliangEdit = nullptr;
    QLabel* shuliangKLbl = nullptr;
    QCheckBox* onlyhotkeyChk = nullptr;

    void okBtnClick();
    void beijingChkClick();
    void changeBgLinkClick();
    void logoImgClick();
    void logoClearLinkClick();
    void qrImgClick();
    void qrClearLinkClick();
    void guxianChkClick();
    void roundChkClick(QCheckBox* box);
    void dxChkClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TmainForm* m_main = nullptr;

    void buildUi();
    void FormCreate();
    QRect screenRect() const;
    // Key down in a hot-key edit: the edit is cleared, F5 to F12 show their names, other keys
    // type their character; the key's code goes into the edit's hidden label.
    bool hotKeyEditKeyDown(QLineEdit* edit, QLabel* codeLabel, QKeyEvent* event);
    bool choosePicture(QLabel* box, const QString& key, QString& running);
    void clearPicture(QLabel* box, const QString& key, QString& running);
};

// Shows `file` in a picture box; the box stays empty when the file cannot be loaded.
void showPicture(QLabel* box, const QString& file);

}  // namespace tl::till
