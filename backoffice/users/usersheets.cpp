/*
 * Builds the back office's user page and salesperson page. Each page is a read-only grid beside
 * editors and add, save and delete buttons. `load` fills a grid from the database and keeps each
 * row's key in the first item's `Qt::UserRole`. A grid click copies that row into the editors and
 * records the key being edited, and add clears the editors for a new entry. Save and delete hand
 * the writes to the `usersdata.h` functions and then reload, reselecting the affected row. The
 * user page calls its refresh callback after each change; the sales page reloads whenever its date
 * range changes.
 */
#include "backoffice/users/usersheets.h"

#include "backoffice/users/usersdata.h"
#include "common/cellformat.h"
#include "common/footergrid.h"
#include "common/formrow.h"
#include "common/msgbox.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace tl::bo {

namespace {

// Makes a grid show-only: cells cannot be edited in place and a click selects one whole row, so
// every change goes through the form editors and the buttons.
void readOnlyGrid(ui::FooterGrid* g)
{
    g->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->view()->setSelectionMode(QAbstractItemView::SingleSelection);
}

}  // namespace

// ---- 系统用户 ----

TsellerSheet::TsellerSheet(db::Connection& conn, std::function<void(QWidget*)> bindEnter,
                           std::function<void()> refreshUsers, QWidget* parent)
    : QWidget(parent), m_conn(conn), m_refresh(std::move(refreshUsers))
{
    setObjectName(QStringLiteral("sellerSheet"));
    auto* layout = new QHBoxLayout(this);
    DBGridEh3 = new ui::FooterGrid;
    // The name item also carries the rowid in `Qt::UserRole` and the numeric level in
    // `Qt::UserRole + 1`; `gridCellClick` reads both back from there.
    m_model = new QStandardItemModel(0, 2, this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("用户名"), QStringLiteral("用户权限")});
    DBGridEh3->setModel(m_model);
    readOnlyGrid(DBGridEh3);
    auto* form = new QFormLayout;
    sellerLbl = new QLabel(QStringLiteral("用户名："));
    sellerEdit = new QLineEdit;
    sellerEdit->setMaxLength(10);
    passEdit = new QLineEdit;
    passEdit->setMaxLength(30);
    passEdit->setEchoMode(QLineEdit::Password);
    pass2Edit = new QLineEdit;
    pass2Edit->setMaxLength(30);
    pass2Edit->setEchoMode(QLineEdit::Password);
    adminCbx = new QComboBox;
    // The box index is the level itself: `saveClick` passes `currentIndex()` as the level and
    // `gridCellClick` sets the index from the stored level, so this list must stay in level order
    // 0, 1, 2.
    adminCbx->addItems(rightsLevelTexts());
    addBtn = ui::plainButton(QStringLiteral("增加"));
    saveBtn = ui::plainButton(QStringLiteral("保存"));
    deleteBtn = ui::plainButton(QStringLiteral("删除"));
    form->addRow(sellerLbl, sellerEdit);
    form->addRow(QStringLiteral("密码："), passEdit);
    form->addRow(QStringLiteral("确认密码："), pass2Edit);
    form->addRow(QStringLiteral("权限："), adminCbx);
    form->addRow(ui::widgetRow({addBtn, saveBtn, deleteBtn}));
    layout->addWidget(DBGridEh3, 1);
    layout->addLayout(form);
    if (bindEnter)
        for (QWidget* w : {static_cast<QWidget*>(sellerEdit), static_cast<QWidget*>(passEdit), static_cast<QWidget*>(adminCbx)})
            bindEnter(w);
    // Only mouse clicks reach this connection, which is why `load` calls `gridCellClick` itself
    // after selecting a row.
    connect(DBGridEh3->view(), &QAbstractItemView::clicked, this, [this](const QModelIndex& i) { gridCellClick(i.row()); });
    connect(addBtn, &QPushButton::clicked, this, &TsellerSheet::addClick);
    connect(saveBtn, &QPushButton::clicked, this, &TsellerSheet::saveClick);
    connect(deleteBtn, &QPushButton::clicked, this, &TsellerSheet::deleteClick);
}

void TsellerSheet::load(qint64 selectRowid)
{
    // The grid is emptied before reading so a reload never doubles rows; if the query throws, the
    // rows read so far stay and the error is shown.
    m_model->removeRows(0, m_model->rowCount());
    const QStringList levels = rightsLevelTexts();
    int selected = 0;
    try {
        db::Query q(m_conn);
        db::OpenQuerySQL(q, QStringLiteral("select rowid,seller,admin from seller order by rowid"));
        for (q.first(); !q.eof(); q.next()) {
            // A level outside 0..2 is shown as its number, e.g. a stored 5 shows "5"; the combo
            // box later clamps it to 2.
            const int level = int(q.integer(QStringLiteral("admin")));
            auto* name = new QStandardItem(q.text(QStringLiteral("seller")));
            name->setData(q.value(0), Qt::UserRole);
            name->setData(level, Qt::UserRole + 1);
            // `selected` is the index the row is about to get; it stays 0 when `selectRowid` is -1
            // or no longer exists, so the first row is then chosen.
            if (q.value(0).toLongLong() == selectRowid)
                selected = m_model->rowCount();
            m_model->appendRow({name, new QStandardItem(level >= 0 && level <= 2 ? levels.at(level) : QString::number(level))});
        }
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取用户"), e));
    }
    // Selecting a row and filling the form together keeps the editors on the highlighted row after
    // every reload.
    if (m_model->rowCount() > 0) {
        DBGridEh3->selectRow(selected);
        gridCellClick(selected);
    }
}

void TsellerSheet::sellerSheetShow() { load(-1); }

// An out-of-range row is ignored. For an existing user the name edit is disabled, so a name cannot
// be changed here, and both password edits are emptied so that saving without typing keeps the
// stored password.
void TsellerSheet::gridCellClick(int r)
{
    if (r < 0 || r >= m_model->rowCount())
        return;
    m_rowid = m_model->item(r, 0)->data(Qt::UserRole).toLongLong();
    sellerEdit->setEnabled(false);
    sellerEdit->setText(m_model->item(r, 0)->text());
    sellerLbl->setText(QStringLiteral("用户名："));
    adminCbx->setCurrentIndex(qBound(0, m_model->item(r, 0)->data(Qt::UserRole + 1).toInt(), 2));
    passEdit->clear();
    pass2Edit->clear();
}

void TsellerSheet::addClick()
{
    // -1 tells `saveUser` to add a row; the level box keeps whatever level was last shown.
    m_rowid = -1;
    sellerEdit->setEnabled(true);
    sellerEdit->clear();
    passEdit->clear();
    pass2Edit->clear();
    sellerLbl->setText(QStringLiteral("请输入用户名："));
    sellerEdit->setFocus();
}

// A `DbError` changes nothing in the form. `clearPasswords` is honoured even when the save is
// refused. On success the refresh callback runs before the reload, and any after-save warning is
// shown last.
void TsellerSheet::saveClick()
{
    UserSaveResult r;
    try {
        r = saveUser(m_conn, m_rowid, sellerEdit->text(), passEdit->text(), pass2Edit->text(), adminCbx->currentIndex());
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("保存用户"), e));
        return;
    }
    if (r.clearPasswords) {
        passEdit->clear();
        pass2Edit->clear();
    }
    if (!r.saved) {
        msg::warning(this, r.warning);
        // This branch is tied to the exact refusal text from `saveUser`: on that refusal the form
        // reloads the same row so it shows the stored level again.
        if (r.warning == QStringLiteral("至少需要一个拥有全部管理权限的帐户"))
            load(m_rowid);
        return;
    }
    if (m_refresh)
        m_refresh();
    msg::info(this, QStringLiteral("修改保存成功。"));
    // `r.rowid` is the saved row, so after an add the new user is selected and `gridCellClick`
    // takes the form out of add mode.
    load(r.rowid);
    if (!r.warning.isEmpty())
        msg::warning(this, r.warning);
}

void TsellerSheet::deleteClick()
{
    // Nothing happens while adding (-1) or before any row was loaded.
    if (m_rowid < 0)
        return;
    try {
        db::Query q(m_conn);
        // This pre-check runs before the confirmation question. For example, a level-2 row while
        // only one level-2 row exists is refused at once. `deleteUser` checks the same rule again
        // inside its own transaction, and its warning is shown if the stored rows changed in
        // between.
        db::OpenQuerySQL(q, QStringLiteral("select admin from seller where rowid=:id"), {{QStringLiteral(":id"), m_rowid}});
        db::Query admins(m_conn);
        db::OpenQuerySQL(admins, QStringLiteral("select count(*) from seller where admin=2"));
        // If the row is already gone (`q.isEmpty()`), the pre-check is skipped and the user is
        // asked.
        if (!q.isEmpty() && q.integer(QStringLiteral("admin")) == 2 && admins.value(0).toLongLong() <= 1) {
            msg::warning(this, QStringLiteral("系统只有一个管理员账户，不能删除！"));
            return;
        }
        if (!msg::ask(this, QStringLiteral("是否确认删除收银员：") + sellerEdit->text()))
            return;
        const QString refused = deleteUser(m_conn, m_rowid);
        if (!refused.isEmpty()) {
            msg::warning(this, refused);
            return;
        }
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("删除用户"), e));
        return;
    }
    if (m_refresh)
        m_refresh();
    load(-1);
}

// ---- 销售导购 ----

TSalesSheet::TSalesSheet(db::Connection& conn, std::function<QString()> currencySign,
                         std::function<void(QWidget*)> bindEnter, QWidget* parent)
    : QWidget(parent), m_conn(conn), m_sign(std::move(currencySign))
{
    setObjectName(QStringLiteral("SalesSheet"));
    auto* layout = new QVBoxLayout(this);
    salesMonth_from = new QDateEdit;
    salesMonth_to = new QDateEdit;
    for (QDateEdit* d : {salesMonth_from, salesMonth_to}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    layout->addWidget(ui::widgetRow({new QLabel(QStringLiteral("本月销售额：")), salesMonth_from, new QLabel(QStringLiteral("至")),
                           salesMonth_to}));
    DBGridEh6 = new ui::FooterGrid;
    // Five columns: code, name, running total, sales in the chosen range, and remark. The range
    // sales come from `salesBetween`, not from the `sales` table.
    m_model = new QStandardItemModel(0, 5, this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("编号"), QStringLiteral("姓名"), QStringLiteral("累计销售"),
                                        QStringLiteral("本月销售额"), QStringLiteral("备注")});
    DBGridEh6->setModel(m_model);
    readOnlyGrid(DBGridEh6);
    layout->addWidget(DBGridEh6, 1);
    salesLbl = new QLabel(QStringLiteral("编 号："));
    salesNoEdit = new QLineEdit;
    salesNoEdit->setMaxLength(10);
    // The code edit stays disabled until Add is pressed, so existing codes are only shown.
    salesNoEdit->setEnabled(false);
    SalesNameEdit = new QLineEdit;
    SalesNameEdit->setMaxLength(16);
    addBtn = ui::plainButton(QStringLiteral("增加"));
    saveBtn = ui::plainButton(QStringLiteral("保存"));
    deleteBtn = ui::plainButton(QStringLiteral("删除"));
    reportBtn = ui::plainButton(QStringLiteral("查看销售记录"));
    // The report button stays disabled here; `SalesSheetShow` enables it only when `salesReport`
    // is set.
    reportBtn->setEnabled(false);
    layout->addWidget(ui::widgetRow({salesLbl, salesNoEdit, new QLabel(QStringLiteral("姓 名：")), SalesNameEdit, addBtn, saveBtn,
                           deleteBtn, reportBtn}));
    if (bindEnter)
        bindEnter(salesNoEdit);
    connect(DBGridEh6->view(), &QAbstractItemView::clicked, this, [this](const QModelIndex& i) { gridCellClick(i.row()); });
    connect(addBtn, &QPushButton::clicked, this, &TSalesSheet::addClick);
    connect(saveBtn, &QPushButton::clicked, this, &TSalesSheet::saveClick);
    connect(deleteBtn, &QPushButton::clicked, this, &TSalesSheet::deleteClick);
    connect(reportBtn, &QPushButton::clicked, this, &TSalesSheet::reportBtnClick);
    // Changing either date reloads the grid and keeps the current salesperson selected.
    for (QDateEdit* d : {salesMonth_from, salesMonth_to})
        connect(d, &QDateEdit::dateChanged, this, [this] { load(m_salesId); });
}

void TSalesSheet::reportBtnClick()
{
    // The report needs the callback, at least one row and a selected salesperson.
    if (!salesReport || m_model->rowCount() == 0 || m_salesId < 0)
        return;
    salesReport(reportBtn, m_salesId, salesMonth_from->date(), salesMonth_to->date());
}

void TSalesSheet::SalesSheetShow()
{
    reportBtn->setEnabled(bool(salesReport));
    const QDate today = QDate::currentDate();
    // The blockers stop each `setDate` from triggering its own reload through `dateChanged`; a
    // single `load` runs at the end.
    const QSignalBlocker b1(salesMonth_from), b2(salesMonth_to);
    // The range becomes the whole current month, e.g. in a 30-day month the 1st to the 30th.
    salesMonth_from->setDate(QDate(today.year(), today.month(), 1));
    salesMonth_to->setDate(QDate(today.year(), today.month(), today.daysInMonth()));
    try {
        // The totals are refilled only when the first running total is NULL; a failure is
        // swallowed so the page still opens with the stored totals.
        refillSalesTotals(m_conn);
    } catch (const db::DbError&) {
        // The page shows the table as it is.
    }
    load(-1);
}

void TSalesSheet::load(qint64 selectSalesId)
{
    m_model->removeRows(0, m_model->rowCount());
    ui::ColumnFormat money;
    money.kind = ui::ColumnKind::Money;
    // The money formats are set on every load so a changed currency sign shows; the "￥" prefix is
    // used when no sign callback was given, and NULL totals show as zero.
    money.prefix = m_sign ? m_sign() : QStringLiteral("￥");
    money.nullAsZero = true;
    DBGridEh6->setColumnFormat(2, money);
    DBGridEh6->setColumnFormat(3, money);
    int selected = -1;
    try {
        // The range sales come from one query and are looked up per row; a salesperson with no
        // orders in the range gets 0.0.
        const QHash<qint64, double> month = salesBetween(m_conn, salesMonth_from->date(), salesMonth_to->date());
        db::Query q(m_conn);
        db::OpenQuerySQL(q, QStringLiteral("select sales_id,sales_No,sales_name,amount,remark from sales order by sales_id"));
        for (q.first(); !q.eof(); q.next()) {
            const qint64 id = q.value(0).toLongLong();
            QList<QStandardItem*> items;
            // Query columns 1..4 (code, name, amount, remark) become items. Right after the amount
            // (c == 3) the range-sales item is inserted, which gives the five model columns.
            for (int c = 1; c <= 4; ++c) {
                auto* it = new QStandardItem;
                it->setData(q.value(c), Qt::EditRole);
                items << it;
                if (c == 3) {
                    auto* m = new QStandardItem;
                    m->setData(month.value(id, 0.0), Qt::EditRole);
                    items << m;
                }
            }
            items.first()->setData(id, Qt::UserRole);
            if (id == selectSalesId)
                selected = m_model->rowCount();
            m_model->appendRow(items);
        }
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取营业员"), e));
    }
    // When `selectSalesId` is not found nothing is selected; unlike the user page, the editors are
    // not filled here.
    if (selected >= 0)
        DBGridEh6->selectRow(selected);
}

void TSalesSheet::gridCellClick(int r)
{
    if (r < 0 || r >= m_model->rowCount())
        return;
    m_salesId = m_model->item(r, 0)->data(Qt::UserRole).toLongLong();
    salesNoEdit->setEnabled(false);
    salesNoEdit->setText(m_model->item(r, 0)->text());
    // `saveClick` tells adding from editing by this label text, so a row click must switch the
    // label away from the add prompt.
    salesLbl->setText(QStringLiteral("代码："));
    SalesNameEdit->setText(m_model->item(r, 1)->text());
}

// `m_salesId` is left unchanged here; add mode is marked only by the label text.
void TSalesSheet::addClick()
{
    salesNoEdit->setEnabled(true);
    salesNoEdit->clear();
    SalesNameEdit->clear();
    salesLbl->setText(QStringLiteral("请输入代码："));
    salesNoEdit->setFocus();
}

void TSalesSheet::saveClick()
{
    // A blank code is ignored silently; `saveSalesperson` trims it as well.
    if (salesNoEdit->text().trimmed().isEmpty())
        return;
    const bool adding = salesLbl->text() == QStringLiteral("请输入代码：");
    SalesSaveResult r;
    try {
        r = saveSalesperson(m_conn, adding ? -1 : m_salesId, salesNoEdit->text(), SalesNameEdit->text());
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("保存营业员"), e));
        return;
    }
    // A refusal without a warning text is silent.
    if (!r.saved) {
        if (!r.warning.isEmpty())
            msg::warning(this, r.warning);
        return;
    }
    msg::info(this, QStringLiteral("修改保存成功。"));
    salesNoEdit->clear();
    salesNoEdit->setEnabled(false);
    SalesNameEdit->clear();
    // `m_salesId` takes the saved id so the reload selects the row and later date changes keep it.
    m_salesId = r.salesId;
    load(r.salesId);
}

void TSalesSheet::deleteClick()
{
    // Nothing happens without rows or a selected salesperson.
    if (m_model->rowCount() == 0 || m_salesId < 0)
        return;
    if (!msg::ask(this, QStringLiteral("是否确认删除销售人员：") + SalesNameEdit->text()))
        return;
    try {
        deleteSalesperson(m_conn, m_salesId);
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("删除营业员"), e));
        return;
    }
    // -1 keeps the report and delete buttons from acting on the deleted id.
    m_salesId = -1;
    load(-1);
}

}  // namespace tl::bo
