// The back office's page "员工管理" (`employeesheet`): the employee list and the absence register,
// with the employee editor `TFrmEmployee` (data, then the WeChat binding by QR code), the absence
// editor `TFrmWorkBookInfo` and the notice dialog `TFrmEmployeeNotice`. Cloud requests run through
// tl::cloud::RunTask: the window stays live and an answer reaches a dialog only while it exists.
#pragma once

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QWidget>

#include <functional>

namespace tl::db { class Connection; class RowsModel; }
namespace tl::ui { class FooterGrid; }
namespace tl::cloud { class CloudTask; }

namespace tl::staff {

struct StaffContext {
    db::Connection* conn = nullptr;
    std::function<bool()> isOnline = [] { return false; };
    std::function<QString()> shopId = [] { return QString(); };
    std::function<QString()> currencySign = [] { return QStringLiteral("￥"); };
    std::function<QDate()> today = [] { return QDate::currentDate(); };
};

// The QR box of the binding page: white, the code scaled to the box's narrower side.
class QrBox : public QWidget {
    Q_OBJECT
public:
    explicit QrBox(QWidget* parent = nullptr) : QWidget(parent) {}
    QImage picture;   // one pixel per module
protected:
    void paintEvent(QPaintEvent* event) override;
};

class TFrmEmployee : public QDialog {
    Q_OBJECT
public:
    TFrmEmployee(const StaffContext& context, QWidget* parent = nullptr);

    QString Employee_ID;   // the `eid` edited; set to the new row's once it is stored
    QImage QRCodeBitmap;   // the binding QR code, one pixel per module

    // The stored values shown when Employee_ID is set.
    struct Row {
        QString workid, name, tel, addr, idcard, job, remark;
        double basepay = 0, totalbonus = 0, otherbonus = 0;
    } row;

    QStackedWidget* pages;
    QWidget* dataPage;
    QWidget* bindPage;
    QLineEdit* ghEdt;
    QLineEdit* nameEdt;
    QLineEdit* telEdt;
    QLineEdit* addrEdt;
    QLineEdit* idEdt;
    QLineEdit* jobEdt;
    QLineEdit* baseMoneyEdt;
    QLineEdit* totalbounsEdt;
    QLineEdit* otherbounsEdt;
    QPlainTextEdit* remarkEdt;
    QPushButton* nextBtn;   // 下一步
    QrBox* qrBox;
    QLabel* Label12;
    QPushButton* saveBtn;   // 保存

    void nextBtnClick();
    void saveBtnClick();
    // The binding address arrived: the QR code is drawn.
    void showQrCode(const QString& url);

    // The request running now (nullptr when none).
    QPointer<cloud::CloudTask> task;

protected:
    void showEvent(QShowEvent* event) override;

private:
    StaffContext m_ctx;
    bool m_filled = false;
};

class TFrmWorkBookInfo : public QDialog {
    Q_OBJECT
public:
    TFrmWorkBookInfo(const StaffContext& context, QWidget* parent = nullptr);

    QString WorkBook_ID;
    QString Emp_ID;
    struct Row {
        QString name, idcard, shift, reason, remark;
        QDate day;
    } row;

    QLineEdit* nameEdt;
    QLineEdit* idEdt;
    QDateEdit* inDate;
    QComboBox* timeedit;
    QComboBox* reasonEdt;
    QPlainTextEdit* remarkEdt;
    QPushButton* saveBtn;

    // Leaving the name edit: the employee of that name, or the message and the focus back.
    bool nameEdtExit();
    void saveBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    StaffContext m_ctx;
    bool m_checking = false;
};

class TFrmEmployeeNotice : public QDialog {
    Q_OBJECT
public:
    TFrmEmployeeNotice(const StaffContext& context, QWidget* parent = nullptr);

    QPlainTextEdit* wxNoticeMemo;
    QTreeWidget* wxListView;   // 头像, 姓名, 电话, 地址; the WeChat account and the eid as item data
    QPushButton* sendBtn;

    // One list item: the picture (Windows bitmap bytes, may be empty) and the employee.
    void addEmployee(const QByteArray& headBmp, const QString& name, const QString& tel, const QString& addr,
                     const QString& openid, const QString& eid);
    void sendBtnClick();

    QPointer<cloud::CloudTask> task;

    static constexpr int kOpenIdRole = Qt::UserRole + 1;
    static constexpr int kEidRole = Qt::UserRole + 2;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    StaffContext m_ctx;
};

class TemployeeSheet : public QWidget {
    Q_OBJECT
public:
    explicit TemployeeSheet(const StaffContext& context, QWidget* parent = nullptr);

    QTabWidget* employeePage;
    QWidget* employeeTab;   // 员工信息
    QWidget* workbookTab;   // 缺勤登记
    QPushButton* empAddBtn;
    QPushButton* empDeleteBtn;
    QPushButton* empEditBtn;
    ui::FooterGrid* employeeGrid;
    QMenu* employeePop;
    QAction* noticeAction;    // 微信通知
    QAction* absencesAction;  // 缺勤查询
    QAction* registerAction;  // 缺勤登记
    QDateEdit* workbookFromDate;
    QDateEdit* workbookToDate;
    QPushButton* workQueryBtn;
    QPushButton* workAddBtn;
    QPushButton* workDeleteBtn;
    QPushButton* workEditBtn;
    ui::FooterGrid* DBGridEh7;

    // The page shown from the navigation: the first tab.
    void employeesheetShow();
    void employeeTabShow();
    void empAddClick();
    void empEditClick();
    void empDeleteClick();
    void noticeClick();
    void absencesClick();
    void registerClick();
    void workbookTabShow();
    void workQueryClick();
    void workAddClick();
    void workEditClick();
    void workDeleteClick();

    db::RowsModel* employeeModel() const { return m_employees; }
    db::RowsModel* workModel() const { return m_work; }

    QPointer<cloud::CloudTask> task;   // the unbind request

private:
    StaffContext m_ctx;
    db::RowsModel* m_employees;
    db::RowsModel* m_work;
    void editEmployee(int row);
    void editAbsence(int row);
    void removeEmployee(qint64 eid);
    QList<int> tickedRows() const;
};

}  // namespace tl::staff
