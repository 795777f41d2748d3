// The sign-up dialog "会员录入": a new member row typed in at the till, reported to the cloud.
#pragma once

#include <QDate>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace tl::till {

class TDM;

class TmemberaddForm : public QDialog {
    Q_OBJECT
public:
    TmemberaddForm(TDM& dm, QWidget* parent = nullptr);

    QLineEdit* cardIdEdit = nullptr;     // "卡编号:", upper case, 20
    QLineEdit* nameEdit = nullptr;       // "姓名:", 20
    QLineEdit* telEdit = nullptr;        // "电话:", 30
    QComboBox* monthBox = nullptr;       // "生日:" month 1-12
    QComboBox* dayBox = nullptr;         // day 1-31
    QCheckBox* lunarCheck = nullptr;     // "农历"
    QLineEdit* addrEdit = nullptr;       // "地址:"
    QLineEdit* emailEdit = nullptr;      // "邮箱:"
    QDateEdit* endDateEdit = nullptr;    // "有效日期:", today + 730 days
    QComboBox* mtypeBox = nullptr;       // "卡类型:" from disrate
    QLineEdit* discountEdit = nullptr;   // "折扣:", 3, "100"
    QLineEdit* remarkEdit = nullptr;     // "备注:", 30
    QCheckBox* statusCheck = nullptr;    // "是否有效:" "是"
    QPushButton* saveBtn = nullptr;      // "录入保存"

    // The card number of the row saved; empty until then.
    QString savedCardId() const { return m_saved; }

    // Leaving the card number: a number that exists is refused and emptied.
    void cardIdEditExit();
    void mtypeBoxChange();
    // Saves the member; false (dialog kept open) when nothing was saved.
    bool saveBtnClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDM& m_dm;
    QString m_saved;
    QList<QWidget*> m_order;
};

}  // namespace tl::till
