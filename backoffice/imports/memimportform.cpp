#include "backoffice/imports/memimportform.h"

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
#include <QDateEdit>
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

const QString kSection = QStringLiteral("opt");

const char* const kCaptions[MemberFieldCount] = {
    "会员卡号 对应表格第       列", "会员姓名 对应表格第       列", "会员电话 对应表格第       列",
    "会员地址 对应表格第       列", "会员邮箱 对应表格第       列", "会员折扣 对应表格第       列",
    "会员类型 对应表格第       列", "备注信息 对应表格第       列", "会员积分 对应表格第       列"};
const char* const kListNames[MemberFieldCount] = {"mid", "mname", "mtel", "maddr", "mmail", "mdis", "mtype", "mremark", "mjifen"};
const bool kTickedAtStart[MemberFieldCount] = {true, true, true, true, true, true, false, false, false};

}  // namespace

TmemimportForm::TmemimportForm(db::Connection& conn, std::function<bool()> isOnline, std::function<QString()> shopId,
                               QWidget* parent)
    : QDialog(parent), m_conn(conn), m_isOnline(std::move(isOnline)), m_shopId(std::move(shopId)),
      m_appPath(QFileInfo(conn.path()).absolutePath() + QLatin1Char('/'))
{
    setWindowTitle(QStringLiteral("批量录入"));
    resize(900, 620);

    openBtn = new QPushButton(QStringLiteral("选择Excel文件"), this);
    openBtn->setObjectName(QStringLiteral("openBtn"));
    fileEdit = new QLineEdit(this);
    fileEdit->setReadOnly(true);
    countLabel = new QLabel(this);
    enddate = new QDateEdit(QDate::currentDate().addDays(730), this);
    enddate->setObjectName(QStringLiteral("enddate"));
    enddate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    enddate->setCalendarPopup(true);
    auto* top = new QHBoxLayout;
    top->addWidget(openBtn);
    top->addWidget(fileEdit, 1);
    top->addWidget(countLabel);
    top->addWidget(new QLabel(QStringLiteral("有效日期:"), this));
    top->addWidget(enddate);

    auto* fieldsBox = new QGroupBox(QStringLiteral("选择批量导入字段："), this);
    auto* fields = new QGridLayout(fieldsBox);
    IniFile ini(m_appPath + QStringLiteral("import.ini"));
    for (int f = 0; f < MemberFieldCount; ++f) {
        fieldChk[f] = new QCheckBox(QString::fromUtf8(kCaptions[f]), fieldsBox);
        fieldChk[f]->setChecked(kTickedAtStart[f]);
        fieldChk[f]->setEnabled(f != Card);
        fieldCbx[f] = new QComboBox(fieldsBox);
        fieldCbx[f]->setObjectName(QString::fromLatin1(kListNames[f]));
        fieldCbx[f]->setEditable(true);
        for (int i = 1; i <= 10; ++i)
            fieldCbx[f]->addItem(QString::number(i));
        fieldCbx[f]->setEditText(ini.readString(kSection, memberFieldKey(MemberField(f)), QString()));
        fieldCbx[f]->setFixedWidth(60);
        fields->addWidget(fieldChk[f], f / 3, (f % 3) * 2);
        fields->addWidget(fieldCbx[f], f / 3, (f % 3) * 2 + 1);
        // A full import runs only the mapping its test ran.
        connect(fieldChk[f], &QCheckBox::toggled, this, [this] { batchInBtn->setEnabled(false); });
        connect(fieldCbx[f], &QComboBox::editTextChanged, this, [this] { batchInBtn->setEnabled(false); });
    }

    intestBtn = new QPushButton(QStringLiteral("导入1条测试"), this);
    intestBtn->setObjectName(QStringLiteral("intestBtn"));
    intestBtn->setEnabled(false);
    batchInBtn = new QPushButton(QStringLiteral("全部导入"), this);
    batchInBtn->setObjectName(QStringLiteral("batchInBtn"));
    batchInBtn->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(intestBtn);
    buttons->addWidget(batchInBtn);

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
    layout->addLayout(buttons);
    layout->addWidget(grid, 1);
    layout->addWidget(logMemo);

    connect(openBtn, &QPushButton::clicked, this, &TmemimportForm::bsSkinButton1Click);
    connect(intestBtn, &QPushButton::clicked, this, &TmemimportForm::intestBtnClick);
    connect(batchInBtn, &QPushButton::clicked, this, &TmemimportForm::batchInBtnClick);
}

TmemimportForm::~TmemimportForm()
{
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
}

void TmemimportForm::reject()
{
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
    QDialog::reject();
}

MemberImportOptions TmemimportForm::options() const
{
    MemberImportOptions o;
    for (int f = 0; f < MemberFieldCount; ++f)
        o.fields[f] = {f == Card || fieldChk[f]->isChecked(), fieldCbx[f]->currentText()};
    o.enddate = enddate->date();
    return o;
}

void TmemimportForm::log(const QString& line) { logMemo->appendPlainText(line); }

void TmemimportForm::finishWorker()
{
    if (m_worker.joinable())
        m_worker.join();
    openBtn->setEnabled(true);
}

void TmemimportForm::bsSkinButton1Click()
{
    msg::FileRequest r;
    r.caption = QStringLiteral("选择Excel文件");
    r.folder = m_appPath;
    r.filter = QStringLiteral("电子表格文件(*.xls) (*.xls *.xlsx);;数据库文件 (db.dat dat.db)");
    const QString path = msg::chooseFile(this, r);
    if (!path.isEmpty())
        loadFile(path);
}

void TmemimportForm::loadFile(const QString& path)
{
    if (busy())
        return;
    fileEdit->setText(path);
    intestBtn->setEnabled(false);
    batchInBtn->setEnabled(false);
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
            intestBtn->setEnabled(true);
        }, Qt::QueuedConnection);
    });
}

void TmemimportForm::intestBtnClick()
{
    if (busy() || !m_sheet.ok)
        return;
    const MemberImportOptions o = options();
    if (const QString gap = checkMemberMapping(o); !gap.isEmpty()) {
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
    const MemberImportRun r = importMembers(m_conn, m_sheet.rows, o, true, cb);
    QApplication::restoreOverrideCursor();
    if (!r.ok) {
        msg::warning(this, QStringLiteral("测试导入失败，数据未作改动，详情见下方记录。"));
        return;
    }
    msg::info(this, QStringLiteral("会员导入数据测试成功"));
    log(QStringLiteral("会员导入测试导入成功！"));
    batchInBtn->setEnabled(true);
    IniFile ini(m_appPath + QStringLiteral("import.ini"));
    for (int f = 0; f < MemberFieldCount; ++f)
        ini.writeString(kSection, memberFieldKey(MemberField(f)), fieldCbx[f]->currentText().trimmed());
}

void TmemimportForm::batchInBtnClick()
{
    if (busy() || !m_sheet.ok)
        return;
    const MemberImportOptions o = options();
    if (const QString gap = checkMemberMapping(o); !gap.isEmpty()) {
        msg::info(this, gap);
        return;
    }
    batchInBtn->setEnabled(false);
    intestBtn->setEnabled(false);
    openBtn->setEnabled(false);
    m_cancel = false;
    const QString path = m_conn.path();
    const QList<QStringList> rows = m_sheet.rows;
    const bool online = m_isOnline && m_isOnline();
    const QString shopId = m_shopId ? m_shopId() : QString();
    m_worker = std::thread([this, path, rows, o, online, shopId] {
        ImportCallbacks cb;
        cb.cancel = &m_cancel;
        cb.log = [this](const QString& l) { QMetaObject::invokeMethod(this, [this, l] { log(l); }, Qt::QueuedConnection); };
        cb.progress = [this](int done, int total) {
            if (done % 200 == 0 || done == total)
                QMetaObject::invokeMethod(this, [this, done, total] {
                    countLabel->setText(QStringLiteral("已导入%1/%2条").arg(done).arg(total));
                }, Qt::QueuedConnection);
        };
        MemberImportRun r;
        db::Connection conn;
        const store::OpenResult opened = store::openWithKeys(conn, path, QStringLiteral("select shop_name from shop_info"));
        if (opened.ok()) {
            r = importMembers(conn, rows, o, false, cb);
            // The cloud hears of the members only once they are stored.
            if (r.ok && shopId != QLatin1String("utf8"))
                postImportedMembers(conn, r.cards, online, shopId.trimmed());
        } else {
            cb.log(opened.message);
        }
        QMetaObject::invokeMethod(this, [this, r] {
            finishWorker();
            intestBtn->setEnabled(true);
            if (r.cancelled)
                return;
            if (!r.ok) {
                batchInBtn->setEnabled(true);
                msg::warning(this, QStringLiteral("导入失败，数据未作改动，详情见下方记录。"));
                return;
            }
            countLabel->setText(QStringLiteral("共有%1条数据").arg(qMax(0, int(m_sheet.rows.size()) - 1)));
            msg::info(this, QStringLiteral("导入数据成功"));
            log(QStringLiteral("会员批量导入操作完成！"));
            if (imported)
                imported();
        }, Qt::QueuedConnection);
    });
}

}  // namespace tl::bo::imports
