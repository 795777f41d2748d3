/*
 * Builds the goods entry page and passes its field values to GoodsEntry, which does the lookups
 * and the save. Leaving the barcode field runs a lookup. Visible rows open the floating restock
 * panel, where 补货 fills the fields from the chosen row and 新增 goes on with a new row. With no
 * rows, the cloud's name is fetched on a worker. The application-wide focusChanged signal drives
 * these steps, and the destructor disconnects it. Showing the page refreshes the shared state,
 * enables the batch controls only when a supplier exists and reloads the categories. A floating
 * class panel edits the class table in place. A save gathers an EntryInput, turns the result into
 * a message, uploads and clears most fields.
 */
#include "backoffice/goods/goodsinsheet.h"

#include "backoffice/goods/inputfilters.h"
#include "backoffice/imports/importform.h"
#include "common/cloudtask.h"
#include "common/footergrid.h"
#include "common/msgbox.h"
#include "common/numbers.h"
#include "common/pinyin.h"

#include <QApplication>
#include <QShowEvent>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tl::bo {

namespace {

// A stored cost is kept to four places.
double costValue(double v) { return num::RoundHalfAway(v, 4); }

}  // namespace

// The children go after this destructor; their focus moving then must not reach a handler of
// a window that is half gone.
GoodsInsheet::~GoodsInsheet()
{
    // qApp is null once the application object is gone, and then there is no connection left to
    // drop.
    if (qApp)
        disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

GoodsInsheet::GoodsInsheet(db::Connection& conn, GoodsState& state, QWidget* parent)
    : QWidget(parent), entry(conn, state), m_conn(conn), m_state(state)
{
    setObjectName(QStringLiteral("GoodsInsheet"));
    setWindowTitle(QStringLiteral("商品录入"));
    // Two columns of fields (what the goods is; what it costs and how it comes in), so the page
    // fits a 1366x768 screen together with the window's banner and navigation. The focus order
    // (Enter to the next field) is the order the fields are made in.
    auto* grid = new QGridLayout;
    int row = 0;
    int base = 0;   // first grid column of the side being filled
    // The label goes right-aligned in grid column base, the field in base+1 and an optional extra
    // widget in base+2, and then the next row starts. The left side uses columns 0 to 2 and the
    // right side 4 to 6, with column 3 as a gap.
    auto add = [&](const QString& caption, QWidget* w, QWidget* extra = nullptr) {
        grid->addWidget(new QLabel(caption, this), row, base, Qt::AlignRight);
        grid->addWidget(w, row, base + 1);
        if (extra)
            grid->addWidget(extra, row, base + 2);
        ++row;
    };
    barcodeinputEdit = new QLineEdit(this);
    barcodeinputEdit->setMaxLength(30);
    kucunLbl = new QLabel(this);
    add(QStringLiteral("商品条码(*):"), barcodeinputEdit, kucunLbl);
    nameEdit = new QLineEdit(this);
    addLbl = new QLabel(this);
    add(QStringLiteral("商品名称(*):"), nameEdit, addLbl);
    ShortName = new QLineEdit(this);
    add(QStringLiteral("拼音码:"), ShortName);
    classCbx = new QComboBox(this);
    classBtn = new QPushButton(QStringLiteral("+"), this);
    classBtn->setFixedWidth(28);
    add(QStringLiteral("商品类别:"), classCbx, classBtn);
    goodsNoEdit = new QLineEdit(this);
    goodsNoEdit->setMaxLength(30);
    add(QStringLiteral("商品货号:"), goodsNoEdit);
    sizeEdit = new QLineEdit(this);
    sizeEdit->setMaxLength(15);
    add(QStringLiteral("规格:"), sizeEdit);
    unitCbx = new QComboBox(this);
    unitCbx->setEditable(true);
    unitCbx->addItems({"个", "只", "袋", "双", "条", "包", "件", "套", "瓶", "盒", "箱", "克", "斤", "Kg", "桶", "升", "ML"});
    unitCbx->setCurrentText(QStringLiteral("个"));
    add(QStringLiteral("单位:"), unitCbx);
    // The left side's row count is kept so the save button can go below whichever side is taller.
    const int leftRows = row;
    row = 0;
    base = 4;
    costpriceEdit = new QLineEdit(this);
    avgPriceChk = new QCheckBox(QStringLiteral("平均进价"), this);
    add(QStringLiteral("商品进价:"), costpriceEdit, avgPriceChk);
    // The hidden cost field is never put in the layout. It carries the stored cost of a restocked
    // row for a user without full rights and is read into EntryInput::hiddenCost.
    hidecostEdit = new QLineEdit(this);
    hidecostEdit->hide();
    priceEdit = new QLineEdit(this);
    add(QStringLiteral("零售价:"), priceEdit);
    price2Edit = new QLineEdit(this);
    add(QStringLiteral("会员价:"), price2Edit);
    amountEdit = new QLineEdit(this);
    amountEdit->setMaxLength(8);
    add(QStringLiteral("数量(*):"), amountEdit);
    remarkEdit = new QLineEdit(this);
    add(QStringLiteral("备注:"), remarkEdit);
    // The QButtonGroup makes each yes/no pair exclusive, and "是" starts checked.
    auto radioPair = [&](const QString& caption, QRadioButton*& yes, QRadioButton*& no) {
        auto* box = new QWidget(this);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        yes = new QRadioButton(QStringLiteral("是"), box);
        no = new QRadioButton(QStringLiteral("否"), box);
        auto* g = new QButtonGroup(box);
        g->addButton(yes);
        g->addButton(no);
        yes->setChecked(true);
        h->addWidget(yes);
        h->addWidget(no);
        h->addStretch();
        add(caption, box);
    };
    radioPair(QStringLiteral("允许打折:"), ifdisYes, ifdisNo);
    radioPair(QStringLiteral("是否积分:"), ifaddupYes, ifaddupNo);
    piciEdit = new QLineEdit(this);
    piciEdit->setMaxLength(12);
    piciBtn = new QPushButton(QStringLiteral("系统生成"), this);
    add(QStringLiteral("进货批次:"), piciEdit, piciBtn);
    jinhuoCbx = new QComboBox(this);
    supplierBtn = new QPushButton(QStringLiteral("供货商管理"), this);
    // The button is enabled only when a supplier-management callback is set. The click checks
    // again before calling it.
    supplierBtn->setEnabled(bool(m_state.openSuppliers));
    connect(supplierBtn, &QPushButton::clicked, this, [this] {
        if (!m_state.openSuppliers)
            return;
        m_state.openSuppliers(this);
        // pageShown runs again after the supplier dialog because a supplier may have been added or
        // removed.
        pageShown();   // the batch controls follow whether any supplier is left
        fillSuppliers();
    });
    add(QStringLiteral("供货商:"), jinhuoCbx, supplierBtn);
    // The save button sits in the right side's field column, one row below the taller side.
    row = std::max(row, leftRows);
    saveBtn = new QPushButton(QStringLiteral("商品入库"), this);
    grid->addWidget(saveBtn, row++, 5);
    grid->setColumnMinimumWidth(1, 240);
    grid->setColumnMinimumWidth(5, 240);
    grid->setColumnMinimumWidth(3, 24);
    // The stretch column and stretch row take the spare space, so the fields stay packed at the
    // top left.
    grid->setColumnStretch(7, 1);
    grid->setRowStretch(row, 1);
    setLayout(grid);

    // The import button is not in the layout. resizeEvent keeps it 25 pixels from the right edge.
    piliangBtn = new QPushButton(QStringLiteral("批\n量\n导\n入"), this);
    piliangBtn->setFixedSize(32, 90);
    piliangBtn->setObjectName(QStringLiteral("piliangBtn"));

    // The restock panel.
    buhuoPanel = new QFrame(this);
    // The panel is a child without a layout, so it floats over the fields. It is moved beside the
    // barcode field on resize and again each time it is shown.
    buhuoPanel->setFrameShape(QFrame::Box);
    buhuoPanel->setAutoFillBackground(true);
    auto* bv = new QVBoxLayout(buhuoPanel);
    bv->addWidget(new QLabel(QStringLiteral("已有条码,是否补货？"), buhuoPanel));
    buhuoGrid = new QTableWidget(0, 3, buhuoPanel);
    buhuoGrid->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("规格"), QStringLiteral("单位")});
    buhuoGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    buhuoGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    buhuoGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // With tab navigation off, Tab leaves the grid instead of moving between cells. focusMoved
    // then hides the panel.
    buhuoGrid->setTabKeyNavigation(false);
    ui::setSelectedRowColours(buhuoGrid);
    bv->addWidget(buhuoGrid);
    auto* bh = new QHBoxLayout;
    buhuoBtn = new QPushButton(QStringLiteral("补货"), buhuoPanel);
    xinzengBtn = new QPushButton(QStringLiteral("新增"), buhuoPanel);
    bh->addWidget(buhuoBtn);
    bh->addWidget(xinzengBtn);
    bv->addLayout(bh);
    buhuoPanel->resize(380, 200);
    buhuoPanel->hide();

    buildClassPanel();

    // Money 0 to 999999 with two decimals, the cost grouped; the amount is bounded by its 8 characters.
    numberField(costpriceEdit, {kMaxMoney, 2, true, true});
    numberField(hidecostEdit, {kMaxMoney, 2, true, true});
    numberField(priceEdit, {kMaxMoney, 2, false, true});
    numberField(price2Edit, {kMaxMoney, 2, false, true});
    // The amount is checked by GoodsEntry::save through its text, so this field only limits the
    // keys that can be typed.
    numberOnly(amountEdit);
    shortNameKeys(ShortName);
    // The combo boxes and radio buttons are not listed, so Enter does not move focus away from
    // them.
    for (QWidget* w : std::initializer_list<QWidget*>{barcodeinputEdit, nameEdit, ShortName, goodsNoEdit, sizeEdit,
                                                      costpriceEdit, priceEdit, price2Edit, amountEdit, remarkEdit,
                                                      piciEdit})
        enterMovesOn(w);

    // The name is cut to 32 characters, including pasted or program-set text, and the cursor goes
    // to its end. The second textChanged from setText sees 32 characters and stops there.
    connect(nameEdit, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (t.size() > 32) {
            nameEdit->setText(t.left(32));
            nameEdit->setCursorPosition(32);
        }
    });
    connect(buhuoBtn, &QPushButton::clicked, this, &GoodsInsheet::restockClick);
    // "批量导入": the Excel import of goods, modal.
    connect(piliangBtn, &QPushButton::clicked, this, [this] {
        // The form lives on the stack and runs modally, so the page waits until it is closed.
        imports::TimportForm form(m_conn, this);
        form.exec();
    });
    connect(xinzengBtn, &QPushButton::clicked, this, &GoodsInsheet::newClick);
    // A double-click does the same as 补货, acting on the current row.
    connect(buhuoGrid, &QTableWidget::cellDoubleClicked, this, &GoodsInsheet::restockClick);
    connect(piciBtn, &QPushButton::clicked, this, &GoodsInsheet::piciBtnClick);
    // Picking a supplier fills the batch with today's date as yyyyMMdd, which fits within the
    // field's 12 characters.
    connect(jinhuoCbx, &QComboBox::activated, this, [this] {
        piciEdit->setText(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
        piciEdit->setFocus();
    });
    connect(saveBtn, &QPushButton::clicked, this, &GoodsInsheet::saveBtnClick);
    connect(classBtn, &QPushButton::clicked, this, [this] {
        // The button toggles the panel. Opening it rereads the class table. Closing it reloads the
        // category combo so that edited categories show up.
        setgclassPanel->setVisible(!setgclassPanel->isVisible());
        if (setgclassPanel->isVisible()) {
            setgclassPanel->raise();
            try {
                classModel->refresh();
            } catch (const db::DbError& e) {
                msg::error(this, db::failed(QStringLiteral("读取商品分类"), e));
            }
        } else {
            fillClasses();
        }
    });
    // focusChanged is application-wide, so focusMoved filters out moves that do not stay within
    // this page.
    connect(qApp, &QApplication::focusChanged, this, &GoodsInsheet::focusMoved);
}

void GoodsInsheet::buildClassPanel()
{
    setgclassPanel = new QFrame(this);
    setgclassPanel->setFrameShape(QFrame::Box);
    setgclassPanel->setAutoFillBackground(true);
    auto* v = new QVBoxLayout(setgclassPanel);
    v->addWidget(new QLabel(QStringLiteral("商品类别设置"), setgclassPanel));
    auto* nav = new QHBoxLayout;
    auto navButton = [&](const QString& text) {
        auto* b = new QPushButton(text, setgclassPanel);
        nav->addWidget(b);
        return b;
    };
    QPushButton* insertBtn = navButton(QStringLiteral("增加"));
    QPushButton* deleteBtn = navButton(QStringLiteral("删除"));
    QPushButton* editBtn = navButton(QStringLiteral("编辑"));
    QPushButton* postBtn = navButton(QStringLiteral("保存"));
    QPushButton* cancelBtn = navButton(QStringLiteral("取消"));
    v->addLayout(nav);
    classGrid = new ui::FooterGrid(setgclassPanel);
    classModel = new db::KeyedTableModel(m_conn, QStringLiteral("class"), QStringLiteral("class_id"),
                                         {{QStringLiteral("class_name"), QStringLiteral("类别")},
                                          {QStringLiteral("add_rate"), QStringLiteral("消费多少元积1分")}},
                                         this);
    classGrid->setModel(classModel);
    v->addWidget(classGrid);
    setgclassPanel->resize(360, 260);
    setgclassPanel->hide();

    // Only db::DbError is caught and shown, under "保存商品分类". Any other exception passes through.
    auto guarded = [this](const std::function<void()>& fn) {
        try {
            fn();
        } catch (const db::DbError& e) {
            msg::error(this, db::failed(QStringLiteral("保存商品分类"), e));
        }
    };
    connect(insertBtn, &QPushButton::clicked, this, [this, guarded] {
        guarded([this] {
            db::Query q(m_conn);
            // A new category starts with an empty name and add_rate 1. After the refresh the new
            // row is found by its inserted key, made editable and its name cell opened for typing.
            db::ExecQuerySQL(q, QStringLiteral("insert into class(class_name,add_rate) values(:n,:r)"),
                             {{QStringLiteral(":n"), QString()}, {QStringLiteral(":r"), 1}});
            const qint64 id = m_conn.lastInsertId();
            classModel->refresh();
            classModel->setEditable(true);
            classGrid->setEditMode(true);
            const int r = classModel->rowOfKey(id);
            classGrid->selectRow(r);
            classGrid->view()->edit(classModel->index(r, 0));
        });
    });
    connect(deleteBtn, &QPushButton::clicked, this, [this, guarded] {
        // Without a current row, nothing is deleted.
        const int r = classGrid->currentRow();
        if (r < 0)
            return;
        guarded([this, r] {
            db::Query q(m_conn);
            db::ExecQuerySQL(q, QStringLiteral("delete from class where class_id=:id"),
                             {{QStringLiteral(":id"), classModel->keyAt(r)}});
            classModel->refresh();
        });
    });
    connect(editBtn, &QPushButton::clicked, this, [this] {
        classModel->setEditable(true);
        classGrid->setEditMode(true);
    });
    connect(postBtn, &QPushButton::clicked, this, [this, guarded] {
        // Moving focus to the view takes it from any open cell editor, which commits the typed
        // text before post writes the rows.
        classGrid->view()->setFocus();
        guarded([this] { classModel->post(); });
    });
    connect(cancelBtn, &QPushButton::clicked, this, [this] { classModel->cancel(); });
}

void GoodsInsheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only show events sent by Qt itself count, such as the page being switched to. Spontaneous
    // ones from the window system, such as restoring a minimised window, do not reset the page.
    if (!event->spontaneous())
        pageShown();
}

void GoodsInsheet::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The floating widgets are placed by hand because they sit outside the layout.
    piliangBtn->move(width() - piliangBtn->width() - 25, 20);
    buhuoPanel->move(barcodeinputEdit->geometry().right() + 10, barcodeinputEdit->geometry().top());
    setgclassPanel->move(classBtn->geometry().right() + 10, classBtn->geometry().top());
}

void GoodsInsheet::pageShown()
{
    // The state is refreshed first so that FullRights is current for the checks below.
    m_state.refresh();
    bool suppliers = false;
    try {
        db::Query q(m_conn);
        // limit 1 only tests whether any supplier exists. On an error, suppliers stays false and
        // the batch controls are disabled.
        db::OpenReadOnlySQL(q, QStringLiteral("select sup_id from supplier limit 1"));
        suppliers = !q.isEmpty();
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取供货商"), e));
    }
    piciEdit->setEnabled(suppliers);
    jinhuoCbx->setEnabled(suppliers);
    piciBtn->setEnabled(suppliers);
    // Without full rights, averaging is switched off and locked. With full rights, the box keeps
    // whatever state it has.
    if (!m_state.FullRights) {
        avgPriceChk->setChecked(false);
        avgPriceChk->setEnabled(false);
    }
    barcodeinputEdit->setFocus();
    fillClasses();
}

void GoodsInsheet::fillClasses()
{
    // The chosen category is kept by its text. If it no longer exists, findText gives -1 and the
    // combo shows no choice.
    const QString current = classCbx->currentText();
    classCbx->clear();
    try {
        db::Query q(m_conn);
        db::OpenReadOnlySQL(q, QStringLiteral("select class_name from class order by class_id"));
        for (q.first(); !q.eof(); q.next())
            classCbx->addItem(q.text(QStringLiteral("class_name")));
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取商品分类"), e));
    }
    classCbx->setCurrentIndex(classCbx->findText(current));
}

void GoodsInsheet::fillSuppliers()
{
    jinhuoCbx->clear();
    try {
        db::Query q(m_conn);
        db::OpenReadOnlySQL(q, QStringLiteral("select sup_name from supplier order by sup_id"));
        for (q.first(); !q.eof(); q.next())
            jinhuoCbx->addItem(q.text(QStringLiteral("sup_name")));
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取供货商"), e));
    }
    // No supplier is preselected, so a supplier only comes in by the user's choice or from
    // restockClick.
    jinhuoCbx->setCurrentIndex(-1);
}

void GoodsInsheet::focusMoved(QWidget* from, QWidget* to)
{
    // Only a move to another control of this page counts; focus-out also fires when a dialog
    // opens or the window loses activation.
    if (!from || !to || !isAncestorOf(to) || !isAncestorOf(from))
        return;
    // The restock panel closes when focus leaves it for another control of the page.
    if (buhuoPanel->isVisible() && buhuoPanel->isAncestorOf(from) && !buhuoPanel->isAncestorOf(to))
        buhuoPanel->hide();
    // Leaving the class grid for a place outside the class panel reloads the combo so new names
    // appear.
    if (setgclassPanel->isVisible() && from == classGrid->view() && !setgclassPanel->isAncestorOf(to))
        fillClasses();
    // Leaving the barcode field runs the lookup, except when focus goes into the restock panel.
    if (from == barcodeinputEdit && !buhuoPanel->isAncestorOf(to))
        barcodeLookup();
    else if (from == nameEdit)
        ShortName->setText(PinyinInitials(nameEdit->text().trimmed()).toUpper());
    // The supplier list is loaded lazily, when focus enters an empty supplier combo.
    if (to == jinhuoCbx && jinhuoCbx->currentText().isEmpty())
        fillSuppliers();
}

void GoodsInsheet::clearRestockView()
{
    kucunLbl->clear();
    addLbl->clear();
    hidecostEdit->clear();
}

void GoodsInsheet::barcodeLookup()
{
    // The labels, hidden cost and rows of an earlier lookup are cleared before the new one.
    clearRestockView();
    m_found.clear();
    GoodsEntry::Lookup found;
    try {
        found = entry.lookupLocal(barcodeinputEdit->text());
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("查找商品"), e));
        return;
    }
    // askCloud is set only when no rows were found and the cloud can be asked. The page returns at
    // once and the answer comes later through the callback.
    if (!found.askCloud.isEmpty()) {
        // The cloud's barcode library is asked on a worker while the window stays live. Its name
        // counts only while the code is still the one asked for and no name was typed meanwhile.
        const QString code = found.askCloud;
        auto* task = cloud::RunTask(this, [code] { return GoodsEntry::cloudBarcodeName(code); },
                                    [this, code, found](const QString& name) mutable {
                                        if (barcodeinputEdit->text().trimmed() != code || !nameEdit->text().isEmpty())
                                            return;
                                        entry.takeCloudName(found, name);
                                        nameEdit->setText(found.cloudName);
                                    });
        // The busy indicator covers the page while the worker runs.
        task->showBusyOn(this);
        return;
    }
    if (!found.rows.isEmpty()) {
        m_found = found.rows;
        // The panel lists name, size and unit for each visible row with the code. m_found keeps
        // the full rows in the same order, so a grid row number indexes m_found.
        buhuoGrid->setRowCount(int(m_found.size()));
        for (int r = 0; r < m_found.size(); ++r) {
            buhuoGrid->setItem(r, 0, new QTableWidgetItem(m_found[r].name));
            buhuoGrid->setItem(r, 1, new QTableWidgetItem(m_found[r].guige));
            buhuoGrid->setItem(r, 2, new QTableWidgetItem(m_found[r].unit));
        }
        buhuoGrid->selectRow(0);
        buhuoPanel->move(barcodeinputEdit->geometry().right() + 10, barcodeinputEdit->geometry().top());
        buhuoPanel->show();
        buhuoPanel->raise();
        buhuoGrid->setFocus();
        return;
    }
    // A cloud name found without a worker is used only when there are no local rows.
    if (!found.cloudName.isEmpty()) {
        nameEdit->setText(found.cloudName);
        nameEdit->setFocus();
    }
}

void GoodsInsheet::restockClick()
{
    const int r = buhuoGrid->currentRow();
    // An empty selection or a row number beyond m_found does nothing.
    if (r < 0 || r >= m_found.size())
        return;
    const GoodsRowInfo g = m_found[r];
    nameEdit->setText(g.name);
    goodsNoEdit->setText(g.goodsNo);
    classCbx->setCurrentIndex(classCbx->findText(g.className));
    unitCbx->setCurrentText(g.unit);
    setFieldNumber(priceEdit, g.price);
    setFieldNumber(price2Edit, g.price2);
    sizeEdit->setText(g.guige);
    remarkEdit->setText(g.remark);
    ShortName->setText(g.shortName);
    // Users with full rights see the cost rounded to four places and may average it. Other users
    // get an empty cost field, the stored cost goes into the hidden field, and averaging is locked
    // off.
    if (m_state.FullRights) {
        setFieldNumber(costpriceEdit, costValue(g.costPrice));
        avgPriceChk->setEnabled(true);
    } else {
        costpriceEdit->clear();
        setFieldNumber(hidecostEdit, costValue(g.costPrice));
        avgPriceChk->setChecked(false);
        avgPriceChk->setEnabled(false);
    }
    // The current stock is shown as a label, and the amount is cleared for the quantity being
    // added.
    kucunLbl->setText(QStringLiteral("库存:") + num::FloatToStr(g.amount));
    amountEdit->clear();
    (g.ifdis ? ifdisYes : ifdisNo)->setChecked(true);
    (g.ifaddup ? ifaddupYes : ifaddupNo)->setChecked(true);
    QString supplier;
    try {
        // On a DbError the fields are already filled from the row and the supplier stays empty.
        supplier = entry.restock(g);
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("补货"), e));
    }
    if (!supplier.isEmpty()) {
        // A supplier that is not in the list is added so it can be shown as the current choice.
        if (jinhuoCbx->findText(supplier) < 0)
            jinhuoCbx->addItem(supplier);
        jinhuoCbx->setCurrentText(supplier);
    }
    // The focus leaves the panel before it hides, or Qt would hand it to the barcode field.
    costpriceEdit->setFocus();
    costpriceEdit->selectAll();
    buhuoPanel->hide();
    addLbl->setText(QStringLiteral("补货"));
}

void GoodsInsheet::newClick()
{
    // The barcode is kept so that the new row gets the same code. Size, unit, member price and the
    // flags also stay.
    for (QLineEdit* e : {nameEdit, goodsNoEdit, costpriceEdit, priceEdit, remarkEdit})
        e->clear();
    clearRestockView();
    entry.addNew();
    nameEdit->setFocus();
    buhuoPanel->hide();
    addLbl->setText(QStringLiteral("新增"));
}

void GoodsInsheet::piciBtnClick()
{
    piciEdit->setText(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    jinhuoCbx->setFocus();
}

void GoodsInsheet::saveBtnClick()
{
    EntryInput in;
    in.barcode = barcodeinputEdit->text();
    in.name = nameEdit->text();
    in.shortName = ShortName->text();
    in.className = classCbx->currentText();
    in.goodsNo = goodsNoEdit->text();
    in.size = sizeEdit->text();
    in.unit = unitCbx->currentText();
    in.remark = remarkEdit->text();
    in.cost = fieldNumber(costpriceEdit);
    in.hiddenCost = fieldNumber(hidecostEdit);
    in.price = fieldNumber(priceEdit);
    in.price2 = fieldNumber(price2Edit);
    in.amountText = amountEdit->text();
    in.ifdis = ifdisYes->isChecked();
    in.ifaddup = ifaddupYes->isChecked();
    in.average = avgPriceChk->isChecked();
    // The batch counts only while its field is enabled, which means a supplier exists. An empty
    // batch stores the goods row without a purchase line.
    in.batch = piciEdit->isEnabled() ? piciEdit->text() : QString();
    in.supplier = jinhuoCbx->currentText();

    // NoBarcode moves focus back without a message. Every error result returns before the upload
    // and the clearing.
    switch (entry.save(in)) {
    case GoodsEntry::Result::NoAmount:
        msg::warning(this, QStringLiteral("未填写入库数量，请返回"));
        amountEdit->setFocus();
        return;
    case GoodsEntry::Result::NoBarcode:
        barcodeinputEdit->setFocus();
        return;
    case GoodsEntry::Result::GoodsError:
        msg::error(this, QStringLiteral("入库错误"));
        return;
    case GoodsEntry::Result::PurchaseError:
        msg::error(this, QStringLiteral("进货管理录入错误，请检查供货商信息"));
        return;
    case GoodsEntry::Result::Saved:
        break;
    }
    // The message and the upload read the field texts and `in` before the fields below are
    // cleared.
    msg::info(this, GoodsEntry::savedMessage(barcodeinputEdit->text(), nameEdit->text()));
    entry.uploadSaved(in);
    clearRestockView();
    // Class, unit, short name, remark, the flags, batch and supplier are kept for the next entry.
    for (QLineEdit* e : {barcodeinputEdit, nameEdit, costpriceEdit, hidecostEdit, priceEdit, price2Edit, amountEdit,
                         goodsNoEdit, sizeEdit})
        e->clear();
    barcodeinputEdit->setFocus();
}

}  // namespace tl::bo
