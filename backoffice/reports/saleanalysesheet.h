// 业绩分析: eight sub-pages of sales analysis. Seven draw a chart (Qt Charts) of figures computed
// on the statistics worker when the sub-page is shown or one of its buttons is pressed (a newer
// request of a chart replaces an older one); 滞销分析 lists slow sellers in a grid with footers.
#pragma once

#include "backoffice/reports/chartfigures.h"
#include "backoffice/reports/statspages.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include <array>

class QChart;
class QChartView;

namespace tl::reports {

class SaleAnalyseSheet : public StatsPage {
    Q_OBJECT
public:
    explicit SaleAnalyseSheet(const StatsContext& context, QWidget* parent = nullptr);

    enum Sub { Quantity, Hourly, YearOnYearPage, DayRingPage, WeekRingPage, MonthRingPage, SlowPage, ProfitPage };

    QTabWidget* pages;
    // One chart a sub-page (none for 滞销分析): Chart1, Chart3, Chart2, Chart4, Chart5, Chart6, -, Chart7.
    std::array<QChartView*, 8> charts{};

    // 量化分析
    QDateEdit* rankFrom;
    QDateEdit* rankTo;
    QRadioButton* qtyRbtn;      // 销售量分析
    QRadioButton* moneyRbtn;    // 销售金额分析
    // 同比分析
    QLineEdit* yoyBarcodeEdit;
    QPushButton* yoyBtn;        // 分析
    // 日环比分析
    QLineEdit* dayBarcodeEdit;
    QRadioButton* day7Rbtn;
    QRadioButton* day30Rbtn;
    // 周环比分析
    QLineEdit* weekBarcodeEdit;
    QRadioButton* week4Rbtn;
    QRadioButton* week12Rbtn;
    // 月环比分析
    QLineEdit* monthBarcodeEdit;
    QRadioButton* month3Rbtn;
    QRadioButton* month6Rbtn;
    QRadioButton* month12Rbtn;
    // 滞销分析
    QLabel* hintLbl;
    QRadioButton* slow1Rbtn;    // 一月内
    QRadioButton* slow3Rbtn;    // 一季度内
    QRadioButton* slow6Rbtn;    // 半年内
    QRadioButton* slowYearRbtn; // 本年内
    ui::FooterGrid* slowGrid;
    FiguresModel* slowModel;
    // 利润分析
    QRadioButton* weekRbtn;     // 本周
    QRadioButton* monthRbtn;    // 本月
    QRadioButton* yearRbtn;     // 本年

    // Shows the sub-page `index` and computes it as its "shown" event does.
    void showSubPage(int index);
    void subPageShown(int index);

    void rankingClick();
    void hourly();
    void yearOnYear();
    void dayRing();
    void weekRing();
    void monthRing();
    void slowSellers();
    void profit();

    QChart* chart(int sub) const;

private:
    void request(int sub, std::function<ChartFigures(db::Connection&)> job, QLineEdit* barcodeEdit);
    void draw(int sub, const ChartFigures& f, bool line = false);
    void clearChart(int sub, const QString& title);
};

}  // namespace tl::reports
