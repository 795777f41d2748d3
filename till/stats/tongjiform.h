// "日统计表": the orders and the goods sold on one day (optionally one cashier's), with the day
// summary printed, sent to the owner by SMS and pushed to the owner's WeChat.
#pragma once

#include "common/cloudtask.h"
#include "till/stats/tillstats.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QDateEdit;
class QPushButton;
class QStandardItemModel;
class QTabWidget;

namespace tl::ui { class FooterGrid; }

namespace tl::till {

class TmainForm;

class TtongjiForm : public QDialog {
    Q_OBJECT
public:
    explicit TtongjiForm(TmainForm& main);

    QDateEdit* dateEdit = nullptr;
    QComboBox* sellerBox = nullptr;
    QPushButton* queryBtn = nullptr;
    QTabWidget* pages = nullptr;
    ui::FooterGrid* ordersGrid = nullptr;   // 流水单
    ui::FooterGrid* goodsGrid = nullptr;    // 销售商品
    QPushButton* printBtn = nullptr;
    QPushButton* smsBtn = nullptr;          // 短信通知
    QPushButton* wxBtn = nullptr;           // 微信通知店主
    QPushButton* shareBtn = nullptr;        // 晒单

    // Runs the four queries for the chosen day and cashier; false when the database failed (told).
    bool query();
    void printBtnClick();
    void smsBtnClick();
    void wxBtnClick();
    // "晒单": the share window, its amount preset with the current order's total.
    void shareBtnClick();
    const stats::Summary& summary() const { return m_summary; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TmainForm& m_main;
    QStandardItemModel* m_orders = nullptr;
    QStandardItemModel* m_goods = nullptr;
    stats::Summary m_summary;
    QDate m_queriedDay;
    QPointer<cloud::CloudTask> m_push;
};

}  // namespace tl::till
