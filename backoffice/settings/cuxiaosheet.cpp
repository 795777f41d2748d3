/*
 * Builds the promotion settings page with three tabs: basic rules, coupons and special-priced
 * goods. loadRules copies the stored PromotionRules into the widgets, and saveClick gathers them
 * all back and shows the refusal text that savePromotionRules returns, if there is one. The
 * special-price grid is rebuilt from the tejiagoods table when its tab becomes current and again
 * after a price edit, a uniform discount or a delete. The m_loading flag silences the model's
 * itemChanged handler during a rebuild, so only a user's edit of the TPrice column reaches
 * priceEdited. All database work runs through m_ctx.conn on the calling thread.
 */
#include "backoffice/settings/cuxiaosheet.h"

#include "backoffice/goods/tejiaprices.h"
#include "backoffice/settings/promotions.h"
#include "common/cellformat.h"
#include "common/footergrid.h"
#include "common/formrow.h"
#include "common/msgbox.h"
#include "common/numberedit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tl::bo {

namespace {

// Model column order. It is the query's select list shifted by one, because query column 0 is
// goods_id; Columns is the count, 7.
enum Col { Barcode, Name, Guige, Amount, Price, Cost, TPrice, Columns };

// A digits-only edit of at most 9 characters. The pattern \d* also accepts empty text, and the
// validator is parented to `parent` rather than to the edit.
QLineEdit* wholeEdit(QObject* parent)
{
    auto* e = new QLineEdit;
    e->setMaxLength(9);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), parent));
    return e;
}

// Starts at today, so a holiday date that loadRules finds invalid leaves today in place.
QDateEdit* dateEdit()
{
    auto* d = new QDateEdit;
    d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    d->setCalendarPopup(true);
    d->setDate(QDate::currentDate());
    return d;
}

}  // namespace

TcuxiaoSheet::TcuxiaoSheet(const PromotionsContext& context, QWidget* parent) : QWidget(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("cuxiaoSheet"));
    auto* layout = new QVBoxLayout(this);
    tabs = new QTabWidget;

    auto* basic = new QWidget;
    auto* bl = new QVBoxLayout(basic);
    holidayChk = new QCheckBox(QStringLiteral("节假日积分加倍"));
    holidayFrom = dateEdit();
    holidayTo = dateEdit();
    bl->addWidget(ui::widgetRow({holidayChk, new QLabel(QStringLiteral("节假日：")), holidayFrom, new QLabel(QStringLiteral("至")), holidayTo}));
    birthChk = new QCheckBox(QStringLiteral("会员生日积分加倍"));
    bl->addWidget(birthChk);
    jf2rechargeChk = new QCheckBox(QStringLiteral("积分抵现金"));
    jfEdit = wholeEdit(this);
    convertBtn = new QPushButton(QStringLiteral("转换"));
    convertBtn->setEnabled(false);
    jfPanel = ui::widgetRow({new QLabel(QStringLiteral("每")), jfEdit, new QLabel(QStringLiteral("个积分兑换1元并充值到会员卡")), convertBtn});
    bl->addWidget(ui::widgetRow({jf2rechargeChk, jfPanel}));
    manjianChk = new QCheckBox(QStringLiteral("启用“满减”优惠"));
    manEdit = wholeEdit(this);
    jianEdit = wholeEdit(this);
    // Whole yuan, within the amount cap the till prices a sale to.
    ui::NumberRule yuan;
    yuan.max = 99999999;
    yuan.decimals = 0;
    // Both edits also carry the 9-digit validator from wholeEdit.
    for (QLineEdit* e : {manEdit, jianEdit})
        ui::limitNumber(e, yuan);
    manjianexChk = new QCheckBox(QStringLiteral("特价商品除外）"));
    manjianPanel = ui::widgetRow({new QLabel(QStringLiteral("消费满")), manEdit, new QLabel(QStringLiteral("元(")), manjianexChk,
                        new QLabel(QStringLiteral("元减")), jianEdit});
    bl->addWidget(ui::widgetRow({manjianChk, manjianPanel}));
    alldiscountChk = new QCheckBox(QStringLiteral("全场折扣"));
    allzhekouSpin = new QDoubleSpinBox;
    allzhekouSpin->setDecimals(1);
    // Accepts 1.0 to 10.0 with one decimal, stepping 1.0 per arrow click.
    allzhekouSpin->setRange(1.0, 10.0);
    allzhekouSpin->setSingleStep(1.0);
    alldiscountexChk = new QCheckBox(QStringLiteral("特价商品除外"));
    disdisChk = new QCheckBox(QStringLiteral("会员允许折上折）"));
    bl->addWidget(ui::widgetRow({alldiscountChk, allzhekouSpin, new QLabel(QStringLiteral("折 (")), alldiscountexChk, disdisChk}));
    bl->addStretch();
    tabs->addTab(basic, QStringLiteral("基本设置"));

    auto* coupons = new QWidget;
    auto* cl = new QVBoxLayout(coupons);
    couponChk = new QCheckBox(QStringLiteral("启用优惠券"));
    cl->addWidget(couponChk);
    cl->addStretch();
    tabs->addTab(coupons, QStringLiteral("优惠券"));

    auto* special = new QWidget;
    auto* sl = new QVBoxLayout(special);
    zhekouSpin = new QSpinBox;
    // Accepts 10 to 100 in steps of 10 with 80 preset; applyClick passes the value on unchanged.
    zhekouSpin->setRange(10, 100);
    zhekouSpin->setSingleStep(10);
    zhekouSpin->setValue(80);
    applyBtn = new QPushButton(QStringLiteral("应用"));
    deleteBtn = new QPushButton(QStringLiteral("删除选中数据"));
    sl->addWidget(ui::widgetRow({new QLabel(QStringLiteral("统一折扣：")), zhekouSpin, applyBtn, deleteBtn}));
    tejiaGrid = new ui::FooterGrid;
    // The model is parented to the sheet, and it owns every item appended to it.
    m_model = new QStandardItemModel(0, Columns, this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("条码"), QStringLiteral("名称"), QStringLiteral("规格"),
                                        QStringLiteral("库存"), QStringLiteral("原价"), QStringLiteral("进价"),
                                        QStringLiteral("特价")});
    tejiaGrid->setModel(m_model);
    tejiaGrid->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tejiaGrid->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Any key starts an edit, but loadSpecialPrices makes only the TPrice items editable, so the
    // other columns stay read-only.
    tejiaGrid->view()->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                       | QAbstractItemView::AnyKeyPressed);
    sl->addWidget(tejiaGrid);
    tabs->addTab(special, QStringLiteral("特价商品"));

    saveBtn = new QPushButton(QStringLiteral("保 存"));
    layout->addWidget(tabs);
    layout->addWidget(ui::widgetRow({saveBtn}));

    // manjianexChk, alldiscountChk, alldiscountexChk and disdisChk change no panel, yet they still
    // trigger updatePanels.
    for (QCheckBox* c : {jf2rechargeChk, manjianChk, manjianexChk, alldiscountChk, alldiscountexChk, disdisChk})
        connect(c, &QCheckBox::clicked, this, &TcuxiaoSheet::updatePanels);
    connect(saveBtn, &QPushButton::clicked, this, &TcuxiaoSheet::saveClick);
    connect(applyBtn, &QPushButton::clicked, this, &TcuxiaoSheet::applyClick);
    connect(deleteBtn, &QPushButton::clicked, this, &TcuxiaoSheet::deleteClick);
    // setData during a rebuild also emits itemChanged; without the m_loading check, loaded prices
    // would be written straight back.
    connect(m_model, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        if (!m_loading && item->column() == TPrice)
            priceEdited(item->row());
    });
    // The tab is found by its title, so this text must match the title given to addTab above.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int i) {
        if (tabs->tabText(i) == QStringLiteral("特价商品"))
            loadSpecialPrices();
    });
}

// The goods id sits under Qt::UserRole of column 0; r must be an existing row, or item() returns
// null.
qint64 TcuxiaoSheet::goodsIdAt(int r) const { return m_model->item(r, 0)->data(Qt::UserRole).toLongLong(); }

// If loadRules throws, the special prices are not loaded either; loadSpecialPrices catches its own
// errors.
void TcuxiaoSheet::cuxiaoSheetShow()
{
    try {
        loadRules();
        loadSpecialPrices();
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取促销设置"), e));
    }
}

// A DbError from here propagates to the caller. A stored date that is invalid keeps whatever the
// picker already shows.
void TcuxiaoSheet::loadRules()
{
    const PromotionRules r = loadPromotionRules(*m_ctx.conn);
    holidayChk->setChecked(r.holidayDouble);
    if (r.holidayFrom.isValid())
        holidayFrom->setDate(r.holidayFrom);
    if (r.holidayTo.isValid())
        holidayTo->setDate(r.holidayTo);
    birthChk->setChecked(r.birthDouble);
    jf2rechargeChk->setChecked(r.jf2recharge);
    jfEdit->setText(r.jf);
    manjianChk->setChecked(r.manjian);
    manEdit->setText(r.man);
    jianEdit->setText(r.jian);
    manjianexChk->setChecked(r.manjianEx);
    alldiscountChk->setChecked(r.allDiscount);
    allzhekouSpin->setValue(r.allZhekou);
    alldiscountexChk->setChecked(r.allDiscountEx);
    disdisChk->setChecked(r.disdis);
    couponChk->setChecked(r.coupon);
    // setChecked does not emit clicked, so the panels have to be refreshed by hand after loading.
    updatePanels();
}

void TcuxiaoSheet::updatePanels()
{
    jfPanel->setEnabled(jf2rechargeChk->isChecked());
    convertBtn->setEnabled(false);
    manjianPanel->setEnabled(manjianChk->isChecked());
}

void TcuxiaoSheet::saveClick()
{
    PromotionRules r;
    r.holidayDouble = holidayChk->isChecked();
    r.holidayFrom = holidayFrom->date();
    r.holidayTo = holidayTo->date();
    r.birthDouble = birthChk->isChecked();
    r.jf2recharge = jf2rechargeChk->isChecked();
    r.jf = jfEdit->text();
    r.manjian = manjianChk->isChecked();
    r.man = manEdit->text();
    r.jian = jianEdit->text();
    r.manjianEx = manjianexChk->isChecked();
    r.allDiscount = alldiscountChk->isChecked();
    r.allZhekou = allzhekouSpin->value();
    r.allDiscountEx = alldiscountexChk->isChecked();
    r.disdis = disdisChk->isChecked();
    r.coupon = couponChk->isChecked();
    // When the returned text is non-empty it is the reason for refusal; it is shown instead of the
    // success message.
    const QString refused = savePromotionRules(*m_ctx.conn, r);
    if (!refused.isEmpty()) {
        msg::warning(this, refused);
        return;
    }
    msg::info(this, QStringLiteral("保存成功，收银台需要下一次启动才能应用本次改动。"));
}

// After the rebuild, the row whose goods id equals keepGoodsId is selected again, which keeps the
// user's place after an edit.
void TcuxiaoSheet::loadSpecialPrices(qint64 keepGoodsId)
{
    m_loading = true;
    m_model->removeRows(0, m_model->rowCount());
    // If the currencySign callback is unset, the ￥ sign is used.
    const QString sign = m_ctx.currencySign ? m_ctx.currencySign() : QStringLiteral("￥");
    ui::ColumnFormat money;
    money.kind = ui::ColumnKind::Money;
    money.decimals = 2;
    money.prefix = sign;
    ui::ColumnFormat number;
    number.kind = ui::ColumnKind::Number;
    for (int c : {Price, Cost, TPrice})
        tejiaGrid->setColumnFormat(c, money);
    tejiaGrid->setColumnFormat(Amount, number);
    int keepRow = -1;
    try {
        db::Query q(*m_ctx.conn);
        db::OpenQuerySQL(q, QStringLiteral("select goods_id,barcode,name,guige,amount,price,costprice,tprice from tejiagoods "
                                           "order by goods_id"));
        for (q.first(); !q.eof(); q.next()) {
            QList<QStandardItem*> items;
            // Query column c fills model column c-1. For example, c = 7 (tprice) fills column 6,
            // which is TPrice and the only editable item.
            for (int c = 1; c <= Columns; ++c) {
                auto* item = new QStandardItem;
                item->setData(q.value(c), Qt::EditRole);
                item->setEditable(c - 1 == TPrice);
                items << item;
            }
            items.first()->setData(q.value(0), Qt::UserRole);
            // rowCount() before appendRow is the index the new row will get.
            if (q.value(0).toLongLong() == keepGoodsId)
                keepRow = m_model->rowCount();
            m_model->appendRow(items);
        }
    } catch (const db::DbError& e) {
        // The flag is cleared before the dialog so later edits are not ignored; rows read before
        // the error stay in the grid.
        m_loading = false;
        msg::error(this, db::failed(QStringLiteral("读取特价商品"), e));
        return;
    }
    // The cost column is shown only when fullRights is set and returns true; otherwise it is
    // hidden.
    tejiaGrid->setColumnHidden(Cost, !(m_ctx.fullRights && m_ctx.fullRights()));
    m_loading = false;
    if (keepRow >= 0)
        tejiaGrid->selectRow(keepRow);
}

void TcuxiaoSheet::priceEdited(int r)
{
    // This runs inside the model's itemChanged signal. The refill is therefore posted as a queued
    // call, because loadSpecialPrices removes every row, including the item being reported.
    const qint64 id = goodsIdAt(r);
    const QString text = m_model->item(r, TPrice)->data(Qt::EditRole).toString();
    try {
        const QString refused = setSpecialPrice(*m_ctx.conn, id, text);
        if (!refused.isEmpty())
            msg::warning(this, refused);
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("保存特价"), e));
    }
    // The edited row is shown again as stored.
    QMetaObject::invokeMethod(this, [this, id] { loadSpecialPrices(id); }, Qt::QueuedConnection);
}

// The grid is refilled whether or not the discount was saved, so it always shows what is stored.
void TcuxiaoSheet::applyClick()
{
    try {
        applyUniformDiscount(*m_ctx.conn, zhekouSpin->value());
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("保存促销设置"), e));
    }
    loadSpecialPrices();
}

// An unset requireFullRights means no check is made. Nothing happens when no row is selected or
// the user declines.
void TcuxiaoSheet::deleteClick()
{
    if (m_ctx.requireFullRights && !m_ctx.requireFullRights())
        return;
    const QModelIndexList selected = tejiaGrid->view()->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    if (!msg::ask(this, QStringLiteral("是否确认删除选中数据？")))
        return;
    QList<qint64> ids;
    // Ids are read before the refill, because the refill clears the model and the selected indexes
    // with it.
    for (const QModelIndex& i : selected)
        ids << goodsIdAt(i.row());
    try {
        deleteSpecialPrices(*m_ctx.conn, ids);
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("删除特价商品"), e));
    }
    loadSpecialPrices();
}

}  // namespace tl::bo
