/*
 * Builds the expenses page and the receivables page, each with its own edit dialog. A page lists
 * rows in a RowsModel filled by openExpenses or openReceivables over its two date edits. For an
 * edit, the page copies the chosen row's values into the dialog's id and `row` before exec(). The
 * dialog's showEvent moves them into its edits, and saveBtnClick checks and stores them through
 * the bookkeeping functions. An empty id means a new row. A database failure is shown with
 * tellDbError and the dialog stays open with what was typed. After a dialog closes, the page
 * reloads its rows or refreshes its totals.
 */
#include "backoffice/books/bookspages.h"

#include "backoffice/books/bookkeeping.h"
#include "backoffice/goods/inputfilters.h"
#include "common/footergrid.h"
#include "common/msgbox.h"
#include "common/numberedit.h"
#include "common/numbers.h"
#include "common/windowflags.h"
#include "store/db.h"
#include "store/rowsmodel.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace tl::books {

namespace {

// The display format matches the stored day text, and the popup gives a calendar to pick from.
QDateEdit* dateEdit(QWidget* parent)
{
    auto* e = new QDateEdit(parent);
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    e->setCalendarPopup(true);
    return e;
}

// Negative input is allowed here for both dialogs. For expenses, a negative amount is refused
// later by checkExpense.
QLineEdit* moneyEdit(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    ui::NumberRule rule;
    rule.negative = true;
    ui::limitNumber(e, rule);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return e;
}

// Text that yields 0 here is refused by the checks: an expense needs more than 0 cents and a
// receivable must not be 0.
double moneyOf(const QLineEdit* e) { return num::StrToFloatDef(e->text().trimmed(), 0); }

// When editing, the stored amount is shown with exactly two decimals, for example 12.5 as "12.50".
QString moneyText(double v) { return num::FormatFloat(QStringLiteral("0.00"), v); }

// The grid column shows the shop's currency sign, two decimals, and 0 for a NULL amount.
ui::ColumnFormat money(const QString& sign)
{
    ui::ColumnFormat f;
    f.kind = ui::ColumnKind::Money;
    f.prefix = sign;
    f.decimals = 2;
    f.nullAsZero = true;
    return f;
}

// Tells a database failure in Chinese; the caller keeps what the user typed.
// An error box that names what failed: "<action>失败：<reason>".
void tellDbError(QWidget* parent, const QString& action, const db::DbError& e)
{
    msg::error(parent, db::failed(action, e));
}

QPushButton* button(const QString& text, QWidget* parent, QHBoxLayout* row)
{
    auto* b = new QPushButton(text, parent);
    row->addWidget(b);
    return b;
}

}  // namespace

// ---------------------------------------------------------------- expense dialog

TFrmFinanceEdt::TFrmFinanceEdt(const BooksContext& context, QWidget* parent) : QDialog(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("FrmFinanceEdt"));
    setWindowTitle(QStringLiteral("财务支出"));
    setWindowFlags(ui::dialogFlags());
    auto* form = new QFormLayout(this);
    nameEdt = new QLineEdit(this);
    moneyEdt = moneyEdit(this);
    userEdt = new QLineEdit(this);
    // The handler cannot be typed. showEvent fills it with the current user for a new expense and
    // with the stored handler for an edit.
    userEdt->setEnabled(false);
    fromedt = new QComboBox(this);
    // These two texts are what `payfrom` stores. showEvent finds a stored value among them by
    // exact text.
    fromedt->addItems({QStringLiteral("钱箱"), QStringLiteral("店主自付")});
    remarkEdt = new QPlainTextEdit(this);
    // Tab leaves the remark box instead of inserting a tab character.
    remarkEdt->setTabChangesFocus(true);
    remarkEdt->setFixedHeight(60);
    saveBtn = new QPushButton(QStringLiteral("保存"), this);
    form->addRow(QStringLiteral("用途："), nameEdt);
    form->addRow(QStringLiteral("金额："), moneyEdt);
    form->addRow(QStringLiteral("经手人："), userEdt);
    form->addRow(QStringLiteral("资金来源："), fromedt);
    form->addRow(QStringLiteral("备注："), remarkEdt);
    form->addRow(saveBtn);
    for (QWidget* w : {static_cast<QWidget*>(nameEdt), static_cast<QWidget*>(moneyEdt), static_cast<QWidget*>(fromedt)})
        bo::enterMovesOn(w);
    // The Save button does not become the default button, so Enter in a field does not save.
    saveBtn->setAutoDefault(false);
    connect(saveBtn, &QPushButton::clicked, this, &TFrmFinanceEdt::saveBtnClick);
    resize(340, 280);
}

void TFrmFinanceEdt::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // An empty Finance_Id means a new expense. Otherwise editRow has already filled `row` from the
    // grid.
    if (Finance_Id.isEmpty()) {
        userEdt->setText(m_ctx.currentUser());
    } else {
        nameEdt->setText(row.name);
        moneyEdt->setText(moneyText(row.pay));
        userEdt->setText(row.handler);
        // findText returns -1 for a stored source that is not one of the two items. The combo box
        // then keeps the item it already shows.
        const int i = fromedt->findText(row.payfrom);
        if (i >= 0)
            fromedt->setCurrentIndex(i);
        remarkEdt->setPlainText(row.remark);
    }
    nameEdt->setFocus();
}

void TFrmFinanceEdt::saveBtnClick()
{
    Expense e;
    e.name = nameEdt->text();
    e.pay = moneyOf(moneyEdt);
    e.payfrom = fromedt->currentText();
    e.handler = userEdt->text();
    e.remark = remarkEdt->toPlainText();
    // A refused expense is reported before any database work.
    const QString refused = checkExpense(e);
    if (!refused.isEmpty()) {
        msg::error(this, refused);
        return;
    }
    try {
        // An empty Finance_Id converts to 0, which makes saveExpense insert. A number converts to
        // an id greater than 0, which makes it update.
        const qint64 id = saveExpense(*m_ctx.conn, e, Finance_Id.toLongLong(), m_ctx.today());
        // The returned id is kept, so the dialog now refers to the stored row.
        Finance_Id = QString::number(id);
    } catch (const db::DbError& err) {
        // The dialog returns without accept(), so the typed values remain for another try.
        tellDbError(this, QStringLiteral("保存财务支出"), err);
        return;
    }
    msg::info(this, QStringLiteral("保存成功!"));
    accept();
}

// ---------------------------------------------------------------- expenses page

TfinanceSheet::TfinanceSheet(const BooksContext& context, QWidget* parent) : QWidget(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("financesheet"));
    auto* lay = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("支出日期："), this));
    financeFromDate = dateEdit(this);
    financeToDate = dateEdit(this);
    top->addWidget(financeFromDate);
    top->addWidget(new QLabel(QStringLiteral("至"), this));
    top->addWidget(financeToDate);
    queryBtn = button(QStringLiteral("查询"), this, top);
    addBtn = button(QStringLiteral("新增"), this, top);
    deleteBtn = button(QStringLiteral("删除"), this, top);
    editBtn = button(QStringLiteral("编辑"), this, top);
    top->addStretch(1);
    lay->addLayout(top);

    financeGrid = new ui::FooterGrid(this);
    financeGrid->setObjectName(QStringLiteral("financeGrid"));
    m_model = new db::RowsModel({{QStringLiteral("registime"), QStringLiteral("支出日期")},
                                 {QStringLiteral("name"), QStringLiteral("用途")},
                                 {QStringLiteral("register"), QStringLiteral("经手人")},
                                 {QStringLiteral("pay"), QStringLiteral("金额")},
                                 {QStringLiteral("payfrom"), QStringLiteral("支出来源")},
                                 {QStringLiteral("remark"), QStringLiteral("备注")}},
                                this);
    financeGrid->setModel(m_model);
    // Column 3 is `pay` in the column list above.
    financeGrid->setColumnFormat(3, money(m_ctx.currencySign()));
    financeGrid->setFooterVisible(true);
    lay->addWidget(financeGrid, 1);

    connect(queryBtn, &QPushButton::clicked, this, &TfinanceSheet::queryBtnClick);
    connect(addBtn, &QPushButton::clicked, this, &TfinanceSheet::addBtnClick);
    connect(deleteBtn, &QPushButton::clicked, this, &TfinanceSheet::deleteBtnClick);
    connect(editBtn, &QPushButton::clicked, this, &TfinanceSheet::editBtnClick);
    connect(financeGrid, &ui::FooterGrid::rowDoubleClicked, this, &TfinanceSheet::editRow);
}

// Each time the page is shown, the range is reset to the first of this month through today and the
// list is reloaded.
void TfinanceSheet::financesheetShow()
{
    const QDate today = m_ctx.today();
    financeFromDate->setDate(QDate(today.year(), today.month(), 1));
    financeToDate->setDate(today);
    queryBtnClick();
}

void TfinanceSheet::queryBtnClick()
{
    try {
        db::Query q(*m_ctx.conn);
        openExpenses(q, financeFromDate->date(), financeToDate->date());
        // If the query fails, the model keeps its old rows and the footer is not refreshed.
        m_model->setRows(q);
    } catch (const db::DbError& e) {
        tellDbError(this, QStringLiteral("查询财务支出"), e);
        return;
    }
    // The footer total comes from a second query, not from the rows loaded into the model.
    showTotal();
}

void TfinanceSheet::showTotal()
{
    financeGrid->setFooterText(0, QStringLiteral("总计："));
    try {
        const qint64 cents = expenseTotalCents(*m_ctx.conn, financeFromDate->date(), financeToDate->date());
        // The expenses total is written with "￥" whatever the shop's currency sign.
        financeGrid->setFooterText(3, num::FormatMoney(QStringLiteral("￥"), QStringLiteral("0.00"), double(cents) / 100.0));
    } catch (const db::DbError& e) {
        tellDbError(this, QStringLiteral("统计财务支出"), e);
    }
}

void TfinanceSheet::addBtnClick()
{
    // The dialog lives on the stack and exec() is modal. An accepted save reloads the list, and a
    // closed dialog only refreshes the total.
    TFrmFinanceEdt dlg(m_ctx, this);
    if (dlg.exec() == QDialog::Accepted)
        queryBtnClick();
    else
        showTotal();
}

// currentRow() below 0, meaning no selection, is turned away by the bounds check in editRow.
void TfinanceSheet::editBtnClick() { editRow(financeGrid->currentRow()); }

void TfinanceSheet::editRow(int r)
{
    // This guard serves both the Edit button and a double-click. A row index the model no longer
    // has opens nothing.
    if (r < 0 || r >= m_model->rowCount())
        return;
    TFrmFinanceEdt dlg(m_ctx, this);
    // A non-empty Finance_Id makes showEvent fill the edits and makes the save an update of this
    // `eid`.
    dlg.Finance_Id = m_model->value(r, QStringLiteral("eid")).toString();
    dlg.row.eid = dlg.Finance_Id.toLongLong();
    dlg.row.name = m_model->value(r, QStringLiteral("name")).toString();
    dlg.row.pay = m_model->value(r, QStringLiteral("pay")).toDouble();
    dlg.row.handler = m_model->value(r, QStringLiteral("register")).toString();
    dlg.row.payfrom = m_model->value(r, QStringLiteral("payfrom")).toString();
    dlg.row.remark = m_model->value(r, QStringLiteral("remark")).toString();
    if (dlg.exec() == QDialog::Accepted)
        queryBtnClick();
    else
        showTotal();
}

void TfinanceSheet::deleteBtnClick()
{
    const int r = financeGrid->currentRow();
    if (r < 0 || r >= m_model->rowCount())
        return;
    // If deletion is declined, only the total is refreshed. A failed delete returns before the
    // reload.
    if (msg::ask(this, QStringLiteral("确定删除该条数据吗？"))) {
        try {
            deleteExpense(*m_ctx.conn, m_model->value(r, QStringLiteral("eid")).toLongLong());
        } catch (const db::DbError& e) {
            tellDbError(this, QStringLiteral("删除财务支出"), e);
            return;
        }
        queryBtnClick();
        return;
    }
    showTotal();
}

// ---------------------------------------------------------------- receivable dialog

TFrmJizhang::TFrmJizhang(const BooksContext& context, QWidget* parent) : QDialog(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("FrmJizhang"));
    setWindowTitle(QStringLiteral("记账管理"));
    setWindowFlags(ui::dialogFlags());
    auto* form = new QFormLayout(this);
    nameEdt = new QLineEdit(this);
    telEdt = new QLineEdit(this);
    // Receivables accept negative amounts; checkReceivable refuses only 0.
    moneyEdt = moneyEdit(this);
    detailEdt = new QPlainTextEdit(this);
    detailEdt->setTabChangesFocus(true);
    detailEdt->setFixedHeight(60);
    statusChk = new QCheckBox(QStringLiteral("已收款"), this);
    remarkEdt = new QLineEdit(this);
    saveBtn = new QPushButton(QStringLiteral("保存"), this);
    saveBtn->setAutoDefault(false);
    form->addRow(QStringLiteral("姓名："), nameEdt);
    form->addRow(QStringLiteral("电话："), telEdt);
    form->addRow(QStringLiteral("金额："), moneyEdt);
    form->addRow(QStringLiteral("明细："), detailEdt);
    form->addRow(QStringLiteral("状态："), statusChk);
    form->addRow(QStringLiteral("备注："), remarkEdt);
    form->addRow(saveBtn);
    for (QWidget* w : {static_cast<QWidget*>(nameEdt), static_cast<QWidget*>(telEdt), static_cast<QWidget*>(moneyEdt),
                       static_cast<QWidget*>(statusChk), static_cast<QWidget*>(remarkEdt)})
        bo::enterMovesOn(w);
    connect(saveBtn, &QPushButton::clicked, this, &TFrmJizhang::saveBtnClick);
    resize(340, 300);
}

void TFrmJizhang::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A new receivable starts with empty edits. No handler is shown, because saveReceivable sets
    // `register` to the current user.
    if (!JiZhang_ID.isEmpty()) {
        nameEdt->setText(row.name);
        telEdt->setText(row.tel);
        moneyEdt->setText(moneyText(row.money));
        detailEdt->setPlainText(row.detail);
        statusChk->setChecked(row.received);
        remarkEdt->setText(row.remark);
    }
    nameEdt->setFocus();
}

void TFrmJizhang::saveBtnClick()
{
    Receivable r;
    r.name = nameEdt->text();
    r.tel = telEdt->text();
    r.money = moneyOf(moneyEdt);
    r.detail = detailEdt->toPlainText();
    r.received = statusChk->isChecked();
    r.remark = remarkEdt->text();
    const ReceivableCheck check = checkReceivable(r);
    // The warning names the first failing field, and focus moves to it: the name edit for a
    // missing name, otherwise the amount.
    if (check.field != ReceivableField::None) {
        msg::warning(this, check.message);
        (check.field == ReceivableField::Name ? nameEdt : moneyEdt)->setFocus();
        return;
    }
    try {
        // The current user and today are passed on every save. An edit therefore overwrites the
        // stored `register` and `indate`.
        const qint64 id = saveReceivable(*m_ctx.conn, r, JiZhang_ID.toLongLong(), m_ctx.currentUser(), m_ctx.today());
        JiZhang_ID = QString::number(id);
    } catch (const db::DbError& err) {
        tellDbError(this, QStringLiteral("保存记账"), err);
        return;
    }
    msg::info(this, QStringLiteral("保存成功!"));
    accept();
}

// ---------------------------------------------------------------- receivables page

TjizhangSheet::TjizhangSheet(const BooksContext& context, QWidget* parent) : QWidget(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("jizhangsheet"));
    auto* lay = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("日期："), this));
    jizhangFromDate = dateEdit(this);
    jizhangToDate = dateEdit(this);
    // Set once, when the page is made: the first of this month up to today.
    const QDate today = m_ctx.today();
    jizhangFromDate->setDate(QDate(today.year(), today.month(), 1));
    jizhangToDate->setDate(today);
    top->addWidget(jizhangFromDate);
    top->addWidget(new QLabel(QStringLiteral("至"), this));
    top->addWidget(jizhangToDate);
    queryBtn = button(QStringLiteral("查询"), this, top);
    addBtn = button(QStringLiteral("新增"), this, top);
    deleteBtn = button(QStringLiteral("删除"), this, top);
    editBtn = button(QStringLiteral("编辑"), this, top);
    top->addStretch(1);
    lay->addLayout(top);

    // Both models share one column list. `status` and `eid` are read from the rows but not shown
    // as columns.
    const QList<db::RowsModel::Column> columns = {{QStringLiteral("name"), QStringLiteral("姓名")},
                                                  {QStringLiteral("tel"), QStringLiteral("电话")},
                                                  {QStringLiteral("money"), QStringLiteral("金额")},
                                                  {QStringLiteral("register"), QStringLiteral("经办人")},
                                                  {QStringLiteral("indate"), QStringLiteral("日期")},
                                                  {QStringLiteral("detail"), QStringLiteral("明细")},
                                                  {QStringLiteral("remark"), QStringLiteral("备注")}};
    jzPageContrl = new QTabWidget(this);
    jzPageContrl->setObjectName(QStringLiteral("jzPageContrl"));
    m_open = new db::RowsModel(columns, this);
    m_received = new db::RowsModel(columns, this);
    jzGrid1 = new ui::FooterGrid(jzPageContrl);
    jzGrid2 = new ui::FooterGrid(jzPageContrl);
    jzGrid1->setObjectName(QStringLiteral("jzGrid1"));
    jzGrid2->setObjectName(QStringLiteral("jzGrid2"));
    jzGrid1->setModel(m_open);
    jzGrid2->setModel(m_received);
    // Column 2 is `money` in both grids, so both get the currency format.
    for (ui::FooterGrid* g : {jzGrid1, jzGrid2}) {
        g->setColumnFormat(2, money(m_ctx.currencySign()));
        g->setFooterVisible(true);
    }
    jzPageContrl->addTab(jzGrid1, QStringLiteral("未收款项"));
    jzPageContrl->addTab(jzGrid2, QStringLiteral("已收款项"));
    lay->addWidget(jzPageContrl, 1);

    connect(queryBtn, &QPushButton::clicked, this, &TjizhangSheet::queryBtnClick);
    connect(addBtn, &QPushButton::clicked, this, &TjizhangSheet::addBtnClick);
    connect(deleteBtn, &QPushButton::clicked, this, &TjizhangSheet::deleteBtnClick);
    connect(editBtn, &QPushButton::clicked, this, &TjizhangSheet::editBtnClick);
    connect(jzGrid1, &ui::FooterGrid::rowDoubleClicked, this, &TjizhangSheet::editRow);
    connect(jzGrid2, &ui::FooterGrid::rowDoubleClicked, this, &TjizhangSheet::editRow);
    // Switching tabs reloads both tabs with the current date range.
    connect(jzPageContrl, &QTabWidget::currentChanged, this, [this] { queryBtnClick(); });
}

void TjizhangSheet::jizhangsheetShow() { queryBtnClick(); }

ui::FooterGrid* TjizhangSheet::currentGrid() const
{
    // Tab index 1 is the received tab, and every other index maps to the open tab.
    return jzPageContrl->currentIndex() == 1 ? jzGrid2 : jzGrid1;
}

// Each query reloads both tabs, status 0 into the open grid and -1 into the received grid, each
// with its own footer.
void TjizhangSheet::queryBtnClick()
{
    fill(jzGrid1, m_open, 0);
    fill(jzGrid2, m_received, -1);
}

void TjizhangSheet::fill(ui::FooterGrid* grid, db::RowsModel* model, int status)
{
    try {
        db::Query q(*m_ctx.conn);
        openReceivables(q, jizhangFromDate->date(), jizhangToDate->date(), status);
        model->setRows(q);
    } catch (const db::DbError& e) {
        tellDbError(this, QStringLiteral("读取记账记录"), e);
        return;
    }
    // The footer total is added up in cents from the loaded rows. For example, 12.50 and -2.25
    // give 1250 - 225 = 1025 cents, shown as 10.25 after the sign.
    qint64 cents = 0;
    for (int r = 0; r < model->rowCount(); ++r)
        cents += num::ToCents(model->value(r, QStringLiteral("money")).toDouble());
    grid->setFooterText(0, QStringLiteral("总计："));
    // Column 1 of the footer shows how many rows the tab holds.
    grid->setFooterText(1, QString::number(model->rowCount()));
    grid->setFooterText(2, num::FormatMoney(m_ctx.currencySign(), QStringLiteral("#0.00"), double(cents) / 100.0));
}

void TjizhangSheet::addBtnClick()
{
    TFrmJizhang dlg(m_ctx, this);
    // The dialog's result is not checked, so the lists are reloaded whether or not anything was
    // saved.
    dlg.exec();
    queryBtnClick();
}

void TjizhangSheet::editBtnClick() { editRow(currentGrid()->currentRow()); }

void TjizhangSheet::editRow(int r)
{
    // The row index is taken in the model of the visible tab. editBtnClick reads currentRow() from
    // that same grid.
    auto* model = static_cast<db::RowsModel*>(currentGrid()->model());
    if (r < 0 || r >= model->rowCount())
        return;
    TFrmJizhang dlg(m_ctx, this);
    dlg.JiZhang_ID = model->value(r, QStringLiteral("eid")).toString();
    dlg.row.name = model->value(r, QStringLiteral("name")).toString();
    dlg.row.tel = model->value(r, QStringLiteral("tel")).toString();
    dlg.row.money = model->value(r, QStringLiteral("money")).toDouble();
    dlg.row.detail = model->value(r, QStringLiteral("detail")).toString();
    // A stored `status` of -1 ticks the received box, and any other value leaves it clear.
    dlg.row.received = model->value(r, QStringLiteral("status")).toInt() == -1;
    dlg.row.remark = model->value(r, QStringLiteral("remark")).toString();
    dlg.exec();
    queryBtnClick();
}

void TjizhangSheet::deleteBtnClick()
{
    ui::FooterGrid* grid = currentGrid();
    auto* model = static_cast<db::RowsModel*>(grid->model());
    const int r = grid->currentRow();
    if (r < 0 || r >= model->rowCount())
        return;
    // Declining the question ends here and the lists are not reloaded.
    if (!msg::ask(this, QStringLiteral("确定删除该条数据吗？")))
        return;
    try {
        deleteReceivable(*m_ctx.conn, model->value(r, QStringLiteral("eid")).toLongLong());
    } catch (const db::DbError& e) {
        tellDbError(this, QStringLiteral("删除记账记录"), e);
        return;
    }
    // After a delete, both tabs are reloaded, so the row and its amount leave the footer totals.
    queryBtnClick();
}

}  // namespace tl::books
