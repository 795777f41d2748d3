// "从Excel电子表格批量录入" (`TimportForm`): the goods import dialog of the goods entry page. Beside
// the mapping of the shared import dialog it offers the average cost, the discount and points
// switches and the purchase record ("进货管理" with batch and supplier).
#pragma once

#include "backoffice/imports/sheetimportdialog.h"

#include <array>

class QFrame;

namespace tl::bo::imports {

class TimportForm : public SheetImportDialog {
    Q_OBJECT
public:
    // `conn`: the back office's connection (its file's folder is the program folder).
    explicit TimportForm(db::Connection& conn, QWidget* parent = nullptr);

    std::array<QCheckBox*, GoodsFieldCount> fieldChk;
    std::array<QComboBox*, GoodsFieldCount> fieldCbx;   // barcode, nameEdit, goods_No, amount, costprice, price, price2, guige, typeEdit
    QCheckBox* jinjiaChk;       // "平均商品进价"
    QCheckBox* dazheCbx;        // "导入商品可打折"
    QCheckBox* jifenCbx;        // "导入商品可积分"
    QCheckBox* jinhuoChk;       // "进货管理"
    QFrame* jinhuoPanel;
    QLineEdit* piciEdit;        // "进货批次:"
    QComboBox* jinhuoCbx;       // "供货商:"
    QPushButton* testBtn;       // "导入1条测试"
    QPushButton* importBtn;     // "全部导入"

    void openBtnClick() { chooseFile(); }
    void testBtnClick() { runTestClicked(); }
    void importBtnClick() { runImportClicked(); }

protected:
    QString mappingGap() const override;
    ImportRun runTest(db::Connection& conn, const QList<QStringList>& sheet, const ImportCallbacks& cb) override;
    ImportJob importJob() const override;
    void testPassed() override;

private:
    GoodsImportOptions options() const;
    void readIni();
    void fillSuppliers();
};

}  // namespace tl::bo::imports
