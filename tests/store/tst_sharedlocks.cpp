// Both programs keep their SQLite locks on "dat.db" whatever connection they open, so another
// program's close never deletes the journal under them: a child process sells as the till does
// while other processes open and close the file and the back office opens its worker connections;
// every sale is read back by a fresh process after each of them, is still there after the till is
// killed, and /proc/locks shows each program's shared lock after each path. The same holds for
// every file dialog of both programs shown on the program folder and cancelled. A step that
// replaces, re-keys, restores or remakes the file refuses while another program has it open (even
// without any lock: only opened, or reading a rollback-journal file), and changes nothing.
#include "backoffice/app/app.h"
#include "backoffice/app/globals.h"
#include "backoffice/app/mainform.h"
#include "backoffice/cloud/goodsupload.h"
#include "backoffice/goods/goodsbrwsheet.h"
#include "backoffice/goods/goodsinsheet.h"
#include "backoffice/imports/sheetimportdialog.h"
#include "backoffice/members/memberaddsheet.h"
#include "backoffice/reports/statspages.h"
#include "backoffice/settings/settingsheet.h"
#include "backoffice/settings/wechatsettings.h"
#include "backoffice/stock/yidongsheet.h"
#include "backoffice/imports/importbackup.h"
#include "backoffice/reports/statsworker.h"
#include "backoffice/settings/maintenance.h"
#include "common/bandreport.h"
#include "common/dbkeys.h"
#include "common/qrpaintbox.h"
#include "common/textfile.h"
#include "platform/instancelock.h"
#include "store/backup.h"
#include "store/datamodule.h"
#include "store/db.h"
#include "store/opening.h"
#include "store/rekey.h"
#include "store/replace.h"
#include "tests/support/backoffice.h"
#include "tests/support/dblocks.h"
#include "tests/support/dialogs.h"
#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/testpaths.h"
#include "tests/support/programfolder.h"
#include "till/app/app.h"
#include "till/core/globals.h"
#include "till/core/shopstate.h"
#include "till/core/tdm.h"
#include "till/sale/mainform.h"
#include "till/settings/bgform.h"
#include "till/settings/settingform.h"
#include "till/backup/backups.h"
#include "till/checkout/orderno.h"
#include "till/checkout/saveorder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <csignal>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace tl;

namespace {

bool storeSale(db::Connection& conn, const QString& folder)
{
    till::OrderData o;
    o.orderId = till::NewOrderNo(conn, folder, QDateTime::currentDateTime());
    o.seller = QStringLiteral("小王");
    o.orderDate = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    o.totalMoney = 3;
    o.payableText = QStringLiteral("3.00");
    o.lines.push_back({QStringLiteral("6901"), 1, 3, QStringLiteral("1")});
    return till::storeOrder(conn, o, false, QString()).save.ok();
}

// Shows the file dialog that `open` brings up as a user would: it is moved to the program folder
// (where the user would go when it starts elsewhere), its entries are listed and given their icons
// and types, and it is cancelled. With `typed`, that name is typed into the file name box first
// and Enter pressed (Qt's own overwrite question, should it come, is answered No). False when no
// file dialog came up.
bool browseAndCancel(const QString& folder, const std::function<void()>& open, const QString& typed = {})
{
    bool shown = false;
    test::whenModalShown<QFileDialog>([&](QFileDialog& dialog) {
        shown = true;
        dialog.setDirectory(folder);
        auto* model = dialog.findChild<QFileSystemModel*>();
        QElapsedTimer clock;
        clock.start();
        // The backup folder is listed under every filter, so a row means the listing arrived.
        while (model && model->rowCount(model->index(folder)) == 0 && clock.elapsed() < 10000)
            QTest::qWait(20);
        QTest::qWait(700);   // the rest of the listing: every entry's icon and type
        if (!typed.isEmpty() && test::typeFileName(dialog, typed))
            QTest::qWait(200);   // what the dialog's answer started
    });
    open();
    return shown;
}

// The same for a dialog opened from the import window that `openImport` brings up.
bool browseFromImport(const QString& folder, const std::function<void()>& openImport, const QString& typed)
{
    bool shown = false;
    test::whenModalShown<bo::imports::SheetImportDialog>(
        [&](bo::imports::SheetImportDialog& form) { shown = browseAndCancel(folder, [&] { form.openBtn->click(); }, typed); });
    openImport();
    return shown;
}

// The till's windows in a holder: the sale screen and its settings dialog.
struct TillWindows {
    std::unique_ptr<till::TmainForm> form;
    std::unique_ptr<till::TsettingForm> settings;

    explicit TillWindows(till::TDM& dm)
    {
        till::CurrentUser = test::ProgramFolder::testUsers().cashierName;
        form = std::make_unique<till::TmainForm>(dm);
        form->FormCreate();
        form->show();
        settings = std::make_unique<till::TsettingForm>(form.get());
        settings->show();
    }
    bool dialog(const QString& folder, const QString& name, const QString& typed)
    {
        if (name == QLatin1String("background"))   // 基本设置 › 更换背景
            return browseAndCancel(folder, [&] { settings->changeBgLinkClick(); }, typed);
        if (name == QLatin1String("logo")) {   // 打印设置 › the receipt's logo
            settings->printBtn->click();
            return browseAndCancel(folder, [&] { QTest::mouseClick(settings->logoImg, Qt::LeftButton); }, typed);
        }
        return false;
    }
};

// The back office after the login of "admin", its main window on the holder's data module.
struct BackWindows {
    std::unique_ptr<back::TmainForm> form;

    explicit BackWindows(store::TDM& dm)
    {
        back::loadProgramValues(dm);
        back::LoginOk = true;
        back::CurrentUser = QStringLiteral("admin");
        back::FullRights = true;
        form = std::make_unique<back::TmainForm>(dm);
        form->FormCreate();
        form->show();
    }
    ~BackWindows()
    {
        if (form)
            form->autoexit = true;
    }
    template <class Page>
    Page* open(const QString& section, const QString& item, const QString& target)
    {
        QToolButton* button = test::sectionItem(*form, section, item);
        if (!button)
            return nullptr;
        button->click();
        return qobject_cast<Page*>(form->page(target));
    }
    bool dialog(const QString& folder, const QString& name, const QString& typed)
    {
        const auto settings = [&] { return open<bo::TsettingSheet>("系统设置", "系统设置", "settingSheet"); };
        if (name == QLatin1String("restore")) {   // 从备份中恢复数据库 (its question answered Ok)
            auto* page = settings();
            return page && browseAndCancel(folder, [&] { page->bsSkinSpeedButton6->click(); }, typed);
        }
        if (name == QLatin1String("backup")) {   // 手工备份数据库
            auto* page = settings();
            return page && browseAndCancel(folder, [&] { page->bsSkinSpeedButton5->click(); }, typed);
        }
        if (name == QLatin1String("qr code")) {   // 基本设置 › 二维码另存为, once a code is shown
            auto* page = settings();
            if (page)
                page->memberCardQr->PaintBox2->setText(QStringLiteral("https://wx.example/card/S9"));
            return page && browseAndCancel(folder, [&] { page->memberCardQr->saveAsBtn->click(); }, typed);
        }
        if (name == QLatin1String("movements export")) {   // 库存异动 › 导出Excel
            auto* page = open<stock::yidongSheet>("商品管理", "库存异动", "yidongSheet");
            return page && browseAndCancel(folder, [&] { page->exportBtn->click(); }, typed);
        }
        if (name == QLatin1String("goods export")) {   // 商品浏览 › 导出Excel
            auto* page = open<bo::Goodsbrwsheet>("商品管理", "商品浏览", "Goodsbrwsheet");
            return page && browseAndCancel(folder, [&] { page->exportAct->trigger(); }, typed);
        }
        if (name == QLatin1String("stock export")) {   // 库存统计 › 导出Excel
            auto* page = open<reports::TkucunSheet>("统计查询", "库存统计", "kucunSheet");
            return page && browseAndCancel(folder, [&] { page->exportAct->trigger(); }, typed);
        }
        if (name == QLatin1String("goods import")) {   // 商品录入 › 批量导入 › 选择Excel文件
            auto* page = open<bo::GoodsInsheet>("商品管理", "商品录入", "GoodsInsheet");
            return page && browseFromImport(folder, [&] { page->piliangBtn->click(); }, typed);
        }
        if (name == QLatin1String("member import")) {   // 会员录入 › 批量导入 › 从Excel导入
            auto* page = open<members::TmemberaddSheet>("会员管理", "会员录入", "memberaddSheet");
            return page && browseFromImport(folder, [&] { page->importBtn->click(); }, typed);
        }
        if (name == QLatin1String("qt dialog"))   // a file dialog Qt opens by itself (print preview)
            return browseAndCancel(folder, [&] { QFileDialog::getSaveFileName(form.get(), QStringLiteral("Export to PDF"), folder); }, typed);
        if (name == QLatin1String("report pdf")) {   // a report's preview › 导出PDF
            bool shown = false;
            test::whenModalShown<QPrintPreviewDialog>([&](QPrintPreviewDialog& preview) {
                auto* pdf = preview.findChild<QAction*>(QStringLiteral("exportPdfAct"));
                shown = pdf && browseAndCancel(folder, [&] { pdf->trigger(); }, typed);
            });
            report::Report blank;
            blank.pageSize = QPageSize(QPageSize::A4);
            QPrinter printer(QPrinter::HighResolution);
            report::previewReport(blank, printer, form.get());
            return shown;
        }
        return false;
    }
};

// A program holding "dat.db" open: "till" opens it as the till starts (its lock, the data module,
// the start-up count on a connection of its own), "client" is any other program with one
// connection, "reader" one on a file in a rollback-journal mode that stays inside a read
// transaction, "opened" one that has only opened the file (no statement yet, so no lock).
// "till-window" and "back-window" are the till and the back office with their windows, which
// open their file dialogs. Answers each line of standard input with "ok" or "failed":
//   sale           stores an order as the checkout does (the reader ends its read first and
//                  begins another after)
//   count          the till's start-up count again (a second connection opens and closes)
//   backup         the till's daily copy (a connection of its own on the live file)
//   dialog <name>  a window's file dialog shown on the program folder, then cancelled
//   type <name>\t<text>  the same with <text> typed as the file name and Enter pressed; answers
//                  "refused" when the refusal of the live file was shown, "shown" when not
//   paint          the till's windows painted (the full-screen background among them)
int runHolder(const QStringList& args)
{
    const QString folder = args.value(0);
    const QString kind = args.value(1);
    const bool asTill = kind == QLatin1String("till") || kind == QLatin1String("till-window");
    setKeySettings(test::ProgramFolder::testKeys());
    if (kind == QLatin1String("till-window"))
        till::setupTillApplication();
    else if (kind == QLatin1String("back-window"))
        back::setupBackOfficeApplication();
    test::MessageRecorder messages;   // answers the windows' questions with Ok
    platform::InstanceLock lock(folder, QStringLiteral("cash"));
    std::unique_ptr<till::TDM> dm;
    std::unique_ptr<store::TDM> backDm;
    std::unique_ptr<TillWindows> tillWindows;
    std::unique_ptr<BackWindows> backWindows;
    db::Connection client;
    db::Connection* conn = &client;
    const auto beginRead = [&client] { client.execScript(QStringLiteral("BEGIN; SELECT count(*) FROM orderlist;")); };
    if (asTill) {
        if (!lock.tryAcquire())
            return 2;
        till::resetGlobals();
        dm = std::make_unique<till::TDM>(folder);
        if (dm->DataModuleCreate() != till::TDM::OpenResult::Ok)
            return 3;
        till::startPositiveOrderCount(*dm);
        dm->pendingOrderCount.get();
        conn = &dm->ZConnection;
        if (kind == QLatin1String("till-window"))
            tillWindows = std::make_unique<TillWindows>(*dm);
    } else if (kind == QLatin1String("back-window")) {
        back::resetGlobals();
        backDm = std::make_unique<store::TDM>(folder);
        if (backDm->DataModuleCreate() != store::TDM::OpenResult::Ok)
            return 3;
        conn = &backDm->ZConnection;
        backWindows = std::make_unique<BackWindows>(*backDm);
    } else if (kind == QLatin1String("opened")) {
        // Which key opens the file is found by a connection that closes again; this process holds
        // no lock whose loss that could cause.
        db::Connection probe;
        const store::OpenResult found = store::openWithKeys(probe, store::databasePath(folder), QStringLiteral("select 1 from shop_info"));
        if (!found.ok())
            return 3;
        probe.close();
        client.open(store::databasePath(folder), found.legacyKey ? legacyKey() : currentKey());
    } else if (!store::openWithKeys(client, store::databasePath(folder), QStringLiteral("select 1 from shop_info")).ok()) {
        return 3;
    } else if (kind == QLatin1String("reader")) {
        beginRead();
    }
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        bool ok = false;
        try {
            if (line == "sale") {
                if (kind == QLatin1String("reader"))
                    client.execScript(QStringLiteral("COMMIT"));
                ok = storeSale(*conn, folder);
                if (kind == QLatin1String("reader"))
                    beginRead();
            } else if (line == "count" && dm) {
                till::startPositiveOrderCount(*dm);
                dm->pendingOrderCount.get();
                ok = true;
            } else if (line == "backup") {
                const till::backup::Source source{folder, store::databasePath(folder), currentKey()};
                ok = till::backup::makeDailyCopy(source, QDate(2026, 1, 1));
            } else if (line.rfind("dialog ", 0) == 0) {
                const QString name = QString::fromStdString(line.substr(7));
                ok = tillWindows ? tillWindows->dialog(folder, name, {}) : backWindows && backWindows->dialog(folder, name, {});
            } else if (line.rfind("type ", 0) == 0) {
                const QStringList parts = QString::fromStdString(line.substr(5)).split(QLatin1Char('\t'));
                const qsizetype before = messages.shown.size();
                const bool shown = tillWindows ? tillWindows->dialog(folder, parts.value(0), parts.value(1))
                                               : backWindows && backWindows->dialog(folder, parts.value(0), parts.value(1));
                bool refused = false;
                for (qsizetype i = before; i < messages.shown.size(); ++i)
                    refused = refused || messages.shown[i].text.contains(QStringLiteral("正在使用的数据库"));
                std::cout << (refused ? "refused" : shown ? "shown" : "failed") << std::endl;
                continue;
            } else if (line == "paint") {
                // The till's screens painted as a running till paints them, its background among them.
                if (till::BgForm)
                    till::BgForm->repaint();
                QTest::qWait(300);
                ok = true;
            }
        } catch (const std::exception&) {
            ok = false;
        }
        std::cout << (ok ? "ok" : "failed") << std::endl;
    }
    return 0;
}

// Puts the file at `path` into the rollback-journal mode DELETE, as an older file or a database
// tool leaves it.
void useRollbackJournal(const QString& path, const QByteArray& key)
{
    db::Connection c;
    c.open(path, key);
    c.execScript(QStringLiteral("PRAGMA journal_mode=DELETE"));
}

}  // namespace

class TestSharedLocks : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::ProgramFolder> folder;
    std::vector<std::unique_ptr<QProcess>> holders;

    QProcess* startHolder(const QString& kind)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->setReadChannel(QProcess::StandardOutput);
        p->start(QCoreApplication::applicationFilePath(), {"--holder", folder->path(), kind});
        if (!p->waitForStarted() || !p->waitForReadyRead(60000) || p->readLine().trimmed() != "ready")
            return nullptr;
        holders.push_back(std::move(p));
        return holders.back().get();
    }

    // Sends one command to a holder; true when it answered "ok".
    static bool tell(QProcess* holder, const QByteArray& command)
    {
        holder->write(command + '\n');
        if (!holder->waitForReadyRead(60000))
            return false;
        return holder->readLine().trimmed() == "ok";
    }

    // One value read by a fresh process that opens the file and closes it again.
    QString readBack(const QString& sql) const { return folder->readByOtherProgram(sql); }

    QString orderCount() const { return readBack(QStringLiteral("select count(*) from orderlist")); }

    // A holder with the windows of `program` ("till-window" or "back-window") on the program
    // folder, which has its backup folder (and the back office's resources).
    QProcess* startWindows(const QString& program)
    {
        if (!QDir().mkpath(folder->file(QStringLiteral("数据库备份"))))
            return nullptr;
        if (program == QLatin1String("back-window"))
            test::copyBackOfficeResources(folder->path());
        return startHolder(program);
    }

    // After a dialog: the holder still has its locks on "dat.db" and "dat.db-shm", another program
    // opens and closes the file, and the holder's next sale is there for a fresh reader.
    void locksAndSalesKept(QProcess* holder, int& sales, const QByteArray& what)
    {
        const QString live = folder->dbPath();
        QVERIFY2(test::holdsSharedLock(holder->processId(), live), what + ": the lock on dat.db is gone");
        QVERIFY2(test::holdsAnyLock(holder->processId(), live + QStringLiteral("-shm")), what + ": the lock on dat.db-shm is gone");
        QVERIFY2(orderCount() == QString::number(sales), what);
        QVERIFY2(tell(holder, "sale"), what);
        ++sales;
        QVERIFY2(orderCount() == QString::number(sales), what);
    }

private slots:
    void init()
    {
        if (!test::canListLocks())
            QSKIP("no /proc/locks");
        setKeySettings(test::ProgramFolder::testKeys());
        folder = std::make_unique<test::ProgramFolder>();
    }
    void cleanup()
    {
        for (auto& p : holders) {
            p->kill();
            p->waitForFinished();
        }
        holders.clear();
        folder.reset();
    }

    void salesSurviveEveryOtherConnection();
    void fileDialogsKeepTheLocks_data();
    void fileDialogsKeepTheLocks();
    void typedLiveFilesAreRefused_data();
    void typedLiveFilesAreRefused();
    void tillWithTheDatabaseAsBackground();
    void replacingWaitsForOtherPrograms_data();
    void replacingWaitsForOtherPrograms();
};

void TestSharedLocks::salesSurviveEveryOtherConnection()
{
    QProcess* tillProcess = startHolder(QStringLiteral("till"));
    QVERIFY(tillProcess);
    const qint64 tillPid = tillProcess->processId();
    const QString live = folder->dbPath();
    QVERIFY2(test::holdsSharedLock(tillPid, live), "the till lost its lock during its start");

    // The back office of this process, opened by one of the steps.
    std::unique_ptr<store::TDM> back;
    std::unique_ptr<reports::StatsWorker> worker;
    QObject receiver;
    int backRows = 0;

    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"another program opens and closes the file", [] {}},
        {"the till counts its orders again", [&] { QVERIFY(tell(tillProcess, "count")); }},
        {"the till makes its daily copy", [&] { QVERIFY(tell(tillProcess, "backup")); }},
        {"the back office starts",
         [&] {
             back = std::make_unique<store::TDM>(folder->path());
             QCOMPARE(back->DataModuleCreate(), store::TDM::OpenResult::Ok);
             back->ZConnection.execScript(QStringLiteral("create table if not exists written(n integer)"));
         }},
        {"the statistics worker opens its connection",
         [&] {
             worker = std::make_unique<reports::StatsWorker>(live, currentKey(), 1000);
             QString failed;
             worker->request<int>(&receiver, 0, [](db::Connection& c) {
                 db::Query q(c, QStringLiteral("select count(*) from orderlist"));
                 q.open();
                 return q.value(0).toInt();
             }, [](const int&) {}, [&failed](const QString& m) { failed = m; });
             worker->drain();
             QCoreApplication::processEvents();
             QVERIFY2(failed.isEmpty(), qPrintable(failed));
         }},
        {"the goods page sends the stock to the cloud",
         [&] {
             const bo::goodsupload::Result r = bo::goodsupload::upload({live, currentKey(), QStringLiteral("1"), QDate::currentDate()});
             QVERIFY2(r.dbError.isEmpty(), qPrintable(r.dbError));
         }},
        {"the stocktake's backup",
         [&] {
             QDir().mkpath(folder->file(QStringLiteral("数据库备份")));
             store::BackupDatabase(back->ZConnection, folder->file(QStringLiteral("数据库备份/盘点前.nBAK")), currentKey());
         }},
        {"the import's backup", [&] { QVERIFY(bo::imports::backupBeforeImport(back->ZConnection).ok); }},
        {"the manual backup",
         [&] {
             const bo::MaintenanceResult r = bo::backupDatabaseTo(live, currentKey(), folder->file(QStringLiteral("手工.nBAK")));
             QVERIFY2(r.ok, qPrintable(r.message));
         }},
        {"a database tool reads and closes", [] {}},
    };

    int sales = 0;
    for (const auto& [name, step] : steps) {
        step();
        if (QTest::currentTestFailed())
            QFAIL(name);
        QVERIFY2(test::holdsSharedLock(tillPid, live), name);
        if (back) {
            QVERIFY2(test::holdsSharedLock(QCoreApplication::applicationPid(), live), name);
            db::Query w(back->ZConnection, QStringLiteral("insert into written(n) values(:n)"));
            w.bind(QStringLiteral(":n"), ++backRows);
            w.exec();
        }
        // A third program reads and closes: the last closer would remove the journal if it
        // found nobody else's lock. Then each program writes again and a fresh one reads it.
        QCOMPARE(orderCount(), QString::number(sales));
        QVERIFY2(tell(tillProcess, "sale"), name);
        ++sales;
        QVERIFY2(orderCount() == QString::number(sales), name);
        if (back) {
            db::Query w(back->ZConnection, QStringLiteral("insert into written(n) values(:n)"));
            w.bind(QStringLiteral(":n"), ++backRows);
            w.exec();
            QVERIFY2(readBack(QStringLiteral("select count(*) from written")) == QString::number(backRows), name);
        }
    }

    // A power cut at the counter: every committed sale is in the file the next program opens.
    ::kill(pid_t(tillPid), SIGKILL);
    QVERIFY(tillProcess->waitForFinished());
    worker.reset();
    back.reset();
    QCOMPARE(orderCount(), QString::number(sales));
    QCOMPARE(readBack(QStringLiteral("select count(*) from written")), QString::number(backRows));
}

void TestSharedLocks::fileDialogsKeepTheLocks_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("dialogs");
    QTest::newRow("till") << "till-window" << QStringList{"background", "logo"};
    QTest::newRow("back office") << "back-window"
                                 << QStringList{"restore",      "backup",       "qr code",       "movements export",
                                                "goods export", "stock export", "goods import",  "member import",
                                                "qt dialog"};
}

// Each file dialog, shown on the program folder by a program that holds the file and cancelled,
// leaves its locks on "dat.db" and "dat.db-shm" as they were: another program that opens and
// closes the file then leaves the journal alone, and every later write survives a kill.
void TestSharedLocks::fileDialogsKeepTheLocks()
{
    QFETCH(QString, program);
    QFETCH(QStringList, dialogs);
    QProcess* holder = startWindows(program);
    QVERIFY(holder);
    const qint64 pid = holder->processId();
    const QString live = folder->dbPath();
    const QString shm = live + QStringLiteral("-shm");
    QVERIFY(test::holdsSharedLock(pid, live));
    QVERIFY(test::holdsAnyLock(pid, shm));

    int sales = 0;
    for (const QString& dialog : dialogs) {
        const QByteArray name = dialog.toUtf8();
        QVERIFY2(tell(holder, "dialog " + name), name + ": the dialog did not come up");
        locksAndSalesKept(holder, sales, name);
        if (QTest::currentTestFailed())
            return;
    }
    ::kill(pid_t(pid), SIGKILL);
    QVERIFY(holder->waitForFinished());
    QCOMPARE(orderCount(), QString::number(sales));
}

void TestSharedLocks::typedLiveFilesAreRefused_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QStringList>("names");
    // The live file by name, by its full path ("<folder>" is the program folder), through a hard
    // link and a symbolic link, and its journal. The links end in ".xlsx" so that the Excel exports,
    // which add that ending to any name, reach them too; "dat.db" typed there is "dat.db.xlsx".
    const QStringList all = {"dat.db", "<folder>dat.db", "copy.xlsx", "alias.xlsx", "dat.db-wal"};
    const QStringList links = {"copy.xlsx", "alias.xlsx", "<folder>alias.xlsx"};
    for (const char* dialog : {"background", "logo"})
        QTest::addRow("till, %s", dialog) << "till-window" << dialog << all;
    for (const char* dialog : {"restore", "backup", "qr code", "goods import", "member import", "qt dialog", "report pdf"})
        QTest::addRow("back office, %s", dialog) << "back-window" << dialog << all;
    for (const char* dialog : {"movements export", "goods export", "stock export"})
        QTest::addRow("back office, %s", dialog) << "back-window" << dialog << links;
}

// The live file typed into each file dialog in any of its names is refused while the dialog is
// open: the file keeps its inode and its bytes, the program keeps its locks, and every later
// write survives a kill after another program opened and closed the file.
void TestSharedLocks::typedLiveFilesAreRefused()
{
    QFETCH(QString, program);
    QFETCH(QString, dialog);
    QFETCH(QStringList, names);
    QProcess* holder = startWindows(program);
    QVERIFY(holder);
    const qint64 pid = holder->processId();
    const QString live = folder->dbPath();
    QCOMPARE(::link(QFile::encodeName(live).constData(), QFile::encodeName(folder->file("copy.xlsx")).constData()), 0);
    QVERIFY(QFile::link(live, folder->file(QStringLiteral("alias.xlsx"))));

    int sales = 0;
    for (QString typed : names) {
        typed.replace(QStringLiteral("<folder>"), folder->path());
        const QByteArray what = (dialog + ", " + typed).toUtf8();
        const QByteArray before = test::fingerprint(live);
        holder->write("type " + dialog.toUtf8() + '\t' + typed.toUtf8() + '\n');
        QVERIFY2(holder->waitForReadyRead(60000), what);
        const QByteArray answer = holder->readLine().trimmed();
        QVERIFY2(test::fingerprint(live) == before, what + ": dat.db changed");
        locksAndSalesKept(holder, sales, what);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(answer == "refused", what + ": " + answer);
    }
    ::kill(pid_t(pid), SIGKILL);
    QVERIFY(holder->waitForFinished());
    QCOMPARE(orderCount(), QString::number(sales));
}

// A till whose "cash.ini" names the live file as its full-screen background (an earlier version
// stored such a choice) paints a plain background, never reads the file, and keeps its locks.
void TestSharedLocks::tillWithTheDatabaseAsBackground()
{
    QVERIFY(textfile::writeAtomic(folder->file(QStringLiteral("cash.ini")),
                                  QStringLiteral("[cash]\nbeijing=1\npic=%1\n").arg(folder->dbPath())));
    QProcess* holder = startHolder(QStringLiteral("till-window"));
    QVERIFY(holder);
    const qint64 pid = holder->processId();
    int sales = 0;
    while (sales < 3 && !QTest::currentTestFailed()) {
        QVERIFY(tell(holder, "paint"));
        locksAndSalesKept(holder, sales, "painted");
    }
    ::kill(pid_t(pid), SIGKILL);
    QVERIFY(holder->waitForFinished());
    QCOMPARE(orderCount(), QStringLiteral("3"));
}

void TestSharedLocks::replacingWaitsForOtherPrograms_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("expected");
    // A program other than the two is named by its program file.
    const QString thisProgram = QStringLiteral("程序“%1”正在使用数据库文件 dat.db，请先关闭程序“%1”")
                                    .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    for (const char* step : {"restore", "drop-in", "rekey", "makedb"}) {
        // A running till is told by its lock file before anything is read (the restore, the
        // maker); the other steps hold the till's lock themselves and find the till as the
        // process that has its lock file and the database open.
        const QString tillMessage = qstrcmp(step, "restore") == 0 ? QStringLiteral("收银台正在运行，请先关闭收银台")
                                    : qstrcmp(step, "makedb") == 0 ? QStringLiteral("请先关闭收银台")
                                                                   : QStringLiteral("收银台正在使用数据库文件 dat.db，请先关闭收银台");
        QTest::addRow("till open, %s", step) << "till" << step << tillMessage;
        QTest::addRow("database tool open, %s", step) << "client" << step << thisProgram;
        QTest::addRow("reader of a rollback-journal file, %s", step) << "reader" << step << thisProgram;
        QTest::addRow("file only opened, %s", step) << "opened" << step << thisProgram;
    }
}

void TestSharedLocks::replacingWaitsForOtherPrograms()
{
    QFETCH(QString, holder);
    QFETCH(QString, step);
    QFETCH(QString, expected);
    const QString live = folder->dbPath();
    const QString source = folder->file(QStringLiteral("candidate.nBAK"));
    folder->makeDatabase(QStringLiteral("candidate.nBAK"), folder->currentKey());
    if (step == QLatin1String("rekey")) {
        // A file that still carries the legacy key.
        QFile::remove(live);
        folder->makeDatabase(QStringLiteral("dat.db"), folder->legacyKey());
    }
    if (holder == QLatin1String("reader"))
        useRollbackJournal(live, step == QLatin1String("rekey") ? folder->legacyKey() : folder->currentKey());
    QProcess* other = startHolder(holder);
    QVERIFY(other);
    if (step == QLatin1String("drop-in"))   // after the till's start, which would take it in
        QVERIFY(QFile::copy(source, store::dropInPath(folder->path())));
    // The holder that has only opened the file writes nothing before the step.
    int sales = 0;
    if (holder != QLatin1String("opened")) {
        QVERIFY(tell(other, "sale"));
        ++sales;
    }
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(live).constData(), &before), 0);

    QString message;
    if (step == QLatin1String("restore")) {
        const store::ReplaceResult r = store::replaceDatabase(folder->path(), source, [] {});
        QVERIFY(!r.ok);
        message = r.message;
    } else if (step == QLatin1String("drop-in")) {
        QCOMPARE(store::replaceFromDropIn(folder->path(), QStringLiteral("select shop_name from shop_info"), &message),
                 store::DropIn::Failed);
        QVERIFY(QFile::exists(store::dropInPath(folder->path())));
    } else if (step == QLatin1String("makedb")) {
        QProcess maker;
        maker.start(test::buildPath(QStringLiteral("makedb")), {folder->path(), "--force"});
        QVERIFY(maker.waitForFinished(60000));
        QCOMPARE(maker.exitCode(), 1);
        message = QString::fromUtf8(maker.readAllStandardError());
    } else {
        db::Connection conn;
        conn.open(live, folder->legacyKey());
        const store::RekeyResult r = store::rekeyDatabase(conn, folder->path());
        QVERIFY(!r.ok);
        QVERIFY(r.inUse);
        message = r.message;
        QVERIFY(conn.probe(QStringLiteral("select shop_name from shop_info")));   // still open on the old file
    }
    QVERIFY2(message.contains(expected), qPrintable(message));

    // Nothing changed: the same file, and the other program's next write reaches it.
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(live).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QVERIFY(tell(other, "sale"));
    ++sales;
    QCOMPARE(orderCount(), QString::number(sales));

    // Once the other program has closed, the same step goes through.
    other->closeWriteChannel();
    QVERIFY(other->waitForFinished());
    if (step == QLatin1String("restore")) {
        const store::ReplaceResult r = store::replaceDatabase(folder->path(), source, [] {});
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(orderCount(), QStringLiteral("0"));
    } else if (step == QLatin1String("drop-in")) {
        QCOMPARE(store::replaceFromDropIn(folder->path(), QStringLiteral("select shop_name from shop_info"), &message),
                 store::DropIn::Replaced);
        QCOMPARE(orderCount(), QStringLiteral("0"));
    } else if (step == QLatin1String("makedb")) {
        QCOMPARE(QProcess::execute(test::buildPath(QStringLiteral("makedb")), {folder->path(), "--force"}), 0);
        QCOMPARE(orderCount(), QStringLiteral("0"));
    } else {
        db::Connection conn;
        conn.open(live, folder->legacyKey());
        const store::RekeyResult r = store::rekeyDatabase(conn, folder->path());
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(orderCount(), QString::number(sales));
    }
}

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--holder") {
        QApplication app(argc, argv);
        return runHolder(app.arguments().mid(2));
    }
    QApplication app(argc, argv);
    TestSharedLocks test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sharedlocks.moc"
