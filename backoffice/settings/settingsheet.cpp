/*
 * The back office's system settings page: build() creates seven tabs once, settingSheetShow()
 * fills them from the data module, the services table and cash.ini, and each save button hands the
 * typed values to the save functions of settingsdata.h and then reads the page back. The card type
 * and goods class grids write each edited cell straight to their table, using the row key kept in
 * Qt::UserRole of the first cell, and refetch the grid when a value is refused. Backup, restore
 * and data initialisation run through cloud::RunTask; m_busy and the disabled function page keep a
 * second task from starting, and each ends by emitting maintenanceDone. After the database
 * changes, the data module is reopened with opendatabase or recreated with DataModuleCreate.
 */
#include "backoffice/settings/settingsheet.h"

#include "backoffice/cloud/cloudservices.h"
#include "backoffice/settings/maintenance.h"
#include "backoffice/settings/settingsdata.h"
#include "backoffice/settings/wechatsettings.h"
#include "common/cloudsettings.h"
#include "common/cloudtask.h"
#include "common/dbkeys.h"
#include "common/discountrule.h"
#include "common/filedialog.h"
#include "common/footergrid.h"
#include "common/formrow.h"
#include "common/msgbox.h"
#include "common/textfile.h"
#include "store/backup.h"
#include "store/datamodule.h"
#include "store/replace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace tl::bo {

namespace {

const char* const kServices[] = {"微信支付", "支付宝支付", "微信转账", "支付宝转账", "微信日结",
                                 "微信订单", "微信会员", "微信优惠券", "打印微信会员卡"};

// A line edit with a length limit; a maxLength of 0 or less keeps Qt's default limit.
QLineEdit* edit(int maxLength)
{
    auto* e = new QLineEdit;
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

// The validator allows digits only, and also the empty text, so the save functions decide what an
// empty field means. The validator is owned by parent, not by the edit.
QLineEdit* digitsEdit(int maxLength, QObject* parent)
{
    auto* e = edit(maxLength);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), parent));
    return e;
}

// A spin box bounded to from..to; Qt clamps values set outside that range, so stored values are
// never shown out of range.
QSpinBox* spin(int from, int to)
{
    auto* s = new QSpinBox;
    s->setRange(from, to);
    return s;
}

}  // namespace

// Only widgets and connections are made here; the fields are filled later by settingSheetShow().
TsettingSheet::TsettingSheet(const SettingsContext& context, QWidget* parent) : QWidget(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("settingSheet"));
    build();
}

TsettingSheet::~TsettingSheet() = default;

QString TsettingSheet::appPath() const { return m_ctx.dm->appPath(); }

// Backup and initialisation must use the key the data module opened the database with: legacyKey()
// when it was opened that way, otherwise currentKey().
QByteArray TsettingSheet::key() const { return m_ctx.dm->openedWithLegacyKey() ? legacyKey() : currentKey(); }

// The tab order fixes the indices used elsewhere: 0 is "基本设置" and 1 is "高级设置". settingSheetShow
// and bsSkinButton5Click select those tabs by number.
void TsettingSheet::build()
{
    auto* layout = new QVBoxLayout(this);
    tabs = new QTabWidget;
    tabs->addTab(buildBasic(), QStringLiteral("基本设置"));
    tabs->addTab(buildAdvanced(), QStringLiteral("高级设置"));
    tabs->addTab(buildWeChat(), QStringLiteral("微信设置"));
    tabs->addTab(buildPay(), QStringLiteral("支付设置"));
    tabs->addTab(buildMember(), QStringLiteral("会员卡设置"));
    tabs->addTab(buildOther(), QStringLiteral("其他设置"));
    tabs->addTab(buildFunctions(), QStringLiteral("功能选项"));
    layout->addWidget(tabs);
    // Each switch to the member tab rereads the discount steps from the table, so unsaved edits in
    // those rows are replaced by the stored values.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (tabs->tabText(index) == QStringLiteral("会员卡设置"))
            loadSteps();
    });
}

// The save button hands the four edits and the memo to saveBasicSettings. The member card QR
// widget gets the same WeChat context as the WeChat tab.
QWidget* TsettingSheet::buildBasic()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    shopNameEdit = edit(32);
    printTitleEdit = edit(32);
    welcomeEdit = edit(32);
    telEdit = edit(32);
    usertxt = new QPlainTextEdit;
    usertxt->setMaximumHeight(120);
    bsSkinButton3 = ui::plainButton(QStringLiteral("保 存"));
    memberCardQr = new TmemberCardQr(weChatContext());
    form->addRow(QStringLiteral("*店铺名称："), shopNameEdit);
    form->addRow(QStringLiteral("小票标题："), printTitleEdit);
    form->addRow(QStringLiteral("小票下方欢迎词："), welcomeEdit);
    form->addRow(QStringLiteral("*管理员手机："), telEdit);
    form->addRow(QStringLiteral("附加打印文本："), usertxt);
    form->addRow(QString(), ui::widgetRow({bsSkinButton3}));
    form->addRow(QStringLiteral("会员卡二维码："), memberCardQr);
    // bindEnter is optional in the context. When it is set, it is given only the four one-line
    // edits; the memo is not passed to it.
    for (QWidget* w : {static_cast<QWidget*>(shopNameEdit), static_cast<QWidget*>(printTitleEdit),
                       static_cast<QWidget*>(welcomeEdit), static_cast<QWidget*>(telEdit)})
        if (m_ctx.bindEnter)
            m_ctx.bindEnter(w);
    connect(bsSkinButton3, &QPushButton::clicked, this, &TsettingSheet::bsSkinButton3Click);
    return page;
}

QWidget* TsettingSheet::buildAdvanced()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    // The combo's indices 0, 1 and 2 are the backup_every values that saveBackupEvery stores and
    // loadFields reads back.
    bakupeveryCbx = new QComboBox;
    bakupeveryCbx->addItems({QStringLiteral("每天开机备份"), QStringLiteral("每周一自动备份"), QStringLiteral("每月底自动备份")});
    // A digits-only edit; an empty text is allowed here and is stored as NULL by
    // saveAdvancedSettings.
    addRateEdit = digitsEdit(9, this);
    zeromsgChk = new QCheckBox(QStringLiteral("收银时如果负库存弹出提示"));
    lowWarningEdit = digitsEdit(9, this);
    runchk = new QCheckBox(QStringLiteral("收银台随Windows启动"));
    viewneedpswChk = new QCheckBox(QStringLiteral("查看日小结/钱箱需要密码："));
    // The password is typed hidden. An empty edit on save keeps the stored password, so the edit
    // never shows the current one.
    ViewpswEdit = edit(15);
    ViewpswEdit->setEchoMode(QLineEdit::Password);
    viewpswHint = new QLabel;
    currencyEdit = edit(3);
    currencyEdit->setAlignment(Qt::AlignRight);
    // The lowest allowed discount, 0 to 100 in steps of 5, stored as `discount` of shop_info.
    discountSpin = spin(0, 100);
    discountSpin->setSingleStep(5);
    bsSkinButton5 = ui::plainButton(QStringLiteral("保 存"));
    form->addRow(QStringLiteral("数据库自动备份间隔："), bakupeveryCbx);
    form->addRow(QStringLiteral("默认积分比例："),
                 ui::widgetRow({new QLabel(QStringLiteral("每消费")), addRateEdit, new QLabel(QStringLiteral("元积1分"))}));
    form->addRow(QString(), zeromsgChk);
    form->addRow(QStringLiteral("低库存提示数量："),
                 ui::widgetRow({new QLabel(QStringLiteral("数量小于")), lowWarningEdit, new QLabel(QStringLiteral("时提示"))}));
    form->addRow(QString(), runchk);
    form->addRow(viewneedpswChk, ui::widgetRow({ViewpswEdit, viewpswHint}));
    form->addRow(QStringLiteral("系统货币符号："), currencyEdit);
    form->addRow(QStringLiteral("允许最低折扣："), discountSpin);
    auto* services = new QGroupBox(QStringLiteral("增值服务"));
    auto* sl = new QHBoxLayout(services);
    couponSetBtn = ui::plainButton(QStringLiteral("设置优惠券"));
    // Hidden at first. loadFields shows it when the coupon switch is ticked, and the coupon
    // switch's click handler is also given this button.
    couponSetBtn->setVisible(false);
    // These five switches and the four on the pay page all join serviceChecks, which loadFields
    // ticks from the services table.
    for (const char* name : {"微信日结", "微信订单", "微信会员", "微信优惠券", "打印微信会员卡"})
        sl->addWidget(serviceCheck(QString::fromUtf8(name)));
    connect(couponSetBtn, &QPushButton::clicked, this, [this] {
        if (m_ctx.openVouchers)
            m_ctx.openVouchers(this);
    });
    sl->addWidget(couponSetBtn);
    form->addRow(services);
    form->addRow(QString(), ui::widgetRow({bsSkinButton5}));
    // activated is raised only by a user's choice, not by setCurrentIndex in loadFields, so
    // filling the page does not store the rule again.
    connect(bakupeveryCbx, &QComboBox::activated, this, [this] { bakupeveryCbxCloseUp(); });
    // clicked rather than toggled: setChecked in loadFields and the reset in runchkClick do not
    // start another autorun change.
    connect(runchk, &QCheckBox::clicked, this, &TsettingSheet::runchkClick);
    connect(viewneedpswChk, &QCheckBox::clicked, this, &TsettingSheet::viewneedpswChkClick);
    connect(bsSkinButton5, &QPushButton::clicked, this, &TsettingSheet::bsSkinButton5Click);
    return page;
}

QWidget* TsettingSheet::buildWeChat()
{
    wxTab = new TwxSettingsTab(weChatContext());
    return wxTab;
}

// The appPath lambda captures the data module pointer, not the path, so the path is read when it
// is called. The data module must outlive the tabs that hold this context.
WeChatContext TsettingSheet::weChatContext() const
{
    WeChatContext c;
    c.isOnline = m_ctx.isOnline;
    c.shopId = m_ctx.shopId;
    store::TDM* dm = m_ctx.dm;
    c.appPath = [dm] { return dm->appPath(); };
    c.openPage = m_ctx.openPage;
    return c;
}

// A cloud service switch: named by its service, written at once when clicked.
QCheckBox* TsettingSheet::serviceCheck(const QString& sername)
{
    // The caption comes from the switch table when the service is listed there, otherwise the
    // service name is shown. The object name is always the service name, and loadFields uses it as
    // the key into services.
    const cloudsvc::ServiceSwitch* sw = cloudsvc::findSwitch(sername);
    auto* c = new QCheckBox(sw ? QString::fromUtf8(sw->caption) : sername);
    c->setObjectName(sername);
    serviceChecks << c;
    connect(c, &QCheckBox::clicked, this, [this, c, sername] {
        // The coupon switch has its own handler, which also gets couponSetBtn; every other switch
        // goes through switchClicked.
        if (sername == QStringLiteral("微信优惠券"))
            cloudsvc::WxYouhuiChkClick(this, m_ctx.dm->ZConnection, c, couponSetBtn);
        else
            cloudsvc::switchClicked(this, m_ctx.dm->ZConnection, sername, c);
    });
    return c;
}

// The four payment switches work like the value-added ones on the advanced page. Both apply
// buttons open the same upload page, and settingSheetShow enables them only when an admin site is
// configured.
QWidget* TsettingSheet::buildPay()
{
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    for (const char* name : {"微信支付", "支付宝支付", "微信转账", "支付宝转账"})
        l->addWidget(serviceCheck(QString::fromUtf8(name)));
    wxPayApplyBtn = ui::plainButton(QStringLiteral("申请开通微信支付"));
    aliPayApplyBtn = ui::plainButton(QStringLiteral("申请开通支付宝支付"));
    l->addWidget(ui::widgetRow({wxPayApplyBtn, aliPayApplyBtn}));
    l->addStretch();
    connect(wxPayApplyBtn, &QPushButton::clicked, this, &TsettingSheet::bsSkinButton6Click);
    connect(aliPayApplyBtn, &QPushButton::clicked, this, &TsettingSheet::bsSkinButton6Click);
    return page;
}

QWidget* TsettingSheet::buildMember()
{
    auto* page = new QWidget;
    auto* l = new QHBoxLayout(page);
    auto* left = new QGroupBox(QStringLiteral("卡类型设置"));
    auto* ll = new QVBoxLayout(left);
    mtypeGrid = new ui::FooterGrid;
    // Two visible columns, type and rate; each row's dis_id is held in Qt::UserRole of its first
    // item by loadGrids, not in a column.
    m_mtypeModel = new QStandardItemModel(0, 2, this);
    m_mtypeModel->setHorizontalHeaderLabels({QStringLiteral("卡类型"), QStringLiteral("折扣%")});
    mtypeGrid->setModel(m_mtypeModel);
    mtypeGrid->setEditMode(true);
    auto* addType = ui::plainButton(QStringLiteral("增加"));
    auto* delType = ui::plainButton(QStringLiteral("删除"));
    ll->addWidget(mtypeGrid);
    ll->addWidget(ui::widgetRow({addType, delType}));
    connect(addType, &QPushButton::clicked, this, [this] {
        // A new type is inserted with an empty name and a rate of 100. gridAdd then refetches the
        // grid, because the new row's key comes only from the table.
        gridAdd(m_mtypeModel, QStringLiteral("disrate"), QStringLiteral("insert into disrate(mtype,mrate) values('',100)"));
    });
    connect(delType, &QPushButton::clicked, this,
            [this] { gridDelete(mtypeGrid, m_mtypeModel, QStringLiteral("disrate"), QStringLiteral("dis_id")); });
    // Every cell change reaches gridEdited. Changes raised while loadGrids refills the model are
    // dropped there through m_loading.
    connect(m_mtypeModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        gridEdited(m_mtypeModel, QStringLiteral("disrate"), QStringLiteral("dis_id"),
                   {QStringLiteral("mtype"), QStringLiteral("mrate")}, item->row(), item->column());
    });

    auto* right = new QGroupBox(QStringLiteral("积分折扣设置"));
    auto* grid = new QFormLayout(right);
    discountPolicyChk = new QCheckBox(QStringLiteral("启用折扣对应积分政策"));
    grid->addRow(discountPolicyChk);
    grid->addRow(new QLabel(QStringLiteral("积分多少以上")), new QLabel(QStringLiteral("折扣率%")));
    const QStringList presets = {QStringLiteral("90"), QStringLiteral("80"), QStringLiteral("70"), QStringLiteral("60")};
    // Four fixed steps. The first rate edit takes 3 digits so it can hold 100, while the others
    // take 2, up to 99. The presets 90, 80, 70 and 60 are what loadSteps puts back into rows that
    // have no stored step.
    for (int i = 0; i < 4; ++i) {
        auto* p = digitsEdit(9, this);
        p->setObjectName(QStringLiteral("disEdit%1").arg(i + 1));
        auto* r = digitsEdit(i == 0 ? 3 : 2, this);
        r->setObjectName(QStringLiteral("disrate%1").arg(i + 1));
        r->setText(presets.at(i));
        disEdits << p;
        disrates << r;
        grid->addRow(QStringLiteral("%1：").arg(i + 1), ui::widgetRow({p, r}));
    }
    grid->addRow(new QLabel(QStringLiteral("提示：\r\n启用后，会员折扣以此政策为准。")));
    bsSkinSpeedButton10 = ui::plainButton(QStringLiteral("保存设置"));
    grid->addRow(bsSkinSpeedButton10);
    connect(bsSkinSpeedButton10, &QPushButton::clicked, this, &TsettingSheet::bsSkinSpeedButton10Click);
    l->addWidget(left);
    l->addWidget(right);
    return page;
}

QWidget* TsettingSheet::buildOther()
{
    auto* page = new QWidget;
    auto* l = new QHBoxLayout(page);
    auto* scale = new QGroupBox(QStringLiteral("电子称设置"));
    auto* form = new QFormLayout(scale);
    dianzichengCbx = new QComboBox;
    dianzichengCbx->addItems(
        {QStringLiteral("不使用电子秤"), QStringLiteral("使用标准13位重量码"), QStringLiteral("使用标准13位金额码")});
    biaozhiEdit = edit(2);
    // Digits and "." as typed (Backspace and the keys that type nothing keep their use); the save
    // wants two digits.
    biaozhiEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]{0,2}")), this));
    // The sheet's eventFilter takes the Enter keys of this edit.
    biaozhiEdit->installEventFilter(this);
    // These ranges only bound each position one by one. Order and overlap between the goods code,
    // integer and decimal parts are checked by checkScaleLayout when the layout is saved.
    shangpinSpin1 = spin(3, 8);
    shangpinSpin2 = spin(3, 10);
    zhengshuSpin1 = spin(5, 11);
    zhengshuSpin2 = spin(5, 13);
    xiaoshuSpin1 = spin(8, 13);
    xiaoshuSpin2 = spin(8, 13);
    const auto range = [](QSpinBox* a, QSpinBox* b) {
        return ui::widgetRow({a, new QLabel(QStringLiteral("至")), b, new QLabel(QStringLiteral("位"))});
    };
    form->addRow(dianzichengCbx);
    form->addRow(QStringLiteral("标识码:"), biaozhiEdit);
    form->addRow(QStringLiteral("商品码:"), range(shangpinSpin1, shangpinSpin2));
    form->addRow(QStringLiteral("整数码:"), range(zhengshuSpin1, zhengshuSpin2));
    form->addRow(QStringLiteral("小数码:"), range(xiaoshuSpin1, xiaoshuSpin2));
    bsSkinButton2 = ui::plainButton(QStringLiteral("保 存"));
    form->addRow(bsSkinButton2);
    connect(bsSkinButton2, &QPushButton::clicked, this, &TsettingSheet::bsSkinButton2Click);

    auto* classes = new QGroupBox(QStringLiteral("商品类别设置"));
    auto* cl = new QVBoxLayout(classes);
    classGrid = new ui::FooterGrid;
    m_classModel = new QStandardItemModel(0, 2, this);
    m_classModel->setHorizontalHeaderLabels({QStringLiteral("类别"), QStringLiteral("消费多少元积1分")});
    classGrid->setModel(m_classModel);
    classGrid->setEditMode(true);
    auto* addClass = ui::plainButton(QStringLiteral("增加"));
    auto* delClass = ui::plainButton(QStringLiteral("删除"));
    cl->addWidget(classGrid);
    cl->addWidget(ui::widgetRow({addClass, delClass}));
    connect(addClass, &QPushButton::clicked, this, [this] {
        // Only class_name is given, so the other columns of a new class take whatever the table
        // supplies.
        gridAdd(m_classModel, QStringLiteral("class"), QStringLiteral("insert into class(class_name) values('')"));
    });
    connect(delClass, &QPushButton::clicked, this,
            [this] { gridDelete(classGrid, m_classModel, QStringLiteral("class"), QStringLiteral("class_id")); });
    connect(m_classModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        gridEdited(m_classModel, QStringLiteral("class"), QStringLiteral("class_id"),
                   {QStringLiteral("class_name"), QStringLiteral("add_rate")}, item->row(), item->column());
    });
    l->addWidget(scale);
    l->addWidget(classes);
    return page;
}

QWidget* TsettingSheet::buildFunctions()
{
    functionPage = new QWidget;
    auto* l = new QVBoxLayout(functionPage);
    bsSkinSpeedButton5 = ui::plainButton(QStringLiteral("手工备份数据库"));
    bsSkinSpeedButton6 = ui::plainButton(QStringLiteral("从备份中恢复数据库"));
    bsSkinSpeedButton4 = ui::plainButton(QStringLiteral("数据初始化"));
    bsSkinSpeedButton8 = ui::plainButton(QStringLiteral("小票打印测试"));
    openPrintFileBtn = ui::plainButton(QStringLiteral("打开打印文件"));
    l->addWidget(ui::widgetRow({bsSkinSpeedButton5, bsSkinSpeedButton6, bsSkinSpeedButton4, bsSkinSpeedButton8, openPrintFileBtn}));
    initGroup = new QGroupBox(QStringLiteral("数据初始化"));
    auto* gl = new QVBoxLayout(initGroup);
    // One check box per initBoxes() entry, in the same order. The indices of the ticked boxes are
    // what initialiseData receives.
    for (const InitBox& b : initBoxes()) {
        auto* c = new QCheckBox(b.caption);
        initChecks << c;
        gl->addWidget(c);
    }
    bsSkinSpeedButton7 = ui::plainButton(QStringLiteral("开始数据初始化"));
    gl->addWidget(bsSkinSpeedButton7);
    // Hidden until the "数据初始化" button toggles it.
    initGroup->setVisible(false);
    l->addWidget(initGroup);
    l->addStretch();
    connect(bsSkinSpeedButton5, &QPushButton::clicked, this, &TsettingSheet::bsSkinSpeedButton5Click);
    connect(bsSkinSpeedButton6, &QPushButton::clicked, this, &TsettingSheet::bsSkinSpeedButton6Click);
    connect(bsSkinSpeedButton4, &QPushButton::clicked, this, &TsettingSheet::bsSkinSpeedButton4Click);
    connect(bsSkinSpeedButton7, &QPushButton::clicked, this, &TsettingSheet::bsSkinSpeedButton7Click);
    connect(bsSkinSpeedButton8, &QPushButton::clicked, this, &TsettingSheet::bsSkinSpeedButton8Click);
    connect(openPrintFileBtn, &QPushButton::clicked, this, &TsettingSheet::openPrintFileClick);
    return functionPage;
}

bool TsettingSheet::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the flag edit moves to the first goods-code position.
    if (watched == biaozhiEdit && event->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            shangpinSpin1->setFocus();
            // Returning true consumes the key, so the edit does not also handle it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The database reads share one try block. The first failure skips the remaining reads and shows
// one error, but the scale layout is still loaded, because it comes from cash.ini and not from the
// database.
void TsettingSheet::settingSheetShow()
{
    try {
        loadFields();
        loadSteps();
        loadGrids();
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取设置"), e));
    }
    const ScaleLayout s = loadScaleLayout(appPath() + QStringLiteral("cash.ini"));
    // A stored choice outside 0..2 is clamped, so 5 shows as index 2 and -1 shows as index 0.
    dianzichengCbx->setCurrentIndex(qBound(0, s.dianzicheng, 2));
    biaozhiEdit->setText(s.biaozhi);
    shangpinSpin1->setValue(s.shangpin1);
    shangpinSpin2->setValue(s.shangpin2);
    zhengshuSpin1->setValue(s.zhengshu1);
    zhengshuSpin2->setValue(s.zhengshu2);
    xiaoshuSpin1->setValue(s.xiaoshu1);
    xiaoshuSpin2->setValue(s.xiaoshu2);
    // Each refill returns to the first tab. Callers that want another tab select it after this
    // call.
    tabs->setCurrentIndex(0);

    // The pay apply buttons stay disabled without an admin site, matching the early return in
    // bsSkinButton6Click.
    const bool site = !cloud::settings().adminSite.isEmpty();
    wxPayApplyBtn->setEnabled(site);
    aliPayApplyBtn->setEnabled(site);
}

// Passes the page-shown notice on to the WeChat tab and the member card QR widget, whose own code
// decides what to load.
void TsettingSheet::weChatShow()
{
    wxTab->pageShown();
    memberCardQr->pageShown();
}

void TsettingSheet::loadFields()
{
    store::TDM& dm = *m_ctx.dm;
    dm.openShopInfo();
    dm.openSetting();
    const db::Query& shop = dm.shopInfo;
    const db::Query& set = dm.settingTbl;
    shopNameEdit->setText(shop.text(QStringLiteral("shop_name")));
    printTitleEdit->setText(shop.text(QStringLiteral("print_title")));
    welcomeEdit->setText(shop.text(QStringLiteral("welcome_str")));
    telEdit->setText(shop.text(QStringLiteral("tel")));
    // The file's lines are joined with '\n', the same separator bsSkinButton3Click splits on when
    // saving.
    usertxt->setPlainText(textfile::readLines(appPath() + QStringLiteral("小票自定义.txt")).join(QLatin1Char('\n')));

    bool ok = false;
    // backup_every is read as trimmed text. Anything that is not 0, 1 or 2, such as "3" or an
    // empty value, shows as daily (index 0).
    const int every = set.text(QStringLiteral("backup_every")).trimmed().toInt(&ok);
    bakupeveryCbx->setCurrentIndex(ok && every >= 0 && every <= 2 ? every : 0);
    // A NULL rate shows as an empty edit, matching the save, which stores an empty edit as NULL.
    addRateEdit->setText(set.isNull(QStringLiteral("add_rate")) ? QString() : QString::number(set.integer(QStringLiteral("add_rate"))));
    zeromsgChk->setChecked(set.integer(QStringLiteral("zeromsg")) != 0);
    lowWarningEdit->setText(set.isNull(QStringLiteral("low_warning")) ? QString()
                                                                     : QString::number(set.integer(QStringLiteral("low_warning"))));
    runchk->setChecked(set.integer(QStringLiteral("autorun")) != 0);
    viewneedpswChk->setChecked(shop.integer(QStringLiteral("needpsw")) != 0);
    // The view password is never shown: the edit starts empty, the hint says whether one is set.
    ViewpswEdit->clear();
    ViewpswEdit->setPlaceholderText(QStringLiteral("不修改请留空"));
    viewpswHint->setText(shop.text(QStringLiteral("viewpsw")).isEmpty() ? QStringLiteral("（尚未设置密码）")
                                                                        : QStringLiteral("（已设置密码）"));
    // The password edit and its hint are shown only while the password switch is ticked;
    // viewneedpswChkClick keeps them in step afterwards.
    ViewpswEdit->setVisible(viewneedpswChk->isChecked());
    viewpswHint->setVisible(viewneedpswChk->isChecked());
    currencyEdit->setText(set.text(QStringLiteral("scurrency")));
    discountSpin->setValue(int(shop.integer(QStringLiteral("discount"))));
    discountPolicyChk->setChecked(set.integer(QStringLiteral("discount_policy")) != 0);

    // One query is reused for every switch, reopened each time with that switch's name.
    db::Query q(dm.ZConnection);
    for (QCheckBox* c : serviceChecks) {
        db::OpenReadOnlySQL(q, QStringLiteral("select isuse from services where sername=:n"),
                            {{QStringLiteral(":n"), c->objectName()}});
        // A switch is ticked only when its service row exists and isuse is -1. A missing row or
        // any other value, such as 1, leaves it unticked.
        c->setChecked(!q.isEmpty() && q.integer(QStringLiteral("isuse")) == -1);
        if (c->objectName() == QStringLiteral("微信优惠券"))
            couponSetBtn->setVisible(c->isChecked());
    }
}

// Steps are read in rowid order, the order in which saveDiscountSteps stores them. Only the first
// four rows fill the edits.
void TsettingSheet::loadSteps()
{
    db::Query q(m_ctx.dm->ZConnection);
    db::OpenQuerySQL(q, QStringLiteral("select jifen,discount_rate from discount order by rowid"));
    const QStringList presets = {QStringLiteral("90"), QStringLiteral("80"), QStringLiteral("70"), QStringLiteral("60")};
    int i = 0;
    for (q.first(); !q.eof() && i < 4; q.next(), ++i) {
        disEdits[i]->setText(q.text(QStringLiteral("jifen")));
        disrates[i]->setText(q.text(QStringLiteral("discount_rate")));
    }
    // Rows with no stored step get empty points and their preset rate. For example, two stored
    // steps leave row 3 at empty/70 and row 4 at empty/60.
    for (; i < 4; ++i) {
        disEdits[i]->clear();
        disrates[i]->setText(presets.at(i));
    }
}

// The first selected column is the row key, kept in Qt::UserRole of the first visible item, and
// the remaining columns become the cells. For disrate that gives mtype and mrate, under a hidden
// dis_id.
void TsettingSheet::loadGrids()
{
    // While this is set, gridEdited ignores item changes, so refilling a model writes nothing
    // back.
    m_loading = true;
    const auto fill = [this](QStandardItemModel* model, const QString& sql) {
        model->removeRows(0, model->rowCount());
        db::Query q(m_ctx.dm->ZConnection);
        db::OpenQuerySQL(q, sql);
        for (q.first(); !q.eof(); q.next()) {
            QList<QStandardItem*> items;
            for (int c = 1; c < q.columns().size(); ++c)
                items << new QStandardItem(q.value(c).toString());
            items.first()->setData(q.value(0), Qt::UserRole);
            model->appendRow(items);
        }
    };
    fill(m_mtypeModel, QStringLiteral("select dis_id,mtype,mrate from disrate order by dis_id"));
    fill(m_classModel, QStringLiteral("select class_id,class_name,add_rate from class order by class_id"));
    m_loading = false;
}

// fields maps the visible column to the table column. Column 0 is the name and column 1 is the
// number, and r is the model row that holds the key.
void TsettingSheet::gridEdited(QStandardItemModel* model, const QString& table, const QString& keyField,
                               const QStringList& fields, int r, int column)
{
    // Changes made during a refill, or in a column with no table column, are not stored.
    if (m_loading || column < 0 || column >= fields.size())
        return;
    const qint64 id = model->item(r, 0)->data(Qt::UserRole).toLongLong();
    QString text = model->item(r, column)->text().trimmed();
    QVariant value = text;
    // Only column 1 is numeric. An empty cell stores NULL, and " 85 " is trimmed and stored as 85.
    // Anything else, such as "8.5", is refused, and the grid is refetched so the cell shows its
    // stored value again.
    if (column == 1) {
        // The second column holds a whole number.
        if (!text.isEmpty() && !isDigits(text)) {
            msg::warning(this, QStringLiteral("请输入整数"));
            loadGrids();
            return;
        }
        value = text.isEmpty() ? QVariant() : QVariant(text.toLongLong());
        // A card type's rate becomes the discount of the members given that type.
        int rate = 100;
        // A card type's rate must also pass members::ParseDiscount; otherwise its warning is shown
        // and the stored value is restored.
        if (table == QLatin1String("disrate") && !members::ParseDiscount(text, &rate)) {
            msg::warning(this, QString::fromUtf8(members::kBadDiscountText));
            loadGrids();
            return;
        }
    }
    try {
        db::Query q(m_ctx.dm->ZConnection);
        // Table and column names come from this page, never from the user.
        db::ExecQuerySQL(q, QStringLiteral("update %1 set %2=:v where %3=:id").arg(table, fields.at(column), keyField),
                         {{QStringLiteral(":v"), value}, {QStringLiteral(":id"), id}});
        // The data module is reopened after each stored change, as gridAdd and gridDelete also do.
        m_ctx.dm->opendatabase();
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("保存设置"), e));
        // On a failed write the grid is refetched, so it shows what the table actually holds.
        loadGrids();
    }
}

void TsettingSheet::gridAdd(QStandardItemModel* model, const QString& table, const QString& insertSql)
{
    Q_UNUSED(model);
    Q_UNUSED(table);
    try {
        db::Query q(m_ctx.dm->ZConnection);
        db::ExecQuerySQL(q, insertSql);
        // Refetch first, because the new row's key exists only in the table until loadGrids copies
        // it into Qt::UserRole.
        loadGrids();
        m_ctx.dm->opendatabase();
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("保存设置"), e));
    }
}

void TsettingSheet::gridDelete(ui::FooterGrid* grid, QStandardItemModel* model, const QString& table, const QString& keyField)
{
    // Nothing is deleted without a current row. The confirmation names the row's first cell, which
    // is the type or class name.
    const int r = grid->currentRow();
    if (r < 0 || r >= model->rowCount())
        return;
    if (!msg::ask(this, QStringLiteral("是否确认删除“%1”？").arg(model->item(r, 0)->text())))
        return;
    try {
        db::Query q(m_ctx.dm->ZConnection);
        // The row is deleted by the key held in Qt::UserRole, not by the shown name, so rows with
        // the same name are told apart.
        db::ExecQuerySQL(q, QStringLiteral("delete from %1 where %2=:id").arg(table, keyField),
                         {{QStringLiteral(":id"), model->item(r, 0)->data(Qt::UserRole)}});
        loadGrids();
        m_ctx.dm->opendatabase();
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("删除设置"), e));
    }
}

void TsettingSheet::bsSkinButton3Click()
{
    BasicSettings s;
    s.shopName = shopNameEdit->text();
    s.printTitle = printTitleEdit->text();
    s.welcome = welcomeEdit->text();
    s.tel = telEdit->text();
    const QString memo = usertxt->toPlainText();
    // An empty memo gives no lines at all rather than one empty line. Otherwise "a\nb" gives two
    // lines, "a" and "b".
    s.receiptLines = memo.isEmpty() ? QStringList() : memo.split(QLatin1Char('\n'));
    const SaveResult r = saveBasicSettings(m_ctx.dm->ZConnection, appPath(), s);
    if (!r.ok) {
        // Only the message "保存失败" is shown as an error. Other refusals, such as a missing shop
        // name or phone, are shown as warnings.
        if (r.message == QStringLiteral("保存失败"))
            msg::error(this, r.message);
        else
            msg::warning(this, r.message);
        return;
    }
    msg::info(this, QStringLiteral("保存成功，收银台需要下一次启动才能应用本次改动。"));
    // The page is refilled from the store, so it shows exactly what was stored.
    settingSheetShow();
}

void TsettingSheet::bsSkinButton5Click()
{
    AdvancedSettings s;
    s.addRate = addRateEdit->text();
    s.zeroMsg = zeromsgChk->isChecked();
    s.lowWarning = lowWarningEdit->text();
    s.autorun = runchk->isChecked();
    s.needPsw = viewneedpswChk->isChecked();
    s.viewPsw = ViewpswEdit->text();
    s.currency = currencyEdit->text();
    s.minDiscount = discountSpin->value();
    const SaveResult r = saveAdvancedSettings(m_ctx.dm->ZConnection, s);
    if (!r.ok) {
        msg::error(this, r.message);
        return;
    }
    msg::info(this, QStringLiteral("保存成功"));
    // The refill clears the password edit and jumps to tab 0, so the advanced tab is selected
    // again afterwards.
    settingSheetShow();
    tabs->setCurrentIndex(1);
}

// The backup rule is stored as soon as it is chosen, without the save button. The setting query is
// then reopened so it carries the new value.
void TsettingSheet::bakupeveryCbxCloseUp()
{
    try {
        saveBackupEvery(m_ctx.dm->ZConnection, bakupeveryCbx->currentIndex());
        m_ctx.dm->openSetting();
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("保存自动备份设置"), e));
    }
}

void TsettingSheet::runchkClick()
{
    const bool on = runchk->isChecked();
    // The autostart entry points at appPath + "cash". When setAutorun refuses, it has changed
    // neither the entry nor `autorun`, so the tick is put back to match.
    const SaveResult r = setAutorun(m_ctx.dm->ZConnection, appPath() + QStringLiteral("cash"), on);
    if (!r.ok) {
        runchk->setChecked(!on);
        msg::warning(this, r.message);
    }
}

void TsettingSheet::viewneedpswChkClick()
{
    ViewpswEdit->setVisible(viewneedpswChk->isChecked());
    viewpswHint->setVisible(viewneedpswChk->isChecked());
}

// All four rows are passed as typed, empty ones included; saveDiscountSteps decides which rows
// count as filled and needs at least one.
void TsettingSheet::bsSkinSpeedButton10Click()
{
    QStringList points, rates;
    for (int i = 0; i < 4; ++i) {
        points << disEdits[i]->text();
        rates << disrates[i]->text();
    }
    const SaveResult r = saveDiscountSteps(m_ctx.dm->ZConnection, points, rates, discountPolicyChk->isChecked());
    if (!r.ok) {
        msg::warning(this, r.message);
        return;
    }
    // The steps are already committed at this point. A failure while reopening the data module is
    // not reported and does not turn the save into an error.
    try {
        m_ctx.dm->opendatabase();
    } catch (const db::DbError&) {
    }
    msg::info(this, QStringLiteral("设置保存成功"));
}

// All checks happen in saveScaleLayout. A refused layout leaves cash.ini untouched and the fields
// as typed.
void TsettingSheet::bsSkinButton2Click()
{
    ScaleLayout l;
    l.dianzicheng = dianzichengCbx->currentIndex();
    l.biaozhi = biaozhiEdit->text();
    l.shangpin1 = shangpinSpin1->value();
    l.shangpin2 = shangpinSpin2->value();
    l.zhengshu1 = zhengshuSpin1->value();
    l.zhengshu2 = zhengshuSpin2->value();
    l.xiaoshu1 = xiaoshuSpin1->value();
    l.xiaoshu2 = xiaoshuSpin2->value();
    const SaveResult r = saveScaleLayout(appPath() + QStringLiteral("cash.ini"), l);
    if (!r.ok) {
        msg::warning(this, r.message);
        return;
    }
    msg::info(this, QStringLiteral("保存成功，收银台需要下一次启动才能应用本次改动。"));
}

// Disabling the whole function page keeps its buttons from starting a second task while one runs.
// m_busy also makes each task handler return at once.
void TsettingSheet::setBusy(bool on)
{
    m_busy = on;
    functionPage->setEnabled(!on);
    if (on)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void TsettingSheet::bsSkinSpeedButton5Click()
{
    if (m_busy)
        return;
    msg::FileRequest req;
    req.save = true;
    req.caption = QStringLiteral("数据库备份");
    // Backups are offered in the backup folder under the program path.
    req.folder = appPath() + QString::fromUtf8(store::kBackupFolder);
    // A folder that does not exist would open the dialog in the program folder with the folder's
    // name as the suggested file.
    QDir().mkpath(req.folder);
    // The suggested name is "手工备份-" plus today's date as yyyy-MM-dd, with the ".nBAK" suffix.
    req.fileName = QStringLiteral("手工备份-") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".nBAK");
    req.filter = QStringLiteral("备份文件 (*.nBAK)");
    req.defaultSuffix = QStringLiteral("nBAK");
    const QString target = msg::chooseFile(this, req);
    if (target.isEmpty())
        return;
    setBusy(true);
    // The path and key are copied before the task starts, so the worker lambda uses no member of
    // the sheet.
    const QString dbPath = m_ctx.dm->dbPath();
    const QByteArray k = key();
    cloud::RunTask(this, [dbPath, k, target] { return backupDatabaseTo(dbPath, k, target); },
                   [this](const MaintenanceResult& r) {
                       // The busy state is cleared before any message box, and maintenanceDone is
                       // emitted whether the backup worked or not.
                       setBusy(false);
                       if (r.ok)
                           msg::info(this, QStringLiteral("数据库备份成功！"));
                       else
                           msg::error(this, QStringLiteral("复制备份数据库时发生错误\n") + r.message);
                       emit maintenanceDone();
                   });
}

void TsettingSheet::bsSkinSpeedButton6Click()
{
    if (m_busy)
        return;
    msg::Request ask;
    ask.icon = msg::Icon::Information;
    ask.buttons = msg::Buttons::OkCancel;
    ask.caption = QStringLiteral("提示");
    ask.text = QStringLiteral("进行数据恢复之前，请先确定收银台已关闭！一个备份文件已包含所有数据，不必依次恢复每个备份文件。");
    if (msg::show(this, ask) != msg::Answer::Ok)
        return;
    msg::FileRequest req;
    req.caption = QStringLiteral("打开备份文件");
    req.folder = appPath() + QString::fromUtf8(store::kBackupFolder);
    req.filter = QStringLiteral("备份文件 (*.nBAK *.sbak);;数据库文件 (db.dat dat.db)");
    req.defaultSuffix = QStringLiteral("nBAK");
    const QString source = msg::chooseFile(this, req);
    if (source.isEmpty())
        return;
    const QString failed = QStringLiteral("恢复出错，请重新尝试操作！\n");
    // Shared by the worker, the completion lambda and m_replacement. The member keeps it alive
    // while the task runs.
    auto replacement = std::make_shared<store::DatabaseReplacement>(appPath());
    // If begin() fails, nothing has started, so the page is not set busy and no task runs.
    if (!replacement->begin()) {
        msg::error(this, failed + replacement->message());
        return;
    }
    m_replacement = replacement;
    setBusy(true);
    cloud::RunTask(this, [replacement, source] { return replacement->prepare(source); },
                   [this, replacement, failed](bool prepared) {
                       bool swapped = false;
                       if (prepared) {
                           store::TDM& dm = *m_ctx.dm;
                           // Inside the swap, the other connections are closed, the WAL is
                           // checkpointed into the main file and truncated, and the data module is
                           // destroyed. The database file is therefore closed before it is
                           // replaced. A failed checkpoint does not stop the swap.
                           swapped = replacement->swap([this, &dm] {
                               if (m_ctx.closeOtherConnections)
                                   m_ctx.closeOtherConnections();
                               try {
                                   dm.ZConnection.execScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
                               } catch (const db::DbError&) {
                               }
                               dm.DataModuleDestroy();
                           });
                       }
                       // The message is taken before end(), and the error text uses it when
                       // prepare or the swap fails.
                       const QString message = replacement->message();
                       replacement->end();
                       m_replacement.reset();
                       // Once prepare has succeeded, the data module is recreated and the page
                       // refilled whether or not the swap went through.
                       if (prepared)
                           afterFileChange();
                       setBusy(false);
                       if (swapped)
                           msg::info(this, QStringLiteral("数据库恢复成功！"));
                       else
                           msg::error(this, failed + message);
                       emit maintenanceDone();
                   });
}

void TsettingSheet::afterFileChange()
{
    store::TDM& dm = *m_ctx.dm;
    QString error;
    // If the database cannot be opened, only the error is shown, and the program values and the
    // page are left as they were.
    if (dm.DataModuleCreate(&error) != store::TDM::OpenResult::Ok) {
        msg::error(this, error);
        return;
    }
    if (m_ctx.reloadProgramValues)
        m_ctx.reloadProgramValues();
    settingSheetShow();
    // After a restore the function tab stays current, even though settingSheetShow has just
    // selected tab 0.
    tabs->setCurrentWidget(functionPage);
}

void TsettingSheet::bsSkinSpeedButton4Click() { initGroup->setVisible(!initGroup->isVisible()); }

void TsettingSheet::bsSkinSpeedButton7Click()
{
    if (m_busy)
        return;
    QList<int> ticked;
    QStringList names;
    // The indices of the ticked boxes follow initBoxes() order. Their captions are listed in the
    // confirmation, joined with "、".
    for (int i = 0; i < initChecks.size(); ++i)
        if (initChecks[i]->isChecked()) {
            ticked << i;
            names << initChecks[i]->text();
        }
    // With nothing ticked, the click does nothing and no confirmation is shown.
    if (ticked.isEmpty())
        return;
    if (!msg::ask(this, QStringLiteral("确定要%1吗？\n初始化之前会先备份数据库。").arg(names.join(QStringLiteral("、")))))
        return;
    setBusy(true);
    const QString app = appPath();
    const QByteArray k = key();
    cloud::RunTask(this, [app, k, ticked] { return initialiseData(app, k, ticked); },
                   [this](const MaintenanceResult& r) {
                       setBusy(false);
                       if (!r.ok) {
                           msg::error(this, r.message);
                           emit maintenanceDone();
                           return;
                       }
                       // Each step's own message is shown in turn, then one closing notice.
                       for (const QString& m : r.done)
                           msg::info(this, m);
                       initGroup->setVisible(false);
                       msg::info(this, QStringLiteral("已按照要求完成数据初始化"));
                       // A failure while reopening the data module is not reported here; the
                       // program values and the page are reloaded either way.
                       try {
                           m_ctx.dm->opendatabase();
                       } catch (const db::DbError&) {
                       }
                       if (m_ctx.reloadProgramValues)
                           m_ctx.reloadProgramValues();
                       settingSheetShow();
                       tabs->setCurrentWidget(functionPage);
                       emit maintenanceDone();
                   });
}

void TsettingSheet::bsSkinSpeedButton8Click()
{
    // The current user is empty when the context gives no currentUser callback.
    const MaintenanceResult r = printTest(appPath(), m_ctx.currentUser ? m_ctx.currentUser() : QString());
    if (!r.ok)
        msg::warning(this, r.message);
}

void TsettingSheet::openPrintFileClick()
{
    // The file written by the print test; until a test has run there is nothing to open.
    const QString file = appPath() + QStringLiteral("打印测试.txt");
    if (!QFileInfo::exists(file)) {
        msg::warning(this, QStringLiteral("还没有打印文件，请先进行小票打印测试"));
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

// Both apply buttons come here. The address is the admin site plus "/admin/upload.php", opened in
// the program through openPage when it is set, otherwise with the system's handler for URLs.
void TsettingSheet::bsSkinButton6Click()
{
    const QString site = cloud::settings().adminSite;
    if (site.isEmpty())
        return;
    const QString address = site + QStringLiteral("/admin/upload.php");
    if (m_ctx.openPage)
        m_ctx.openPage(address);
    else
        QDesktopServices::openUrl(QUrl(address));
}

}  // namespace tl::bo
