/*
 * Builds three purchase screens on the connection of a StockContext: a page that lists purchase
 * lines, a dialog that edits one line, and a dialog that manages suppliers. On the page, the batch
 * and barcode searches, the supplier pick and the quick menu each build a PurchaseSearch. search()
 * runs it, sets the grid filter and footer totals, and keeps it in m_last, so a delete or an
 * accepted edit reruns the same list. Editing copies the selected row into TjinhuoEditForm and
 * leaves checking and storing to SavePurchaseEdit. The supplier dialog browses `supplier` in one
 * tab and edits or adds in the other.
 */
#include "backoffice/stock/jinhuosheet.h"

#include "backoffice/goods/inputfilters.h"
#include "backoffice/labels/labelqueue.h"
#include "backoffice/stock/stockui.h"
#include "common/keys.h"
#include "common/msgbox.h"
#include "common/numbers.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tl::stock {

namespace {

using ui::isEnter;

// Refills the list from `supplier` each time it drops down.
class SupplierBox : public QComboBox {
public:
    SupplierBox(db::Connection& conn, QWidget* parent) : QComboBox(parent), m_conn(conn) {}
    // Keeps the box's text across the refill. If the name is no longer listed, findText gives -1
    // and the selection clears, but an editable box gets the typed text back.
    void showPopup() override
    {
        const QString text = currentText();
        try {
            const QStringList names = SupplierNames(m_conn);
            // clear() runs only after the names were read, so a failed read leaves the old items
            // in place.
            clear();
            addItems(names);
        } catch (const db::DbError&) {
        }
        setCurrentIndex(findText(text));
        if (isEditable())
            setEditText(text);
        QComboBox::showPopup();
    }

private:
    // Borrowed connection; it must outlive the box.
    db::Connection& m_conn;
};

}  // namespace

// ---- purchase-line dialog ----

TjinhuoEditForm::TjinhuoEditForm(const StockContext& context, QWidget* parent) : QDialog(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("TjinhuoEditForm"));
    setWindowTitle(QStringLiteral("编辑进货信息"));
    batchEdit = new QLineEdit(this);
    barcodeEdit = new QLineEdit(this);
    nameEdit = new QLineEdit(this);
    guigeEdit = new QLineEdit(this);
    priceEdit = new QLineEdit(this);
    // Identity and goods data are shown only; just supplier, cost, amount and date can be changed.
    for (QLineEdit* e : {batchEdit, barcodeEdit, nameEdit, guigeEdit, priceEdit})
        e->setReadOnly(true);
    gonghuoCbx = new SupplierBox(*m_ctx.conn, this);
    // Editable, so a supplier not in the list can be typed; the text goes to SavePurchaseEdit as
    // supplierName.
    gonghuoCbx->setEditable(true);
    jinjiaEdit = new QLineEdit(this);
    bo::numberField(jinjiaEdit, {bo::kMaxMoney, 2, false, true});
    amountEdit = new QLineEdit(this);
    // The amount stays text, capped at 8 characters; SavePurchaseEdit parses it and reports
    // NoAmount or BadAmount.
    amountEdit->setMaxLength(8);
    DateEdit = new QDateEdit(this);
    DateEdit->setCalendarPopup(true);
    DateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    saveBtn = new QPushButton(QStringLiteral("保存"), this);
    cancelBtn = new QPushButton(QStringLiteral("取消"), this);
    // With no auto-default button, Enter in a field never clicks Save; the event filter turns it
    // into a focus move instead.
    for (QPushButton* b : {saveBtn, cancelBtn})
        b->setAutoDefault(false);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("进货批次："), batchEdit);
    form->addRow(QStringLiteral("商品条码："), barcodeEdit);
    form->addRow(QStringLiteral("商品名称："), nameEdit);
    form->addRow(QStringLiteral("商品规格："), guigeEdit);
    form->addRow(QStringLiteral("零售价："), priceEdit);
    form->addRow(QStringLiteral("供货商："), gonghuoCbx);
    form->addRow(QStringLiteral("进价："), jinjiaEdit);
    form->addRow(QStringLiteral("数量："), amountEdit);
    form->addRow(QStringLiteral("日期："), DateEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveBtn);
    buttons->addWidget(cancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    for (QWidget* w : std::initializer_list<QWidget*>{gonghuoCbx, jinjiaEdit, amountEdit, DateEdit})
        w->installEventFilter(this);
    connect(saveBtn, &QPushButton::clicked, this, &TjinhuoEditForm::saveBtnClick);
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

bool TjinhuoEditForm::eventFilter(QObject* watched, QEvent* event)
{
    // The key is consumed, so QDialog never treats this Enter as accept.
    if (event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent*>(event))) {
        focusNextChild();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// in_id must be set by the caller before exec; it names the purchase line that SavePurchaseEdit
// changes.
void TjinhuoEditForm::saveBtnClick()
{
    PurchaseEdit e;
    e.inId = in_id;
    e.supplierName = gonghuoCbx->currentText();
    e.cost = num::StrToFloatEx(jinjiaEdit->text(), m_ctx.currencySign());
    e.amountText = amountEdit->text();
    e.date = DateEdit->date();
    try {
        // Validation failures keep the dialog open, and only BadAmount moves focus. LineGone still
        // accepts, so the caller reruns its list and the vanished line drops out.
        switch (SavePurchaseEdit(*m_ctx.conn, e)) {
        case PurchaseEditResult::NoSupplier:
            msg::warning(this, QStringLiteral("供货商没有选择"));
            return;
        case PurchaseEditResult::NoAmount:
            msg::warning(this, QStringLiteral("数量没有填写"));
            return;
        case PurchaseEditResult::BadAmount:
            msg::warning(this, QStringLiteral("数量输入错误！"));
            amountEdit->setFocus();
            return;
        case PurchaseEditResult::LineGone:
            msg::info(this, QStringLiteral("此进货记录已被删除，修改没有保存"));
            accept();
            return;
        case PurchaseEditResult::Saved:
            break;
        }
    } catch (const db::DbError& ex) {
        msg::error(this, QStringLiteral("保存数据出错！") + db::describe(ex));
        return;
    }
    accept();
}

// ---- supplier dialog ----

TjinhuoshangForm::TjinhuoshangForm(const StockContext& context, QWidget* parent) : QDialog(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("TjinhuoshangForm"));
    setWindowTitle(QStringLiteral("供货商管理"));
    resize(720, 420);
    tabs = new QTabWidget(this);
    supplierGrid = new ui::FooterGrid(tabs);
    // Keyed by sup_id. The seven columns are in the same order as the edits in editRow and
    // saveBtnClick, because editRow copies column c into edit c.
    SupplierTbl = new db::KeyedTableModel(*m_ctx.conn, QStringLiteral("supplier"), QStringLiteral("sup_id"),
                                          {{QStringLiteral("sup_name"), QStringLiteral("进货商名称"), false},
                                           {QStringLiteral("contact"), QStringLiteral("联系人"), false},
                                           {QStringLiteral("tel"), QStringLiteral("联系电话"), false},
                                           {QStringLiteral("url"), QStringLiteral("邮箱/网站"), false},
                                           {QStringLiteral("addr"), QStringLiteral("地址"), false},
                                           {QStringLiteral("bank"), QStringLiteral("帐户信息"), false},
                                           {QStringLiteral("remark"), QStringLiteral("备注"), false}},
                                          this);
    supplierGrid->setModel(SupplierTbl);
    // Delete pressed on the grid reaches deleteCurrent through eventFilter.
    supplierGrid->view()->installEventFilter(this);
    auto* editPage = new QWidget(tabs);
    nameEdit = new QLineEdit(editPage);
    contactEdit = new QLineEdit(editPage);
    telEdit = new QLineEdit(editPage);
    urlEdit = new QLineEdit(editPage);
    addrEdit = new QLineEdit(editPage);
    bankEdit = new QLineEdit(editPage);
    remarkEdit = new QLineEdit(editPage);
    saveBtn = new QPushButton(QStringLiteral("保存"), editPage);
    addBtn = new QPushButton(QStringLiteral("新增供货商"), editPage);
    for (QPushButton* b : {saveBtn, addBtn})
        b->setAutoDefault(false);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("供货商名称："), nameEdit);
    form->addRow(QStringLiteral("联系人："), contactEdit);
    form->addRow(QStringLiteral("联系电话："), telEdit);
    form->addRow(QStringLiteral("邮箱/网站："), urlEdit);
    form->addRow(QStringLiteral("地址："), addrEdit);
    form->addRow(QStringLiteral("帐户信息："), bankEdit);
    form->addRow(QStringLiteral("备注："), remarkEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveBtn);
    buttons->addWidget(addBtn);
    auto* el = new QVBoxLayout(editPage);
    el->addLayout(form);
    el->addLayout(buttons);
    el->addStretch();
    for (QLineEdit* e : {nameEdit, contactEdit, telEdit, urlEdit, addrEdit, bankEdit, remarkEdit})
        bo::enterMovesOn(e);
    tabs->addTab(supplierGrid, QStringLiteral("浏览"));
    tabs->addTab(editPage, QStringLiteral("编辑"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    connect(supplierGrid, &ui::FooterGrid::rowDoubleClicked, this, &TjinhuoshangForm::editRow);
    connect(addBtn, &QPushButton::clicked, this, &TjinhuoshangForm::addClick);
    connect(saveBtn, &QPushButton::clicked, this, &TjinhuoshangForm::saveBtnClick);
    // The grid is filled as soon as the dialog is built.
    refresh();
}

void TjinhuoshangForm::refresh()
{
    try {
        SupplierTbl->refresh();
    } catch (const db::DbError& e) {
        // A read error leaves the grid showing its previous rows.
        msg::error(this, db::failed(QStringLiteral("读取供货商"), e));
    }
}

void TjinhuoshangForm::editRow(int row)
{
    // Ignores a double-click outside the model's rows, such as one after the list shrank.
    if (row < 0 || row >= SupplierTbl->rowCount())
        return;
    // m_editId tells saveBtnClick which row to update; 0 means the next save inserts.
    m_editId = SupplierTbl->keyAt(row);
    QLineEdit* edits[] = {nameEdit, contactEdit, telEdit, urlEdit, addrEdit, bankEdit, remarkEdit};
    // 7 must equal the column count given to SupplierTbl and the length of edits.
    for (int c = 0; c < 7; ++c)
        edits[c]->setText(SupplierTbl->data(SupplierTbl->index(row, c)).toString());
    tabs->setCurrentIndex(1);
    nameEdit->setFocus();
}

void TjinhuoshangForm::addClick()
{
    // Clearing the key makes the next save an insert.
    m_editId = 0;
    for (QLineEdit* e : {nameEdit, contactEdit, telEdit, urlEdit, addrEdit, bankEdit, remarkEdit})
        e->clear();
    tabs->setCurrentIndex(1);
    nameEdit->setFocus();
}

void TjinhuoshangForm::saveBtnClick()
{
    // Only the name is required, and it is checked after trimming; the stored values are the field
    // texts as typed.
    if (nameEdit->text().trimmed().isEmpty()) {
        msg::warning(this, QStringLiteral("供货商名称为空，请返回修改"));
        nameEdit->setFocus();
        return;
    }
    const db::Params params{{QStringLiteral(":sup_name"), nameEdit->text()}, {QStringLiteral(":contact"), contactEdit->text()},
                            {QStringLiteral(":tel"), telEdit->text()},       {QStringLiteral(":url"), urlEdit->text()},
                            {QStringLiteral(":addr"), addrEdit->text()},     {QStringLiteral(":bank"), bankEdit->text()},
                            {QStringLiteral(":remark"), remarkEdit->text()}};
    try {
        db::Query q(*m_ctx.conn);
        if (m_editId == 0) {
            db::ExecQuerySQL(q, QStringLiteral("insert into supplier(sup_name,contact,tel,url,addr,bank,remark) "
                                               "values(:sup_name,:contact,:tel,:url,:addr,:bank,:remark)"),
                             params);
            // After an insert m_editId takes the new key, so a second save updates that supplier
            // rather than adding another.
            m_editId = m_ctx.conn->lastInsertId();
        } else {
            db::Params p = params;
            p.emplace_back(QStringLiteral(":sup_id"), m_editId);
            db::ExecQuerySQL(q, QStringLiteral("update supplier set sup_name=:sup_name,contact=:contact,tel=:tel,url=:url,"
                                               "addr=:addr,bank=:bank,remark=:remark where sup_id=:sup_id"),
                             p);
        }
    } catch (const db::DbError&) {
        msg::warning(this, QStringLiteral("保存数据出错！"));
        return;
    }
    // The list is reloaded before the confirmation so the saved row is already visible.
    refresh();
    msg::info(this, QStringLiteral("数据已保存"));
}

void TjinhuoshangForm::deleteCurrent()
{
    const int row = supplierGrid->currentRow();
    if (row < 0 || row >= SupplierTbl->rowCount())
        return;
    if (!msg::ask(this, QStringLiteral("是否确认删除选中数据？")))
        return;
    try {
        db::Query q(*m_ctx.conn);
        const qint64 id = SupplierTbl->keyAt(row);
        db::ExecQuerySQL(q, QStringLiteral("delete from supplier where sup_id=:id"), {{QStringLiteral(":id"), id}});
        // If the deleted supplier was open for editing, the key returns to 0, so the next save
        // inserts instead of updating a row that is gone.
        if (id == m_editId)
            m_editId = 0;
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("删除供货商"), e));
        return;
    }
    refresh();
}

bool TjinhuoshangForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == supplierGrid->view() && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        deleteCurrent();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- purchases page ----

jinhuoSheet::jinhuoSheet(const StockContext& context, QWidget* parent) : QWidget(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("jinhuoSheet"));
    setWindowTitle(QStringLiteral("进货管理"));
    Edit1 = new QLineEdit(this);
    batchBtn = new QPushButton(QStringLiteral("查询批次"), this);
    barcodeEdit = new QLineEdit(this);
    barcodeBtn = new QPushButton(QStringLiteral("查询单品"), this);
    supComboBox = new SupplierBox(*m_ctx.conn, this);
    supComboBox->setMinimumWidth(140);
    quickBtn = new QPushButton(QStringLiteral("快速查询"), this);
    quickMenu = new QMenu(quickBtn);
    todayAct = quickMenu->addAction(QStringLiteral("本日进货"));
    monthAct = quickMenu->addAction(QStringLiteral("本月进货"));
    yearAct = quickMenu->addAction(QStringLiteral("本年进货"));
    quickBtn->setMenu(quickMenu);   // the menu opens just below the button
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("进货批次:"), this));
    bar->addWidget(Edit1);
    bar->addWidget(batchBtn);
    bar->addSpacing(12);
    bar->addWidget(new QLabel(QStringLiteral("商品条码:"), this));
    bar->addWidget(barcodeEdit);
    bar->addWidget(barcodeBtn);
    bar->addSpacing(12);
    bar->addWidget(new QLabel(QStringLiteral("查询供货商:"), this));
    bar->addWidget(supComboBox);
    bar->addSpacing(12);
    bar->addWidget(quickBtn);
    bar->addStretch();

    goodsInqryGrid = new ui::FooterGrid(this);
    // Purchase lines from PurchaseListTable(), keyed by in_id. Later code uses these positions: 0
    // batch, 1 supplier, 2 to 4 goods, 5 cost, 6 retail price, 7 amount, 8 date.
    goodsInqry = new db::KeyedTableModel(*m_ctx.conn, PurchaseListTable(), QStringLiteral("in_id"),
                                         {{QStringLiteral("in_no"), QStringLiteral("进货批次"), false},
                                          {QStringLiteral("sup_name"), QStringLiteral("供货商"), false},
                                          {QStringLiteral("goodsIn.barcode as bcode"), QStringLiteral("商品条码"), false},
                                          {QStringLiteral("name"), QStringLiteral("商品名称"), false},
                                          {QStringLiteral("guige"), QStringLiteral("规格"), false},
                                          {QStringLiteral("goodsIn.costprice as costprice"), QStringLiteral("进价"), false},
                                          {QStringLiteral("goods.price as price"), QStringLiteral("零售价"), false},
                                          {QStringLiteral("goodsIn.amount as amount"), QStringLiteral("数量"), false},
                                          {QStringLiteral("goodsIn.in_date as in_date"), QStringLiteral("入库日期"), false}},
                                         this);
    // A filter of "0" matches no row, so the page opens empty until a search runs.
    goodsInqry->setFilter(QStringLiteral("0"));
    goodsInqryGrid->setModel(goodsInqry);
    // Several lines can be selected for label printing; delete and edit act on the current row
    // only.
    goodsInqryGrid->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    goodsInqryGrid->setColumnFormat(7, {ui::ColumnKind::Number, -1, {}});
    goodsInqryGrid->setFooterVisible(true);
    goodsInqryGrid->view()->installEventFilter(this);
    goodsInqryGrid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    gridMenu = new QMenu(this);
    exportAct = gridMenu->addAction(QStringLiteral("导出为Excel"));
    labelAct = gridMenu->addAction(QStringLiteral("打印条码"));
    editAct = gridMenu->addAction(QStringLiteral("编辑"));
    connect(goodsInqryGrid->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // Edit is enabled only when the list has rows; export and labels stay enabled.
        editAct->setEnabled(goodsInqry->rowCount() > 0);
        gridMenu->popup(goodsInqryGrid->view()->viewport()->mapToGlobal(p));
    });
    connect(exportAct, &QAction::triggered, this, [this] { exportClick(); });
    connect(editAct, &QAction::triggered, this, &jinhuoSheet::editClick);
    // Labels for every selected purchase line, as many as it brought in.
    connect(labelAct, &QAction::triggered, this, [this] {
        QList<qint64> ids;
        for (const QModelIndex& i : goodsInqryGrid->view()->selectionModel()->selectedRows())
            ids << goodsInqry->keyAt(i.row());
        if (!ids.isEmpty())
            labels::QueuePurchaseLabelsAction(this, *m_ctx.conn, ids);
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(goodsInqryGrid, 1);

    connect(batchBtn, &QPushButton::clicked, this, &jinhuoSheet::batchSearch);
    connect(Edit1, &QLineEdit::returnPressed, this, &jinhuoSheet::batchSearch);
    connect(barcodeBtn, &QPushButton::clicked, this, &jinhuoSheet::barcodeSearch);
    connect(barcodeEdit, &QLineEdit::returnPressed, this, &jinhuoSheet::barcodeSearch);
    // Choosing an item from the list runs the supplier search at once.
    connect(supComboBox, &QComboBox::activated, this, &jinhuoSheet::supplierSearch);
    connect(todayAct, &QAction::triggered, this, [this] { periodSearch(PurchaseSearchKind::Today); });
    connect(monthAct, &QAction::triggered, this, [this] { periodSearch(PurchaseSearchKind::Month); });
    connect(yearAct, &QAction::triggered, this, [this] { periodSearch(PurchaseSearchKind::Year); });
}

// Money columns take the context's currency sign on each showing, so a changed sign appears
// without rebuilding the page. The supplier list is also refilled here.
void jinhuoSheet::pageShown()
{
    const QString sign = m_ctx.currencySign();
    goodsInqryGrid->setColumnFormat(5, {ui::ColumnKind::Money, 2, sign});
    goodsInqryGrid->setColumnFormat(6, {ui::ColumnKind::Money, 2, sign});
    fillSuppliers();
    Edit1->setFocus();
}

void jinhuoSheet::fillSuppliers()
{
    try {
        const QString text = supComboBox->currentText();
        supComboBox->clear();
        supComboBox->addItems(SupplierNames(*m_ctx.conn));
        // Restores the previous choice; a supplier no longer listed gives index -1 and an empty
        // selection.
        supComboBox->setCurrentIndex(supComboBox->findText(text));
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取供货商"), e));
    }
}

void jinhuoSheet::search(const PurchaseSearch& s)
{
    // An invalid search changes nothing, not even m_last.
    if (!s.valid())
        return;
    try {
        // Totals are read before the filter changes. A database error there leaves the grid,
        // footer and m_last untouched, and the error shows through the catch below.
        const PurchaseTotals t = SearchTotals(*m_ctx.conn, s);
        goodsInqry->setFilter(s.where, s.params);
        goodsInqry->refreshInSteps();
        // Only a search that ran is remembered, so rerun repeats the last list that was actually
        // shown.
        m_last = s;
        goodInqrytype = s.queryType();
        const QString sign = m_ctx.currencySign();
        // Footer layout: label in column 0, line count in column 1, cost total under column 5,
        // amount total under column 7.
        goodsInqryGrid->clearFooter();
        goodsInqryGrid->setFooterText(0, QStringLiteral("合计："));
        goodsInqryGrid->setFooterText(1, QStringLiteral("记录条数") + QString::number(t.lines));
        goodsInqryGrid->setFooterValue(5, t.cost, {ui::ColumnKind::Money, 2, sign});
        goodsInqryGrid->setFooterValue(7, t.amount, {ui::ColumnKind::Number, -1, {}});
        if (!m_fitted && goodsInqry->rowCount() > 0) {   // the widths of the first list serve the later ones
            goodsInqryGrid->fitColumnsToContents();
            m_fitted = true;
        }
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("查询进货记录"), e));
    }
}

void jinhuoSheet::batchSearch() { search(BatchSearch(Edit1->text())); }
void jinhuoSheet::barcodeSearch() { search(BarcodeSearch(barcodeEdit->text())); }

// SupplierSearch reads the database itself, so it needs its own catch; search handles its own
// errors.
void jinhuoSheet::supplierSearch()
{
    try {
        search(SupplierSearch(*m_ctx.conn, supComboBox->currentText()));
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("查询进货记录"), e));
    }
}

void jinhuoSheet::periodSearch(PurchaseSearchKind kind, const QDate& today) { search(PeriodSearch(kind, today)); }

void jinhuoSheet::rerun()
{
    // Does nothing before the first successful search.
    if (m_last.valid())
        search(m_last);
}

void jinhuoSheet::deleteCurrent()
{
    const int row = goodsInqryGrid->currentRow();
    // Acts on the current row only, whatever else is selected.
    if (row < 0 || row >= goodsInqry->rowCount())
        return;
    if (!msg::ask(this, QStringLiteral("是否确认删除选中数据？")))
        return;
    try {
        DeletePurchaseLine(*m_ctx.conn, goodsInqry->keyAt(row));
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("删除进货记录"), e));
        return;
    }
    // Reruns the remembered search so the footer totals follow the delete.
    rerun();
}

void jinhuoSheet::editClick()
{
    const int row = goodsInqryGrid->currentRow();
    // Needs rows, a current row and full rights; otherwise the action silently does nothing.
    if (goodsInqry->rowCount() == 0 || row < 0 || !m_ctx.fullRights())
        return;
    TjinhuoEditForm f(m_ctx, this);
    auto text = [&](int c) { return goodsInqry->data(goodsInqry->index(row, c)).toString(); };
    f.in_id = goodsInqry->keyAt(row);
    f.batchEdit->setText(text(0));
    f.barcodeEdit->setText(text(2));
    f.nameEdit->setText(text(3));
    f.guigeEdit->setText(text(4));
    // The retail price is copied as the grid displays it, with its money format and sign.
    f.priceEdit->setText(goodsInqryGrid->cellText(row, 6));
    // The line's supplier is added as a single item so it shows before the box is opened. Opening
    // it refills the list from `supplier` and keeps this text.
    f.gonghuoCbx->addItem(text(1));
    f.gonghuoCbx->setCurrentText(text(1));
    // Cost and amount come from the raw model values, not the formatted cells.
    bo::setFieldNumber(f.jinjiaEdit, goodsInqry->data(goodsInqry->index(row, 5)).toDouble());
    f.amountEdit->setText(num::StoredText(goodsInqry->data(goodsInqry->index(row, 7))));
    const QString d = text(8);
    // Only the first ten characters are parsed, so a stored time part is ignored; text not in
    // yyyy-MM-dd form gives an invalid date.
    f.DateEdit->setDate(QDate::fromString(d.left(10), QStringLiteral("yyyy-MM-dd")));
    // Any accept, including one for a line that was already deleted, reloads the list.
    if (f.exec() == QDialog::Accepted)
        rerun();
}

void jinhuoSheet::exportClick(const QString& path) { ExportGrid(this, *goodsInqryGrid, false, path); }

bool jinhuoSheet::eventFilter(QObject* watched, QEvent* event)
{
    // Delete goes to deleteCurrent only when the grid's view has focus; other keys and widgets
    // pass on.
    if (watched == goodsInqryGrid->view() && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        deleteCurrent();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tl::stock
