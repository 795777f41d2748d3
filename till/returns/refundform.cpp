/*
 * Runs the return dialog. A sale's lines are loaded by receipt number, or goods are added one at a
 * time by barcode, into a checkable list whose quantities can be edited in place. The `lines`
 * member is the shared state; most changes to it are followed by showLines and recountTotals,
 * which rebuild the list and the totals. Keys and focus go through eventFilter, which moves the
 * cashier between fields on Enter and runs each field's check after focus has left it. tuiHuo
 * hands the checked lines, the member and the pay state to the main sale form, and TrefundPickForm
 * chooses among several goods that share one barcode.
 */
#include "till/returns/refundform.h"

#include "common/keys.h"
#include "common/msgbox.h"
#include "common/numberedit.h"
#include "common/numbers.h"
#include "store/db.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/sale/mainform.h"
#include "till/sale/saleops.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tl::till {

namespace {

using R = returns::ReturnLine;

using ui::isEnter;

// A focus change inside the window; a dialog or message box opening is no leaving of a field.
bool movedWithinWindow(const QEvent* event)
{
    // Only called for FocusOut events, so the cast holds. A focus loss caused by a window change
    // or a popup is not treated as leaving the field.
    const Qt::FocusReason r = static_cast<const QFocusEvent*>(event)->reason();
    return r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason;
}

// Because autoDefault is off, Enter presses these buttons only through eventFilter's explicit
// click.
QPushButton* button(const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    // Enter in an edit never presses a button of this window by itself.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// Every database failure in this file ends in this message box; the caller then returns without
// changing the lines.
void dbError(QWidget* parent, const db::DbError& e) { msg::error(parent, db::describe(e)); }

}  // namespace

// Grid row i shows m_rows[i], and the grid is never sorted, so the current row indexes m_rows
// directly. The first row is preselected so Enter takes it at once.
TrefundPickForm::TrefundPickForm(const std::vector<returns::GoodsPick>& rows, QWidget* parent)
    : QDialog(parent), m_rows(rows)
{
    setWindowTitle(QStringLiteral("请选择商品"));
    auto* layout = new QVBoxLayout(this);
    grid = new QTableWidget(int(rows.size()), 4, this);
    grid->setHorizontalHeaderLabels({QStringLiteral("条码"), QStringLiteral("名称"), QStringLiteral("单位"),
                                     QStringLiteral("价格")});
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setStyleSheet(QStringLiteral("QTableWidget::item:selected { background: rgb(247,162,126); color: black; }"));
    for (int i = 0; i < int(rows.size()); ++i) {
        const returns::GoodsPick& g = rows[size_t(i)];
        grid->setItem(i, 0, new QTableWidgetItem(g.barcode));
        grid->setItem(i, 1, new QTableWidgetItem(g.name));
        grid->setItem(i, 2, new QTableWidgetItem(g.unit));
        grid->setItem(i, 3, new QTableWidgetItem(CurrencySign + num::FormatFloat(QStringLiteral("#0.00"), g.price)));
    }
    grid->resizeColumnsToContents();
    grid->horizontalHeader()->setStretchLastSection(true);
    if (!rows.empty())
        grid->selectRow(0);
    layout->addWidget(grid);
    grid->installEventFilter(this);
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { take(); });
    resize(520, 240);
}

// With no current row (an empty grid), nothing is chosen and the dialog stays open; m_chosen is
// set only together with accept.
void TrefundPickForm::take()
{
    const int row = grid->currentRow();
    if (row < 0 || row >= int(m_rows.size()))
        return;
    m_chosen = m_rows[size_t(row)].goodsId;
    accept();
}

bool TrefundPickForm::eventFilter(QObject* watched, QEvent* event)
{
    // Enter is consumed here so the table does not move to the next row before the choice is
    // taken.
    if (watched == grid && event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent*>(event))) {
        take();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Builds both tab pages, the list, the quantity editor and the bottom fields, then routes every
// field's keys and focus changes through eventFilter.
TrefundForm::TrefundForm(TmainForm& main) : QDialog(&main), m_main(main)
{
    setWindowTitle(QStringLiteral("退货操作"));
    auto* outer = new QVBoxLayout(this);

    pages = new QTabWidget(this);
    auto* receiptPage = new QWidget(pages);
    auto* rRow = new QHBoxLayout(receiptPage);
    orderNoEdit = new QLineEdit(receiptPage);
    queryBtn = button(QStringLiteral("查询"), receiptPage);
    rRow->addWidget(new QLabel(QStringLiteral("小票流水号："), receiptPage));
    rRow->addWidget(orderNoEdit, 1);
    rRow->addWidget(queryBtn);
    pages->addTab(receiptPage, QStringLiteral("根据小票流水号"));

    auto* goodsPage = new QWidget(pages);
    auto* gRow = new QHBoxLayout(goodsPage);
    barcodeEdit = new QLineEdit(goodsPage);
    guigeEdit = new QLineEdit(goodsPage);
    unitEdit = new QLineEdit(goodsPage);
    numEdit = new QLineEdit(goodsPage);
    jineEdit = new QLineEdit(goodsPage);
    ui::limitNumber(numEdit, ui::quantityRule());
    ui::limitNumber(jineEdit, ui::NumberRule{});
    okBtn = button(QStringLiteral("确定"), goodsPage);
    okBtn->setEnabled(false);
    gRow->addWidget(new QLabel(QStringLiteral("条码："), goodsPage));
    gRow->addWidget(barcodeEdit, 2);
    gRow->addWidget(new QLabel(QStringLiteral("规格："), goodsPage));
    gRow->addWidget(guigeEdit, 1);
    gRow->addWidget(new QLabel(QStringLiteral("单位："), goodsPage));
    gRow->addWidget(unitEdit, 1);
    gRow->addWidget(new QLabel(QStringLiteral("数量："), goodsPage));
    gRow->addWidget(numEdit, 1);
    gRow->addWidget(new QLabel(QStringLiteral("金额："), goodsPage));
    gRow->addWidget(jineEdit, 1);
    gRow->addWidget(okBtn);
    pages->addTab(goodsPage, QStringLiteral("根据商品编码"));
    outer->addWidget(pages);

    ListView = new QTreeWidget(this);
    ListView->setRootIsDecorated(false);
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setStyleSheet(QStringLiteral("QTreeWidget::item:selected { background: rgb(247,162,126); color: black; }"));
    ListView->setHeaderLabels({QStringLiteral("条码"), QStringLiteral("名称"), QStringLiteral("规格"), QStringLiteral("单位"),
                               QStringLiteral("数量"), QStringLiteral("金额")});
    const int widths[] = {150, 220, 90, 60, 80, 90};
    for (int i = 0; i < 6; ++i)
        ListView->setColumnWidth(i, widths[i]);
    outer->addWidget(ListView, 1);
    // A child of the viewport, so the item rectangles used by openQuantityEdit are already in its
    // parent's coordinates. The validator below allows only digits, up to 6, so only whole
    // quantities can be typed.
    qtyEdit = new QLineEdit(ListView->viewport());
    qtyEdit->setMaxLength(6);
    static const QRegularExpression wholeDigits(QStringLiteral("^[0-9]*$"));
    qtyEdit->setValidator(new QRegularExpressionValidator(wholeDigits, qtyEdit));
    qtyEdit->hide();

    auto* bottom = new QGridLayout;
    cardEdit = new QLineEdit(this);
    cardEdit->setMaxLength(15);
    salesEdit = new QLineEdit(this);
    amountEdit = new QLineEdit(QStringLiteral("0"), this);
    amountEdit->setReadOnly(true);
    moneyEdit = new QLineEdit(QStringLiteral("0"), this);
    ui::limitNumber(moneyEdit, ui::NumberRule{});
    refundOkBtn = button(QStringLiteral("退货"), this);
    refundOkBtn->setEnabled(false);
    bottom->addWidget(new QLabel(QStringLiteral("会员卡号："), this), 0, 0);
    bottom->addWidget(cardEdit, 0, 1);
    bottom->addWidget(new QLabel(QStringLiteral("营业员："), this), 0, 2);
    bottom->addWidget(salesEdit, 0, 3);
    bottom->addWidget(new QLabel(QStringLiteral("退货数量:"), this), 1, 0);
    bottom->addWidget(amountEdit, 1, 1);
    bottom->addWidget(new QLabel(QStringLiteral("金额:"), this), 1, 2);
    bottom->addWidget(moneyEdit, 1, 3);
    bottom->addWidget(refundOkBtn, 0, 4, 2, 1);
    outer->addLayout(bottom);
    outer->addWidget(new QLabel(QStringLiteral("按ESC退出"), this));

    connect(queryBtn, &QPushButton::clicked, this, &TrefundForm::queryBtnClick);
    connect(okBtn, &QPushButton::clicked, this, &TrefundForm::okBtnClick);
    connect(refundOkBtn, &QPushButton::clicked, this, &TrefundForm::tuiHuo);
    // Switching tabs by mouse also moves focus to the first field of that page.
    connect(pages, &QTabWidget::currentChanged, this, [this](int index) { showPage(index); });
    // Only checkbox changes in column 0 matter. showLines blocks signals, so rebuilding the list
    // never lands here.
    connect(ListView, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        const int row = ListView->indexOfTopLevelItem(item);
        if (column != 0 || row < 0 || row >= int(lines.size()))
            return;
        lines[size_t(row)].checked = item->checkState(0) == Qt::Checked;
        recountTotals();
    });
    connect(ListView, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        openQuantityEdit(ListView->indexOfTopLevelItem(item));
    });
    for (QWidget* w : {static_cast<QWidget*>(orderNoEdit), static_cast<QWidget*>(barcodeEdit),
                       static_cast<QWidget*>(guigeEdit), static_cast<QWidget*>(unitEdit), static_cast<QWidget*>(numEdit),
                       static_cast<QWidget*>(jineEdit), static_cast<QWidget*>(ListView), static_cast<QWidget*>(qtyEdit),
                       static_cast<QWidget*>(cardEdit), static_cast<QWidget*>(salesEdit),
                       static_cast<QWidget*>(moneyEdit), static_cast<QWidget*>(okBtn),
                       static_cast<QWidget*>(refundOkBtn)})
        w->installEventFilter(this);
    resize(820, 520);
    orderNoEdit->setFocus();
}

void TrefundForm::showPage(int index)
{
    // setCurrentIndex re-enters through currentChanged; the second call finds the index already
    // current, so the recursion stops after one level.
    if (pages->currentIndex() != index)
        pages->setCurrentIndex(index);   // comes back here through currentChanged
    (index == 0 ? orderNoEdit : barcodeEdit)->setFocus();
}

void TrefundForm::queryBtnClick()
{
    // An empty number is ignored. A database error or an unknown number leaves the current list as
    // it is.
    const QString number = orderNoEdit->text().trimmed();
    if (number.isEmpty())
        return;
    returns::Receipt r;
    try {
        r = returns::loadReceipt(m_main.dm().ZConnection, number);
    } catch (const db::DbError& e) {
        dbError(this, e);
        return;
    }
    if (r.lines.empty()) {
        msg::error(this, QStringLiteral("无此流水号，请重新输入"));
        return;
    }
    // Only a warning: the cashier may still go on and return from the same receipt again.
    if (returns::wasReturned(AppPath, number))
        msg::warning(this, QStringLiteral("该小票已办理过退货，请核对后再退"));
    // The loaded receipt replaces any lines entered before, including those added by barcode.
    lines = r.lines;
    showLines();
    ListView->setFocus();
    selectRow(0);
    cardEdit->setText(r.cardId);
    salesEdit->setText(r.salesNo);
    salesId = r.salesId;
    kafu = r.kafu;
    payState = r.payState;
    // Empty when the order itself was not found; tuiHuo then treats no line as coming from a
    // receipt.
    loadedOrder = r.orderFound ? number : QString();
    recountTotals();
}

void TrefundForm::showLines()
{
    // Column 0 holds the checkbox and caption, and the line's fields fill columns 1 onward; the
    // quantity and amount columns are right-aligned.
    const QSignalBlocker block(ListView);
    ListView->clear();
    for (const returns::ReturnLine& line : lines) {
        auto* item = new QTreeWidgetItem(ListView);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, line.checked ? Qt::Checked : Qt::Unchecked);
        item->setText(0, line.caption);
        for (int i = 0; i <= R::Amount; ++i)
            item->setText(i + 1, line[i]);
        item->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(5, Qt::AlignRight | Qt::AlignVCenter);
    }
}

void TrefundForm::selectRow(int row)
{
    // topLevelItem returns null out of range, so selectRow(-1) after deleting the last line does
    // nothing.
    if (QTreeWidgetItem* item = ListView->topLevelItem(row))
        ListView->setCurrentItem(item);
}

void TrefundForm::recountTotals()
{
    const returns::Totals t = returns::totalsOf(lines);
    amountEdit->setText(num::FloatToStr(t.quantity));
    moneyEdit->setText(returns::moneyText(t.cents));
    // Returning is possible only when the checked lines total a positive quantity.
    refundOkBtn->setEnabled(t.quantity > 0);
}

bool TrefundForm::moneyLeft()
{
    const returns::Totals t = returns::totalsOf(lines);
    // Compared in whole cents, so "12.5" and "12.50" both match a total of 1250 cents; a mismatch
    // returns focus to the money field.
    if (num::ToCents(num::StrToFloatEx(moneyEdit->text(), CurrencySign)) == t.cents)
        return true;
    msg::error(this, QStringLiteral("退款金额与退货商品金额总和不符，会导致统计结果不准确。"));
    moneyEdit->setFocus();
    return false;
}

void TrefundForm::barcodeLeft()
{
    // Leaving the code empty sends the cashier to the list instead.
    const QString code = barcodeEdit->text().trimmed();
    if (code.isEmpty()) {
        ListView->setFocus();
        return;
    }
    db::Connection& conn = m_main.dm().ZConnection;
    try {
        const returns::BarcodeHits hits = returns::findBarcode(conn, code);
        // all counts every goods item with the code; visible holds the ids offered for picking
        // when there are several.
        if (hits.all == 0) {
            msg::error(this, QStringLiteral("查无此商品。"));
            barcodeEdit->clear();
            barcodeEdit->setFocus();
            return;
        }
        qint64 id = 0;
        if (hits.all == 1) {
            db::Query q(conn);
            db::OpenReadOnlySQL(q, QStringLiteral("select goods_id from goods where barcode=:c"), {{QStringLiteral(":c"), code}});
            // A single hit is looked up again by exact barcode; if that row is not found, the id
            // stays 0.
            id = q.isEmpty() ? 0 : q.integer(QStringLiteral("goods_id"));
        } else {
            std::vector<returns::GoodsPick> rows;
            for (qint64 gid : hits.visible)
                if (const auto g = returns::goodsById(conn, gid))
                    rows.push_back(*g);
            TrefundPickForm pick(rows, this);
            // Cancelling the choice leaves the goods fields as they are.
            if (pick.exec() != QDialog::Accepted)
                return;
            id = pick.chosen();
        }
        if (const auto g = returns::goodsById(conn, id))
            takeGoods(*g);
    } catch (const db::DbError& e) {
        dbError(this, e);
    }
}

void TrefundForm::takeGoods(const returns::GoodsPick& g)
{
    // m_pick holds the goods being entered; a goodsId of 0 means none is chosen, and okBtnClick
    // and numLeft both test for that.
    m_pick = g;
    guigeEdit->setText(g.guige);
    unitEdit->setText(g.unit);
    numEdit->setText(QStringLiteral("1"));
    jineEdit->setText(num::Format2f(g.price));
    okBtn->setEnabled(true);
    numEdit->setFocus();
    numEdit->selectAll();
}

void TrefundForm::numLeft()
{
    if (m_pick.goodsId == 0)
        return;
    // Recomputes the amount from the typed quantity and the chosen goods' price whenever the
    // quantity field is left.
    jineEdit->setText(returns::amountFor(numEdit->text(), m_pick.price));
}

void TrefundForm::okBtnClick()
{
    // Without a code or chosen goods, confirming just moves to the list.
    if (barcodeEdit->text().trimmed().isEmpty() || m_pick.goodsId == 0) {
        ListView->setFocus();
        return;
    }
    // The amount is checked before any database work, so a too-large line never reaches the list.
    if (!num::AmountFits(num::StrToFloatEx(jineEdit->text(), CurrencySign))) {
        msg::error(this, lineTooLargeText());
        jineEdit->setFocus();
        jineEdit->selectAll();
        return;
    }
    std::optional<returns::ReturnLine> line;
    try {
        line = returns::enteredLine(m_main.dm().ZConnection, m_pick.goodsId, guigeEdit->text(), unitEdit->text(),
                                    numEdit->text(), jineEdit->text());
    } catch (const db::DbError& e) {
        dbError(this, e);
        return;
    }
    if (!line) {
        // A quantity of 0 or less returns nothing.
        numEdit->setFocus();
        numEdit->selectAll();
        return;
    }
    lines.push_back(*line);
    // A line entered by hand sets pay state 1, whatever receipt was loaded.
    payState = 1;
    showLines();
    selectRow(int(lines.size()) - 1);
    barcodeEdit->clear();
    numEdit->clear();
    jineEdit->clear();
    // Clearing m_pick, together with the fields, makes the next numLeft and okBtnClick wait for a
    // new code.
    m_pick = {};
    recountTotals();
    barcodeEdit->setFocus();
}

void TrefundForm::openQuantityEdit(int row)
{
    QTreeWidgetItem* item = ListView->topLevelItem(row);
    if (!item)
        return;
    m_editRow = row;
    // Intersecting the row's rectangle with the quantity column (column 4) places the editor
    // exactly over that row's quantity cell.
    qtyEdit->setGeometry(ListView->visualItemRect(item).adjusted(0, 0, 0, 0).intersected(
        QRect(ListView->header()->sectionViewportPosition(4), ListView->visualItemRect(item).top(),
              ListView->columnWidth(4), ListView->visualItemRect(item).height())));
    qtyEdit->setText(lines[size_t(row)][R::Quantity]);
    qtyEdit->show();
    qtyEdit->raise();
    qtyEdit->setFocus();
    qtyEdit->selectAll();
}

void TrefundForm::commitQuantityEdit()
{
    // Hiding the editor, and the message box below, both take focus from it; the FocusOut handler
    // then queues another commit. The flag and the visibility test make that second call do
    // nothing.
    if (m_committing || !qtyEdit->isVisible())
        return;
    m_committing = true;
    const int row = m_editRow;
    const QString text = qtyEdit->text();
    qtyEdit->hide();
    // Cleared before the message box can open, so a late commit finds no row to change.
    m_editRow = -1;
    if (row >= 0 && row < int(lines.size())) {
        // setQuantity works on the line itself; above the sold quantity, only the message is added
        // here.
        if (returns::setQuantity(lines[size_t(row)], text) == returns::QuantityEdit::AboveSold)
            msg::error(this, QStringLiteral("退货数量不能大于已售数量"));
        showLines();
        selectRow(row);
    }
    ListView->setFocus();
    recountTotals();
    m_committing = false;
}

void TrefundForm::cardLeft()
{
    const QString card = cardEdit->text();
    // An empty card is left for tuiHuo, where it drops the member.
    if (card.isEmpty())
        return;
    try {
        db::Query q(m_main.dm().ZConnection);
        db::OpenReadOnlySQL(q, QStringLiteral("select card_id from member where card_id=:c"), {{QStringLiteral(":c"), card}});
        // An unknown card is cleared without a message; on a database error the text stays.
        if (q.isEmpty())
            cardEdit->clear();
    } catch (const db::DbError& e) {
        dbError(this, e);
    }
}

void TrefundForm::salesLeft()
{
    const QString code = salesEdit->text();
    if (code.isEmpty())
        return;
    try {
        db::Query q(m_main.dm().ZConnection);
        db::OpenReadOnlySQL(q, QStringLiteral("select sales_No from sales where sales_No=:c"), {{QStringLiteral(":c"), code}});
        // An unknown salesperson number is cleared the same way.
        if (q.isEmpty())
            salesEdit->clear();
    } catch (const db::DbError& e) {
        dbError(this, e);
    }
}

bool TrefundForm::listKey(int key)
{
    const int row = ListView->indexOfTopLevelItem(ListView->currentItem());
    switch (key) {
    case Qt::Key_Delete:
        if (row < 0)
            return true;
        // Deleting removes the line from `lines` outright; the selection stays at the same index,
        // or moves to the new last row.
        lines.erase(lines.begin() + row);
        showLines();
        selectRow(std::min(row, int(lines.size()) - 1));
        recountTotals();
        return true;
    case Qt::Key_Right:
        if (row < 0)
            return true;
        // Right toggles the check in `lines` and rebuilds the row, since the item's checkbox
        // signal is blocked during showLines.
        lines[size_t(row)].checked = !lines[size_t(row)].checked;
        showLines();
        selectRow(row);
        recountTotals();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter never returns directly; it only moves focus to the refund button, where a second
        // Enter clicks it.
        if (refundOkBtn->isEnabled())
            refundOkBtn->setFocus();
        else
            msg::info(this, QStringLiteral("请选择需要退货的商品。"));
        return true;
    default:
        // Other keys reach the list's normal handling (arrows, paging).
        return false;
    }
}

bool TrefundForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == orderNoEdit) {
            if (isEnter(key)) {
                queryBtnClick();
                return true;
            }
            // Right in the order number field and Left in any goods field switch tabs, so both
            // pages can be reached without the mouse.
            if (key->key() == Qt::Key_Right) {
                showPage(1);
                return true;
            }
        }
        const bool goodsPageEdit = watched == barcodeEdit || watched == guigeEdit || watched == unitEdit ||
                                   watched == numEdit || watched == jineEdit;
        if (goodsPageEdit && key->key() == Qt::Key_Left) {
            showPage(0);
            return true;
        }
        if (watched == barcodeEdit && isEnter(key)) {
            guigeEdit->setFocus();
            return true;
        }
        if ((watched == guigeEdit || watched == unitEdit) && isEnter(key)) {
            // Moves along the focus chain: from the spec field to the unit field, and from the
            // unit field to the quantity field.
            focusNextChild();
            return true;
        }
        if (watched == numEdit && isEnter(key)) {
            jineEdit->setFocus();
            return true;
        }
        if (watched == jineEdit && isEnter(key)) {
            okBtn->setFocus();
            return true;
        }
        if (watched == ListView && listKey(key->key()))
            return true;
        if (watched == qtyEdit && isEnter(key)) {
            commitQuantityEdit();
            return true;
        }
        if ((watched == okBtn || watched == refundOkBtn) && isEnter(key)) {
            // Needed because autoDefault is off on these buttons; see button().
            static_cast<QPushButton*>(watched)->click();
            return true;
        }
        if ((watched == cardEdit || watched == salesEdit || watched == moneyEdit) && isEnter(key)) {
            focusNextChild();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        if (watched == qtyEdit) {
            // Leaving the quantity edit, also by a click elsewhere, takes the typed quantity.
            QTimer::singleShot(0, this, [this] { commitQuantityEdit(); });
        } else if (movedWithinWindow(event)) {
            // Leaving a field runs its check once the focus has arrived where it went, so a
            // message box never opens in the middle of a focus change.
            if (watched == barcodeEdit)
                QTimer::singleShot(0, this, [this] { barcodeLeft(); });
            else if (watched == guigeEdit || watched == unitEdit)
                QTimer::singleShot(0, this, [this] {
                    // Not when the barcode check has just sent the cashier back to the code.
                    if (barcodeEdit->text().trimmed().isEmpty() && focusWidget() != barcodeEdit)
                        ListView->setFocus();
                });
            else if (watched == numEdit)
                numLeft();
            else if (watched == cardEdit)
                cardLeft();
            else if (watched == salesEdit)
                salesLeft();
            else if (watched == moneyEdit)
                QTimer::singleShot(0, this, [this] { moneyLeft(); });
        }
    }
    // Keys not consumed above still reach the watched widget.
    return QDialog::eventFilter(watched, event);
}

void TrefundForm::tuiHuo()
{
    // With nothing listed, the dialog just closes and the sale is unchanged.
    if (lines.empty()) {
        accept();
        return;
    }
    TmainForm& m = m_main;
    bool anyReturned = false;
    // Detects whether the main sale already holds returned lines from an earlier pass.
    for (const SaleLine& l : m.Sale.lines)
        anyReturned = anyReturned || l.marker == SaleLine::Returned;
    // The refund goes back the way one receipt was paid: lines of a second receipt in the same
    // return are settled in cash.
    bool receiptLines = false;
    // Only a checked line with `capped` set counts as coming from the loaded receipt; hand-entered
    // lines alone leave `receipt` empty.
    for (const returns::ReturnLine& line : lines)
        receiptLines = receiptLines || (line.checked && line.capped);
    const QString receipt = receiptLines ? loadedOrder : QString();
    int state = payState;
    // Example: an earlier return of receipt A is in the sale, and now lines of receipt B come in;
    // ScanPayNo is A, so state becomes 1.
    if (anyReturned && (receipt.isEmpty() || ScanPayNo != receipt))
        state = 1;

    // The member edit first: an empty card drops the member through the edit's own handler,
    // which re-prices the lines already in the sale.
    const QString card = cardEdit->text();
    m.cardNoEdit->setText(card);
    // Unchecked lines are dropped here; only checked ones enter the main sale.
    for (const returns::ReturnLine& line : lines)
        if (line.checked)
            m.Sale.append(returns::saleLineOf(line));
    if (!card.isEmpty()) {
        try {
            db::Query q(m.dm().ZConnection);
            db::OpenReadOnlySQL(q,
                                QStringLiteral("select (addup-exchange)as jifen,balance,discount,mtype from member where card_id=:c"),
                                {{QStringLiteral(":c"), card}});
            // An unknown card changes no member state here; a database error shows a message but
            // the return still goes through.
            if (!q.isEmpty()) {
                MemberCardId = card;
                const qint64 points = num::Trunc(q.number(QStringLiteral("jifen")));
                m.State.jifen = int(points);
                m.addupEdit->setText(QString::number(points));
                m.State.mtype = q.text(QStringLiteral("mtype"));
                m.mtypeEdit->setText(m.State.mtype);
                m.State.disRate = q.text(QStringLiteral("discount"));
                m.disRateEdit->setText(m.State.disRate);
                const double balance = q.number(QStringLiteral("balance"));
                m.yuEEdit->setText(num::Format2f(balance));
                m.State.kayuE = balance;
                m.kafuEdit->setEnabled(num::ToCents(balance) > 0);
                m.State.ismember = true;
            }
        } catch (const db::DbError& e) {
            dbError(this, e);
        }
    }
    // The card payment field is also enabled when the loaded receipt was partly paid by card, even
    // without a member.
    if (num::ToCents(kafu) > 0)
        m.kafuEdit->setEnabled(true);

    PayState = state;
    if (!receipt.isEmpty()) {
        ScanPayNo = receipt;
        // Each receipt is recorded once in ReturnedReceipts, however often it is returned within
        // the session.
        if (!ReturnedReceipts.contains(receipt))
            ReturnedReceipts << receipt;
    }
    // Totals are recomputed after all lines and member values are in, and the main form is left in
    // return mode, ready for checkout.
    m.recount();
    m.checkoutBtn->setEnabled(true);
    m.statusPanel2->setText(QStringLiteral("退货模式"));
    accept();
}

void openReturns(TmainForm& main)
{
    // No returns while refuseWhilePaymentKept reports true; the dialog is modal and destroyed when
    // it closes.
    if (main.refuseWhilePaymentKept())
        return;
    TrefundForm form(main);
    form.exec();
}

}  // namespace tl::till
