/*
 * Drives the shared import dialog through its three steps. chooseFile and loadFile read the
 * workbook on a worker thread and post the result back to the user-interface thread.
 * runTestClicked runs the subclass's one-row test synchronously on the page's connection after a
 * backup. runImportClicked runs the subclass's ImportJob on a worker that opens its own
 * connection. m_worker is the shared state: busy() is true from a worker's start until its queued
 * completion calls finishWorker(), and every entry point returns early while it is.
 */
#include "backoffice/imports/sheetimportdialog.h"

#include "backoffice/imports/importbackup.h"
#include "backoffice/imports/sheetmodel.h"
#include "common/filedialog.h"
#include "common/footergrid.h"
#include "common/msgbox.h"
#include "store/opening.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tl::bo::imports {

namespace {

QString countText(const sheets::Sheet& s)
{
    // The first row holds the column titles, so it is not counted: 11 rows give 10, and an empty
    // sheet gives 0 rather than -1.
    return QStringLiteral("共有%1条数据").arg(qMax(0, int(s.rows.size()) - 1));
}

// The rows a run left out, for its closing message.
QString refusedNote(const ImportRun& r)
{
    return r.refused ? QStringLiteral("\n%1行数据不正确，未导入，详情见下方记录。").arg(r.refused) : QString();
}

}  // namespace

SheetImportDialog::SheetImportDialog(db::Connection& conn, Texts texts, const std::vector<MappingRow>& rows,
                                     QWidget* parent)
    : QDialog(parent), m_conn(conn), m_appPath(QFileInfo(conn.path()).absolutePath() + QLatin1Char('/'))
{
    setWindowTitle(texts.title);
    m_texts = std::move(texts);

    openBtn = new QPushButton(QStringLiteral("选择Excel文件"), this);
    openBtn->setObjectName(QStringLiteral("openBtn"));
    fileEdit = new QLineEdit(this);
    fileEdit->setReadOnly(true);
    countLabel = new QLabel(this);
    m_topRow = new QHBoxLayout;
    m_topRow->addWidget(openBtn);
    m_topRow->addWidget(fileEdit, 1);
    m_topRow->addWidget(countLabel);

    auto* fieldsBox = new QGroupBox(QStringLiteral("选择批量导入字段："), this);
    auto* fields = new QGridLayout(fieldsBox);
    // Each MappingRow gives one tick box and one editable column list, three rows to a grid line,
    // so row 4 lands on grid row 1, columns 2 and 3.
    for (int f = 0; f < int(rows.size()); ++f) {
        const MappingRow& row = rows[f];
        auto* chk = new QCheckBox(QString::fromUtf8(row.caption), fieldsBox);
        chk->setChecked(row.ticked);
        // A row that isn't optional keeps its starting tick and can't be changed.
        chk->setEnabled(row.optional);
        auto* list = new QComboBox(fieldsBox);
        list->setObjectName(QString::fromLatin1(row.listName));
        list->setEditable(true);
        for (int i = 1; i <= row.listItems; ++i)
            list->addItem(QString::number(i));
        // No column is picked at the start; the list offers 1 to listItems, but being editable it
        // takes any text.
        list->setCurrentIndex(-1);
        list->setFixedWidth(60);
        fields->addWidget(chk, f / 3, (f % 3) * 2);
        fields->addWidget(list, f / 3, (f % 3) * 2 + 1);
        // A full import runs only the mapping its test ran.
        connect(chk, &QCheckBox::toggled, this, [this] { m_importBtn->setEnabled(false); });
        connect(list, &QComboBox::editTextChanged, this, [this] { m_importBtn->setEnabled(false); });
        m_fieldChk.push_back(chk);
        m_fieldCbx.push_back(list);
    }

    m_testBtn = new QPushButton(QStringLiteral("导入1条测试"), this);
    m_testBtn->setEnabled(false);
    m_importBtn = new QPushButton(QStringLiteral("全部导入"), this);
    m_importBtn->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_testBtn);
    buttons->addWidget(m_importBtn);

    grid = new ui::FooterGrid(this);
    m_model = new SheetModel(this);
    grid->setModel(m_model);
    grid->view()->horizontalHeader()->setVisible(false);
    grid->view()->verticalHeader()->setVisible(false);
    logMemo = new QPlainTextEdit(this);
    logMemo->setReadOnly(true);
    logMemo->setMaximumHeight(140);

    m_layout = new QVBoxLayout(this);
    m_layout->addLayout(m_topRow);
    m_layout->addWidget(fieldsBox);
    m_layout->addLayout(buttons);
    m_layout->addWidget(grid, 1);
    m_layout->addWidget(logMemo);

    connect(openBtn, &QPushButton::clicked, this, &SheetImportDialog::chooseFile);
    connect(m_testBtn, &QPushButton::clicked, this, &SheetImportDialog::runTestClicked);
    connect(m_importBtn, &QPushButton::clicked, this, &SheetImportDialog::runImportClicked);
}

SheetImportDialog::~SheetImportDialog()
{
    // Stops a running import and waits for its thread before the members that thread uses go away.
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
}

void SheetImportDialog::reject()
{
    // The worker sees the flag at its next row and rolls back.
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
    QDialog::reject();
}

void SheetImportDialog::log(const QString& line) { logMemo->appendPlainText(line); }

void SheetImportDialog::finishWorker()
{
    // Runs in the completion the worker posts as its last step, so the join returns as soon as the
    // thread ends; afterwards busy() is false.
    if (m_worker.joinable())
        m_worker.join();
    openBtn->setEnabled(true);
}

void SheetImportDialog::chooseFile()
{
    msg::FileRequest r;
    r.caption = QStringLiteral("选择Excel文件");
    r.folder = m_appPath;
    const QString sheets = QStringLiteral("电子表格文件(*.xls) (*.xls *.xlsx)");
    r.filter = QStringLiteral("数据库文件 (db.dat dat.db);;") + sheets;
    r.selectedFilter = sheets;
    const QString path = msg::chooseFile(this, r);
    if (!path.isEmpty())
        loadFile(path);
}

void SheetImportDialog::loadFile(const QString& path)
{
    // A read or import in progress owns m_worker, so a second one is refused.
    if (busy())
        return;
    fileEdit->setText(path);
    m_testBtn->setEnabled(false);
    m_importBtn->setEnabled(false);
    openBtn->setEnabled(false);
    countLabel->setText(QStringLiteral("正在读取..."));
    // The result is moved into a queued call, so m_sheet and the widgets are only touched on the
    // dialog's thread.
    m_worker = std::thread([this, path] {
        sheets::Sheet s = sheets::readFirstSheet(path);
        QMetaObject::invokeMethod(this, [this, s = std::move(s)]() mutable {
            finishWorker();
            // A failed read leaves the previous sheet and model as they were, with the test button
            // off.
            if (!s.ok) {
                countLabel->clear();
                msg::error(this, s.error);
                return;
            }
            m_sheet = std::move(s);
            m_model->setSheet(&m_sheet);
            grid->view()->setColumnWidth(0, 35);
            countLabel->setText(countText(m_sheet));
            // Only the test button opens up; the full import waits for a passed test.
            m_testBtn->setEnabled(true);
        }, Qt::QueuedConnection);
    });
}

void SheetImportDialog::runTestClicked()
{
    if (busy() || !m_sheet.ok)
        return;
    if (const QString gap = mappingGap(); !gap.isEmpty()) {
        msg::info(this, gap);
        return;
    }
    // A failed backup stops the test before any row is touched.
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
    // The test runs on this thread on the page's connection, with no cancel flag or progress
    // callback.
    const ImportRun r = runTest(m_conn, m_sheet.rows, cb);
    QApplication::restoreOverrideCursor();
    if (!r.ok) {
        msg::warning(this, msg::failedText(QStringLiteral("测试") + m_texts.action, r.error)
                                + QStringLiteral("\n数据未作改动，详情见下方记录。"));
        return;
    }
    msg::info(this, m_texts.testPassed + refusedNote(r));
    log(m_texts.testLogged);
    // A passed test is what enables the full import; any later change to the mapping disables it
    // again.
    m_importBtn->setEnabled(true);
    testPassed();
}

void SheetImportDialog::runImportClicked()
{
    if (busy() || !m_sheet.ok)
        return;
    if (const QString gap = mappingGap(); !gap.isEmpty()) {
        msg::info(this, gap);
        return;
    }
    m_importBtn->setEnabled(false);
    m_testBtn->setEnabled(false);
    openBtn->setEnabled(false);
    // Cleared for this run, since reject() leaves it set.
    m_cancel = false;
    const QString path = m_conn.path();
    // The worker gets its own copies of the path and the rows, captured by value.
    const QList<QStringList> rows = m_sheet.rows;
    ImportJob job = importJob();
    m_worker = std::thread([this, path, rows, job = std::move(job)] {
        ImportCallbacks cb;
        cb.cancel = &m_cancel;
        // These callbacks run on the worker, so they post log lines and counts to the dialog's
        // thread.
        cb.log = [this](const QString& l) { QMetaObject::invokeMethod(this, [this, l] { log(l); }, Qt::QueuedConnection); };
        cb.progress = [this](int done, int total) {
            // Throttles the label: for 450 rows it shows 200, 400 and 450.
            if (done % 200 == 0 || done == total)
                QMetaObject::invokeMethod(this, [this, done, total] {
                    countLabel->setText(QStringLiteral("已导入%1/%2条").arg(done).arg(total));
                }, Qt::QueuedConnection);
        };
        ImportRun r;
        db::Connection conn;
        // A failed open skips the job, and the open message becomes the run's error.
        const store::OpenResult opened = store::openWithKeys(conn, path, QStringLiteral("select shop_name from shop_info"));
        if (opened.ok())
            r = job(conn, rows, cb);
        else {
            cb.log(opened.message);
            r.error = opened.message;
        }
        QMetaObject::invokeMethod(this, [this, r] {
            finishWorker();
            m_testBtn->setEnabled(true);
            // A cancelled run shows nothing, and the import button stays off, so a new test is
            // needed.
            if (r.cancelled)
                return;
            if (!r.ok) {
                m_importBtn->setEnabled(true);
                msg::warning(this, msg::failedText(m_texts.action, r.error) + QStringLiteral("\n数据未作改动，详情见下方记录。"));
                return;
            }
            countLabel->setText(countText(m_sheet));
            msg::info(this, QStringLiteral("导入数据成功") + refusedNote(r));
            log(m_texts.importLogged);
            // After a commit the import button stays off until the next passed test.
            if (imported)
                imported();
        }, Qt::QueuedConnection);
    });
}

}  // namespace tl::bo::imports
