/*
 * Implements the four statistics pages (day, date range, year, stock) on a shared base that owns a
 * busy label and helpers for filling the grids. Each page, when shown by the application, resets
 * its inputs and sends a request to the shared worker on the Figures channel. The work lambda runs
 * the statistics class on the worker's connection and returns plain values; the done lambda fills
 * the grids and footers; the failure lambda clears them and reports the error. The report buttons
 * go through RunReport, each on its own channel. The year page also clears old sales on the
 * Clearing channel in this order: count, ask, back up and delete, then recompute the year.
 */
#include "backoffice/reports/statspages.h"

#include "backoffice/reports/figuresmodel.h"
#include "backoffice/reports/reportlayouts.h"
#include "backoffice/reports/reportrun.h"
#include "backoffice/reports/statsworker.h"
#include "common/filedialog.h"
#include "common/msgbox.h"
#include "common/numbers.h"
#include "platform/instancelock.h"
#include "store/backup.h"
#include "store/db.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

namespace tl::reports {

namespace {

// Each page has two request channels, so counting or clearing old sales can run while the figures
// are busy and still be told apart.
enum Channel { Figures = 0, Clearing = 1 };

// The constant is UTF-8 Chinese text, so it is decoded explicitly instead of going through
// QString's char* constructor.
const QString kAll = QString::fromUtf8(kAllCashiers);

QDateEdit* dateEdit(QWidget* parent)
{
    auto* e = new QDateEdit(parent);
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    e->setCalendarPopup(true);
    return e;
}

QStringList cashierNames(db::Connection& conn)
{
    // Cashier names come back in the seller table's own order; no ordering is asked for.
    db::Query q(conn, QStringLiteral("select seller from seller"));
    q.open();
    QStringList names;
    for (; !q.eof(); q.next())
        names << q.text(QStringLiteral("seller"));
    return names;
}

void refill(QComboBox* box, const QStringList& names)
{
    // The blocker keeps the combo box from emitting its change signals while it is cleared and
    // refilled.
    QSignalBlocker block(box);
    box->clear();
    // The "all cashiers" entry is first and selected, so a refill always returns the filter to
    // every cashier.
    box->addItem(kAll);
    box->addItems(names);
    box->setCurrentIndex(0);
}

} // namespace

// ---------------------------------------------------------------------------------------------

StatsPage::StatsPage(const StatsContext& context, QWidget* parent) : QWidget(parent), m_ctx(context)
{
    busyLbl = new QLabel(QStringLiteral("正在统计…"), this);
    busyLbl->setStyleSheet(QStringLiteral("color: #b03a00;"));
    busyLbl->hide();
    // The signal fires for every page, so events for other receivers are ignored. The label
    // follows both channels rather than the `busy` argument, because the other channel may still
    // be running when this one ends.
    connect(m_ctx.worker, &StatsWorker::busyChanged, this, [this](QObject* receiver, int channel, bool busy) {
        if (receiver != this)
            return;
        const bool any = m_ctx.worker->busy(this, Figures) || m_ctx.worker->busy(this, Clearing);
        busyLbl->setVisible(any);
        if (any)
            setCursor(Qt::BusyCursor);
        else
            unsetCursor();
    });
}

bool StatsPage::isBusy() const
{
    return m_ctx.worker->busy(const_cast<StatsPage*>(this), Figures)
           || m_ctx.worker->busy(const_cast<StatsPage*>(this), Clearing);
}

void StatsPage::showFailure(const QString& error)
{
    msg::failed(this, QStringLiteral("读取统计数据"), error);
}

ui::FooterGrid* StatsPage::figuresGrid(const char* name, std::vector<Column> columns, FiguresModel** model,
                                       QWidget* parent)
{
    // The model is parented to the grid and is deleted with it; the caller gets the model through
    // the out-parameter.
    auto* grid = new ui::FooterGrid(parent);
    grid->setObjectName(QString::fromLatin1(name));
    *model = new FiguresModel(std::move(columns), grid);
    SetUpFiguresGrid(*grid, **model, m_ctx.currencySign);
    return grid;
}

void StatsPage::showFigures(ui::FooterGrid* grid, FiguresModel* model, const Grid& figures, const Footer& footer)
{
    // The rows go in first, then the footer and the selection of the first row.
    model->setRows(figures.rows);
    ShowFooter(*grid, footer);
    grid->selectRow(0);
}

void StatsPage::clearFigures(ui::FooterGrid* grid, FiguresModel* model)
{
    model->clear();
    grid->clearFooter();
}

// ---------------------------------------------------------------------------------------------

TritongjiSheet::TritongjiSheet(const StatsContext& context, QWidget* parent) : StatsPage(context, parent)
{
    setObjectName(QStringLiteral("ritongjisheet"));
    ritongjidate = dateEdit(this);
    ritongjidate->setObjectName(QStringLiteral("ritongjidate"));
    sellerCbx = new QComboBox(this);
    sellerCbx->setObjectName(QStringLiteral("sellerCbx"));
    sellerCbx->setMinimumWidth(120);
    ritongjBtn = new QPushButton(QStringLiteral("开始统计"), this);
    ritongjBtn->setObjectName(QStringLiteral("ritongjBtn"));
    dayReportBtn = new QPushButton(QStringLiteral("生成详细日报表"), this);
    dayReportBtn->setObjectName(QStringLiteral("dayReportBtn"));
    ritongjiGrid = figuresGrid("ritongjiGrid", DayColumns(), &dayModel, this);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("日期:"), this));
    bar->addWidget(ritongjidate);
    bar->addWidget(new QLabel(QStringLiteral("收银员:"), this));
    bar->addWidget(sellerCbx);
    bar->addWidget(ritongjBtn);
    bar->addWidget(dayReportBtn);
    bar->addWidget(busyLbl);
    bar->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(ritongjiGrid, 1);
    connect(ritongjBtn, &QPushButton::clicked, this, &TritongjiSheet::ritongjBtnClick);
    connect(dayReportBtn, &QPushButton::clicked, this, &TritongjiSheet::dayReportBtnClick);
}

void TritongjiSheet::dayReportBtnClick()
{
    const QDate day = ritongjidate->date();
    const QString cashier = sellerCbx->currentText();
    const QString sign = m_ctx.currencySign;
    // Day, cashier and sign are read from the widgets here on the GUI thread and captured by
    // value, so the worker lambda touches no widget.
    RunReport<DayReportData>(
        m_ctx.worker, this, dayReportBtn, DayReportChannel, [=](db::Connection& c) { return DayReport(day, cashier).run(c); },
        [sign](const DayReportData& d) { return DayReportLayout(d, sign); }, [this](const QString& e) { showFailure(e); });
}

void TritongjiSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only a show the application causes (switching to this page) resets the page; a spontaneous
    // show from the window system, such as un-minimising, keeps the inputs as they were.
    if (!event->spontaneous())
        ritongjisheetShow();
}

void TritongjiSheet::ritongjisheetShow()
{
    // Showing the page always puts the date back to today before computing.
    ritongjidate->setDate(m_ctx.today());
    run(true);
}

void TritongjiSheet::ritongjBtnClick() { run(false); }

void TritongjiSheet::run(bool refillCashiers)
{
    struct Result {
        QStringList cashiers;
        DayFigures figures;
    };
    const QDate day = ritongjidate->date();
    // While refilling, the old combo text is not used: an empty cashier means every cashier,
    // matching the "所有收银员" entry that the refill selects.
    const QString cashier = refillCashiers ? QString() : sellerCbx->currentText();
    m_ctx.worker->request<Result>(
        this, Figures,
        [=](db::Connection& c) {
            Result r;
            if (refillCashiers)
                r.cashiers = cashierNames(c);
            r.figures = DayStatistics(day, cashier).run(c);
            return r;
        },
        [this, refillCashiers](const Result& r) {
            // The combo box is refilled on the GUI thread before the figures are shown.
            if (refillCashiers)
                refill(sellerCbx, r.cashiers);
            showFigures(ritongjiGrid, dayModel, r.figures.grid, r.figures.footerCells(m_ctx.currencySign));
        },
        [this](const QString& error) {
            // On failure the grid is emptied so that no figures from an earlier run stay next to
            // the error.
            clearFigures(ritongjiGrid, dayModel);
            showFailure(error);
        });
}

// ---------------------------------------------------------------------------------------------

TyuetongjiSheet::TyuetongjiSheet(const StatsContext& context, QWidget* parent) : StatsPage(context, parent)
{
    setObjectName(QStringLiteral("yuetongjiSheet"));
    yue_from = dateEdit(this);
    yue_from->setObjectName(QStringLiteral("yue_from"));
    yue_to = dateEdit(this);
    yue_to->setObjectName(QStringLiteral("yue_to"));
    ysellerCbx = new QComboBox(this);
    ysellerCbx->setObjectName(QStringLiteral("ysellerCbx"));
    ysellerCbx->setMinimumWidth(120);
    yuetongjiBtn = new QPushButton(QStringLiteral("开始统计"), this);
    yuetongjiBtn->setObjectName(QStringLiteral("yuetongjiBtn"));
    monthReportBtn = new QPushButton(QStringLiteral("详细月报表"), this);
    monthReportBtn->setObjectName(QStringLiteral("monthReportBtn"));
    rankReportBtn = new QPushButton(QStringLiteral("月销售排行报表"), this);
    rankReportBtn->setObjectName(QStringLiteral("rankReportBtn"));
    top100Chk = new QCheckBox(QStringLiteral("只显示前100行"), this);
    top100Chk->setChecked(true);
    datePanel = new QGroupBox(QStringLiteral("按日期统计"), this);
    classPanel = new QGroupBox(QStringLiteral("按类别统计"), this);
    // Each grid is parented to its group box and fills it through the box's own layout.
    yuetongjigrid = figuresGrid("yuetongjigrid", DateColumns(), &monthModel, datePanel);
    leibiegrid = figuresGrid("leibiegrid", ClassColumns(), &classModel, classPanel);
    (new QVBoxLayout(datePanel))->addWidget(yuetongjigrid);
    (new QVBoxLayout(classPanel))->addWidget(leibiegrid);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("从:"), this));
    bar->addWidget(yue_from);
    bar->addWidget(new QLabel(QStringLiteral("到:"), this));
    bar->addWidget(yue_to);
    bar->addWidget(new QLabel(QStringLiteral("收银员:"), this));
    bar->addWidget(ysellerCbx);
    bar->addWidget(yuetongjiBtn);
    bar->addWidget(monthReportBtn);
    bar->addWidget(rankReportBtn);
    bar->addWidget(top100Chk);
    bar->addWidget(busyLbl);
    bar->addStretch();
    auto* panels = new QHBoxLayout;
    panels->addWidget(datePanel);
    panels->addWidget(classPanel, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addLayout(panels, 1);
    connect(yuetongjiBtn, &QPushButton::clicked, this, &TyuetongjiSheet::yuetongjiBtnClick);
    connect(monthReportBtn, &QPushButton::clicked, this, &TyuetongjiSheet::monthReportBtnClick);
    connect(rankReportBtn, &QPushButton::clicked, this, &TyuetongjiSheet::rankReportBtnClick);
}

void TyuetongjiSheet::monthReportBtnClick()
{
    const QDate from = yue_from->date(), to = yue_to->date();
    const QString cashier = ysellerCbx->currentText();
    const QString sign = m_ctx.currencySign;
    RunReport<MonthReportData>(
        m_ctx.worker, this, monthReportBtn, MonthReportChannel,
        [=](db::Connection& c) { return MonthReport(from, to, cashier).run(c); },
        [sign](const MonthReportData& d) { return MonthReportLayout(d, sign); }, [this](const QString& e) { showFailure(e); });
}

void TyuetongjiSheet::rankReportBtnClick()
{
    const QDate from = yue_from->date(), to = yue_to->date();
    // The ranking report takes only the dates and the top-100 choice; the cashier filter is not
    // passed to it.
    const bool top100 = top100Chk->isChecked();
    const QString sign = m_ctx.currencySign;
    RunReport<RankReportData>(
        m_ctx.worker, this, rankReportBtn, RankReportChannel,
        [=](db::Connection& c) { return RankReport(from, to, top100).run(c); },
        [sign](const RankReportData& d) { return RankReportLayout(d, sign); }, [this](const QString& e) { showFailure(e); });
}

void TyuetongjiSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        yuetongjiSheetShow();
}

void TyuetongjiSheet::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The date panel is held at half the page width less 12 (a 600 px page gives 288), and the
    // category panel takes the rest through its stretch factor; qMax keeps a very narrow page from
    // giving a negative width.
    datePanel->setFixedWidth(qMax(0, width() / 2 - 12));
}

void TyuetongjiSheet::yuetongjiSheetShow()
{
    const QDate today = m_ctx.today();
    // Showing the page resets the range to the whole current month, from day 1 to daysInMonth (day
    // 30 in a 30-day month).
    yue_from->setDate(QDate(today.year(), today.month(), 1));
    yue_to->setDate(QDate(today.year(), today.month(), today.daysInMonth()));
    run(true);
}

void TyuetongjiSheet::yuetongjiBtnClick() { run(false); }

void TyuetongjiSheet::run(bool refillCashiers)
{
    struct Result {
        QStringList cashiers;
        RangeFigures figures;
    };
    const QDate from = yue_from->date();
    const QDate to = yue_to->date();
    const QString cashier = refillCashiers ? QString() : ysellerCbx->currentText();
    m_ctx.worker->request<Result>(
        this, Figures,
        [=](db::Connection& c) {
            Result r;
            if (refillCashiers)
                r.cashiers = cashierNames(c);
            r.figures = RangeStatistics(from, to, cashier).run(c);
            return r;
        },
        [this, refillCashiers](const Result& r) {
            if (refillCashiers)
                refill(ysellerCbx, r.cashiers);
            const RangeFigures& f = r.figures;
            showFigures(yuetongjigrid, monthModel, f.byDate, f.dateFooterCells(m_ctx.currencySign));
            showFigures(leibiegrid, classModel, f.byClass, f.classFooterCells(m_ctx.currencySign));
        },
        [this](const QString& error) {
            clearFigures(yuetongjigrid, monthModel);
            clearFigures(leibiegrid, classModel);
            showFailure(error);
        });
}

// ---------------------------------------------------------------------------------------------

TniantongjiSheet::TniantongjiSheet(const StatsContext& context, QWidget* parent) : StatsPage(context, parent)
{
    setObjectName(QStringLiteral("niantongjiSheet"));
    yearCbx = new QComboBox(this);
    yearCbx->setObjectName(QStringLiteral("yearCbx"));
    yearCbx->setEditable(true);
    yearCbx->setInsertPolicy(QComboBox::NoInsert);
    yearCbx->setCompleter(nullptr);   // a typed year is taken as typed: "202" must not become 2020
    yearCbx->addItem(QStringLiteral("本年度"));
    // The list is 本年度 followed by each year from 2006 up to the current year; the box is editable,
    // so other years can be typed.
    for (int y = 2006; y <= m_ctx.today().year(); ++y)
        yearCbx->addItem(QString::number(y));
    yearCbx->setCurrentIndex(0);
    niantongjiBtn = new QPushButton(QStringLiteral("统计汇总"), this);
    niantongjiBtn->setObjectName(QStringLiteral("niantongjiBtn"));
    clearorderBtn = new QPushButton(QStringLiteral("清除本年度之前的历史销售数据"), this);
    clearorderBtn->setObjectName(QStringLiteral("clearorderBtn"));
    // The clearing button stays hidden until the page is first shown.
    clearorderBtn->hide();
    yearReportBtn = new QPushButton(QStringLiteral("详细报表"), this);
    yearReportBtn->setObjectName(QStringLiteral("yearReportBtn"));
    rankBtn = new QPushButton(QStringLiteral("年销售排行报表"), this);
    // The ranking button is created hidden and has no click handler.
    rankBtn->hide();

    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        QFont f = l->font();
        f.setPointSize(f.pointSize() + 3);
        l->setFont(f);
        return l;
    };
    // The labels start at zero figures so the page reads sensibly before the first computation
    // finishes.
    const QString zero = m_ctx.currencySign + QStringLiteral("0.00");
    ytotal = label("ytotal", QStringLiteral("年销售额:") + zero);
    ygainTotal = label("ygainTotal", QStringLiteral("年毛利润:") + zero);
    saletimesLbl = label("saletimesLbl", QStringLiteral("销售单数: 0"));
    lirunlvLbl = label("lirunlvLbl", QStringLiteral("年利润率: 0.00%"));
    memLabel = label("memLabel", QStringLiteral("会员总数: 0"));
    chongzhiLbl = label("chongzhiLbl", QStringLiteral("累计充值:") + zero);
    zengsongLbl = label("zengsongLbl", QStringLiteral("充值赠送:") + zero);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("年份:"), this));
    bar->addWidget(yearCbx);
    bar->addWidget(niantongjiBtn);
    bar->addWidget(yearReportBtn);
    bar->addWidget(rankBtn);
    bar->addWidget(busyLbl);
    bar->addStretch();
    bar->addWidget(clearorderBtn);
    auto* grid = new QGridLayout;
    grid->addWidget(ytotal, 0, 0);
    grid->addWidget(ygainTotal, 0, 1);
    grid->addWidget(saletimesLbl, 1, 0);
    grid->addWidget(lirunlvLbl, 1, 1);
    grid->addWidget(memLabel, 2, 0);
    grid->addWidget(chongzhiLbl, 3, 0);
    grid->addWidget(zengsongLbl, 3, 1);
    grid->setHorizontalSpacing(60);
    grid->setVerticalSpacing(24);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addSpacing(30);
    layout->addLayout(grid);
    layout->addStretch(1);
    connect(niantongjiBtn, &QPushButton::clicked, this, &TniantongjiSheet::niantongjiBtnClick);
    connect(clearorderBtn, &QPushButton::clicked, this, &TniantongjiSheet::clearorderBtnClick);
    connect(yearReportBtn, &QPushButton::clicked, this, &TniantongjiSheet::yearReportBtnClick);
}

void TniantongjiSheet::yearReportBtnClick()
{
    QString from, to;
    // The same check as the summary is applied; YearBounds is used here only to validate the text,
    // and `from` and `to` are not used.
    if (!YearBounds(yearCbx->currentText(), m_ctx.today().year(), &from, &to)) {
        msg::info(this, QStringLiteral("年份必须为4位数字"));
        return;
    }
    const QString text = yearCbx->currentText().trimmed();
    // The report takes the year as text: 本年度 becomes the current year's number, and any other
    // trimmed text goes through as it stands.
    const QString year = text == QStringLiteral("本年度") ? QString::number(m_ctx.today().year()) : text;
    const QString sign = m_ctx.currencySign;
    RunReport<YearReportData>(
        m_ctx.worker, this, yearReportBtn, YearReportChannel, [=](db::Connection& c) { return YearReport(year).run(c); },
        [sign](const YearReportData& d) { return YearReportLayout(d, sign); }, [this](const QString& e) { showFailure(e); });
}

void TniantongjiSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        niantongjiSheetShow();
}

void TniantongjiSheet::niantongjiSheetShow()
{
    // The figures are requested first and the clearing button is made visible on every show.
    niantongjiBtnClick();
    clearorderBtn->show();
}

void TniantongjiSheet::niantongjiBtnClick()
{
    QString from, to;
    if (!YearBounds(yearCbx->currentText(), m_ctx.today().year(), &from, &to)) {
        msg::info(this, QStringLiteral("年份必须为4位数字"));
        return;
    }
    // `from` and `to` are captured by value, so the worker sees the bounds as they were when
    // clicked.
    m_ctx.worker->request<YearFigures>(
        this, Figures, [=](db::Connection& c) { return YearStatistics(from, to).run(c); },
        [this](const YearFigures& f) {
            const QStringList l = f.labels(m_ctx.currencySign);
            // The label widgets follow the order in which labels() returns its seven texts.
            QLabel* labels[] = {ytotal, ygainTotal, saletimesLbl, lirunlvLbl, memLabel, chongzhiLbl, zengsongLbl};
            for (int i = 0; i < 7; ++i)
                labels[i]->setText(l.value(i));
        },
        [this](const QString& error) { showFailure(error); });
}

void TniantongjiSheet::clearorderBtnClick()
{
    // A second click while counting or clearing is still pending does nothing.
    if (m_ctx.worker->busy(this, Clearing))
        return;
    // The helper both checks for a running till and warns about it; true means the clearing must
    // stop.
    const auto tillRunning = [this] {
        if (!platform::IsTillRunning(m_ctx.appPath))
            return false;
        msg::warning(this, QStringLiteral("收银程序正在运行，请先退出收银程序再清除历史销售数据。"));
        return true;
    };
    if (tillRunning())
        return;
    ClearPlan plan;
    // The cut-off is the first day of the current year, so only orders from earlier years are
    // candidates.
    plan.cutoff = QString::number(m_ctx.today().year()) + QStringLiteral("-01-01");
    // shopId may be unset, which counts the same as an empty shop id.
    const QString shop = m_ctx.shopId ? m_ctx.shopId().trimmed() : QString();
    // Unsent orders are kept for any shop id other than an empty one or "utf8".
    plan.keepUnsent = !shop.isEmpty() && shop != QLatin1String("utf8");
    m_ctx.worker->request<ClearCount>(
        this, Clearing, [plan](db::Connection& c) { return CountOldSales(c, plan); },
        [this, plan, tillRunning](const ClearCount& c) {
            const int year = m_ctx.today().year();
            // With nothing to delete, the user gets a notice (plus how many unsent orders are
            // kept, if any) and no question.
            if (c.going == 0) {
                msg::info(this, QStringLiteral("没有可以清除的%1年以前的历史销售数据。").arg(year)
                                    + (c.keptUnsent > 0 ? QStringLiteral("\n%1张尚未上传的销售单保留。").arg(c.keptUnsent)
                                                        : QString()));
                return;
            }
            // For example, going 120 and remaining 45 ask to delete 120 orders with their lines
            // and keep 45.
            QString text = QStringLiteral("清除%1年以前的历史销售数据？\n\n将删除%2张销售单及其明细，保留%3张销售单")
                               .arg(year)
                               .arg(c.going)
                               .arg(c.remaining);
            if (c.keptUnsent > 0)
                text += QStringLiteral("（其中%1张是%2年以前尚未上传的销售单）").arg(c.keptUnsent).arg(year);
            text += QStringLiteral("。\n清除前先把数据库备份到“数据库备份”文件夹。");
            // A till started while the question was open is found only now.
            if (!msg::ask(this, text) || tillRunning())
                return;
            // Confirmation leads into the backup and the deletion; the plan is the same one the
            // counts were made with.
            clearConfirmed(plan);
        },
        [this](const QString& error) { showFailure(error); });
}

void TniantongjiSheet::clearConfirmed(const ClearPlan& plan)
{
    // The backup goes into the application's backup folder under a name stamped to the second, so
    // clearings at different seconds never overwrite each other's copy.
    const QString backup = m_ctx.appPath + QString::fromUtf8(store::kBackupFolder) + QStringLiteral("/清除历史销售前")
                           + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")) + QStringLiteral(".nBAK");
    // The database key is read here on the GUI thread and handed to the worker with the path.
    const QByteArray key = m_ctx.worker->key();
    m_ctx.worker->request<ClearOutcome>(
        this, Clearing, [=](db::Connection& c) { return BackupAndClear(c, key, backup, plan); },
        [this](const ClearOutcome& out) {
            // A failed copy or deletion comes back as ok == false with the text to show; errors
            // thrown out of the work lambda reach the failure callback instead.
            if (!out.ok) {
                msg::error(this, out.error);
                return;
            }
            QString text = QStringLiteral("本年度之前的历史销售数据已经清除。");
            if (out.count.keptUnsent > 0)
                text += QStringLiteral("\n%1张尚未上传的销售单保留。").arg(out.count.keptUnsent);
            msg::info(this, text);
            // The year figures are recomputed so the labels show what remains after the deletion.
            niantongjiBtnClick();
        },
        [this](const QString& error) { showFailure(error); });
}

// ---------------------------------------------------------------------------------------------

TkucunSheet::TkucunSheet(const StatsContext& context, QWidget* parent) : StatsPage(context, parent)
{
    setObjectName(QStringLiteral("kucunSheet"));
    kucuntongjiBtn = new QPushButton(QStringLiteral("统计库存"), this);
    kucuntongjiBtn->setObjectName(QStringLiteral("kucuntongjiBtn"));
    lowStockBtn = new QPushButton(QStringLiteral("低库存报表"), this);
    lowStockBtn->setObjectName(QStringLiteral("lowStockBtn"));
    kucunGrid = figuresGrid("kucunGrid", StockColumns(), &stockModel, this);
    exportAct = new QAction(QStringLiteral("导出Excel"), this);
    // Export is offered only through the grid's context menu.
    kucunGrid->view()->setContextMenuPolicy(Qt::ActionsContextMenu);
    kucunGrid->view()->addAction(exportAct);
    // The file chooser is kept as a callable member; exportExcelClick checks that it is set before
    // calling it.
    chooseExportFile = [this] {
        msg::FileRequest r;
        r.save = true;
        r.caption = QStringLiteral("导出Excel");
        r.folder = m_ctx.appPath;
        r.filter = QStringLiteral("Excel电子表格 (*.xlsx)");
        r.defaultSuffix = QStringLiteral("xlsx");
        r.suffixRequired = true;
        return msg::chooseFile(this, r);
    };

    auto* bar = new QHBoxLayout;
    bar->addWidget(kucuntongjiBtn);
    bar->addWidget(lowStockBtn);
    bar->addWidget(busyLbl);
    bar->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(kucunGrid, 1);
    connect(kucuntongjiBtn, &QPushButton::clicked, this, &TkucunSheet::kucuntongjiBtnClick);
    connect(exportAct, &QAction::triggered, this, &TkucunSheet::exportExcelClick);
    connect(lowStockBtn, &QPushButton::clicked, this, &TkucunSheet::lowStockBtnClick);
}

void TkucunSheet::lowStockBtnClick()
{
    const QString sign = m_ctx.currencySign;
    RunReport<LowStockData>(
        m_ctx.worker, this, lowStockBtn, LowStockChannel, [](db::Connection& c) { return LowStockReport().run(c); },
        [sign](const LowStockData& d) { return LowStockReportLayout(d, sign); }, [this](const QString& e) { showFailure(e); });
}

void TkucunSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        kucunSheetShow();
}

void TkucunSheet::kucunSheetShow() { kucuntongjiBtnClick(); }

void TkucunSheet::kucuntongjiBtnClick()
{
    m_ctx.worker->request<StockFigures>(
        this, Figures, [](db::Connection& c) { return StockStatistics().run(c); },
        [this](const StockFigures& f) {
            showFigures(kucunGrid, stockModel, f.grid, f.footerCells(m_ctx.currencySign));
        },
        [this](const QString& error) {
            clearFigures(kucunGrid, stockModel);
            showFailure(error);
        });
}

void TkucunSheet::exportExcelClick()
{
    // An empty path, from a cancelled dialog or an unset chooser, ends the export quietly.
    const QString path = chooseExportFile ? chooseExportFile() : QString();
    if (path.isEmpty())
        return;
    QString error;
    // Whatever the grid currently holds is exported; the error text from exportXlsx is shown as it
    // stands.
    if (!kucunGrid->exportXlsx(path, &error))
        msg::error(this, error);
}

} // namespace tl::reports
