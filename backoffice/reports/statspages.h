// The four statistics pages of the back office: 日统计, 月统计, 年统计 and 库存统计. Each runs
// its figures on the statistics worker and shows them when they come back; the window stays
// responsive meanwhile and a newer request replaces an older one.
#pragma once

#include "backoffice/reports/statistics.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>

namespace tl::ui { class FooterGrid; }

namespace tl::reports {

class FiguresModel;
class StatsWorker;

// What the pages need from the program.
struct StatsContext {
    StatsWorker* worker = nullptr;
    QString currencySign = QStringLiteral("￥");
    QString appPath;                        // program folder, with a trailing "/"
    std::function<QString()> shopId;        // the shop's cloud id (empty: none)
    std::function<QDate()> today = [] { return QDate::currentDate(); };
};

// Shows "正在统计…" and a busy cursor while a page waits for its figures.
class StatsPage : public QWidget {
    Q_OBJECT
public:
    StatsPage(const StatsContext& context, QWidget* parent);
    bool isBusy() const;
    QLabel* busyLbl;

protected:
    StatsContext m_ctx;
    void showFailure(const QString& error);
    // A read-only grid of figures with its footer row, its rows in `model`.
    ui::FooterGrid* figuresGrid(const char* name, std::vector<Column> columns, FiguresModel** model,
                                QWidget* parent);
    void showFigures(ui::FooterGrid* grid, FiguresModel* model, const Grid& figures, const Footer& footer);
    void clearFigures(ui::FooterGrid* grid, FiguresModel* model);
};

class TritongjiSheet : public StatsPage {
    Q_OBJECT
public:
    explicit TritongjiSheet(const StatsContext& context, QWidget* parent = nullptr);

    QDateEdit* ritongjidate;
    QComboBox* sellerCbx;
    QPushButton* ritongjBtn;
    QPushButton* dayReportBtn; // 生成详细日报表
    ui::FooterGrid* ritongjiGrid;
    FiguresModel* dayModel;

    void ritongjisheetShow();
    void ritongjBtnClick();
    void dayReportBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void run(bool refillCashiers);
};

class TyuetongjiSheet : public StatsPage {
    Q_OBJECT
public:
    explicit TyuetongjiSheet(const StatsContext& context, QWidget* parent = nullptr);

    QDateEdit* yue_from;
    QDateEdit* yue_to;
    QComboBox* ysellerCbx;
    QPushButton* yuetongjiBtn;
    QPushButton* monthReportBtn;  // 详细月报表
    QPushButton* rankReportBtn;   // 月销售排行报表
    QCheckBox* top100Chk;         // 只显示前100行
    QGroupBox* datePanel;         // 按日期统计
    QGroupBox* classPanel;        // 按类别统计
    ui::FooterGrid* yuetongjigrid;
    ui::FooterGrid* leibiegrid;
    FiguresModel* monthModel;
    FiguresModel* classModel;

    void yuetongjiSheetShow();
    void yuetongjiBtnClick();
    void monthReportBtnClick();
    void rankReportBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void run(bool refillCashiers);
};

class TniantongjiSheet : public StatsPage {
    Q_OBJECT
public:
    explicit TniantongjiSheet(const StatsContext& context, QWidget* parent = nullptr);

    QComboBox* yearCbx;
    QPushButton* niantongjiBtn;
    QPushButton* clearorderBtn;
    QPushButton* yearReportBtn; // 详细报表
    QPushButton* rankBtn;       // 年销售排行报表 (hidden, no action)
    QLabel* ytotal;
    QLabel* ygainTotal;
    QLabel* saletimesLbl;
    QLabel* lirunlvLbl;
    QLabel* memLabel;
    QLabel* chongzhiLbl;
    QLabel* zengsongLbl;

    void niantongjiSheetShow();
    void niantongjiBtnClick();
    void clearorderBtnClick();
    void yearReportBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void clearConfirmed(const ClearPlan& plan);
};

class TkucunSheet : public StatsPage {
    Q_OBJECT
public:
    explicit TkucunSheet(const StatsContext& context, QWidget* parent = nullptr);

    QPushButton* kucuntongjiBtn;
    QPushButton* lowStockBtn; // 低库存报表
    ui::FooterGrid* kucunGrid;
    FiguresModel* stockModel;
    QAction* exportAct;       // popup item 导出Excel

    // Asks for the file name of the export; empty: cancelled. Tests replace it.
    std::function<QString()> chooseExportFile;

    void kucunSheetShow();
    void kucuntongjiBtnClick();
    void exportExcelClick();
    void lowStockBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace tl::reports
