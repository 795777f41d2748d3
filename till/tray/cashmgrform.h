// The cash box "钱箱" of the sale screen's toolbar: the view-password prompt `TFrmPassWord` and
// the drawer's daily account `TcashmgrForm` ("钱箱管理").
#pragma once

#include "till/tray/cashbox.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace tl::till {

class TDM;
class TmainForm;

// "密码输入": the shop's view password. Enter in the edit moves to "确定"; "确定" keeps the
// text, "取消" and Escape keep nothing (an empty password).
class TFrmPassWord : public QDialog {
    Q_OBJECT
public:
    explicit TFrmPassWord(QWidget* parent = nullptr);

    QLineEdit* pswEdit = nullptr;
    QPushButton* okBtn = nullptr;
    QPushButton* cancelBtn = nullptr;
    QString password;   // the entered text; empty unless "确定" was pressed

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class TcashmgrForm : public QDialog {
    Q_OBJECT
public:
    explicit TcashmgrForm(TDM& dm, QWidget* parent = nullptr);

    QTreeWidget* inList = nullptr;      // "现金进项"
    QTreeWidget* outList = nullptr;     // "现金出项"
    QLineEdit* yesterdayEdit = nullptr; // "昨日结余：" (read-only)
    QLineEdit* chushiEdit = nullptr;    // "今日备用金："
    QPushButton* saveBtn = nullptr;     // "保存"
    QLineEdit* jiezhangEdit = nullptr;  // "新增结账："
    QPushButton* bookBtn = nullptr;     // "确定" beside it
    QPushButton* closeBtn = nullptr;    // the closing "确定"

    // Balance of the summary shown, in cents.
    qint64 jieyu = 0;
    const cashbox::Summary& summary() const { return m_summary; }

    // Reads the summary again (today's row made when missing); false when it could not be read
    // (the reason was shown).
    bool refresh();
    void saveBtnClick();
    void bookBtnClick();
    void closeBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDM& m_dm;
    cashbox::Summary m_summary;
    void fill();
};

// "钱箱": asks the view password when the shop wants it, then shows the cash box.
void cashboxBtnClick(TmainForm& form);

// True when the shop asks for the view password and it is set (read afresh), and the typed text
// matches it; an old scrambled password is replaced by its hash. False also when it could not be
// read (the reason was shown).
bool checkViewPassword(TDM& dm, QWidget* parent);

}  // namespace tl::till
