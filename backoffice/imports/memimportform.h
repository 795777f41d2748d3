// "批量录入" (`TmemimportForm`): the member import dialog of the member-entry page. Like the goods
// import: the workbook read on a worker, a one-row test rolled back, the full import on a worker
// with its own connection; the member records go to the cloud only after the commit.
#pragma once

#include "backoffice/imports/memberimport.h"
#include "common/sheets/sheetreader.h"

#include <QDialog>
#include <array>
#include <atomic>
#include <functional>
#include <thread>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tl::ui { class FooterGrid; }

namespace tl::bo::imports {

class SheetModel;

class TmemimportForm : public QDialog {
    Q_OBJECT
public:
    TmemimportForm(db::Connection& conn, std::function<bool()> isOnline, std::function<QString()> shopId,
                   QWidget* parent = nullptr);
    ~TmemimportForm() override;

    std::function<void()> imported;   // after a committed full import

    QPushButton* openBtn;      // "选择Excel文件"
    QLineEdit* fileEdit;
    QLabel* countLabel;        // "共有N条数据"
    QDateEdit* enddate;        // "有效日期:"
    std::array<QCheckBox*, MemberFieldCount> fieldChk;
    std::array<QComboBox*, MemberFieldCount> fieldCbx;   // mid, mname, mtel, maddr, mmail, mdis, mtype, mremark, mjifen
    QPushButton* intestBtn;    // "导入1条测试"
    QPushButton* batchInBtn;   // "全部导入"
    ui::FooterGrid* grid;
    QPlainTextEdit* logMemo;

    void loadFile(const QString& path);
    bool busy() const { return m_worker.joinable(); }

    void bsSkinButton1Click();
    void intestBtnClick();
    void batchInBtnClick();

    void reject() override;   // closing stops a running import (it rolls back)

private:
    MemberImportOptions options() const;
    void log(const QString& line);
    void finishWorker();

    db::Connection& m_conn;
    std::function<bool()> m_isOnline;
    std::function<QString()> m_shopId;
    QString m_appPath;
    sheets::Sheet m_sheet;
    SheetModel* m_model;
    std::thread m_worker;
    std::atomic<bool> m_cancel{false};
};

}  // namespace tl::bo::imports
