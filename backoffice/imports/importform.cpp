#include "backoffice/imports/importform.h"

#include "backoffice/imports/importbackup.h"
#include "backoffice/imports/sheetmodel.h"
#include "common/filedialog.h"
#include "common/footergrid.h"
#include "common/inifile.h"
#include "common/msgbox.h"
#include "store/opening.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tl::bo::imports {

namespace {

const QString kSection = QStringLiteral("opt");

const char* const kCaptions[GoodsFieldCount] = {
    "商品条码 对应表格第       列", "商品名称 对应表格第       列", "商品货号 对应表格第       列",
    "商品数量 对应表格第       列", "商品进价 对应表格第       列", "零售价格 对应表格第       列",
    "会员价格 对应表格第       列", "商品规格 对应表格第       列", "商品类别 对应表格第       列"};
const char* const kListNames[GoodsFieldCount] = {"barcode", "nameEdit", "goods_No", "amount", "costprice",
                                                 "price", "price2", "guige", "typeEdit"};
const bool kCheckedAtStart[GoodsFieldCount] = {true, true, true, true, true, true, false, false, true};
const int kListItems[GoodsFieldCount] = {9, 9, 9, 10, 10, 10, 10, 10, 10};

}  // namespace

TimportForm::TimportForm(db::Connection& conn, QWidget* parent)
    : QDialog(parent), m_conn(conn), m_appPath(QFileInfo(conn.path()).absolutePath() + QLatin1Char('/'))
{
    setWindowTitle(QStringLiteral("从Excel电子表格批量录入"));
    resize(900, 640);

    openBtn = new QPushButton(QStringLiteral("选择Excel文件"), this);
    openBtn->setObjectName(QStringLiteral("openBtn"));
    fileEdit = new QLineEdit(this);
    fileEdit->setReadOnly(true);
    countLabel = new QLabel(this);
    auto* top = new QHBoxLayout;
    top->addWidget(openBtn);
    top->addWidget(fileEdit, 1);
    top->addWidget(countLabel);

    auto* fieldsBox = new QGroupBox(QStringLiteral("选择批量导入字段："), this);
    auto* fields = new QGridLayout(fieldsBox);
    for (int f = 0; f < GoodsFieldCount; ++f) {
        fieldChk[f] = new QCheckBox(QString::fromUtf8(kCaptions[f]), fieldsBox);
        fieldChk[f]->setChecked(kCheckedAtStart[f]);
        fieldChk[f]->setEnabled(f != Barcode);   // the barcode is always used
        fieldCbx[f] = new QComboBox(fieldsBox);
        fieldCbx[f]->setObjectName(QString::fromLatin1(kListNames[f]));
        fieldCbx[f]->setEditable(true);
        for (int i = 1; i <= kListItems[f]; ++i)
            fieldCbx[f]->addItem(QString::number(i));
        fieldCbx[f]->setCurrentIndex(-1);
        fieldCbx[f]->setFixedWidth(60);
        fields->addWidget(fieldChk[f], f / 3, (f % 3) * 2);
        fields->addWidget(fieldCbx[f], f / 3, (f % 3) * 2 + 1);
        connect(fieldChk[f], &QCheckBox::toggled, this, &TimportForm::mappingChanged);
        connect(fieldCbx[f], &QComboBox::editTextChanged, this, &TimportForm::mappingChanged);
    }

    jinjiaChk = new QCheckBox(QStringLiteral("平均商品进价"), this);
    dazheCbx = new QCheckBox(QStringLiteral("导入商品可打折"), this);
    dazheCbx->setChecked(true);
    jifenCbx = new QCheckBox(QStringLiteral("导入商品可积分"), this);
    jifenCbx->setChecked(true);
    jinhuoChk = new QCheckBox(QStringLiteral("进货管理"), this);
    jinhuoPanel = new QFrame(this);
    piciEdit = new QLineEdit(jinhuoPanel);
    jinhuoCbx = new QComboBox(jinhuoPanel);
    jinhuoCbx->setEditable(true);
    jinhuoCbx->setMinimumWidth(140);
    auto* panel = new QHBoxLayout(jinhuoPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(new QLabel(QStringLiteral("进货批次:"), jinhuoPanel));
    panel->addWidget(piciEdit);
    panel->addWidget(new QLabel(QStringLiteral("供货商:"), jinhuoPanel));
    panel->addWidget(jinhuoCbx);
    jinhuoPanel->setVisible(false);
    connect(jinhuoChk, &QCheckBox::toggled, this, [this](bool on) {
        jinhuoPanel->setVisible(on);
        if (on)
            fillSuppliers();
    });
    auto* opts = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(jinjiaChk), static_cast<QWidget*>(dazheCbx), static_cast<QWidget*>(jifenCbx),
                       static_cast<QWidget*>(jinhuoChk), static_cast<QWidget*>(jinhuoPanel)})
        opts->addWidget(w);
    opts->addStretch(1);

    testBtn = new QPushButton(QStringLiteral("导入1条测试"), this);
    testBtn->setObjectName(QStringLiteral("testBtn"));
    testBtn->setEnabled(false);
    importBtn = new QPushButton(QStringLiteral("全部导入"), this);
    importBtn->setObjectName(QStringLiteral("importBtn"));
    importBtn->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(testBtn);
    buttons->addWidget(importBtn);

    grid = new ui::FooterGrid(this);
    m_model = new SheetModel(this);
    grid->setModel(m_model);
    grid->view()->horizontalHeader()->setVisible(false);
    grid->view()->verticalHeader()->setVisible(false);
    logMemo = new QPlainTextEdit(this);
    logMemo->setReadOnly(true);
    logMemo->setMaximumHeight(140);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(fieldsBox);
    layout->addLayout(opts);
    layout->addLayout(buttons);
    layout->addWidget(grid, 1);
    layout->addWidget(logMemo);

    connect(openBtn, &QPushButton::clicked, this, &TimportForm::openBtnClick);
    connect(testBtn, &QPushButton::clicked, this, &TimportForm::testBtnClick);
    connect(importBtn, &QPushButton::clicked, this, &TimportForm::importBtnClick);
    readIni();
}

TimportForm::~TimportForm()
{
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
}

void TimportForm::reject()
{
    // Closing stops a running import: the worker sees the flag at its next row and rolls back.
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
    QDialog::reject();
}

void TimportForm::readIni()
{
    IniFile ini(m_appPath + QStringLiteral("import.ini"));
    for (int f = 0; f < GoodsFieldCount; ++f) {
        const QSignalBlocker block(fieldCbx[f]);
        fieldCbx[f]->setEditText(ini.readString(kSection, goodsFieldKey(GoodsField(f)), QString()).trimmed());
    }
    jinjiaChk->setChecked(ini.readBool(kSection, QStringLiteral("jinjiaChk"), false));
    jinhuoChk->setChecked(ini.readBool(kSection, QStringLiteral("jinhuoChk"), false));
}

void TimportForm::writeIni()
{
    IniFile ini(m_appPath + QStringLiteral("import.ini"));
    for (int f = 0; f < GoodsFieldCount; ++f)
        ini.writeString(kSection, goodsFieldKey(GoodsField(f)), fieldCbx[f]->currentText().trimmed());
    ini.writeBool(kSection, QStringLiteral("jinjiaChk"), jinjiaChk->isChecked());
    ini.writeBool(kSection, QStringLiteral("jinhuoChk"), jinhuoChk->isChecked());
}

GoodsImportOptions TimportForm::options() const
{
    GoodsImportOptions o;
    for (int f = 0; f < GoodsFieldCount; ++f)
        o.fields[f] = {f == Barcode || fieldChk[f]->isChecked(), fieldCbx[f]->currentText()};
    o.averageCost = jinjiaChk->isChecked();
    o.discountable = dazheCbx->isChecked();
    o.points = jifenCbx->isChecked();
    o.purchase = jinhuoChk->isChecked();
    o.batch = piciEdit->text();
    o.supplier = jinhuoCbx->currentText();
    return o;
}

void TimportForm::log(const QString& line) { logMemo->appendPlainText(line); }

void TimportForm::mappingChanged()
{
    // A full import runs only the mapping its test ran.
    importBtn->setEnabled(false);
}

void TimportForm::fillSuppliers()
{
    try {
        const QString text = jinhuoCbx->currentText();
        jinhuoCbx->clear();
        db::Query q(m_conn, QStringLiteral("select sup_name from supplier"));
        q.open();
        for (q.first(); !q.eof(); q.next())
            jinhuoCbx->addItem(q.value(0).toString());
        jinhuoCbx->setEditText(text);
    } catch (const db::DbError&) {
        msg::warning(this, QStringLiteral("可能数据库未连接或收银系统版本过低,不支持进货管理功能。"));
        jinhuoChk->setChecked(false);
    }
}

void TimportForm::openBtnClick()
{
    msg::FileRequest r;
    r.caption = QStringLiteral("选择Excel文件");
    r.folder = m_appPath;
    r.filter = QStringLiteral("电子表格文件(*.xls) (*.xls *.xlsx);;数据库文件 (db.dat dat.db)");
    const QString path = msg::chooseFile(this, r);
    if (!path.isEmpty())
        loadFile(path);
}

void TimportForm::finishWorker()
{
    if (m_worker.joinable())
        m_worker.join();
    openBtn->setEnabled(true);
}

void TimportForm::loadFile(const QString& path)
{
    if (busy())
        return;
    fileEdit->setText(path);
    testBtn->setEnabled(false);
    importBtn->setEnabled(false);
    openBtn->setEnabled(false);
    countLabel->setText(QStringLiteral("正在读取..."));
    m_worker = std::thread([this, path] {
        sheets::Sheet s = sheets::readFirstSheet(path);
        QMetaObject::invokeMethod(this, [this, s = std::move(s)]() mutable {
            finishWorker();
            if (!s.ok) {
                countLabel->clear();
                msg::error(this, s.error);
                return;
            }
            m_sheet = std::move(s);
            m_model->setSheet(&m_sheet);
            grid->view()->setColumnWidth(0, 35);
            countLabel->setText(QStringLiteral("共有%1条数据").arg(qMax(0, int(m_sheet.rows.size()) - 1)));
            testBtn->setEnabled(true);
        }, Qt::QueuedConnection);
    });
}

void TimportForm::testBtnClick()
{
    if (busy() || !m_sheet.ok)
        return;
    const GoodsImportOptions o = options();
    const QString gap = checkGoodsMapping(o);
    if (!gap.isEmpty()) {
        msg::info(this, gap);
        return;
    }
    const ImportBackup backup = backupBeforeImport(m_conn);
    if (!backup.ok) {
        msg::error(this, backup.error);
        return;
    }
    if (backup.made)
        log(QStringLiteral("已备份数据库文件：") + QDir::toNativeSeparators(backup.path));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ImportCallbacks cb;
    cb.log = [this](const QString& l) { log(l); };
    const ImportRun r = importGoods(m_conn, m_sheet.rows, o, true, cb);
    QApplication::restoreOverrideCursor();
    if (!r.ok) {
        msg::warning(this, QStringLiteral("测试导入失败，数据未作改动，详情见下方记录。"));
        return;
    }
    msg::info(this, QStringLiteral("商品导入数据测试成功"));
    log(QStringLiteral("商品导入测试导入成功！"));
    importBtn->setEnabled(true);
    writeIni();
}

void TimportForm::importBtnClick()
{
    if (busy() || !m_sheet.ok)
        return;
    const GoodsImportOptions o = options();
    if (const QString gap = checkGoodsMapping(o); !gap.isEmpty()) {
        msg::info(this, gap);
        return;
    }
    importBtn->setEnabled(false);
    testBtn->setEnabled(false);
    openBtn->setEnabled(false);
    m_cancel = false;
    const QString path = m_conn.path();
    const QList<QStringList> rows = m_sheet.rows;
    m_worker = std::thread([this, path, rows, o] {
        ImportCallbacks cb;
        cb.cancel = &m_cancel;
        cb.log = [this](const QString& l) { QMetaObject::invokeMethod(this, [this, l] { log(l); }, Qt::QueuedConnection); };
        cb.progress = [this](int done, int total) {
            if (done % 200 == 0 || done == total)
                QMetaObject::invokeMethod(this, [this, done, total] {
                    countLabel->setText(QStringLiteral("已导入%1/%2条").arg(done).arg(total));
                }, Qt::QueuedConnection);
        };
        ImportRun r;
        db::Connection conn;
        const store::OpenResult opened = store::openWithKeys(conn, path, QStringLiteral("select shop_name from shop_info"));
        if (opened.ok()) {
            r = importGoods(conn, rows, o, false, cb);
        } else {
            cb.log(opened.message);
        }
        QMetaObject::invokeMethod(this, [this, r] {
            finishWorker();
            testBtn->setEnabled(true);
            if (r.cancelled)
                return;
            if (!r.ok) {
                importBtn->setEnabled(true);
                msg::warning(this, QStringLiteral("导入失败，数据未作改动，详情见下方记录。"));
                return;
            }
            countLabel->setText(QStringLiteral("共有%1条数据").arg(qMax(0, int(m_sheet.rows.size()) - 1)));
            msg::info(this, QStringLiteral("导入数据成功"));
            log(QStringLiteral("商品批量导入操作完成！"));
            if (imported)
                imported();
        }, Qt::QueuedConnection);
    });
}

}  // namespace tl::bo::imports
