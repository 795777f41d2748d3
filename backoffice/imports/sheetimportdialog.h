// What the goods and the member import dialogs share: the workbook chosen and read on a worker and
// previewed in a grid, one row a mapped field (a tick and the column typed or picked), the one-row
// test on the page's connection (rolled back, after the day's backup), the full import on a worker
// with its own connection while the dialog shows the count done, and the log. Closing the dialog
// stops a running import, which rolls back. A changed mapping needs a new test before the full
// import runs.
#pragma once

#include "backoffice/imports/goodsimport.h"
#include "common/sheets/sheetreader.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tl::ui { class FooterGrid; }

namespace tl::bo::imports {

class SheetModel;

class SheetImportDialog : public QDialog {
    Q_OBJECT
public:
    ~SheetImportDialog() override;

    // Called after a committed full import (the pages that show the rows read them again).
    std::function<void()> imported;

    QPushButton* openBtn;       // "选择Excel文件"
    QLineEdit* fileEdit;        // the chosen path, read-only
    QLabel* countLabel;         // "共有N条数据"
    ui::FooterGrid* grid;
    QPlainTextEdit* logMemo;

    // The workbook at `path` read as by "选择Excel文件" (tests call it with their file).
    void loadFile(const QString& path);
    bool busy() const { return m_worker.joinable(); }
    const sheets::Sheet& sheet() const { return m_sheet; }

    void reject() override;   // closing stops a running import (it rolls back)

    // One mapped field: its caption, the object name of its column list, ticked at the start,
    // the column numbers the list offers, and whether the tick can be cleared.
    struct MappingRow {
        const char* caption;
        const char* listName;
        bool ticked;
        int listItems;
        bool optional;
    };
    // The texts that name what is imported.
    struct Texts {
        QString title;
        QString testPassed;     // the message after a passed test
        QString testLogged;     // the log line after a passed test
        QString importLogged;   // the log line after a committed import
        QString action;         // what a failed run names: "导入商品"
    };

protected:
    // The work of one full import, made on the user-interface thread with the options of that
    // moment and run on the worker with the worker's connection.
    using ImportJob = std::function<ImportRun(db::Connection&, const QList<QStringList>&, const ImportCallbacks&)>;

    SheetImportDialog(db::Connection& conn, Texts texts, const std::vector<MappingRow>& rows, QWidget* parent);

    // The mapping's first gap (a message), or empty.
    virtual QString mappingGap() const = 0;
    // The one-row test on the page's connection.
    virtual ImportRun runTest(db::Connection& conn, const QList<QStringList>& sheet, const ImportCallbacks& cb) = 0;
    virtual ImportJob importJob() const = 0;
    // Called after a passed test: the mapping is remembered.
    virtual void testPassed() {}

    // "选择Excel文件", "导入1条测试" and "全部导入" (the subclasses' handlers call these).
    void chooseFile();
    void runTestClicked();
    void runImportClicked();

    // The buttons "导入1条测试" and "全部导入" and the rows of the mapping.
    QPushButton* m_testBtn;
    QPushButton* m_importBtn;
    std::vector<QCheckBox*> m_fieldChk;
    std::vector<QComboBox*> m_fieldCbx;
    QHBoxLayout* m_topRow;      // path and count; a subclass may add to it
    QVBoxLayout* m_layout;      // top row, mapping, buttons, grid, log
    db::Connection& m_conn;
    QString m_appPath;          // the program folder, with a trailing slash

private:
    void log(const QString& line);
    void finishWorker();

    Texts m_texts;
    sheets::Sheet m_sheet;
    SheetModel* m_model;
    std::thread m_worker;
    std::atomic<bool> m_cancel{false};
};

}  // namespace tl::bo::imports
