// "从Excel电子表格批量录入" (`TimportForm`): the goods import dialog of the goods entry page.
// The workbook is read on a worker; the test of one row runs on the page's connection and rolls
// back; the full import runs on a worker with its own connection while the dialog shows the count
// done and stays responsive. Closing the dialog stops the worker, which rolls back.
#pragma once

#include "backoffice/imports/goodsimport.h"
#include "common/sheets/sheetreader.h"

#include <QDialog>
#include <array>
#include <atomic>
#include <functional>
#include <thread>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tl::ui { class FooterGrid; }

namespace tl::bo::imports {

class SheetModel;

class TimportForm : public QDialog {
    Q_OBJECT
public:
    // `conn`: the back office's connection (its file's folder is the program folder).
    explicit TimportForm(db::Connection& conn, QWidget* parent = nullptr);
    ~TimportForm() override;

    // Called after a committed full import (the pages that show goods read them again).
    std::function<void()> imported;

    QPushButton* openBtn;       // "选择Excel文件"
    QLineEdit* fileEdit;        // the chosen path, read-only
    QLabel* countLabel;         // "共有N条数据"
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
    ui::FooterGrid* grid;
    QPlainTextEdit* logMemo;

    // The workbook at `path` read as by "选择Excel文件" (tests call it with their file).
    void loadFile(const QString& path);
    bool busy() const { return m_worker.joinable(); }
    const sheets::Sheet& sheet() const { return m_sheet; }

    void openBtnClick();
    void testBtnClick();
    void importBtnClick();

    void reject() override;   // closing stops a running import (it rolls back)

private:
    GoodsImportOptions options() const;
    void readIni();
    void writeIni();
    void log(const QString& line);
    void mappingChanged();
    void fillSuppliers();
    void finishWorker();

    db::Connection& m_conn;
    QString m_appPath;
    sheets::Sheet m_sheet;
    SheetModel* m_model;
    std::thread m_worker;
    std::atomic<bool> m_cancel{false};
};

}  // namespace tl::bo::imports
