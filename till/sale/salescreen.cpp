// The sale screen's handling of a sale: the key map, the goods input, the pick grid, the sale
// list and the recomputation after every change. The work itself is done by the sale operations
// and pricing; this file connects them to the widgets.
#include "till/sale/mainform.h"

#include "common/cloudtask.h"

#include "common/keys.h"
#include "common/msgbox.h"
#include "common/numbers.h"
#include "till/core/globals.h"
#include "till/query/addgoods.h"
#include "till/query/goodsquery.h"
#include "till/sale/goodsnumform.h"
#include "till/sale/goodspickmodel.h"
#include "till/sale/inputpriceform.h"
#include "till/settings/keycodes.h"
#include "till/sale/salesform.h"
#include "till/receipt/receipt.h"
#include "till/core/tdm.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

namespace tl::till {

namespace {

using ui::isEnter;

// A focus change inside the window. Another window becoming active (a dialog, a message box, a
// pop-up menu) also takes the focus from a control, but the cashier has not left it.
bool movedWithinWindow(const QEvent* event)
{
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

// Keys the pick grid keeps for moving its cursor.
bool gridNavigation(const QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

QString dbFailure(const db::DbError& e) { return QStringLiteral("读取商品资料失败：") + db::describe(e); }

// The character a configured key code types, when it types one.
QString characterOf(const QString& code)
{
    const QString caption = keys::vkCaption(keys::vkFromText(code));
    return caption.size() == 1 ? caption : QString();
}

}  // namespace

void TmainForm::setupSaleHandling()
{
    // The window sees every key first: the key map runs before the focused control.
    for (QWidget* w : findChildren<QWidget*>())
        if (w->focusPolicy() != Qt::NoFocus)
            w->installEventFilter(this);

    listGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    listGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    listGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listGrid->verticalHeader()->hide();
    listGrid->setStyleSheet(QStringLiteral("QTableView::item:selected { background: rgb(247,162,126); color: black; }"));
    // Queued: choosing hides the grid and lets go of its rows, which the view's own handling of
    // the double click must not see.
    connect(listGrid, &QTableView::doubleClicked, this, [this] { listGridChoose(); }, Qt::QueuedConnection);

    connect(ListView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            Sale.selected = ListView->indexOfTopLevelItem(item);
    });
    connect(ListView, &QTreeWidget::itemDoubleClicked, this, [this] { ShowGoodsNum(); });

    setupMemberHandling();

    ListView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu(this);
        const bool selected = Sale.current() != nullptr;
        QAction* qty = menu.addAction(QStringLiteral("修改数量"));
        QAction* dis = menu.addAction(QStringLiteral("修改折扣"));
        QAction* del = menu.addAction(QStringLiteral("删除此商品"));
        for (QAction* a : {qty, dis, del})
            a->setEnabled(selected);
        QAction* chosen = menu.exec(ListView->viewport()->mapToGlobal(pos));
        if (chosen && refuseWhilePaymentKept())
            return;
        if (chosen == qty)
            ShowGoodsNum();
        else if (chosen == dis)
            ShowDiscount(*this, false);
        else if (chosen == del && Sale.current()) {
            const QString goodsId = (*Sale.current())[SaleLine::GoodsId];
            Sale.remove(Sale.selected);
            lineRemoved(goodsId);
            recount();
            selectLine(Sale.count() - 1);
        }
    });
}

bool TmainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (m_checkingOut)
            return true;   // nothing changes the sale while a checkout runs
        if (key->key() == Qt::Key_Escape && counterWait && counterWait->isRunning()) {
            counterWait->cancel();   // the cashier gives up the wait
            return true;
        }
        if (counterWait && counterWait->isRunning() && (watched == barcodeinputEdit || watched == yhqEdt))
            return true;   // the answer for this edit is awaited
        if (watched == listGrid) {
            // The grid's own keys: Enter takes its row, Esc closes it, the arrows move in it.
            if (isEnter(key)) {
                listGridChoose();
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                hidePickGrid();
                return true;
            }
            if (gridNavigation(key))
                return QMainWindow::eventFilter(watched, event);
        }
        // A kept scan payment fixed the tender: no amount typed (or a code scanned) into one of its
        // fields changes it; Enter still goes on to the checkout.
        if (kept &&
            (watched == receivemoneyEdit || watched == cardNoEdit || watched == kafuEdit || watched == yinlianEdit ||
             watched == yhqEdt) &&
            (!key->text().isEmpty() || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) &&
            !isEnter(key)) {
            refuseWhilePaymentKept();
            return true;
        }
        if (FormKeyDown(key, watched))
            return true;
        if (memberEditEvent(watched, event))
            return true;
        if (tenderKeyPress(watched, key))
            return true;
        if (watched == barcodeinputEdit)
            return barcodeinputEditKeyPress(key);
        if (watched == ListView) {
            if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)
                return true;   // the key map moves the selection
            if (isEnter(key)) {
                receivemoneyEdit->setFocus();
                return true;
            }
        }
    } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        tenderFocusEvent(watched, event);
    }
    if (event->type() == QEvent::FocusOut && movedWithinWindow(event)) {
        memberEditEvent(watched, event);
        // The pick grid belongs to the goods input: going there is no leaving of the input.
        if (watched == barcodeinputEdit && QApplication::focusWidget() != listGrid)
            barcodeinputEditExit();
        if (watched == listGrid && listGrid->isVisible())
            QMetaObject::invokeMethod(this, &TmainForm::hidePickGrid, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TmainForm::FormKeyDown(QKeyEvent* e, QObject* target)
{
    const int key = e->key();
    const bool lineSelected = Sale.current() != nullptr;
    if (key == Qt::Key_Up && !(e->modifiers() & Qt::KeypadModifier) && Sale.selected > 0) {
        selectLine(Sale.selected - 1);
        return true;
    }
    if (key == Qt::Key_Down && !(e->modifiers() & Qt::KeypadModifier) && Sale.selected < Sale.count() - 1 &&
        barcodeinputEdit->text().isEmpty()) {
        selectLine(Sale.selected + 1);
        return true;
    }
    if ((keys::matches(*e, QuantityKeyCode) || key == Qt::Key_F7) && lineSelected) {
        ShowGoodsNum();
        return true;
    }
    // A code in the goods input always goes through the goods input, whatever came before. In the
    // other fields Enter moves the focus to the cash field and still reaches the field it was
    // typed in, so the tender handlers run.
    const bool codeEntered = target == barcodeinputEdit && !barcodeinputEdit->text().trimmed().isEmpty();
    if (isEnter(e) && InputState == 2 && !codeEntered) {
        receivemoneyEdit->setFocus();
        if (target == barcodeinputEdit)
            return true;
    }
    if (keys::matches(*e, PointsKeyCode) || key == Qt::Key_F8) {
        ShowCardInput(cardNoEdit->text(), QString(), true);
        return true;
    }
    if ((keys::matches(*e, DiscountKeyCode) || key == Qt::Key_F6) && barcodeinputEdit->text().trimmed().isEmpty()) {
        dazheBtnClick();
        return true;
    }
    if (keys::matches(*e, QStringLiteral("111")) && lineSelected) {
        if (!refuseWhilePaymentKept())
            ShowDiscount(*this, false);
        return true;
    }
    // The member and voucher edits hold a number the cashier types and corrects: the editing keys
    // typed there stay there.
    const bool inCodeEdit = target == cardNoEdit || target == yhqEdt;
    switch (key) {
    case Qt::Key_F1:
        helpBtnClick();
        return true;
    case Qt::Key_F2:
        ShowBirthRemind();
        return true;
    case Qt::Key_F3:
        ShowGoodsQuery();
        return true;
    case Qt::Key_F4:
        ShowTongji(true);
        return true;
    case Qt::Key_F5:
        ShowSalesForm();
        return true;
    case Qt::Key_F11:
        SuspendKey();
        return true;
    case Qt::Key_F12:
        ShowGuadan();
        return true;
    case Qt::Key_Delete:
        // In the member and voucher edits Delete edits the number typed there (emptying the member
        // edit drops the member).
        if (!lineSelected || inCodeEdit)
            return false;
        deleteSelectedLine();
        return true;
    case Qt::Key_PageDown:
        printBtnClick();
        return true;
    case Qt::Key_Home:
        if (inCodeEdit)
            return false;   // the cursor goes to the start of the number
        barcodeinputEdit->setFocus();
        return true;
    case Qt::Key_End:
        if (inCodeEdit)
            return false;   // the cursor goes to the end of the number
        ifprintBtnClick(*this);
        return true;
    case Qt::Key_Insert:
        openDrawerKey(*this);
        return true;
    default:
        return false;
    }
}

bool TmainForm::barcodeinputEditKeyPress(QKeyEvent* e)
{
    if (isEnter(e)) {
        barcodeinputEditEnter();
        return true;
    }
    const QString typed = e->text();
    if (typed.isEmpty())
        return false;
    const QString quantityChar = characterOf(QuantityKeyCode);
    const QString pointsChar = characterOf(PointsKeyCode);
    if ((!quantityChar.isEmpty() && typed == quantityChar) || (!pointsChar.isEmpty() && typed == pointsChar) ||
        typed == QLatin1String("+") || typed == QLatin1String("/"))
        return true;
    const QString discountChar = characterOf(DiscountKeyCode);
    if (!discountChar.isEmpty() && typed == discountChar) {
        // "-" may stand inside a code when it is the discount key: swallowed only at the start.
        if (DiscountKeyCode.trimmed() != QLatin1String("109") || barcodeinputEdit->text().isEmpty())
            return true;
    }
    if (typed == QLatin1String(" ") && barcodeinputEdit->text().isEmpty())
        return true;
    return false;
}

void TmainForm::barcodeinputEditExit()
{
    if (!Sale.isEmpty())
        InputState = 2;
}

void TmainForm::dazheBtnClick()
{
    if (!refuseWhilePaymentKept())
        ShowDiscount(*this, true);
}

void TmainForm::barcodeinputEditEnter()
{
    const QString x = barcodeinputEdit->text().trimmed();
    if (x.isEmpty()) {
        if (Sale.isEmpty())
            return;
        InputState = 2;
        if (KeyboardOnly)
            receivemoneyEdit->setFocus();
        else
            cardNoEdit->setFocus();
        return;
    }
    if (refuseWhilePaymentKept()) {
        barcodeinputEdit->clear();
        return;
    }
    InputState = 1;
    changeMoneyEdit->setText(QStringLiteral("0"));
    SaleContext ctx = saleContext();
    try {
        const SaleResult r = enterGoodsCode(ctx, x);
        showResult(r);
        if (r.kind == SaleResult::Unknown)
            UnknownCode(*this, x);
    } catch (const db::DbError& e) {
        msg::error(this, dbFailure(e));
    }
}

void TmainForm::ShowGoodsQuery()
{
    TgoodsqueryForm form(m_dm, barcodeinputEdit, this);
    form.exec();
}

void TmainForm::AddNewGoods(const GoodsRow& row)
{
    SaleContext ctx = saleContext();
    try {
        showResult(addgoods(ctx, row));
    } catch (const db::DbError& e) {
        msg::error(this, dbFailure(e));
    }
}

SaleContext TmainForm::saleContext()
{
    if (!m_priceForm)
        m_priceForm = std::make_unique<TinputPriceForm>(this);
    SaleContext ctx{m_dm, Sale, State};
    ctx.s4r5 = settings.s4r5();
    ctx.scale.mode = settings.dianzicheng;
    ctx.scale.flag = settings.biaozhi;
    ctx.scale.goodsFrom = settings.shangpinSpin1;
    ctx.scale.goodsTo = settings.shangpinSpin2;
    ctx.scale.intFrom = settings.zhengshuSpin1;
    ctx.scale.intTo = settings.zhengshuSpin2;
    ctx.scale.decFrom = settings.xiaoshuSpin1;
    ctx.scale.decTo = settings.xiaoshuSpin2;
    TinputPriceForm* form = m_priceForm.get();
    ctx.askPrice = [form](const QString& name) { return form->ask(name); };
    return ctx;
}

void TmainForm::showResult(const SaleResult& r)
{
    if (!r.status.isEmpty()) {
        statusPanel1->setText(r.status);
        // The stock message belongs to the goods of the added or raised line.
        m_statusGoods = r.changed() ? Sale.at(r.line)[SaleLine::GoodsId] : QString();
    }
    if (!r.error.isEmpty())
        msg::error(this, r.error);
    if (!r.warning.isEmpty())
        msg::warning(this, r.warning, QStringLiteral("提示"));
    if (r.changed()) {
        checkoutBtn->setEnabled(true);
        recount();
        selectLine(r.line);
    }
    if (r.kind == SaleResult::PickExact || r.kind == SaleResult::PickFuzzy)
        showPickGrid(r.search);
    if (r.clearsInput())
        clearGoodsInput();
}

void TmainForm::showPickGrid(const GoodsSearch& search)
{
    QAbstractItemModel* old = listGrid->model();
    auto* model = new GoodsPickModel(m_dm.ZConnection, search, m_dm.goodsQuery, CurrencySign, listGrid);
    connect(model, &GoodsPickModel::fetchFailed, this, [this](const QString& message) { msg::error(this, message); });
    listGrid->setModel(model);
    if (old && old->parent() == listGrid)
        old->deleteLater();
    listGrid->show();
    // Code, unit and price as wide as their texts, whenever the grid is laid out; the name takes
    // the rest of the width.
    QHeaderView* header = listGrid->horizontalHeader();
    header->setStretchLastSection(false);
    for (int c = 0; c < model->columnCount(); ++c)
        header->setSectionResizeMode(c, c == 1 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    listGrid->selectRow(0);
    listGrid->setFocus();
    // The sale list, now shorter, still shows its selected line.
    if (QTreeWidgetItem* item = ListView->currentItem())
        ListView->scrollToItem(item);
}

void TmainForm::hidePickGrid()
{
    if (!listGrid->isVisible())
        return;
    listGrid->hide();
    if (QAbstractItemModel* model = listGrid->model(); model && model->parent() == listGrid) {
        listGrid->setModel(nullptr);
        model->deleteLater();
    }
    // Esc, a choice or a click elsewhere in the window: the cashier goes on at the goods input,
    // where a code that is still there is selected, so the next scan replaces it.
    barcodeinputEdit->setFocus();
    barcodeinputEdit->selectAll();
}

void TmainForm::listGridChoose()
{
    const QModelIndex idx = listGrid->currentIndex();
    auto* model = qobject_cast<GoodsPickModel*>(listGrid->model());
    if (!idx.isValid() || !model)
        return;
    const qint64 id = model->goodsId(idx.row());
    hidePickGrid();
    SaleContext ctx = saleContext();
    try {
        showResult(AddPickedGoods(ctx, id));
    } catch (const db::DbError& e) {
        msg::error(this, dbFailure(e));
    }
    barcodeinputEdit->setFocus();
}

void TmainForm::AddGoodsById(qint64 goodsId, int n)
{
    SaleContext ctx = saleContext();
    try {
        showResult(till::AddGoodsById(ctx, goodsId, n));
    } catch (const db::DbError& e) {
        msg::error(this, dbFailure(e));
    }
}

void TmainForm::ShowGoodsNum()
{
    if (!Sale.current() || refuseWhilePaymentKept())
        return;
    const QString goodsId = (*Sale.current())[SaleLine::GoodsId];
    TgoodsNumForm form(Sale, Sale.selected, this);
    const bool changed = form.exec() == QDialog::Accepted;
    if (form.lineDeleted())
        lineRemoved(goodsId);
    if (changed)
        recount();
    if (form.lineDeleted())
        selectLine(Sale.count() - 1);
    clearGoodsInput();
}

void TmainForm::deleteSelectedLine()
{
    if (!Sale.current() || refuseWhilePaymentKept())
        return;
    const QString goodsId = (*Sale.current())[SaleLine::GoodsId];
    PayState = 0;
    statusPanel2->setText(QStringLiteral("销售模式"));
    deleteLine(Sale, Sale.selected);
    lineRemoved(goodsId);
    recount();
    selectLine(Sale.count() - 1);
}

void TmainForm::lineRemoved(const QString& goodsId)
{
    if (!m_statusGoods.isEmpty() && goodsId == m_statusGoods) {
        statusPanel1->clear();
        m_statusGoods.clear();
    }
    if (Sale.isEmpty())
        m_saleOrderNo.clear();   // the sale was given up: the next one gets a number of its own
}

PricingOptions TmainForm::pricingOptions() const
{
    return PricingOptions::fromGlobals(RoundingOptions{settings.s4r5(), settings.round1(), settings.quzheng()});
}

void TmainForm::recount()
{
    const std::optional<QString> count = pricing::GoodsCount(Sale, State, pricingOptions(), *this);
    if (!count) {
        msg::error(this, QStringLiteral("商品数量格式不对，请检查"));
        return;
    }
    goodsCountLabel->setText(*count);
    showLines();
    clearGoodsInput();
}

void TmainForm::showLines()
{
    ListView->blockSignals(true);
    ListView->clear();
    for (const SaleLine& line : Sale.lines) {
        auto* item = new QTreeWidgetItem(ListView);
        item->setText(0, line.caption);
        for (int i = 0; i <= SaleLine::Amount; ++i)
            item->setText(i + 1, line[i]);
        for (int c = 2; c <= 6; ++c)
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        if (line.marker == SaleLine::Returned)
            item->setForeground(0, QColor(200, 0, 0));
        else if (line.marker == SaleLine::Special)
            item->setForeground(0, QColor(0, 120, 0));
    }
    ListView->blockSignals(false);
    selectLine(Sale.selected);
}

void TmainForm::selectLine(int index)
{
    if (index < 0 || index >= Sale.count()) {
        Sale.selected = Sale.isEmpty() ? -1 : Sale.selected;
        return;
    }
    Sale.selected = index;
    QTreeWidgetItem* item = ListView->topLevelItem(index);
    if (!item)
        return;
    ListView->blockSignals(true);
    ListView->setCurrentItem(item);
    ListView->blockSignals(false);
    ListView->scrollToItem(item);
}

void TmainForm::clearGoodsInput()
{
    barcodeinputEdit->clear();
    if (!listGrid->isVisible())
        barcodeinputEdit->setFocus();
}

void TmainForm::focusCashField()
{
    receivemoneyEdit->setFocus();
    // From a dialog over the screen the field gets the focus only when the screen is active again,
    // which counts as entering it (its amount selected, a scan refund passed on to "其他：").
    m_cashEnteredOnActivation = !isActiveWindow();
}

QString TmainForm::text(Field f) const
{
    switch (f) {
    case Field::ListTotal: return m_listTotal;
    case Field::TotalLabel: return totalLabel->text();
    case Field::Payable: return realmoneyEdit->text();
    case Field::Cash: return receivemoneyEdit->text();
    case Field::Other: return yinlianEdit->text();
    case Field::Card: return kafuEdit->text();
    case Field::Change: return changeMoneyEdit->text();
    case Field::PayMode: return Label11->text();
    case Field::PriceCaption: return ListView->headerItem()->text(2);
    case Field::SpecialCaption: return ListView->headerItem()->text(3);
    }
    return {};
}

void TmainForm::setText(Field f, const QString& t)
{
    switch (f) {
    case Field::ListTotal: m_listTotal = t; break;
    case Field::TotalLabel: totalLabel->setText(t); break;
    case Field::Payable: realmoneyEdit->setText(t); break;
    case Field::Cash: receivemoneyEdit->setText(t); break;
    case Field::Other: yinlianEdit->setText(t); break;
    case Field::Card: kafuEdit->setText(t); break;
    case Field::Change: changeMoneyEdit->setText(t); break;
    case Field::PayMode: Label11->setText(t); break;
    case Field::PriceCaption: ListView->headerItem()->setText(2, t); break;
    case Field::SpecialCaption: ListView->headerItem()->setText(3, t); break;
    }
}

}  // namespace tl::till
