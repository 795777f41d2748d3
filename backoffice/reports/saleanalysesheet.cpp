/*
 * Builds the tabbed sales-analysis page: eight tabs, each with a bar of controls, and each except
 * the slow-seller tab with a chart view. Showing a tab through subPageShown resets its controls to
 * their defaults and calls its compute method; the radio buttons and barcode edits call the same
 * methods. Each compute method copies the current inputs into a job for the statistics worker, on
 * channel kChannelBase plus the tab's Sub value. request() then redraws through draw(), or warns
 * and clears the barcode edit when the figures report an unknown barcode. The slow-seller tab
 * fills a footer grid instead of a chart.
 */
#include "backoffice/reports/saleanalysesheet.h"

#include "backoffice/reports/figuresmodel.h"
#include "backoffice/reports/statsworker.h"
#include "common/footergrid.h"
#include "common/msgbox.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QSet>
#include <QValueAxis>
#include <QVBoxLayout>
#include <cmath>

namespace tl::reports {

namespace {

// Request channels: one per sub-page, so a newer request of a chart replaces its older one.
constexpr int kChannelBase = 100;

// Adding the button to the group makes the buttons of one sub-page exclusive; the parent widget
// owns the button.
QRadioButton* radio(const QString& text, QButtonGroup* group, QWidget* parent)
{
    auto* b = new QRadioButton(text, parent);
    group->addButton(b);
    return b;
}

// The barcode entry shared by the year-on-year page and the three ring pages, limited to 20
// characters.
QLineEdit* barcodeEdit(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setMaxLength(20);
    e->setFixedWidth(160);
    return e;
}

// The columns of the slow-seller grid; slowSellers pushes each row as barcode, name, sold, stock,
// so the two must change together.
std::vector<Column> slowColumns()
{
    return {{QStringLiteral("barcode"), QStringLiteral("商品条码"), Show::Text},
            {QStringLiteral("name"), QStringLiteral("商品名称"), Show::Text},
            {QStringLiteral("sold"), QStringLiteral("销售数量"), Show::Number},
            {QStringLiteral("amount"), QStringLiteral("库存数量"), Show::Number}};
}

// The bottom axis's categories, one per value. A category axis keeps one category per distinct
// text and none for an empty one, so a goods line with an empty or repeated name (or a goods
// named "其他") would lose its bar and shift every later value onto the next goods. Each label is
// made distinct with zero-width spaces, which show nothing.
QStringList distinctCategories(const QStringList& labels)
{
    QStringList out;
    QSet<QString> seen;
    for (QString c : labels) {
        // Example: labels "A", "", "A" become "A", one zero-width space, and "A" plus one
        // zero-width space; a fourth "A" would need two.
        while (c.isEmpty() || seen.contains(c))
            c += QChar(0x200B);
        seen.insert(c);
        out << c;
    }
    return out;
}

} // namespace

// All eight tabs are built in one loop indexed by Sub, so the captions, titles and axes arrays
// must keep the enum's order; the empty SlowPage entries are never read.
SaleAnalyseSheet::SaleAnalyseSheet(const StatsContext& context, QWidget* parent) : StatsPage(context, parent)
{
    setObjectName(QStringLiteral("SaleAnalyseSheet"));
    pages = new QTabWidget(this);
    const char* captions[] = {"量化分析", "时间段分析", "同比分析", "日环比分析", "周环比分析", "月环比分析", "滞销分析", "利润分析"};
    const char* titles[] = {"销售量分析", "时间段分析", "和去年同比分析", "日环比分析", "周环比分析", "月环比分析", "", "销售利润前十名分析"};
    const char* axes[] = {"销售数量", "营业额", "营业额", "营业额", "营业额", "营业额", "", "营业额"};
    // Each sub-page's control bar, filled page by page below and closed with a stretch near the
    // end of the constructor.
    std::array<QHBoxLayout*, 8> bars{};
    for (int i = 0; i < 8; ++i) {
        auto* page = new QWidget(pages);
        auto* layout = new QVBoxLayout(page);
        bars[size_t(i)] = new QHBoxLayout;
        layout->addLayout(bars[size_t(i)]);
        if (i != SlowPage) {
            auto* chart = new QChart;
            chart->setTitle(QString::fromUtf8(titles[i]));
            // Only the year-on-year chart shows a legend.
            chart->legend()->setVisible(i == YearOnYearPage);
            chart->setProperty("axisTitle", QString::fromUtf8(axes[i]));
            auto* view = new QChartView(chart, page);
            view->setObjectName(QStringLiteral("Chart%1").arg(i));
            view->setRenderHint(QPainter::Antialiasing);
            // charts[SlowPage] stays null, which chart() reports as nullptr.
            charts[size_t(i)] = view;
            layout->addWidget(view, 1);
        }
        pages->addTab(page, QString::fromUtf8(captions[i]));
    }

    // 量化分析
    QWidget* p = pages->widget(Quantity);
    auto* rankGroup = new QButtonGroup(p);
    rankFrom = new QDateEdit(p);
    rankTo = new QDateEdit(p);
    for (QDateEdit* d : {rankFrom, rankTo}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    qtyRbtn = radio(QStringLiteral("销售量分析"), rankGroup, p);
    moneyRbtn = radio(QStringLiteral("销售金额分析"), rankGroup, p);
    qtyRbtn->setChecked(true);
    bars[Quantity]->addWidget(new QLabel(QStringLiteral("从:"), p));
    bars[Quantity]->addWidget(rankFrom);
    bars[Quantity]->addWidget(new QLabel(QStringLiteral("到:"), p));
    bars[Quantity]->addWidget(rankTo);
    bars[Quantity]->addWidget(qtyRbtn);
    bars[Quantity]->addWidget(moneyRbtn);

    // 同比分析
    p = pages->widget(YearOnYearPage);
    yoyBarcodeEdit = barcodeEdit(p);
    yoyBtn = new QPushButton(QStringLiteral("分析"), p);
    bars[YearOnYearPage]->addWidget(new QLabel(QStringLiteral("商品条码:"), p));
    bars[YearOnYearPage]->addWidget(yoyBarcodeEdit);
    bars[YearOnYearPage]->addWidget(yoyBtn);

    // 日, 周, 月环比分析
    auto ring = [&](Sub sub, QLineEdit** edit, std::initializer_list<std::pair<QRadioButton**, const char*>> buttons) {
        QWidget* page = pages->widget(sub);
        auto* group = new QButtonGroup(page);
        *edit = barcodeEdit(page);
        bars[sub]->addWidget(new QLabel(QStringLiteral("商品条码:"), page));
        bars[sub]->addWidget(*edit);
        for (const auto& [button, text] : buttons) {
            *button = radio(QString::fromUtf8(text), group, page);
            bars[sub]->addWidget(*button);
        }
    };
    ring(DayRingPage, &dayBarcodeEdit, {{&day7Rbtn, "7天环比"}, {&day30Rbtn, "30天环比"}});
    ring(WeekRingPage, &weekBarcodeEdit, {{&week4Rbtn, "4周环比"}, {&week12Rbtn, "12周环比"}});
    ring(MonthRingPage, &monthBarcodeEdit, {{&month3Rbtn, "3个月环比"}, {&month6Rbtn, "6个月环比"}, {&month12Rbtn, "12个月环比"}});
    // One button of each group starts checked; subPageShown checks the same ones again each time
    // its page is shown.
    day7Rbtn->setChecked(true);
    week4Rbtn->setChecked(true);
    month3Rbtn->setChecked(true);

    // 滞销分析
    p = pages->widget(SlowPage);
    auto* slowGroup = new QButtonGroup(p);
    slow1Rbtn = radio(QStringLiteral("一月内"), slowGroup, p);
    slow3Rbtn = radio(QStringLiteral("一季度内"), slowGroup, p);
    slow6Rbtn = radio(QStringLiteral("半年内"), slowGroup, p);
    slowYearRbtn = radio(QStringLiteral("本年内"), slowGroup, p);
    slow1Rbtn->setChecked(true);
    for (QRadioButton* b : {slow1Rbtn, slow3Rbtn, slow6Rbtn, slowYearRbtn})
        bars[SlowPage]->addWidget(b);
    hintLbl = new QLabel(p);
    hintLbl->setStyleSheet(QStringLiteral("color: #b03a00;"));
    bars[SlowPage]->addWidget(hintLbl);
    slowGrid = figuresGrid("slowGrid", slowColumns(), &slowModel, p);
    // The layout made in the loop above is a QVBoxLayout, which the cast relies on; the grid takes
    // the space under the bar.
    static_cast<QVBoxLayout*>(p->layout())->addWidget(slowGrid, 1);

    // 利润分析
    p = pages->widget(ProfitPage);
    auto* profitGroup = new QButtonGroup(p);
    weekRbtn = radio(QStringLiteral("本周"), profitGroup, p);
    monthRbtn = radio(QStringLiteral("本月"), profitGroup, p);
    yearRbtn = radio(QStringLiteral("本年"), profitGroup, p);
    weekRbtn->setChecked(true);
    for (QRadioButton* b : {weekRbtn, monthRbtn, yearRbtn})
        bars[ProfitPage]->addWidget(b);

    // The stretch keeps each bar's controls on the left; busyLbl is added after the stretch, so it
    // sits at the right end of the first page's bar.
    for (QHBoxLayout* bar : bars)
        bar->addStretch();
    bars[Quantity]->addWidget(busyLbl);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages);

    // Changing tabs recomputes the new tab; showSubPage relies on this signal when the index
    // changes.
    connect(pages, &QTabWidget::currentChanged, this, &SaleAnalyseSheet::subPageShown);
    // clicked fires only on a user's click, not on setChecked, so the setChecked calls in
    // subPageShown start no second request.
    connect(qtyRbtn, &QRadioButton::clicked, this, &SaleAnalyseSheet::rankingClick);
    connect(moneyRbtn, &QRadioButton::clicked, this, &SaleAnalyseSheet::rankingClick);
    connect(yoyBtn, &QPushButton::clicked, this, &SaleAnalyseSheet::yearOnYear);
    connect(yoyBarcodeEdit, &QLineEdit::returnPressed, this, &SaleAnalyseSheet::yearOnYear);
    for (QRadioButton* b : {day7Rbtn, day30Rbtn})
        connect(b, &QRadioButton::clicked, this, &SaleAnalyseSheet::dayRing);
    for (QRadioButton* b : {week4Rbtn, week12Rbtn})
        connect(b, &QRadioButton::clicked, this, &SaleAnalyseSheet::weekRing);
    for (QRadioButton* b : {month3Rbtn, month6Rbtn, month12Rbtn})
        connect(b, &QRadioButton::clicked, this, &SaleAnalyseSheet::monthRing);
    for (QRadioButton* b : {slow1Rbtn, slow3Rbtn, slow6Rbtn, slowYearRbtn})
        connect(b, &QRadioButton::clicked, this, &SaleAnalyseSheet::slowSellers);
    for (QRadioButton* b : {weekRbtn, monthRbtn, yearRbtn})
        connect(b, &QRadioButton::clicked, this, &SaleAnalyseSheet::profit);
}

// Null for an index outside 0 to 7 and for the slow-seller tab.
QChart* SaleAnalyseSheet::chart(int sub) const
{
    return sub >= 0 && sub < 8 && charts[size_t(sub)] ? charts[size_t(sub)]->chart() : nullptr;
}

void SaleAnalyseSheet::showSubPage(int index)
{
    // An out-of-range index falls back to the first sub-page.
    if (index < 0 || index >= pages->count())
        index = 0;
    // setCurrentIndex on the tab already current emits no currentChanged, so that case computes
    // directly.
    if (pages->currentIndex() == index)
        subPageShown(index);
    else
        pages->setCurrentIndex(index);   // computes through currentChanged
}

void SaleAnalyseSheet::subPageShown(int index)
{
    // The date comes from the context, not from the system clock.
    const QDate today = m_ctx.today();
    switch (index) {
    case Quantity:
        // On each showing the range resets to the first of the current month through today: on the
        // 17th, the 1st to the 17th.
        rankFrom->setDate(QDate(today.year(), today.month(), 1));
        rankTo->setDate(today);
        qtyRbtn->setChecked(true);
        rankingClick();
        break;
    case Hourly: hourly(); break;
    case YearOnYearPage: yearOnYear(); break;
    case DayRingPage:
        day7Rbtn->setChecked(true);
        dayRing();
        break;
    case WeekRingPage:
        week4Rbtn->setChecked(true);
        weekRing();
        break;
    case MonthRingPage:
        month3Rbtn->setChecked(true);
        monthRing();
        break;
    case SlowPage:
        hintLbl->setText(QStringLiteral("恭喜你,你发现了万年不动的古董商品,赶快去做点促销处理了吧!"));
        slow1Rbtn->setChecked(true);
        slowSellers();
        break;
    case ProfitPage:
        weekRbtn->setChecked(true);
        profit();
        break;
    default: break;
    }
}

// sub must have a chart, as chart() returns null for the slow-seller tab. Called by draw and by
// the ring pages before they request, so the old figures disappear and the new title shows while
// the worker runs.
void SaleAnalyseSheet::clearChart(int sub, const QString& title)
{
    QChart* c = chart(sub);
    c->removeAllSeries();
    // The chart gives up its ownership of a removed axis (unlike the series it deletes).
    for (QAbstractAxis* axis : c->axes()) {
        c->removeAxis(axis);
        delete axis;
    }
    c->setTitle(title);
}

void SaleAnalyseSheet::draw(int sub, const ChartFigures& f, bool line)
{
    clearChart(sub, f.title);
    QChart* c = chart(sub);
    auto* x = new QBarCategoryAxis;
    x->append(distinctCategories(f.labels));
    auto* y = new QValueAxis;
    y->setTitleText(f.axisTitle);
    y->setLabelFormat(QStringLiteral("%.0f"));
    // Both start at 0, so zero is always in range: all-positive values keep bottom at 0, and
    // all-negative ones keep top at 0.
    double top = 0, bottom = 0;
    for (const auto& s : f.series)
        for (double v : s) {
            top = qMax(top, v);
            bottom = qMin(bottom, v);
        }
    // Adds 10% headroom above the highest value, e.g. values 0 and 50 give 0 to 55. When nothing
    // exceeds bottom (all values 0, or none), the range becomes bottom to bottom + 1, so it is
    // never empty.
    y->setRange(bottom, top > bottom ? top * 1.1 : bottom + 1);
    // Ticks on round numbers: with "%.0f" labels, ticks between them showed the zero line as "1"
    // and the same number twice.
    y->applyNiceNumbers();
    // A range of a few units (a chart of no sales is all 0) still gets ticks a fraction apart: one
    // tick on every whole number instead, so no two labels read the same.
    if ((y->max() - y->min()) / qMax(1, y->tickCount() - 1) < 1) {
        const double low = std::floor(y->min());
        // At least one unit wide, so a range of 0 to 0 still gets the two ticks 0 and 1.
        const double high = qMax(low + 1, std::ceil(y->max()));
        y->setRange(low, high);
        y->setTickCount(int(high - low) + 1);
    }
    c->addAxis(x, Qt::AlignBottom);
    c->addAxis(y, Qt::AlignLeft);
    // Only the first series is drawn, as a line whose points sit at x = 0, 1, 2…, matching the
    // category positions; f.series must hold at least one series.
    if (line) {
        auto* series = new QLineSeries;
        // value() gives an empty name when no title is given.
        series->setName(f.seriesTitles.value(0));
        for (size_t i = 0; i < f.series[0].size(); ++i)
            series->append(double(i), f.series[0][i]);
        c->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
        return;
    }
    // One QBarSet for each series, grouped under each category, with values printed outside the
    // bar ends.
    auto* series = new QBarSeries;
    for (size_t s = 0; s < f.series.size(); ++s) {
        auto* set = new QBarSet(f.seriesTitles.value(int(s)));
        for (double v : f.series[s])
            set->append(v);
        series->append(set);
    }
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    c->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

// barcodeEdit may be null for the pages without a barcode. Only the hourly chart is drawn as a
// line.
void SaleAnalyseSheet::request(int sub, std::function<ChartFigures(db::Connection&)> job, QLineEdit* edit)
{
    m_ctx.worker->request<ChartFigures>(
        this, kChannelBase + sub, std::move(job),
        [this, sub, edit](const ChartFigures& f) {
            // An unknown barcode leaves the previous chart in place, except on the ring pages,
            // which cleared it before requesting.
            if (f.unknownBarcode) {
                msg::warning(this, QString::fromUtf8(kUnknownGoods));
                if (edit)
                    edit->clear();
                return;
            }
            draw(sub, f, sub == Hourly);
        },
        [this](const QString& error) { showFailure(error); });
}

void SaleAnalyseSheet::rankingClick()
{
    // The inputs are read here and copied into the job, which runs on the worker and so must not
    // touch the widgets.
    const QDate from = rankFrom->date(), to = rankTo->date();
    const bool money = moneyRbtn->isChecked();
    request(Quantity, [=](db::Connection& c) { return GoodsRanking(from, to, money).run(c); }, nullptr);
}

void SaleAnalyseSheet::hourly()
{
    const QDate today = m_ctx.today();
    request(Hourly, [=](db::Connection& c) { return HourlyTurnover(today).run(c); }, nullptr);
}

void SaleAnalyseSheet::yearOnYear()
{
    const QDate today = m_ctx.today();
    const QString barcode = yoyBarcodeEdit->text();
    request(YearOnYearPage, [=](db::Connection& c) { return YearOnYear(today, barcode).run(c); }, yoyBarcodeEdit);
}

void SaleAnalyseSheet::dayRing()
{
    // Thirty when the 30-day button is checked, otherwise seven.
    const int n = day30Rbtn->isChecked() ? 30 : 7;
    // Cleared before the request, so the title already names the chosen span while the figures are
    // computed.
    clearChart(DayRingPage, QString::number(n) + QStringLiteral("天环比分析"));
    const QDate today = m_ctx.today();
    const QString barcode = dayBarcodeEdit->text();
    request(DayRingPage, [=](db::Connection& c) { return DayRing(today, n, barcode).run(c); }, dayBarcodeEdit);
}

void SaleAnalyseSheet::weekRing()
{
    const int n = week12Rbtn->isChecked() ? 12 : 4;
    clearChart(WeekRingPage, QString::number(n) + QStringLiteral("周环比分析"));
    const QDate today = m_ctx.today();
    const QString barcode = weekBarcodeEdit->text();
    request(WeekRingPage, [=](db::Connection& c) { return WeekRing(today, n, barcode).run(c); }, weekBarcodeEdit);
}

void SaleAnalyseSheet::monthRing()
{
    // The longest checked span wins: 12, then 6, otherwise 3.
    const int n = month12Rbtn->isChecked() ? 12 : (month6Rbtn->isChecked() ? 6 : 3);
    clearChart(MonthRingPage, QString::number(n) + QStringLiteral("月环比分析"));
    const QDate today = m_ctx.today();
    const QString barcode = monthBarcodeEdit->text();
    request(MonthRingPage, [=](db::Connection& c) { return MonthRing(today, n, barcode).run(c); }, monthBarcodeEdit);
}

void SaleAnalyseSheet::slowSellers()
{
    const QDate today = m_ctx.today();
    // 30, 90 or 180 days back, or from the first of January of the current year; with no other
    // button checked, 30 days.
    QDate from = today.addDays(-30);
    if (slow3Rbtn->isChecked())
        from = today.addDays(-90);
    else if (slow6Rbtn->isChecked())
        from = today.addDays(-180);
    else if (slowYearRbtn->isChecked())
        from = QDate(today.year(), 1, 1);
    // This page calls the worker directly rather than request(), since its result fills a grid,
    // not a chart.
    m_ctx.worker->request<SlowSellerFigures>(
        this, kChannelBase + SlowPage, [=](db::Connection& c) { return SlowSellers(from, today).run(c); },
        [this](const SlowSellerFigures& f) {
            Grid g;
            g.columns = slowColumns();
            for (const SlowSeller& s : f.rows)
                g.rows.push_back({s.barcode, s.name, s.sold, s.stock});
            const ui::ColumnFormat number{ui::ColumnKind::Number, -1, {}, true};
            // The footer lines up with the four columns: the label under the barcode, nothing
            // under the name, and the sold and stock sums under their columns.
            showFigures(slowGrid, slowModel, g,
                        {{QStringLiteral("合计:"), {}, {}}, {}, {{}, f.soldSum, number}, {{}, f.stockSum, number}});
        },
        [this](const QString& error) { showFailure(error); });
}

void SaleAnalyseSheet::profit()
{
    const QDate today = m_ctx.today();
    // Monday of the current week: dayOfWeek is 1 for Monday, so a Thursday (4) goes back three
    // days.
    QDate from = today.addDays(-(today.dayOfWeek() - 1));
    if (monthRbtn->isChecked())
        from = QDate(today.year(), today.month(), 1);
    else if (yearRbtn->isChecked())
        from = QDate(today.year(), 1, 1);
    request(ProfitPage, [=](db::Connection& c) { return ProfitTop10(from, today).run(c); }, nullptr);
}

}  // namespace tl::reports
