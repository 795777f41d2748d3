/*
 * A stocktake dialog where scanned barcodes build up a count list, and the counts are then written
 * to the goods table. Enter in the barcode field goes through eventFilter to scan(). Scan looks
 * the barcode up and either adds the one match to the CountList model or fills a floating chooser
 * panel when several goods rows share the code. The list is read from a tab-separated file in the
 * program folder when the dialog is built, and the save button writes it back. The update button
 * first backs up the database, then applies the counts with ApplyCounts, ticks the written rows,
 * removes the file on success and calls goodsChanged. TblendForm is a dark child overlay of the
 * main window that runs this dialog modally and then closes itself.
 */
#include "backoffice/stock/pandianform.h"

#include "common/keys.h"
#include "common/msgbox.h"
#include "common/textfile.h"
#include "store/backup.h"
#include "store/db.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace tl::stock {

namespace {

using ui::isEnter;

void setupView(QTableView* v)
{
    // Every table here selects whole single rows and cannot be edited in place; selectedRow
    // depends on the row selection this sets.
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setShowGrid(true);
    v->verticalHeader()->setDefaultSectionSize(22);
    v->verticalHeader()->hide();
    v->setStyleSheet(QStringLiteral("QTableView::item:selected{background:rgb(247,162,126);color:black;}"));
}

}  // namespace

// The children go after this destructor; their focus moving then must not reach a handler of
// a window that is half gone.
TpandianForm::~TpandianForm()
{
    // qApp is null once the application object is gone. Passing nullptr as the slot drops every
    // connection from qApp's focusChanged to this dialog, which includes the lambda set up in the
    // constructor.
    if (qApp)
        disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

TpandianForm::TpandianForm(const StockContext& context, QWidget* parent) : QDialog(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("TpandianForm"));
    setWindowTitle(QStringLiteral("库存盘点"));
    resize(820, 600);

    auto* hint = new QLabel(QStringLiteral("盘点方法：用扫描枪把店铺里所有商品扫描一遍，即可自动统计各种商品的库存。"), this);
    auto* hint2 = new QLabel(QStringLiteral("*用无线扫描枪盘点更方便"), this);
    auto* hint3 = new QLabel(QStringLiteral("*按回车键可直接修改商品数量"), this);
    barcodeEdit = new QLineEdit(this);
    barcodeEdit->setObjectName(QStringLiteral("barcodeEdit"));
    nameLabel = new QLabel(this);
    nameLabel->setObjectName(QStringLiteral("nameLabel"));
    totalLabel = new QLabel(QStringLiteral("盘点合计："), this);
    totalLabel->setObjectName(QStringLiteral("totalLabel"));
    saveBtn = new QPushButton(QStringLiteral("保存盘点表"), this);
    updateBtn = new QPushButton(QStringLiteral("更新库存"), this);
    autodelCheckBox = new QCheckBox(QStringLiteral("商品浏览中不在此盘点表中的商品自动删除"), this);
    // With autoDefault off, Enter on a focused button does not click it; Enter is handled only by
    // eventFilter and keyPressEvent.
    for (QPushButton* b : {saveBtn, updateBtn})
        b->setAutoDefault(false);

    tabs = new QTabWidget(this);
    list = new CountList(this);
    listview = new QTableView(tabs);
    listview->setObjectName(QStringLiteral("listview"));
    setupView(listview);
    listview->setModel(list);
    listview->horizontalHeader()->setStretchLastSection(true);
    listview->setColumnWidth(0, 150);
    listview->setColumnWidth(1, 220);
    // The second tab's model stays empty until showUnlisted fills it, which happens each time that
    // tab is chosen.
    unlisted = new QStandardItemModel(0, 4, this);
    unlisted->setHorizontalHeaderLabels({QStringLiteral("条码"), QStringLiteral("名称"), QStringLiteral("类别"), QStringLiteral("原库存")});
    unlistedView = new QTableView(tabs);
    setupView(unlistedView);
    unlistedView->setModel(unlisted);
    unlistedView->horizontalHeader()->setStretchLastSection(true);
    tabs->addTab(listview, QStringLiteral("已盘点"));
    tabs->addTab(unlistedView, QStringLiteral("未盘点"));

    // The chooser is a child frame outside any layout, so it floats above the tabs. Scan moves it
    // under the barcode field and shows it; hideChooser hides it and empties its model.
    chooserPanel = new QFrame(this);
    chooserPanel->setFrameShape(QFrame::Box);
    chooserPanel->setAutoFillBackground(true);
    chooser = new QStandardItemModel(0, 3, this);
    chooser->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("规格"), QStringLiteral("单位")});
    chooserGrid = new QTableView(chooserPanel);
    setupView(chooserGrid);
    chooserGrid->setModel(chooser);
    chooserOkBtn = new QPushButton(QStringLiteral("确定"), chooserPanel);
    chooserOkBtn->setAutoDefault(false);
    auto* cl = new QVBoxLayout(chooserPanel);
    cl->addWidget(new QLabel(QStringLiteral("选择商品："), chooserPanel));
    cl->addWidget(chooserGrid);
    cl->addWidget(chooserOkBtn);
    chooserPanel->resize(360, 220);
    chooserPanel->hide();

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("条码："), this));
    top->addWidget(barcodeEdit);
    top->addWidget(nameLabel, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(autodelCheckBox);
    bottom->addStretch();
    bottom->addWidget(saveBtn);
    bottom->addWidget(updateBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(hint2);
    layout->addWidget(hint3);
    layout->addLayout(top);
    layout->addWidget(tabs, 1);
    layout->addWidget(totalLabel);
    layout->addLayout(bottom);

    // These filters route Enter and Delete on the three widgets through eventFilter before the
    // widgets handle the keys themselves.
    barcodeEdit->installEventFilter(this);
    listview->installEventFilter(this);
    chooserGrid->installEventFilter(this);
    connect(chooserOkBtn, &QPushButton::clicked, this, &TpandianForm::chooserOkClick);
    connect(saveBtn, &QPushButton::clicked, this, &TpandianForm::saveBtnClick);
    connect(updateBtn, &QPushButton::clicked, this, &TpandianForm::updateBtnClick);
    // The unlisted tab is rebuilt on every switch to it, so it reflects the scans made since the
    // last visit.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int i) {
        if (i == 1)
            showUnlisted();
    });
    // The chooser closes when focus moves to another widget of this dialog outside the panel.
    // Focus moving into another window, such as a message box, leaves it open.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (chooserPanel->isVisible() && now && now != chooserPanel && !chooserPanel->isAncestorOf(now) && now->window() == this)
            hideChooser();
    });

    loadFile();
    barcodeEdit->setFocus();
}

QString TpandianForm::filePath() const { return m_ctx.appPath + QLatin1String(kStocktakeFile); }

void TpandianForm::loadFile()
{
    // With no file the list stays empty and no warning is shown.
    if (!QFile::exists(filePath()))
        return;
    bool ok = false;
    const QString text = textfile::read(filePath(), &ok);
    int skipped = 0;
    // The rows are set and the totals shown before any warning. A failed read of the whole file
    // takes precedence over the count of skipped lines.
    list->setRows(CountList::parseFile(text, &skipped));
    showSummary();
    if (!ok)
        msg::warning(this, QStringLiteral("盘点表文件无法读取，已忽略。"));
    else if (skipped > 0)
        msg::warning(this, QStringLiteral("盘点表文件中有%1行无法读取，已跳过。").arg(skipped));
}

void TpandianForm::showSummary() { totalLabel->setText(list->summary().text()); }

int TpandianForm::selectedRow() const
{
    const QModelIndex i = listview->currentIndex();
    // Returns -1 when there is no current index or its row is not selected, so a current index
    // left behind without a selection edits nothing.
    return i.isValid() && listview->selectionModel()->isRowSelected(i.row(), {}) ? i.row() : -1;
}

void TpandianForm::scan(const QString& barcode)
{
    // The code is kept because the field is cleared next, and chooserOkClick needs it to record
    // which barcode was scanned.
    m_scanned = barcode;
    barcodeEdit->clear();
    try {
        const std::vector<ScannedGoods> found = FindByBarcode(*m_ctx.conn, barcode);
        if (found.empty()) {
            nameLabel->setText(QStringLiteral("库存无此条码"));
            return;
        }
        // A single match is added at once; several goods rows with this barcode are offered in the
        // chooser.
        if (found.size() == 1) {
            nameLabel->setText(found.front().name);
            addItem(barcode, found.front());
            return;
        }
        // The chooser rows are rebuilt, and each row carries its goods id in Qt::UserRole of
        // column 0.
        chooser->removeRows(0, chooser->rowCount());
        for (const ScannedGoods& g : found) {
            QList<QStandardItem*> items{new QStandardItem(g.name), new QStandardItem(g.guige), new QStandardItem(g.unit)};
            items[0]->setData(g.goodsId, Qt::UserRole);
            chooser->appendRow(items);
        }
        // mapTo gives the point just below the barcode field in dialog coordinates, which is where
        // the panel is placed.
        chooserPanel->move(barcodeEdit->mapTo(this, QPoint(0, barcodeEdit->height())));
        chooserPanel->show();
        chooserPanel->raise();
        // The first row is preselected and focused, so one Enter in the grid confirms it through
        // eventFilter.
        chooserGrid->selectRow(0);
        chooserGrid->setFocus();
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("查找商品"), e));
    }
}

void TpandianForm::chooserOkClick()
{
    const QModelIndex i = chooserGrid->currentIndex();
    if (!i.isValid())
        return;
    // The id is read before hideChooser, because that call empties the chooser model.
    const qint64 id = chooser->item(i.row(), 0)->data(Qt::UserRole).toLongLong();
    hideChooser();
    try {
        ScannedGoods g;
        // The row is read again by id, since it may have been deleted after the chooser was
        // filled.
        if (!FindById(*m_ctx.conn, id, g)) {
            nameLabel->setText(QStringLiteral("库存无此条码"));
            return;
        }
        nameLabel->setText(g.name);
        addItem(m_scanned, g);
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("查找商品"), e));
    }
}

void TpandianForm::hideChooser()
{
    chooserPanel->hide();
    chooser->removeRows(0, chooser->rowCount());
}

void TpandianForm::addItem(const QString& barcode, const ScannedGoods& goods)
{
    // addScan returns either the existing row of this goods id, with its count raised by one, or
    // the new appended row. Focus goes back to the barcode field for the next scan.
    const int r = list->addScan(barcode, goods);
    listview->selectRow(r);
    listview->scrollTo(list->index(r, 0));
    showSummary();
    barcodeEdit->setFocus();
}

void TpandianForm::typeCount()
{
    const int r = selectedRow();
    if (r < 0)
        return;
    const CountRow& row = list->row(r);
    QString value = row.countText;
    // The input is pre-filled with the current count text; cancelling leaves the row unchanged.
    if (!msg::input(this, QStringLiteral("输入商品库存"), row.barcode + QLatin1Char(':') + row.name, value))
        return;
    // setCount rejects text that StrToFloatDef cannot read, and the row keeps its old count.
    if (!list->setCount(r, value)) {
        msg::info(this, QStringLiteral("数量输入错误！"));
        return;
    }
    showSummary();
}

void TpandianForm::deleteSelected()
{
    const int r = selectedRow();
    if (r < 0)
        return;
    list->removeRow(r);
    showSummary();
}

void TpandianForm::saveBtnClick()
{
    // loadFile reads this file back the next time the dialog opens; the list itself is not
    // cleared.
    if (!textfile::writeAtomic(filePath(), list->fileText())) {
        msg::error(this, QStringLiteral("盘点表保存失败，请检查程序文件夹是否可写。"));
        return;
    }
    msg::info(this, QStringLiteral("盘点表已保存，下次打开时自动读取"));
}

void TpandianForm::showUnlisted()
{
    // Listed goods are matched by barcode, and only goods with hide=0 are read.
    QSet<QString> listed;
    for (const CountRow& r : list->rows())
        listed.insert(r.barcode);
    unlisted->removeRows(0, unlisted->rowCount());
    try {
        db::forEachRow(*m_ctx.conn, QStringLiteral("select barcode,name,class_name,amount from goods where hide=0"), {},
                       [&](const std::vector<QVariant>& v) {
                           if (listed.contains(v[0].toString()))
                               return;
                           unlisted->appendRow({new QStandardItem(v[0].toString()), new QStandardItem(v[1].toString()),
                                                new QStandardItem(v[2].toString()), new QStandardItem(StockText(v[3]))});
                       });
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取未盘点商品"), e));
    }
}

void TpandianForm::updateBtnClick()
{
    // The backup must succeed before anything is written; if it fails, the method returns and the
    // stock stays untouched.
    const QString backup = StocktakeBackupPath(m_ctx.appPath, QDate::currentDate());
    try {
        if (!QDir().mkpath(QFileInfo(backup).absolutePath()))
            throw db::DbError(QStringLiteral("无法创建备份文件夹"));
        // When no key function is set, an empty key is passed.
        store::BackupDatabase(*m_ctx.conn, backup, m_ctx.dbKey ? m_ctx.dbKey() : QByteArray());
    } catch (const db::DbError& e) {
        msg::error(this, QStringLiteral("盘点前备份数据库失败，库存没有更新。\n") + db::describe(e));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    listview->setUpdatesEnabled(false);
    const ApplyResult result = ApplyCounts(*m_ctx.conn, list->rows(), autodelCheckBox->isChecked(), QDate::currentDate());
    // The entries of written are list row indices, because ApplyCounts stages each row with its
    // list index as seq.
    if (result.ok)
        for (int r : result.written)
            list->setWritten(r, true);
    listview->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
    if (result.ok) {
        msg::info(this, QStringLiteral("库存已更新"));
        // The file is removed only on success; after an error the file and the list remain, so the
        // update can be run again.
        QFile::remove(filePath());
    } else {
        msg::error(this, QStringLiteral("更新库存时出错。"));
    }
    // The goods pages are refreshed after a failure as well as after a success.
    m_ctx.goodsChanged();
}

bool TpandianForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        // The chooser grid is checked first, so Enter there confirms the choice and never reaches
        // the scan branch below.
        if (watched == chooserGrid && isEnter(e)) {
            chooserOkClick();
            return true;
        }
        if (watched == listview && e->key() == Qt::Key_Delete) {
            deleteSelected();
            return true;
        }
        if ((watched == barcodeEdit || watched == listview) && isEnter(e)) {
            const QString code = barcodeEdit->text().trimmed();
            // A typed code is scanned. An empty field edits the selected row's count, but only
            // while no chooser is open.
            if (!code.isEmpty())
                scan(code);
            else if (!chooserPanel->isVisible())
                typeCount();
            // Every Enter on these widgets is consumed, so the dialog's own key handling never
            // sees it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TpandianForm::keyPressEvent(QKeyEvent* event)
{
    if (isEnter(event)) {   // no default button: Enter never closes the dialog
        // Enter reaching the dialog from any other widget edits the count under the same
        // conditions as the filter applies.
        if (barcodeEdit->text().trimmed().isEmpty() && !chooserPanel->isVisible())
            typeCount();
        return;
    }
    QDialog::keyPressEvent(event);
}

TblendForm::TblendForm(const StockContext& context, QWidget* mainWindow) : QWidget(mainWindow), m_ctx(context)
{
    setObjectName(QStringLiteral("TblendForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    // As a child widget covering the main window's rect, the overlay hides everything beneath it.
    setGeometry(mainWindow->rect());
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // The 50 ms single shot lets the overlay paint before exec starts its modal loop.
    timer->setInterval(50);
    connect(timer, &QTimer::timeout, this, &TblendForm::openDialog);
    timer->start();
}

void TblendForm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 180));
}

void TblendForm::openDialog()
{
    // The dialog lives on the stack, so the pointer sent with dialogOpened is valid only until
    // exec returns.
    TpandianForm dialog(m_ctx, parentWidget());
    emit dialogOpened(&dialog);
    dialog.exec();
    // With WA_DeleteOnClose set, closing also deletes the overlay.
    close();
}

}  // namespace tl::stock
