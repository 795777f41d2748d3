// "每日资讯": goods low on stock and members whose birthday is today or tomorrow (civil or lunar),
// with the birthday SMS. Made once at start, shown modally by F2, the menu and after start.
#pragma once

#include "common/cloudtask.h"

#include <QDate>
#include <QDialog>
#include <QPointer>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;

namespace tl::till {

class TmainForm;

class TbirthRemindForm : public QDialog {
    Q_OBJECT
public:
    explicit TbirthRemindForm(TmainForm& main);

    // The day the window works with; read at every show, list load and "发送" (tests fix it).
    std::function<QDate()> today = [] { return QDate::currentDate(); };

    QStackedWidget* pages = nullptr;
    QLabel* lowLabel = nullptr;        // "低库存商品： n 个"
    QLabel* birthLabel = nullptr;      // "有n个会员即将过生日"
    QPushButton* lowLink = nullptr;    // 详情点击 (page 2)
    QPushButton* birthLink = nullptr;  // 详情点击 (page 3)
    QLabel* infoLink = nullptr;        // the maker's information page, online only
    QPlainTextEdit* smsMemo = nullptr;
    QTableWidget* lowGrid = nullptr;
    QTabWidget* birthTabs = nullptr;
    QTableWidget* todayGrid = nullptr;
    QTableWidget* tomorrowGrid = nullptr;
    QPushButton* sendBtn = nullptr;
    QPushButton* backBtn = nullptr;

    // Counts and page 1, as at every showing.
    void refresh();
    void showLowStock();
    void showBirthdays();
    void loadBirthdays(QTableWidget* grid, const QDate& day);
    // "发送": the birthday SMS to the members of the list shown.
    void sendBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TmainForm& m_main;
    QPointer<cloud::CloudTask> m_send;
    void saveText();
};

}  // namespace tl::till
