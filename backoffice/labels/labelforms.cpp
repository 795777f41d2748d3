/*
 * Two dialogs share one queue of labels, the barcode table. TbarcodeForm adds rows and previews
 * them on label sheets of three layouts. TFrmBarcodePrt first sizes a single label against a drawn
 * sample, then manages the queue and prints it on a chosen printer. The helpers in the anonymous
 * namespace build the common parts: fields where Enter moves the focus on, input validators,
 * parsing of counts and prices, the queue grid with its RowsModel, and reloading, deleting and
 * clearing the queue. Every change to the table is followed by a reload, since the grid only shows
 * what the last query read.
 */
#include "backoffice/labels/labelforms.h"

#include "backoffice/labels/labellayout.h"
#include "backoffice/labels/labelqueue.h"
#include "common/bandreport.h"
#include "common/footergrid.h"
#include "common/msgbox.h"
#include "common/numberedit.h"
#include "common/numbers.h"
#include "common/qttranslation.h"
#include "platform/printers.h"
#include "store/rowsmodel.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace tl::labels {

namespace {

// Enter in a field moves to the next one.
class EnterMovesOn : public QObject {
public:
    using QObject::QObject;
    // Return and Enter are swallowed even when the watched object isn't a widget, so they never
    // reach the dialog, where they would press the default button.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (auto* w = qobject_cast<QWidget*>(watched))
                    w->nextInFocusChain()->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
        return false;
    }
};

// Every field gets the one shared filter, so Enter behaves the same in all of them.
QLineEdit* field(QWidget* parent, const char* name, EnterMovesOn* enter)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->installEventFilter(enter);
    return e;
}

void digitsOnly(QLineEdit* e)
{
    // The pattern also accepts an empty text, which countOf reads as 0.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
}

// Digits and one ".".
void decimalOnly(QLineEdit* e)
{
    // Accepts "12.5", "12." and ".5" as well as an empty text.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), e));
}

// A price: two decimals at most, not above the amount cap.
void priceOnly(QLineEdit* e)
{
    ui::NumberRule rule;
    rule.what = QStringLiteral("价格");
    ui::limitNumber(e, rule);
}

// The whole number of a count field: 0 when empty or not a number.
int countOf(const QLineEdit* e)
{
    bool ok = false;
    // Trimmed first, so " 3 " gives 3, while "abc" or "" give 0.
    const int n = e->text().trimmed().toInt(&ok);
    return ok ? n : 0;
}

double priceOf(const QLineEdit* e)
{
    bool ok = false;
    // Prices follow the same rule: anything that doesn't parse becomes 0.
    const double v = num::StrToFloatDef(e->text().trimmed(), 0, &ok);
    return ok ? v : 0;
}

// Builds the grid both dialogs use and hands back its model through the model argument. The three
// columns are code, name and price, with price shown as money after the currency sign.
ui::FooterGrid* queueGrid(QWidget* parent, db::RowsModel** model, const QString& sign)
{
    auto* grid = new ui::FooterGrid(parent);
    grid->setObjectName(QStringLiteral("barcodeGrid"));
    *model = new db::RowsModel({{QStringLiteral("goods_No"), QStringLiteral("条码")},
                                {QStringLiteral("goods_Name"), QStringLiteral("名称")},
                                {QStringLiteral("price"), QStringLiteral("价格")}},
                               grid);
    grid->setModel(*model);
    ui::ColumnFormat money;
    money.kind = ui::ColumnKind::Money;
    money.prefix = sign;
    grid->setColumnFormat(2, money);
    grid->setFooterVisible(false);
    grid->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->view()->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->view()->setColumnWidth(0, 150);
    grid->view()->setColumnWidth(1, 200);
    return grid;
}

void reopenQueue(QWidget* parent, db::Connection& conn, ui::FooterGrid* grid, db::RowsModel* model)
{
    try {
        // aid is read but not shown, because deleteCurrent finds the row to delete by it; rows
        // come in aid order.
        db::Query q(conn, QStringLiteral("select aid,goods_No,goods_Name,price from barcode order by aid"));
        q.open();
        model->setRows(q);
    } catch (const db::DbError& e) {
        // On a failed read the grid is emptied rather than left showing stale rows.
        model->clear();
        msg::error(parent, db::failed(QStringLiteral("读取待打印条码"), e));
    }
    // Keeps a current row, so delete has something to act on.
    if (model->rowCount() > 0)
        grid->selectRow(0);
}

// Deletes the current queue row; false when there is none.
void deleteCurrent(QWidget* parent, db::Connection& conn, ui::FooterGrid* grid, db::RowsModel* model)
{
    const int row = grid->currentRow();
    // No current row, or one beyond the model, means nothing to delete.
    if (row < 0 || row >= model->rowCount())
        return;
    try {
        db::Query q(conn);
        db::ExecQuerySQL(q, QStringLiteral("delete from barcode where aid=:aid"),
                         {{QStringLiteral(":aid"), model->value(row, QStringLiteral("aid"))}});
    } catch (const db::DbError& e) {
        msg::error(parent, db::failed(QStringLiteral("删除待打印条码"), e));
    }
    // Reloads even after a failed delete, then keeps the selection in place: deleting the last of
    // five rows (index 4) selects min(4, 3) = 3.
    reopenQueue(parent, conn, grid, model);
    if (model->rowCount() > 0)
        grid->selectRow(qMin(row, model->rowCount() - 1));
}

// Empties the whole queue; the callers reload the grid themselves.
void clearQueue(QWidget* parent, db::Connection& conn)
{
    try {
        db::Query q(conn);
        db::ExecQuerySQL(q, QStringLiteral("delete from barcode"));
    } catch (const db::DbError& e) {
        msg::error(parent, db::failed(QStringLiteral("清空待打印条码"), e));
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TbarcodeForm::TbarcodeForm(db::Connection& conn, const QString& currencySign, QWidget* parent)
    : QDialog(parent), m_conn(conn), m_sign(currencySign)
{
    setObjectName(QStringLiteral("barcodeForm"));
    setWindowTitle(QStringLiteral("条码打印"));
    auto* enter = new EnterMovesOn(this);
    barcodeGrid = queueGrid(this, &barcodeModel, m_sign);
    codeEdit = field(this, "codeEdit", enter);
    nameEdit = field(this, "nameEdit", enter);
    priceEdit = field(this, "priceEdit", enter);
    priceOnly(priceEdit);
    countEdit = field(this, "countEdit", enter);
    digitsOnly(countEdit);
    addBtn = new QPushButton(QStringLiteral("增加待打印条码"), this);
    delBtn = new QPushButton(QStringLiteral("删除选中"), this);
    clearBtn = new QPushButton(QStringLiteral("清空表格"), this);
    layout1Rbtn = new QRadioButton(QStringLiteral("4列*11行(48*24mm)"), this);
    layout2Rbtn = new QRadioButton(QStringLiteral("5列*15行(38*18mm)"), this);
    layout3Rbtn = new QRadioButton(QStringLiteral("6列*19行(30*14mm)"), this);
    // The first sheet layout is chosen at the start, and layoutNumber() falls back to it.
    layout1Rbtn->setChecked(true);
    previewBtn = new QPushButton(QStringLiteral("打印预览"), this);
    // Turned off so that no button becomes the dialog's default and reacts to Enter.
    for (QPushButton* b : {addBtn, delBtn, clearBtn, previewBtn})
        b->setAutoDefault(false);

    auto* fields = new QGroupBox(QStringLiteral("增加待打印条码"), this);
    auto* form = new QGridLayout(fields);
    form->addWidget(new QLabel(QStringLiteral("条码："), fields), 0, 0);
    form->addWidget(codeEdit, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("名称："), fields), 1, 0);
    form->addWidget(nameEdit, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("价格："), fields), 2, 0);
    form->addWidget(priceEdit, 2, 1);
    form->addWidget(new QLabel(QStringLiteral("增加条数："), fields), 3, 0);
    form->addWidget(countEdit, 3, 1);
    form->addWidget(addBtn, 4, 1);
    auto* sheets = new QGroupBox(QStringLiteral("标签纸"), this);
    auto* sheetBox = new QVBoxLayout(sheets);
    sheetBox->addWidget(layout1Rbtn);
    sheetBox->addWidget(layout2Rbtn);
    sheetBox->addWidget(layout3Rbtn);
    sheetBox->addWidget(previewBtn);
    auto* side = new QVBoxLayout;
    side->addWidget(fields);
    side->addWidget(delBtn);
    side->addWidget(clearBtn);
    side->addWidget(sheets);
    side->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(barcodeGrid, 1);
    layout->addLayout(side);
    resize(760, 480);

    connect(addBtn, &QPushButton::clicked, this, &TbarcodeForm::addBtnClick);
    connect(delBtn, &QPushButton::clicked, this, &TbarcodeForm::delBtnClick);
    connect(clearBtn, &QPushButton::clicked, this, &TbarcodeForm::clearBtnClick);
    connect(previewBtn, &QPushButton::clicked, this, &TbarcodeForm::previewBtnClick);
}

void TbarcodeForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a show the program requests reloads the queue, not one the window system sends, such as
    // restoring a minimised window.
    if (!event->spontaneous())
        FormShow();
}

void TbarcodeForm::FormShow() { reopen(); }

void TbarcodeForm::reopen() { reopenQueue(this, m_conn, barcodeGrid, barcodeModel); }

int TbarcodeForm::layoutNumber() const
{
    // Turns the checked radio button into the layout number SheetReport takes.
    if (layout2Rbtn->isChecked())
        return 2;
    if (layout3Rbtn->isChecked())
        return 3;
    return 1;
}

void TbarcodeForm::addBtnClick()
{
    try {
        // An unparsable price or count is passed as 0.
        QueueLabels(m_conn, codeEdit->text(), nameEdit->text(), priceOf(priceEdit), countOf(countEdit));
    } catch (const db::DbError& e) {
        // On failure the typed values stay in the fields.
        msg::error(this, db::failed(QStringLiteral("加入待打印条码"), e));
        return;
    }
    reopen();
    codeEdit->clear();
    nameEdit->clear();
    priceEdit->clear();
    countEdit->clear();
}

void TbarcodeForm::delBtnClick() { deleteCurrent(this, m_conn, barcodeGrid, barcodeModel); }

void TbarcodeForm::clearBtnClick()
{
    clearQueue(this, m_conn);
    reopen();
}

void TbarcodeForm::previewBtnClick()
{
    // The queue is read again from the table rather than taken from the grid.
    QList<QueuedLabel> queue;
    try {
        queue = ReadQueue(m_conn);
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取待打印条码"), e));
        return;
    }
    installQtChineseOnce();
    const report::Report sheet = SheetReport(queue, layoutNumber(), m_sign);
    QPrinter printer(QPrinter::HighResolution);
    // The default printer is selected when there is one; otherwise the preview keeps the printer's
    // own settings.
    const QString name = platform::defaultPrinterName();
    if (!name.isEmpty())
        platform::selectPrinter(printer, name);
    report::previewReport(sheet, printer, this);
}

// ---------------------------------------------------------------------------------------------

// The children go after this destructor; a size edit losing the focus then must not redraw the
// sample label of a window that is half gone.
TFrmBarcodePrt::~TFrmBarcodePrt()
{
    for (QLineEdit* e : {widthEdit, heightEdit})
        disconnect(e, nullptr, this, nullptr);
}

TFrmBarcodePrt::TFrmBarcodePrt(db::Connection& conn, const QString& currencySign, QWidget* parent)
    : QDialog(parent), m_conn(conn), m_sign(currencySign)
{
    setObjectName(QStringLiteral("FrmBarcodePrt"));
    setWindowTitle(QStringLiteral("条码打印（支持标签打印机）"));
    auto* enter = new EnterMovesOn(this);
    steps = new QStackedWidget(this);

    auto* design = new QGroupBox(QStringLiteral("标签设计"), steps);
    widthEdit = field(design, "widthEdit", enter);
    // The starting sizes match the fallbacks that labelWidth() and labelHeight() pass to
    // LabelSize.
    widthEdit->setText(QStringLiteral("40"));
    decimalOnly(widthEdit);
    heightEdit = field(design, "heightEdit", enter);
    heightEdit->setText(QStringLiteral("30"));
    decimalOnly(heightEdit);
    for (QLineEdit* e : {widthEdit, heightEdit})
        e->setMaximumWidth(120);
    // The sample label is drawn into previewLbl, and resizePreview fits the frame to it.
    previewFrame = new QFrame(design);
    previewFrame->setObjectName(QStringLiteral("previewFrame"));
    previewFrame->setFrameShape(QFrame::Box);
    previewLbl = new QLabel(previewFrame);
    previewLbl->move(0, 0);
    nextBtn = new QPushButton(QStringLiteral("下一步"), design);
    nextBtn->setAutoDefault(false);
    auto* sizes = new QGridLayout;
    sizes->addWidget(new QLabel(QStringLiteral("宽度/mm："), design), 0, 0);
    sizes->addWidget(widthEdit, 0, 1);
    sizes->addWidget(new QLabel(QStringLiteral("高度/mm："), design), 1, 0);
    sizes->addWidget(heightEdit, 1, 1);
    sizes->setColumnStretch(2, 1);
    auto* designBox = new QVBoxLayout(design);
    designBox->addLayout(sizes);
    designBox->addWidget(previewFrame, 0, Qt::AlignLeft | Qt::AlignTop);
    designBox->addStretch();
    designBox->addWidget(nextBtn, 0, Qt::AlignRight);
    steps->addWidget(design);

    auto* content = new QGroupBox(QStringLiteral("标签内容设置"), steps);
    barcodeGrid = queueGrid(content, &barcodeModel, m_sign);
    delBtn = new QPushButton(QStringLiteral("删除选中"), content);
    clearBtn = new QPushButton(QStringLiteral("清空表格"), content);
    codeEdit = field(content, "codeEdit", enter);
    priceEdit = field(content, "priceEdit", enter);
    priceOnly(priceEdit);
    nameEdit = field(content, "nameEdit", enter);
    countEdit = field(content, "countEdit", enter);
    digitsOnly(countEdit);
    // The count starts at 1, and addBtnClick puts it back to 1 after each add.
    countEdit->setText(QStringLiteral("1"));
    addBtn = new QPushButton(QStringLiteral("增加待打印条码"), content);
    printerCbx = new QComboBox(content);
    printerCbx->setObjectName(QStringLiteral("printerCbx"));
    printerCbx->setMinimumWidth(200);
    printBtn = new QPushButton(QStringLiteral("打印"), content);
    for (QPushButton* b : {delBtn, clearBtn, addBtn, printBtn})
        b->setAutoDefault(false);
    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("条码："), content), 0, 0);
    form->addWidget(codeEdit, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("价格："), content), 1, 0);
    form->addWidget(priceEdit, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("名称："), content), 2, 0);
    form->addWidget(nameEdit, 2, 1);
    form->addWidget(new QLabel(QStringLiteral("增加条数："), content), 3, 0);
    form->addWidget(countEdit, 3, 1);
    form->addWidget(addBtn, 4, 1);
    form->addWidget(new QLabel(QStringLiteral("选择打印机："), content), 5, 0);
    form->addWidget(printerCbx, 5, 1);
    form->addWidget(printBtn, 6, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(delBtn);
    side->addWidget(clearBtn);
    side->addLayout(form);
    side->addStretch();
    auto* contentBox = new QHBoxLayout(content);
    contentBox->addWidget(barcodeGrid, 1);
    contentBox->addLayout(side);
    steps->addWidget(content);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(steps);
    resize(760, 480);

    // The installed printers, the default one chosen.
    const QStringList printers = platform::printerNames();
    printerCbx->addItems(printers);
    // With printers A and B and B the default, B is chosen; if the default is not among them, A;
    // with no printers, nothing.
    const int def = int(printers.indexOf(platform::defaultPrinterName()));
    printerCbx->setCurrentIndex(def >= 0 ? def : (printers.isEmpty() ? -1 : 0));
    steps->setCurrentIndex(0);
    // Draws the sample once, before any size is edited.
    resizePreview();

    // Sizes take effect on editingFinished, so the sample is redrawn when Enter is pressed or the
    // field loses focus, not on each key.
    connect(widthEdit, &QLineEdit::editingFinished, this, &TFrmBarcodePrt::resizePreview);
    connect(heightEdit, &QLineEdit::editingFinished, this, &TFrmBarcodePrt::resizePreview);
    connect(nextBtn, &QPushButton::clicked, this, &TFrmBarcodePrt::nextBtnClick);
    connect(delBtn, &QPushButton::clicked, this, &TFrmBarcodePrt::delBtnClick);
    connect(clearBtn, &QPushButton::clicked, this, &TFrmBarcodePrt::clearBtnClick);
    connect(addBtn, &QPushButton::clicked, this, &TFrmBarcodePrt::addBtnClick);
    connect(printBtn, &QPushButton::clicked, this, &TFrmBarcodePrt::printBtnClick);
}

double TFrmBarcodePrt::labelWidth() const { return LabelSize(widthEdit->text(), 40); }
double TFrmBarcodePrt::labelHeight() const { return LabelSize(heightEdit->text(), 30); }

void TFrmBarcodePrt::resizePreview()
{
    // The sample label drawn as it prints, 3 pixels per millimetre.
    QueuedLabel sample;
    sample.name = QStringLiteral("测试商品1");
    sample.price = 15;
    sample.code = QStringLiteral("6901234567892");
    const double w = labelWidth(), h = labelHeight();
    const report::Report r = LabelPrinterReport({sample}, w, h, m_sign);
    const auto pages = report::layoutPages(r);
    // At 3 pixels per millimetre the default 40 by 30 mm label is 120 by 90 pixels; a size under a
    // third of a millimetre still gives one pixel.
    QImage image(qMax(1, int(w * 3)), qMax(1, int(h * 3)), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter lives in its own block, so it has finished with the image before the image
        // becomes a pixmap.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Only the first laid-out page is drawn, at the same 3.0 scale.
        report::renderPage(p, pages.front(), 3.0);
    }
    previewLbl->setPixmap(QPixmap::fromImage(image));
    previewLbl->resize(image.size());
    previewFrame->setFixedSize(image.size());
}

void TFrmBarcodePrt::nextBtnClick()
{
    // Page 1 is the content step, and the queue is reloaded on each arrival there.
    steps->setCurrentIndex(1);
    reopen();
}

void TFrmBarcodePrt::reopen() { reopenQueue(this, m_conn, barcodeGrid, barcodeModel); }

void TFrmBarcodePrt::delBtnClick()
{
    // Nothing is deleted when the grid is empty.
    if (barcodeModel->rowCount() > 0)
        deleteCurrent(this, m_conn, barcodeGrid, barcodeModel);
}

void TFrmBarcodePrt::clearBtnClick()
{
    // The table is cleared only when the grid shows rows, but it is reloaded either way.
    if (barcodeModel->rowCount() > 0)
        clearQueue(this, m_conn);
    reopen();
}

void TFrmBarcodePrt::addBtnClick()
{
    const int count = countOf(countEdit);
    // An empty code field or a count of 0 or less adds nothing and shows no message.
    if (codeEdit->text().isEmpty() || count <= 0)
        return;
    try {
        QueueLabels(m_conn, codeEdit->text(), nameEdit->text(), priceOf(priceEdit), count);
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("加入待打印条码"), e));
        return;
    }
    codeEdit->clear();
    priceEdit->clear();
    nameEdit->clear();
    countEdit->setText(QStringLiteral("1"));
    reopen();
}

void TFrmBarcodePrt::printBtnClick()
{
    installQtChineseOnce();
    QList<QueuedLabel> queue;
    try {
        // The rows read here are the ones printed and later deleted; the grid isn't used.
        queue = ReadQueue(m_conn);
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取待打印条码"), e));
        return;
    }
    if (queue.isEmpty()) {
        msg::info(this, QStringLiteral("没有待打印的条码。"));
        return;
    }
    const QString name = printerCbx->currentText();
    QPrinter printer(QPrinter::HighResolution);
    // A printer missing from the system stops the print before anything is sent.
    if (!platform::selectPrinter(printer, name)) {
        msg::warning(this, QStringLiteral("未找到打印机：") + name);
        return;
    }
    printer.setDocName(QStringLiteral("标签打印"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The labels use the sizes from the design step, read again from the fields.
    const bool printed = report::printReport(LabelPrinterReport(queue, labelWidth(), labelHeight(), m_sign), printer);
    QApplication::restoreOverrideCursor();
    // When the job can't be submitted the queue is left alone, so the same labels can be printed
    // again.
    if (!printed) {
        msg::warning(this, QStringLiteral("未找到打印机：") + name + QStringLiteral("\n打印任务未能提交，待打印条码已保留。"));
        return;
    }
    // Only the rows handed over: rows queued meanwhile (another window, the till) stay.
    try {
        // The deletes for the printed aids run in one transaction, with one statement re-bound and
        // run for each aid, and are committed together.
        db::Transaction t(m_conn);
        db::Query q(m_conn, QStringLiteral("delete from barcode where aid=:aid"));
        q.keepPrepared();
        for (const QueuedLabel& l : queue) {
            q.bind(QStringLiteral(":aid"), l.aid);
            q.exec();
        }
        q.keepPrepared(false);
        t.commit();
    } catch (const db::DbError& e) {
        // The labels are out, but their rows stay in the queue, so a later print would repeat
        // them.
        msg::error(this, QStringLiteral("已打印，但未能从待打印条码中删除：\n") + db::describe(e));
    }
    // Reloads in every case, showing whatever is left in the queue.
    reopen();
}

}  // namespace tl::labels
