#include "till/sale/mainform.h"

#include "common/cloudops.h"
#include "common/cloudsettings.h"
#include "common/inifile.h"
#include "common/numberedit.h"
#include "common/numbers.h"
#include "common/textfile.h"
#include "till/settings/bgform.h"
#include "till/backup/backups.h"
#include "till/display/displayscreen.h"
#include "till/display/poledisplay.h"
#include "till/login/lockform.h"
#include "till/tray/cashmgrform.h"
#include "till/tray/tray.h"
#include "till/core/globals.h"
#include "till/settings/helpform.h"
#include "till/sale/inputpriceform.h"
#include "till/login/loginform.h"
#include "till/receipt/receipt.h"
#include "till/returns/refundform.h"
#include "till/sale/salesform.h"
#include "till/settings/settingform.h"
#include "till/core/shopstate.h"
#include "till/core/tdm.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QPointer>
#include <QCoreApplication>

#include <thread>

namespace tl::till {

namespace {

QLineEdit* moneyEdit(QWidget* parent, bool readOnly = false)
{
    auto* e = new QLineEdit(QStringLiteral("0"), parent);
    // Typing is limited to 7 characters of digits, one point and two decimals; amounts the
    // program writes are never cut.
    ui::NumberRule rule;
    rule.length = 7;
    ui::limitNumber(e, rule);
    e->setAlignment(Qt::AlignRight);
    e->setReadOnly(readOnly);
    QFont f = e->font();
    f.setPointSize(14);
    e->setFont(f);
    return e;
}

QToolButton* toolButton(QToolBar* bar, const QString& caption)
{
    auto* b = new QToolButton(bar);
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumWidth(72);
    bar->addWidget(b);
    return b;
}

}  // namespace

TmainForm::TmainForm(TDM& dm, QWidget* parent) : QMainWindow(parent), m_dm(dm)
{
    buildUi();
}

TmainForm::~TmainForm()
{
    closeOnline();
    smsAtExit();
}

void TmainForm::buildUi()
{
    auto* bar = new QToolBar(this);
    bar->setMovable(false);
    bar->setFloatable(false);
    addToolBar(Qt::TopToolBarArea, bar);
    helpBtn = toolButton(bar, QStringLiteral("帮助F1"));
    settingBtn = toolButton(bar, QStringLiteral("设置"));
    queryBtn = toolButton(bar, QStringLiteral("查询"));
    statBtn = toolButton(bar, QStringLiteral("统计"));
    refundBtn = toolButton(bar, QStringLiteral("退货"));
    cashboxBtn = toolButton(bar, QStringLiteral("钱箱"));
    shiftBtn = toolButton(bar, QStringLiteral("交班"));
    reprintBtn = toolButton(bar, QStringLiteral("打印上一单"));
    bar->addSeparator();
    printSwitchBtn = toolButton(bar, QStringLiteral("打印"));
    printSwitchBtn->setCheckable(true);
    // The windows behind these buttons are not part of this build yet; the buttons show where
    // they will be and stay disabled until then.
    for (QToolButton* b : {helpBtn, settingBtn, queryBtn, statBtn, refundBtn, cashboxBtn, shiftBtn, reprintBtn,
                           printSwitchBtn})
        b->setEnabled(false);
    helpBtn->setEnabled(true);
    connect(helpBtn, &QToolButton::clicked, this, &TmainForm::helpBtnClick);
    settingBtn->setEnabled(true);
    connect(settingBtn, &QToolButton::clicked, this, &TmainForm::settingBtnClick);
    queryBtn->setEnabled(true);
    connect(queryBtn, &QToolButton::clicked, this, &TmainForm::ShowGoodsQuery);
    // Receipts: reprint of the last one and the printing switch (the End key does the same).
    reprintBtn->setEnabled(true);
    connect(reprintBtn, &QToolButton::clicked, this, [this] { printPreBtnClick(*this); });
    printSwitchBtn->setEnabled(true);
    connect(printSwitchBtn, &QToolButton::clicked, this, [this] { ifprintBtnClick(*this); });
    mubanMemo = new QPlainTextEdit(this);
    mubanMemo->hide();
    // "退货": the returns window (refused while a scan payment is kept for the sale).
    refundBtn->setEnabled(true);
    connect(refundBtn, &QToolButton::clicked, this, [this] { openReturns(*this); });
    // "交班": another cashier logs in while the sale in progress stays.
    shiftBtn->setEnabled(true);
    connect(shiftBtn, &QToolButton::clicked, this, [this] { zhuxiaoClick(*this); });
    // "钱箱": the cash drawer's account, behind the view password when the shop wants it.
    cashboxBtn->setEnabled(true);
    connect(cashboxBtn, &QToolButton::clicked, this, [this] { cashboxBtnClick(*this); });
    // The function menu's lock (Alt+L); holding the keys down locks once.
    auto* functions = menuBar()->addMenu(QStringLiteral("功能"));
    lockAction = functions->addAction(QStringLiteral("锁屏ALT+L"));
    lockAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_L));
    lockAction->setAutoRepeat(false);
    addAction(lockAction);
    connect(lockAction, &QAction::triggered, this, [this] { lockScreen(*this); });

    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(6);

    // Goods input with the sales badge at its right.
    inputPanel = new QFrame(central);
    static_cast<QFrame*>(inputPanel)->setFrameShape(QFrame::StyledPanel);
    auto* inputRow = new QHBoxLayout(inputPanel);
    auto* inputCaption = new QLabel(QStringLiteral("商品条码："), inputPanel);
    barcodeinputEdit = new QLineEdit(inputPanel);
    barcodeinputEdit->setPlaceholderText(QStringLiteral("请输入商品编号/条码"));
    barcodeinputEdit->setToolTip(QStringLiteral("请输入商品编号/条码"));
    QFont big = barcodeinputEdit->font();
    big.setPointSize(16);
    barcodeinputEdit->setFont(big);
    barcodeinputEdit->setMinimumWidth(320);
    xinyuduImg = new QLabel(inputPanel);
    inputRow->addWidget(inputCaption);
    inputRow->addWidget(barcodeinputEdit, 1);
    inputRow->addStretch(1);
    inputRow->addWidget(xinyuduImg);
    outer->addWidget(inputPanel);

    // Sale list and the (hidden) pick grid over it.
    ListView = new QTreeWidget(central);
    ListView->setRootIsDecorated(false);
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setAlternatingRowColors(false);
    ListView->setStyleSheet(QStringLiteral("QTreeWidget::item:selected { background: rgb(51,136,170); color: white; }"));
    ListView->setColumnCount(7);
    // The list reads at least as large as the captions around it.
    QFont listFont = ListView->font();
    listFont.setPointSize(12);
    ListView->setFont(listFont);
    // The name column takes the width the others leave; they keep theirs.
    const int widths[] = {160, 244, 110, 110, 60, 70, 110};
    QHeaderView* header = ListView->header();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(40);
    for (int i = 0; i < 7; ++i) {
        ListView->setColumnWidth(i, widths[i]);
        header->setSectionResizeMode(i, i == 1 ? QHeaderView::Stretch : QHeaderView::Interactive);
    }
    outer->addWidget(ListView, 1);

    // The pick grid opens below the sale list, which shrinks and stays in view.
    listGrid = new QTableView(central);
    listGrid->setFont(listFont);
    listGrid->hide();
    outer->addWidget(listGrid, 1);

    // Totals.
    auto* totalsRow = new QHBoxLayout;
    goodsCountLabel = new QLabel(QStringLiteral("0"), central);
    totalLabel = new QLabel(central);
    QFont totalFont = totalLabel->font();
    totalFont.setPointSize(26);
    totalFont.setBold(true);
    totalLabel->setFont(totalFont);
    totalLabel->setStyleSheet(QStringLiteral("color: rgb(200,30,30);"));
    totalsRow->addWidget(new QLabel(QStringLiteral("商品数量："), central));
    totalsRow->addWidget(goodsCountLabel);
    totalsRow->addSpacing(24);
    orderNoLabel = new QLabel(QStringLiteral("小票流水号："), central);
    totalsRow->addWidget(orderNoLabel);
    totalsRow->addStretch(1);
    totalsRow->addWidget(totalLabel);
    outer->addLayout(totalsRow);

    // Member and tender fields.
    auto* fields = new QFrame(central);
    fields->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(fields);
    cardNoEdit = new QLineEdit(fields);
    cardNoEdit->setPlaceholderText(QStringLiteral("输入会员卡号"));
    memberBtn = new QPushButton(QStringLiteral("会员 F8"), fields);
    mnameEdit = new QLineEdit(fields);
    addupEdit = new QLineEdit(fields);
    mtypeLabel = new QLabel(QStringLiteral("类型："), fields);
    mtypeEdit = new QLineEdit(fields);
    disRateEdit = new QLineEdit(fields);
    yuEEdit = new QLineEdit(fields);
    for (QLineEdit* e : {mnameEdit, addupEdit, mtypeEdit, disRateEdit, yuEEdit})
        e->setReadOnly(true);
    telPanel = new QWidget(fields);
    auto* telRow = new QHBoxLayout(telPanel);
    telRow->setContentsMargins(0, 0, 0, 0);
    telEdit = new QLineEdit(telPanel);
    telEdit->setReadOnly(true);
    telRow->addWidget(new QLabel(QStringLiteral("电话："), telPanel));
    telRow->addWidget(telEdit);

    grid->addWidget(new QLabel(QStringLiteral("会员卡号："), fields), 0, 0);
    grid->addWidget(cardNoEdit, 0, 1);
    grid->addWidget(memberBtn, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("姓名："), fields), 0, 3);
    grid->addWidget(mnameEdit, 0, 4);
    addupLabel = new QLabel(QStringLiteral("积分："), fields);
    grid->addWidget(addupLabel, 0, 5);
    grid->addWidget(addupEdit, 0, 6);
    grid->addWidget(mtypeLabel, 1, 0);
    grid->addWidget(mtypeEdit, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("折扣%："), fields), 1, 3);
    grid->addWidget(disRateEdit, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("余额："), fields), 1, 5);
    grid->addWidget(yuEEdit, 1, 6);
    grid->addWidget(telPanel, 1, 2);

    receivemoneyEdit = moneyEdit(fields);
    kafuEdit = moneyEdit(fields);
    kafuEdit->setEnabled(false);
    yinlianEdit = moneyEdit(fields);
    changeMoneyEdit = moneyEdit(fields, true);
    Label11 = new QLabel(fields);
    yhqPanel = new QWidget(fields);
    auto* yhqRow = new QHBoxLayout(yhqPanel);
    yhqRow->setContentsMargins(0, 0, 0, 0);
    yhqEdt = new QLineEdit(yhqPanel);
    yhqRow->addWidget(new QLabel(QStringLiteral("优惠券:"), yhqPanel));
    yhqRow->addWidget(yhqEdt);
    dazheBtn = new QPushButton(QStringLiteral("打折"), fields);
    dazheBtn->setFocusPolicy(Qt::NoFocus);   // a click leaves the focus where the cashier works
    connect(dazheBtn, &QPushButton::clicked, this, &TmainForm::dazheBtnClick);
    checkoutBtn = new QPushButton(QStringLiteral("结算打印"), fields);
    checkoutBtn->setMinimumHeight(40);
    checkoutBtn->setEnabled(false);

    grid->addWidget(new QLabel(QStringLiteral("交来："), fields), 2, 0);
    grid->addWidget(receivemoneyEdit, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("卡付："), fields), 2, 3);
    grid->addWidget(kafuEdit, 2, 4);
    grid->addWidget(new QLabel(QStringLiteral("其他："), fields), 2, 5);
    grid->addWidget(yinlianEdit, 2, 6);
    grid->addWidget(Label11, 2, 7);
    grid->addWidget(new QLabel(QStringLiteral("找零："), fields), 3, 0);
    grid->addWidget(changeMoneyEdit, 3, 1);
    // The payable is what the sale adds up to (after a discount or a voucher): shown, never typed,
    // and like the change it takes no focus, so no key meant for another field can change it.
    realmoneyEdit = moneyEdit(fields, true);
    realmoneyEdit->setFocusPolicy(Qt::NoFocus);
    changeMoneyEdit->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(new QLabel(QStringLiteral("实收:"), fields), 3, 3);
    grid->addWidget(realmoneyEdit, 3, 4);
    grid->addWidget(yhqPanel, 4, 3, 1, 2);
    grid->addWidget(dazheBtn, 4, 1);
    grid->addWidget(checkoutBtn, 3, 5, 2, 3);
    outer->addWidget(fields);

    setCentralWidget(central);

    statusPanel1 = new QLabel(this);
    statusPanel2 = new QLabel(this);
    statusPanel3 = new QLabel(this);
    statusBar()->addWidget(statusPanel1, 2);
    statusBar()->addWidget(statusPanel2, 1);
    statusBar()->addWidget(statusPanel3, 1);

    Timer1 = new QTimer(this);
    Timer1->setInterval(6000);
    connect(Timer1, &QTimer::timeout, this, &TmainForm::Timer1Timer);
    Timer2 = new QTimer(this);
    Timer2->setInterval(60000);
    Timer3 = new QTimer(this);
    Timer3->setInterval(5000);
    Timer3->setSingleShot(true);
    setupSaleHandling();
    setupTender();
    setupOnline();
    display::attachSaleScreen(*this);
}

void TmainForm::FormCreate()
{
    run = 0;
    readIni();
    if (PoleDisplayOn)
        display::PoleDisplay::instance().open();

    QDir app(AppPath);
    app.mkpath(QStringLiteral("qrcode"));
    if (app.exists(QStringLiteral("advert")))
        QFile::remove(app.filePath(QStringLiteral("advert/advert.bmp")));
    else
        app.mkpath(QStringLiteral("advert"));
    AdNum = 0;
    AdList.clear();
    showPrintSwitch();

    loadShopState(m_dm);
    setWindowTitle(Shop.shopname);
    statusPanel1->setText(QStringLiteral("提示：请使用键盘操作"));

    ListView->setHeaderLabels({QStringLiteral(" 条码"), QStringLiteral(" 品名"), QStringLiteral("单价") + CurrencySign,
                               QStringLiteral("特价") + CurrencySign, QStringLiteral("折扣%"), QStringLiteral("数量"),
                               QStringLiteral("金额") + CurrencySign});

    loadReceiptTemplate(*this);
    // Extra text printed under every receipt, written by the back office.
    fujiastr.clear();
    const QString extra = app.filePath(QStringLiteral("小票自定义.txt"));
    if (QFile::exists(extra))
        for (const QString& line : textfile::readLines(extra))
            fujiastr += line + QStringLiteral("\r\n");

    badgeOrders = positiveOrderCount(m_dm);
    xinyudu = badgeName(badgeOrders);
    const QPixmap badge(app.filePath(QStringLiteral("img/") + xinyudu + QStringLiteral(".png")));
    if (!xinyudu.isEmpty() && !badge.isNull()) {
        xinyuduImg->setPixmap(badge);
        xinyuduImg->setToolTip(QStringLiteral("累计销售量:") + QString::number(badgeOrders));
        xinyuduImg->show();
    } else {
        xinyuduImg->hide();
    }

    totalLabel->setText(QStringLiteral("应收:") + CurrencySign + QStringLiteral("0.00"));
    OrderNo = QStringLiteral("00000000000");
    ResetSaleState();

    startOnlineCheck();
    CheckSmsBalance();
    setupStats();
    yhqEdt->setEnabled(serviceOn(QStringLiteral("微信优惠券")));

    if (const QScreen* screen = this->screen()) {
        if (settings.showBg())
            showBgForm(screen->geometry());
        if (settings.maxform)
            setGeometry(screen->geometry());
    }

    if (const QScreen* screen = this->screen(); screen && screen->geometry().width() <= 1040) {
        mtypeLabel->hide();
        mtypeEdit->hide();
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    Label11->clear();
    Timer1->start();
    Timer3->start();
    statusPanel2->setText(QStringLiteral("收银员：") + CurrentUser);
    backup::attachSaleScreen(*this);
}

// The online test runs on a thread of its own that is never joined; it only sets IsOnline and
// hands the result back to the sale screen through a queued call.
void TmainForm::startOnlineCheck()
{
    if (!cloud::settings().hasApi())
        return;   // offline: nothing to ask
    QPointer<TmainForm> self(this);
    std::thread([self] {
        const bool online = cloud::CheckOnline(cloud::Program::Till);
        IsOnline = online;
        QCoreApplication* app = QCoreApplication::instance();
        if (online && app)
            QMetaObject::invokeMethod(app, [self] {
                if (self)
                    self->onOnline();
            }, Qt::QueuedConnection);
    }).detach();
}

void TmainForm::onOnline()
{
    GetOnlineMsg();
    emit wentOnline();
}

void TmainForm::ShowSalesForm()
{
    if (refuseWhilePaymentKept())
        return;
    TsalesForm form(m_dm, *this);
    form.exec();
}

void TmainForm::readIni()
{
    const QScreen* scr = screen();
    settings = till::readIni(AppPath, scr ? scr->availableGeometry() : availableScreen());
    setRunningValues(settings);
    display::PoleDisplay::instance().setPort(AppPath, settings.com);
    addupLabel->setToolTip(QStringLiteral("快捷方式 ") + settings.jifen);
    dazheBtn->setToolTip(QStringLiteral("快捷方式 ") + settings.dazhe);
    // The size kept beside "maximized" is the normal one: a maximised till comes back to it when
    // it is restored.
    if (settings.maximized) {
        if (!isMaximized())
            setGeometry(settings.Left1, settings.Top1, settings.Width, settings.Height);
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        setWindowState(windowState() & ~Qt::WindowMaximized);
        setGeometry(settings.Left1, settings.Top1, settings.Width, settings.Height);
    }
}

void TmainForm::showPrintSwitch()
{
    printSwitchBtn->setChecked(!PrintOff);
    printSwitchBtn->setToolTip(PrintOff ? QStringLiteral("暂时不打印") : QStringLiteral("启用打印机"));
}

void TmainForm::helpBtnClick()
{
    ThelpForm form(this);
    form.exec();
}

void TmainForm::settingBtnClick()
{
    TsettingForm form(this);
    form.exec();
}

void TmainForm::ResetSaleState()
{
    kafuEdit->setEnabled(false);
    State.clearMember();
    State.cardDialogOpen = false;
    resetSaleGlobals();
    const SaleState fresh;
    State = fresh;
    sales_id = -1;
    m_saleOrderNo.clear();
    statusPanel2->setText(QStringLiteral("销售模式"));
}

void TmainForm::Timer1Timer()
{
    const QString s = statusPanel1->text();
    if (s.contains(QStringLiteral("完毕")) || s.contains(QStringLiteral("成功")))
        statusPanel1->setText(QDateTime::currentDateTime().toString(QStringLiteral("MM月dd日 hh:mm")));
}

void TmainForm::writeWindowPlacement()
{
    IniFile ini(AppPath + QStringLiteral("cash.ini"));
    const QString sec = QStringLiteral("cash");
    // A maximised window keeps its normal size and place, which it is restored to.
    const QRect g = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
    ini.update([&](IniFile& f) {
        f.writeBool(sec, QStringLiteral("maximized"), isMaximized());
        f.writeInteger(sec, QStringLiteral("Height"), g.height());
        f.writeInteger(sec, QStringLiteral("Width"), g.width());
        f.writeInteger(sec, QStringLiteral("Top1"), g.top());
        f.writeInteger(sec, QStringLiteral("Left1"), g.left());
    });
}

void TmainForm::closeEvent(QCloseEvent* event)
{
    // The place of the window is kept whether it closes or goes to the tray.
    if (isVisible())
        writeWindowPlacement();
    // With TrayOnClose a close only hides the sale screen to the tray (unless "退出" asked).
    if (!tray::FormClose(*this)) {
        event->ignore();
        return;
    }
    endWork();
    event->accept();
}

void TmainForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible() &&
        ListView->topLevelItemCount() == 0 && !State.cardDialogOpen)
        barcodeinputEdit->setFocus();
    QMainWindow::changeEvent(event);
}

void TmainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The telephone field only fits beside the voucher field on a wide window.
    telPanel->setVisible(width() >= 900);
}

}  // namespace tl::till
