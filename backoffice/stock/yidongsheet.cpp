/*
 * Books and lists stock movements. The dialog looks up visible goods by barcode: one match fills
 * the fields at once, several show a floating chooser panel, and the pick is kept in goods_id.
 * Saving passes the fields to BookMovement, sends a stock sync for the goods and emits
 * movementBooked so the page reloads. The dialog then stays open for the next entry. The page
 * shows the goodschange rows through a keyed table model and deletes the current row through
 * DeleteMovement. Event filters on both widgets turn Enter into focus steps and Delete into a
 * delete.
 */
#include "backoffice/stock/yidongsheet.h"

#include "backoffice/goods/inputfilters.h"
#include "backoffice/stock/movements.h"
#include "backoffice/stock/stocksync.h"
#include "backoffice/stock/stockui.h"
#include "common/keys.h"
#include "common/msgbox.h"
#include "common/numberedit.h"
#include "store/db.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace tl::stock {

namespace {
using ui::isEnter;
}

// The children go after this destructor; their focus moving then must not reach a handler of
// a window that is half gone.
TaddyidongForm::~TaddyidongForm()
{
    // qApp can be null once the application object is gone, so the disconnect from focusChanged is
    // guarded.
    if (qApp)
        disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    // The children go after this destructor; the barcode edit losing the focus then must not
    // reach a handler of a window that is half gone.
    disconnect(barcodeEdit, nullptr, this, nullptr);
}

TaddyidongForm::TaddyidongForm(const StockContext& context, QWidget* parent) : QDialog(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("TaddyidongForm"));
    setWindowTitle(QStringLiteral("增加库存异动"));
    barcodeEdit = new QLineEdit(this);
    nameEdit = new QLineEdit(this);
    guigeEdit = new QLineEdit(this);
    amountEdit = new QLineEdit(this);
    bo::numberOnly(amountEdit);
    ui::limitNumber(amountEdit, ui::quantityRule());
    reasonCbx = new QComboBox(this);
    reasonCbx->addItems({QStringLiteral("损坏"), QStringLiteral("退货"), QStringLiteral("自用"), QStringLiteral("赠送"),
                         QStringLiteral("其他")});
    // No reason is preselected; saving without picking one passes a null reason.
    reasonCbx->setCurrentIndex(-1);
    dateEdit = new QDateEdit(QDate::currentDate(), this);
    dateEdit->setCalendarPopup(true);
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    remarkMemo = new QPlainTextEdit(this);
    remarkMemo->setTabChangesFocus(true);
    saveBtn = new QPushButton(QStringLiteral("保存"), this);
    cancelBtn = new QPushButton(QStringLiteral("取消"), this);
    // Without autoDefault neither button becomes the dialog's default, so Enter in a field never
    // presses Save; eventFilter turns Enter into focus steps instead.
    for (QPushButton* b : {saveBtn, cancelBtn})
        b->setAutoDefault(false);
    statusLabel = new QLabel(this);
    nameEdit->setMaxLength(50);
    guigeEdit->setMaxLength(15);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("条码："), barcodeEdit);
    form->addRow(QStringLiteral("名称："), nameEdit);
    form->addRow(QStringLiteral("规格："), guigeEdit);
    form->addRow(QStringLiteral("数量："), amountEdit);
    form->addRow(QStringLiteral("异动原因："), reasonCbx);
    form->addRow(QStringLiteral("日期："), dateEdit);
    form->addRow(QStringLiteral("备注："), remarkMemo);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveBtn);
    buttons->addWidget(cancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(statusLabel);

    // The chooser is a child frame of the dialog, not a window. It floats over the form where
    // barcodeExit places it and stays hidden until a barcode matches several goods.
    chooserPanel = new QFrame(this);
    chooserPanel->setFrameShape(QFrame::Box);
    chooserPanel->setAutoFillBackground(true);
    // Column 0 also carries the goods id under Qt::UserRole, which take reads back.
    chooser = new QStandardItemModel(0, 3, this);
    chooser->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("规格"), QStringLiteral("单位")});
    chooserGrid = new QTableView(chooserPanel);
    chooserGrid->setModel(chooser);
    chooserGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    chooserGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    chooserGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    chooserOkBtn = new QPushButton(QStringLiteral("确定"), chooserPanel);
    chooserOkBtn->setAutoDefault(false);
    auto* cl = new QVBoxLayout(chooserPanel);
    cl->addWidget(new QLabel(QStringLiteral("选择异动商品："), chooserPanel));
    cl->addWidget(chooserGrid);
    cl->addWidget(chooserOkBtn);
    chooserPanel->resize(320, 200);
    chooserPanel->hide();

    // Enter keys in these widgets are routed through eventFilter.
    for (QWidget* w : std::initializer_list<QWidget*>{barcodeEdit, nameEdit, guigeEdit, amountEdit, reasonCbx, dateEdit,
                                                      remarkMemo, chooserGrid})
        w->installEventFilter(this);
    connect(saveBtn, &QPushButton::clicked, this, &TaddyidongForm::saveBtnClick);
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(chooserOkBtn, &QPushButton::clicked, this, &TaddyidongForm::chooserOkClick);
    // eventFilter consumes Enter on the barcode edit, so this fires on focus loss. While the
    // chooser is visible the lookup is skipped; otherwise moving the focus into the chooser grid
    // would rebuild its list.
    connect(barcodeEdit, &QLineEdit::editingFinished, this, [this] {
        if (!chooserPanel->isVisible())
            barcodeExit();
    });
    // Focus moving to another widget of this dialog outside the panel closes the chooser; focus
    // going to another window leaves it open.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (chooserPanel->isVisible() && now && now->window() == this && now != chooserPanel && !chooserPanel->isAncestorOf(now))
            chooserPanel->hide();
    });
}

void TaddyidongForm::barcodeExit()
{
    const QString code = barcodeEdit->text();
    // An empty barcode does nothing and keeps the previous pick.
    if (code.isEmpty())
        return;
    statusLabel->clear();
    try {
        db::Query q(*m_ctx.conn);
        // Only goods with hide=0 can take a movement.
        db::OpenReadOnlySQL(q, QStringLiteral("select goods_id,barcode,name,guige,unit from goods where hide=0 and barcode=:code"),
                            {{QStringLiteral(":code"), code}});
        if (q.isEmpty()) {
            msg::warning(this, QStringLiteral("无此条码商品，请返回"));
            barcodeEdit->clear();
            barcodeEdit->setFocus();
            return;
        }
        // The chooser list is rebuilt on every lookup, so rows from an earlier barcode never stay.
        chooser->removeRows(0, chooser->rowCount());
        for (q.first(); !q.eof(); q.next()) {
            QList<QStandardItem*> items{new QStandardItem(q.text(QStringLiteral("name"))),
                                        new QStandardItem(q.text(QStringLiteral("guige"))),
                                        new QStandardItem(q.text(QStringLiteral("unit")))};
            items[0]->setData(q.integer(QStringLiteral("goods_id")), Qt::UserRole);
            chooser->appendRow(items);
        }
        // A single match is taken at once, without showing the chooser.
        if (q.rowCount() == 1) {
            take(0);
            return;
        }
        // Places the panel just below the edit, starting at its horizontal middle, in dialog
        // coordinates.
        chooserPanel->move(barcodeEdit->mapTo(this, QPoint(barcodeEdit->width() / 2, barcodeEdit->height())));
        chooserPanel->show();
        chooserPanel->raise();
        // The first row is preselected, so Enter in the grid takes it at once.
        chooserGrid->selectRow(0);
        chooserGrid->setFocus();
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("查找商品"), e));
    }
}

void TaddyidongForm::take(int r)
{
    // chooserOkClick passes -1 when the grid has no current index; out-of-range rows are ignored.
    if (r < 0 || r >= chooser->rowCount())
        return;
    nameEdit->setText(chooser->item(r, 0)->text());
    guigeEdit->setText(chooser->item(r, 1)->text());
    // The id is kept as decimal text. Its emptiness is what saveBtnClick and eventFilter read as
    // "nothing chosen".
    goods_id = QString::number(chooser->item(r, 0)->data(Qt::UserRole).toLongLong());
    chooserPanel->hide();
    amountEdit->setFocus();
}

void TaddyidongForm::chooserOkClick()
{
    const QModelIndex i = chooserGrid->currentIndex();
    take(i.isValid() ? i.row() : -1);
}

void TaddyidongForm::saveBtnClick()
{
    // Without a chosen goods row the click is ignored silently.
    if (goods_id.isEmpty())
        return;
    MovementInput in;
    in.goodsId = goods_id.toLongLong();
    in.barcode = barcodeEdit->text();
    in.name = nameEdit->text();
    in.guige = guigeEdit->text();
    in.amountText = amountEdit->text();
    in.reason = reasonCbx->currentIndex() < 0 ? QString() : reasonCbx->currentText();
    in.date = dateEdit->date();
    in.remark = remarkMemo->toPlainText();
    try {
        // The amount check and the goods existence check happen inside BookMovement and come back
        // as the result.
        switch (BookMovement(*m_ctx.conn, in)) {
        case MovementResult::NoAmount:
            msg::warning(this, QStringLiteral("未填写数量，请返回"));
            amountEdit->setFocus();
            return;
        case MovementResult::GoodsGone:
            msg::warning(this, QStringLiteral("此商品已被删除，异动没有保存"));
            return;
        case MovementResult::Booked:
            break;
        }
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("保存库存异动"), e));
        return;
    }
    // The stock sync is sent only after the booking returned Booked without throwing.
    SendStockSync(*m_ctx.conn, m_ctx.isOnline(), m_ctx.shopId(), in.goodsId);
    statusLabel->setText(QStringLiteral("已添加库存异动信息"));
    emit movementBooked();
    m_ctx.goodsChanged();
    // Only the goods fields are cleared; amount, reason, date and remark stay for the next entry.
    barcodeEdit->clear();
    nameEdit->clear();
    guigeEdit->clear();
    goods_id.clear();
    barcodeEdit->setFocus();
}

bool TaddyidongForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* e = static_cast<QKeyEvent*>(event);
    // Enter in the chooser grid confirms the current row, the same as its OK button.
    if (watched == chooserGrid && isEnter(e)) {
        chooserOkClick();
        return true;
    }
    // On the combo box and the date edit, Enter steps to the next field. Text keys and Up/Down are
    // swallowed, so typing "7" or pressing Up never changes the value; only the mouse or the popup
    // does. Tab, Backtab and Escape pass through.
    if (watched == reasonCbx || watched == dateEdit) {
        if (isEnter(e)) {
            focusNextChild();
            return true;
        }
        const bool typed = !e->text().isEmpty() || e->key() == Qt::Key_Up || e->key() == Qt::Key_Down;
        return typed && e->key() != Qt::Key_Tab && e->key() != Qt::Key_Backtab && e->key() != Qt::Key_Escape;
    }
    // Enter never inserts a line into the remark; it steps on like in the other fields.
    if (isEnter(e) && (watched == barcodeEdit || watched == nameEdit || watched == guigeEdit || watched == remarkMemo
                       || watched == amountEdit)) {
        // The lookup decides where the focus goes. With a goods row chosen it stays where the
        // lookup put it, an open chooser keeps it, and an unknown barcode clears the edit and
        // leaves the focus there. Only otherwise does Enter step on.
        if (watched == barcodeEdit) {
            barcodeExit();
            if (!chooserPanel->isVisible() && !goods_id.isEmpty())
                return true;   // the lookup moved on to the amount
            if (chooserPanel->isVisible() || barcodeEdit->text().isEmpty())
                return true;
        }
        focusNextChild();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

yidongSheet::yidongSheet(const StockContext& context, QWidget* parent) : QWidget(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("yidongSheet"));
    setWindowTitle(QStringLiteral("库存异动"));
    yidongDBGridEh = new ui::FooterGrid(this);
    // The date column shows the first ten characters of change_date, its date part.
    yidongTbl = new db::KeyedTableModel(*m_ctx.conn, QStringLiteral("goodschange"), QStringLiteral("change_id"),
                                        {{QStringLiteral("barcode"), QStringLiteral("条码"), false},
                                         {QStringLiteral("name"), QStringLiteral("名称"), false},
                                         {QStringLiteral("guige"), QStringLiteral("规格"), false},
                                         {QStringLiteral("amount"), QStringLiteral("数量"), false},
                                         {QStringLiteral("reason"), QStringLiteral("异动原因"), false},
                                         {QStringLiteral("substr(change_date,1,10)"), QStringLiteral("异动日期"), false},
                                         {QStringLiteral("remark"), QStringLiteral("备注"), false}},
                                        this);
    // Rows are ordered by column 5, the movement date, oldest first.
    yidongTbl->setOrder(5, Qt::AscendingOrder);
    yidongDBGridEh->setModel(yidongTbl);
    yidongDBGridEh->setColumnFormat(3, {ui::ColumnKind::Number, -1, {}});
    // Watches the grid's view for the Delete key.
    yidongDBGridEh->view()->installEventFilter(this);
    addBtn = new QPushButton(QStringLiteral("增加库存异动"), this);
    deleteBtn = new QPushButton(QStringLiteral("删除选中数据"), this);
    exportBtn = new QPushButton(QStringLiteral("导出Excel"), this);
    auto* strip = new QWidget(this);
    strip->setFixedHeight(40);
    auto* bar = new QHBoxLayout(strip);
    bar->addWidget(addBtn);
    bar->addWidget(deleteBtn);
    bar->addWidget(exportBtn);
    bar->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(yidongDBGridEh, 1);
    layout->addWidget(strip);
    connect(addBtn, &QPushButton::clicked, this, &yidongSheet::addClick);
    connect(deleteBtn, &QPushButton::clicked, this, [this] { deleteCurrent(true); });
    // The lambda calls exportClick with its default empty path, so a save dialog asks for the
    // file.
    connect(exportBtn, &QPushButton::clicked, this, [this] { exportClick(); });
}

// The list is reloaded each time the page is shown.
void yidongSheet::pageShown() { refresh(); }

void yidongSheet::refresh()
{
    try {
        yidongTbl->refresh();
        yidongDBGridEh->fitColumnsToContents();
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取库存异动"), e));
    }
}

void yidongSheet::addClick()
{
    // The modal dialog lives on the stack. The list reloads after each booked movement while the
    // dialog is still open.
    TaddyidongForm f(m_ctx, this);
    connect(&f, &TaddyidongForm::movementBooked, this, &yidongSheet::refresh);
    f.exec();
}

void yidongSheet::deleteCurrent(bool sendSync)
{
    const int row = yidongDBGridEh->currentRow();
    // Without a valid current row nothing is asked.
    if (row < 0 || row >= yidongTbl->rowCount())
        return;
    // Rights are checked before the confirmation, so a user without full rights is never asked.
    if (!m_ctx.requireFullRights(this))
        return;
    if (!msg::ask(this, QStringLiteral("是否确认删除选中数据？")))
        return;
    qint64 goodsId = 0;
    try {
        // DeleteMovement gives back the goods id of the movement; a sync is sent only when that id
        // is above 0.
        goodsId = DeleteMovement(*m_ctx.conn, yidongTbl->keyAt(row));
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("删除库存异动"), e));
        return;
    }
    if (sendSync && goodsId > 0)
        SendStockSync(*m_ctx.conn, m_ctx.isOnline(), m_ctx.shopId(), goodsId);
    // Reloads only after a successful delete.
    refresh();
}

void yidongSheet::exportClick(const QString& path) { ExportGrid(this, *yidongDBGridEh, true, path); }

bool yidongSheet::eventFilter(QObject* watched, QEvent* event)
{
    // The Delete key deletes the current row without a stock sync and is consumed.
    if (watched == yidongDBGridEh->view() && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        deleteCurrent(false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tl::stock
