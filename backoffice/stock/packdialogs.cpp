/*
 * Runs the three small goods-page dialogs. Pack split pairs a big pack with a small unit, restock
 * adds stock to one goods row, and sales history lists the order lines of one item. Each dialog
 * keeps a copy of StockContext for the connection, the currency sign and the change notice, and
 * passes its checks and writes to the functions in packs. The split dialog holds each side as a
 * PackSide in m_big and m_small. showBig and showSmall copy those into the public fields and
 * widgets. Each barcode edit looks up its side on editingFinished and remembers the last code, so
 * entering the same code again does nothing.
 */
#include "backoffice/stock/packdialogs.h"

#include "backoffice/goods/inputfilters.h"
#include "backoffice/stock/stocksync.h"
#include "common/msgbox.h"
#include "common/numbers.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tl::stock {

// ---- pack split ----

// The children go after this destructor; an edit losing the focus then must not reach a handler
// (a look-up, a status text) of a window that is half gone.
TchailingForm::~TchailingForm()
{
    // Removes every editingFinished link the constructor made: the two barcode edits and the three
    // small-side edits.
    for (QLineEdit* e : {barcode1Edit, barcode2Edit, bsSkinEdit1, bsSkinEdit2, bsSkinEdit3})
        disconnect(e, nullptr, this, nullptr);
}

TchailingForm::TchailingForm(const StockContext& context, QWidget* parent) : QDialog(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("TchailingForm"));
    setWindowTitle(QStringLiteral("拆零设置"));
    auto* bigBox = new QGroupBox(QStringLiteral("大包装条码: "), this);
    barcode1Edit = new QLineEdit(bigBox);
    name1Label = new QLabel(bigBox);
    guige1Label = new QLabel(bigBox);
    unit1Label = new QLabel(bigBox);
    price1Label = new QLabel(bigBox);
    auto* bf = new QFormLayout(bigBox);
    bf->addRow(QStringLiteral("条码："), barcode1Edit);
    bf->addRow(QStringLiteral("名称："), name1Label);
    bf->addRow(QStringLiteral("规格："), guige1Label);
    bf->addRow(QStringLiteral("单位："), unit1Label);
    bf->addRow(QStringLiteral("售价："), price1Label);
    auto* smallBox = new QGroupBox(QStringLiteral("小包装条码: "), this);
    barcode2Edit = new QLineEdit(smallBox);
    bsSkinEdit1 = new QLineEdit(smallBox);
    bsSkinEdit2 = new QLineEdit(smallBox);
    bsSkinEdit3 = new QLineEdit(smallBox);
    // The small price starts as "0". When a new unit is to be created, okBtnClick treats that as
    // no price given.
    price2Edit = new QLineEdit(QStringLiteral("0"), smallBox);
    bo::numberField(price2Edit, {bo::kMaxMoney, 2, false, false});
    auto* sf = new QFormLayout(smallBox);
    sf->addRow(QStringLiteral("条码："), barcode2Edit);
    sf->addRow(QStringLiteral("名称："), bsSkinEdit1);
    sf->addRow(QStringLiteral("规格："), bsSkinEdit2);
    sf->addRow(QStringLiteral("单位："), bsSkinEdit3);
    sf->addRow(QStringLiteral("售价："), price2Edit);
    NumericEdit = new QSpinBox(this);
    // The range starts at 0, so an untouched count shows 0. okBtnClick refuses 0, and SaveSplit
    // refuses anything that is not above 0.
    NumericEdit->setRange(0, 10000);
    NumericEdit->setValue(0);
    okBtn = new QPushButton(QStringLiteral("确定"), this);
    // With auto-default off, pressing Enter in an edit does not press 确定 through QDialog's
    // default-button handling.
    okBtn->setAutoDefault(false);
    statusLeft = new QLabel(QStringLiteral("大部分商品小包装的条码和大包装的条码一样，填写相同条码"), this);
    statusRight = new QLabel(this);
    statusRight->setObjectName(QStringLiteral("statusRight"));
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(bigBox);
    boxes->addWidget(smallBox);
    auto* numRow = new QHBoxLayout;
    numRow->addWidget(new QLabel(QStringLiteral("拆分小包装数量:"), this));
    numRow->addWidget(NumericEdit);
    numRow->addStretch();
    numRow->addWidget(okBtn);
    auto* status = new QHBoxLayout;
    status->addWidget(statusLeft, 1);
    status->addWidget(statusRight);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(boxes);
    layout->addLayout(numRow);
    layout->addLayout(status);
    for (QWidget* w : std::initializer_list<QWidget*>{barcode1Edit, barcode2Edit, bsSkinEdit1, bsSkinEdit2, bsSkinEdit3, price2Edit})
        bo::enterMovesOn(w);
    connect(barcode1Edit, &QLineEdit::editingFinished, this, &TchailingForm::barcode1Exit);
    connect(barcode2Edit, &QLineEdit::editingFinished, this, &TchailingForm::barcode2Exit);
    // The three small-side edits are wired to barcode1Exit, which returns at once while the
    // big-pack code is unchanged.
    for (QLineEdit* e : {bsSkinEdit1, bsSkinEdit2, bsSkinEdit3})
        connect(e, &QLineEdit::editingFinished, this, &TchailingForm::barcode1Exit);
    connect(okBtn, &QPushButton::clicked, this, &TchailingForm::okBtnClick);
}

void TchailingForm::showBig()
{
    // goods_id1 is empty when no big pack is known (goodsId 0). The price label is cleared in that
    // case too, so no 0.00 is shown.
    goods_id1 = m_big.goodsId ? QString::number(m_big.goodsId) : QString();
    price1 = m_big.price;
    costprice = m_big.costprice;
    ifaddup = m_big.ifaddup;
    ifdis = m_big.ifdis;
    name1Label->setText(m_big.name);
    guige1Label->setText(m_big.guige);
    unit1Label->setText(m_big.unit);
    price1Label->setText(m_big.goodsId ? num::FormatMoney(m_ctx.currencySign(), QStringLiteral("0.00"), m_big.price) : QString());
}

void TchailingForm::showSmall()
{
    // An empty goods_id2 marks a small unit that is to be created on save; okBtnClick tests for
    // it.
    goods_id2 = m_small.goodsId ? QString::number(m_small.goodsId) : QString();
    price2 = m_small.price;
    bsSkinEdit1->setText(m_small.name);
    bsSkinEdit2->setText(m_small.guige);
    bsSkinEdit3->setText(m_small.unit);
    price2Edit->setText(num::FloatToStr(m_small.price));
}

void TchailingForm::setBigPack(const PackSide& side, const QString& barcode)
{
    m_big = side;
    // m_bigCode keeps the trimmed code, so barcode1Exit treats the opener's barcode as already
    // looked up and does not read it again.
    m_bigCode = barcode.trimmed();
    barcode1Edit->setText(barcode);
    showBig();
}

void TchailingForm::barcode1Exit()
{
    const QString code = barcode1Edit->text().trimmed();
    if (code.isEmpty() || code == m_bigCode)
        return;   // nothing new: a swapped pair stays as it is
    // The code is remembered before the look-up, so a failed or erroring look-up is not repeated
    // for the same text.
    m_bigCode = code;
    try {
        PackSide side;
        if (LookupBigPack(*m_ctx.conn, code, side)) {
            m_big = side;
        } else {
            m_big = {};   // an unknown pack: no big side, so no pair can be stored
            statusRight->setText(QStringLiteral("无此大包装条码商品"));
        }
        showBig();
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("查找商品"), e));
    }
}

void TchailingForm::barcode2Exit()
{
    const QString code = barcode2Edit->text().trimmed();
    if (code.isEmpty() || code == m_smallCode)
        return;
    m_smallCode = code;
    try {
        PackSide side;
        // The look-up skips the big pack's own id. Typing the big pack's barcode here therefore
        // finds another row with that code, never the big pack itself.
        if (!LookupSmallUnit(*m_ctx.conn, m_big.goodsId, code, side)) {
            if (!goods_id2.isEmpty()) {   // a unit found before: its fields go, a new one is typed
                m_small = {};
                showSmall();
            }
            // With goods_id2 cleared, the small side counts as new, and focus moves to the name
            // edit so it can be typed.
            goods_id2.clear();
            bsSkinEdit1->setFocus();
            statusRight->setText(QStringLiteral("请填写小包装的商品信息"));
            return;
        }
        m_small = side;
        showSmall();
        // Worked case: both sides carry the same barcode, and the row found for the small side
        // sells at 12.00 while the big side sells at 3.00. CompareMoney gives a result above 0, so
        // the sides trade places and the cheaper row becomes the small unit. Without a known big
        // pack nothing is swapped.
        if (code == barcode1Edit->text().trimmed() && m_big.goodsId && num::CompareMoney(m_small.price, m_big.price) > 0) {
            std::swap(m_big, m_small);
            // Both sides are shown again so that goods_id1, goods_id2, price1, price2 and the
            // widgets follow the swap.
            showBig();
            showSmall();
            statusRight->setText(QStringLiteral("小包装价格高于大包装，已自动调换"));
        }
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("查找商品"), e));
    }
}

void TchailingForm::clearAll()
{
    // Resets both sides and the remembered codes so the next barcode is looked up afresh. The spin
    // box keeps its count.
    m_big = {};
    m_small = {};
    m_bigCode.clear();
    m_smallCode.clear();
    barcode1Edit->clear();
    barcode2Edit->clear();
    showBig();
    showSmall();
    price2Edit->setText(QStringLiteral("0"));
    barcode1Edit->setFocus();
}

void TchailingForm::okBtnClick()
{
    // 0 is the spin box's starting value, so an untouched count stops here.
    if (NumericEdit->value() == 0) {
        msg::warning(this, QStringLiteral("未填写拆零数量，请返回"));
        NumericEdit->setFocus();
        return;
    }
    // Only a new small unit takes its price from the edit; a unit that was found keeps the price
    // showSmall copied from its row.
    if (goods_id2.isEmpty())
        price2 = num::StrToFloatEx(price2Edit->text(), m_ctx.currencySign());
    // A small unit created here is sold at the till by its name and price: both must be given.
    if (goods_id2.isEmpty() && !barcode2Edit->text().trimmed().isEmpty()) {
        if (bsSkinEdit1->text().trimmed().isEmpty()) {
            msg::warning(this, QStringLiteral("未填写小包装商品名称，请返回"));
            bsSkinEdit1->setFocus();
            return;
        }
        if (num::CompareMoney(price2, 0) <= 0) {
            msg::warning(this, QStringLiteral("未填写小包装售价，请返回"));
            price2Edit->setFocus();
            price2Edit->selectAll();
            return;
        }
    }
    // price1 is the big pack's price set by showBig. It is 0 when no big pack is known, and then
    // any positive small price is rejected here.
    if (num::CompareMoney(price2, price1) > 0) {
        msg::warning(this, QStringLiteral("小包装价格大于大包装价格，无法设置拆零"));
        return;
    }
    SplitInput in;
    in.big = m_big;
    // An empty goods_id2 gives 0 from toLongLong, and SaveSplit reads 0 as a unit to create.
    in.smallId = goods_id2.toLongLong();
    in.smallBarcode = barcode2Edit->text();
    in.smallName = bsSkinEdit1->text();
    in.smallGuige = bsSkinEdit2->text();
    in.smallUnit = bsSkinEdit3->text();
    in.smallPrice = price2;
    in.multiple = NumericEdit->value();
    // The count and price checks above match SaveSplit's NoMultiple and DearerUnit checks, so only
    // Incomplete can come back here without a write.
    try {
        if (SaveSplit(*m_ctx.conn, in) != SplitResult::Saved)
            return;   // a side is missing: the dialog keeps its contents
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("设置拆零"), e));
        return;
    }
    statusRight->setText(QStringLiteral("已成功设置拆零"));
    // goodsChanged runs only after the pair has been committed.
    m_ctx.goodsChanged();
    // The dialog stays open and cleared, ready for the next pair.
    clearAll();
}

// ---- restock ----

TbuhuoForm::TbuhuoForm(const StockContext& context, QWidget* parent) : QDialog(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("TbuhuoForm"));
    setWindowTitle(QStringLiteral("补货操作"));
    barcodeEdit = new QLineEdit(this);
    barcodeEdit->setMaxLength(30);
    nameEdit = new QLineEdit(this);
    nameEdit->setMaxLength(32);
    priceEdit = new QLineEdit(this);
    price2Edit = new QLineEdit(this);
    costEdit = new QLineEdit(this);
    for (QLineEdit* e : {priceEdit, price2Edit})
        bo::numberField(e, {bo::kMaxMoney, 2, false, true});   // "12.00", as the other goods forms show prices
    bo::numberField(costEdit, {bo::kMaxMoney, 2, false, false});
    amountEdit = new QLineEdit(QStringLiteral("0"), this);
    amountEdit->setMaxLength(8);
    bo::numberOnly(amountEdit);
    avgCheck = new QCheckBox(QStringLiteral("平均进价"), this);
    // Averaging is on by default; Restock then blends a typed cost with the stored one, weighted
    // by stock, through AverageCost.
    avgCheck->setChecked(true);
    saveBtn = new QPushButton(QStringLiteral("商品入库"), this);
    saveBtn->setAutoDefault(false);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("商品条码(*):"), barcodeEdit);
    form->addRow(QStringLiteral("商品名称(*):"), nameEdit);
    form->addRow(QStringLiteral("零售价:"), priceEdit);
    form->addRow(QStringLiteral("会员价:"), price2Edit);
    form->addRow(QStringLiteral("商品进价:"), costEdit);
    form->addRow(QStringLiteral("数量(*):"), amountEdit);
    form->addRow(QString(), avgCheck);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(saveBtn, 0, Qt::AlignRight);
    for (QWidget* w : std::initializer_list<QWidget*>{barcodeEdit, nameEdit, priceEdit, price2Edit, costEdit, amountEdit, avgCheck})
        bo::enterMovesOn(w);
    connect(saveBtn, &QPushButton::clicked, this, &TbuhuoForm::saveBtnClick);
}

void TbuhuoForm::saveBtnClick()
{
    RestockInput in;
    // goods_id was set as text by the opener; if it was never set, toLongLong gives 0.
    in.goodsId = goods_id.toLongLong();
    in.barcode = barcodeEdit->text();
    in.name = nameEdit->text();
    const QString sign = m_ctx.currencySign();
    in.price = num::StrToFloatEx(priceEdit->text(), sign);
    in.price2 = num::StrToFloatEx(price2Edit->text(), sign);
    // The cost stays as text, with the currency sign and thousands commas removed, because Restock
    // treats an empty cost (keep the stored one) differently from a typed one.
    in.costText = costEdit->text().remove(sign).remove(QLatin1Char(','));
    in.amountText = amountEdit->text();
    in.average = avgCheck->isChecked();
    try {
        // Restock checks barcode, then name, then amount, so the user is sent to the first field
        // that failed. For GoodsGone the dialog stays open.
        switch (Restock(*m_ctx.conn, in, QDateTime::currentDateTime())) {
        case RestockResult::NoBarcode:
            msg::warning(this, QStringLiteral("商品条码不能为空，请返回"));
            barcodeEdit->setFocus();
            return;
        case RestockResult::NoName:
            msg::warning(this, QStringLiteral("商品名称不能为空，请返回"));
            nameEdit->setFocus();
            return;
        case RestockResult::NoAmount:
            msg::warning(this, QStringLiteral("未填写入库数量，请返回"));
            amountEdit->setFocus();
            return;
        case RestockResult::GoodsGone:
            msg::error(this, QStringLiteral("此商品已被删除，补货没有保存"));
            return;
        case RestockResult::Saved:
            break;
        }
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("补货"), e));
        return;
    }
    // The sync and the change notice run only after Saved.
    SendStockSync(*m_ctx.conn, m_ctx.isOnline(), m_ctx.shopId(), in.goodsId);
    m_ctx.goodsChanged();
    // Accepting the dialog makes OpenRestock return true.
    accept();
}

// ---- sales history ----

TsalehisForm::TsalehisForm(const StockContext& context, QWidget* parent) : QDialog(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("TsalehisForm"));
    setWindowTitle(QStringLiteral("销售记录"));
    resize(720, 460);
    captionLabel = new QLabel(this);
    grid = new ui::FooterGrid(this);
    rows = new db::RowsModel({{QStringLiteral("order_id"), QStringLiteral("订单号")},
                              {QStringLiteral("order_date"), QStringLiteral("日期")},
                              {QStringLiteral("seller"), QStringLiteral("收银")},
                              {QStringLiteral("sales_name"), QStringLiteral("销售员")},
                              {QStringLiteral("amount"), QStringLiteral("数量")},
                              {QStringLiteral("subtotal"), QStringLiteral("金额")}},
                             this);
    grid->setModel(rows);
    grid->setFooterVisible(true);
    // Column 4 (amount) shows plain numbers. Column 5 gets its money format in load, where the
    // currency sign is read.
    grid->setColumnFormat(4, {ui::ColumnKind::Number, -1, {}});
    okBtn = new QPushButton(QStringLiteral("确定"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(captionLabel);
    layout->addWidget(grid, 1);
    layout->addWidget(okBtn, 0, Qt::AlignRight);
    connect(okBtn, &QPushButton::clicked, this, &QDialog::accept);
}

bool TsalehisForm::load()
{
    const QString sign = m_ctx.currencySign();
    // Set again on each load, so the sign in use at that moment is shown.
    grid->setColumnFormat(5, {ui::ColumnKind::Money, 2, sign});
    try {
        db::Query q(*m_ctx.conn);
        db::OpenReadOnlySQL(q, SalesHistorySql(), {{QStringLiteral(":goods_id"), goods_id.toLongLong()}});
        rows->setRows(q);
        // The totals of the rows just read (the same sums as the totals query, without reading again).
        SalesTotals t;
        // The loop starts from first(), so the sums cover every row wherever setRows left the
        // cursor.
        for (q.first(); !q.eof(); q.next()) {
            // Indexes 4 and 5 follow SalesHistorySql's column order, order_detail.amount and
            // subtotal. For example, lines of 2 and 3 units at 10.00 and 15.00 give footers of 5.0
            // and 25.00.
            t.amount += q.value(4).toDouble();
            t.money += q.value(5).toDouble();
        }
        // The amount footer is formatted with one decimal and no currency sign.
        grid->setFooterValue(4, t.amount, {ui::ColumnKind::Money, 1, QString()});
        grid->setFooterValue(5, t.money, {ui::ColumnKind::Money, 2, sign});
        grid->fitColumnsToContents();
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取销售记录"), e));
        return false;
    }
    return true;
}

}  // namespace tl::stock
