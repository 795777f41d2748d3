/*
 * Builds the goods import dialog on the shared sheet import dialog. It exposes the base class's
 * mapping widgets under the field names, adds the option widgets, and restores the saved mapping
 * from import.ini. options() gathers the widgets into a GoodsImportOptions, which the mapping
 * check, the test run and the full import all use. The saved settings are written back only after
 * a test passes. Ticking purchase management loads the supplier list.
 */
#include "backoffice/imports/importform.h"

#include "common/inifile.h"
#include "common/msgbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl::bo::imports {

namespace {

// The ini section shared by readIni and testPassed.
const QString kSection = QStringLiteral("opt");

// One row per GoodsField, in the enum's order, because fieldChk and fieldCbx are filled from these
// rows by GoodsField index.
std::vector<SheetImportDialog::MappingRow> goodsRows()
{
    return {{"商品条码 对应表格第       列", "barcode", true, 9, false},   // the barcode is always used
            {"商品名称 对应表格第       列", "nameEdit", true, 9, true},
            {"商品货号 对应表格第       列", "goods_No", true, 9, true},
            {"商品数量 对应表格第       列", "amount", true, 10, true},
            {"商品进价 对应表格第       列", "costprice", true, 10, true},
            {"零售价格 对应表格第       列", "price", true, 10, true},
            {"会员价格 对应表格第       列", "price2", false, 10, true},
            {"商品规格 对应表格第       列", "guige", false, 10, true},
            {"商品类别 对应表格第       列", "typeEdit", true, 10, true}};
}

}  // namespace

TimportForm::TimportForm(db::Connection& conn, QWidget* parent)
    : SheetImportDialog(conn,
                        {QStringLiteral("从Excel电子表格批量录入"), QStringLiteral("商品导入数据测试成功"),
                         QStringLiteral("商品导入测试导入成功！"), QStringLiteral("商品批量导入操作完成！"),
                         QStringLiteral("导入商品")},
                        goodsRows(), parent)
{
    resize(900, 640);
    // The base class builds the mapping widgets. These copies expose them in GoodsField order, so
    // m_fieldChk and m_fieldCbx must each hold GoodsFieldCount entries.
    std::copy(m_fieldChk.begin(), m_fieldChk.end(), fieldChk.begin());
    std::copy(m_fieldCbx.begin(), m_fieldCbx.end(), fieldCbx.begin());
    testBtn = m_testBtn;
    testBtn->setObjectName(QStringLiteral("testBtn"));
    importBtn = m_importBtn;
    importBtn->setObjectName(QStringLiteral("importBtn"));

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
    // The panel starts hidden and follows the purchase box through the toggled handler below.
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
    m_layout->insertLayout(2, opts);   // under the mapping, above the buttons
    // Runs last because it sets widgets created above. Checking jinhuoChk here fires toggled,
    // which shows the panel and loads the suppliers.
    readIni();
}

void TimportForm::readIni()
{
    IniFile ini(m_appPath + QStringLiteral("import.ini"));
    for (int f = 0; f < GoodsFieldCount; ++f) {
        // Blocks the combo's signals while the saved text is set.
        const QSignalBlocker block(fieldCbx[f]);
        fieldCbx[f]->setEditText(ini.readString(kSection, goodsFieldKey(GoodsField(f)), QString()).trimmed());
    }
    jinjiaChk->setChecked(ini.readBool(kSection, QStringLiteral("jinjiaChk"), false));
    jinhuoChk->setChecked(ini.readBool(kSection, QStringLiteral("jinhuoChk"), false));
}

// The settings are saved only after a passing test, so a mapping that failed its test is not kept.
// The discount, points, batch and supplier fields are not saved.
void TimportForm::testPassed()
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
    // The batch goes in untrimmed; importGoods trims it and treats a blank one as no purchase
    // record.
    o.batch = piciEdit->text();
    o.supplier = jinhuoCbx->currentText();
    return o;
}

QString TimportForm::mappingGap() const { return checkGoodsMapping(options()); }

ImportRun TimportForm::runTest(db::Connection& conn, const QList<QStringList>& sheet, const ImportCallbacks& cb)
{
    return importGoods(conn, sheet, options(), true, cb);
}

SheetImportDialog::ImportJob TimportForm::importJob() const
{
    // The options are copied now, so the job can run later without reading the widgets.
    return [o = options()](db::Connection& conn, const QList<QStringList>& rows, const ImportCallbacks& cb) {
        return importGoods(conn, rows, o, false, cb);
    };
}

// The typed text is saved before clear() and restored after, so refilling the list does not lose
// the supplier name.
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
        // Unticking fires toggled(false), which hides the purchase panel again.
        jinhuoChk->setChecked(false);
    }
}

}  // namespace tl::bo::imports
