// The live database is never a path the user picks: the check by name (links resolved, the file
// need not exist) and by device and inode, the real file dialog refusing it before Qt's overwrite
// question, and the writers and readers that refuse it however the path reached them (a printer's
// output file, an Excel export and import, a backup, a stored picture).
#include "common/bandreport.h"
#include "common/filedialog.h"
#include "common/footergrid.h"
#include "common/livefile.h"
#include "common/posprint.h"
#include "common/sheets/sheetreader.h"
#include "common/xlsxexport.h"
#include "store/backup.h"
#include "store/db.h"
#include "common/textfile.h"
#include "tests/support/dblocks.h"
#include "tests/support/dialogs.h"
#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"

#include <QFileDialog>
#include <QPrinter>
#include <QStandardItemModel>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace tl;

namespace {

const QString kRefused = QStringLiteral("正在使用的数据库");

bool keepsItsLock(const QString& live) { return test::holdsSharedLock(QCoreApplication::applicationPid(), live); }

}  // namespace

class TestLiveFile : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    QString live;

private slots:
    void init()
    {
        setKeySettings(test::ProgramFolder::testKeys());
        folder = std::make_unique<test::ProgramFolder>();
        live = folder->dbPath();
        livefile::registerDatabase(live);
        QVERIFY(QDir().mkpath(folder->file("sub")));
    }
    void cleanup()
    {
        msg::setFileHandler({});
        folder.reset();
    }

    void namesOfTheLiveFile_data()
    {
        QTest::addColumn<QString>("make");   // how the path is made: "", "hard", "symlink", "folder link"
        QTest::addColumn<QString>("path");   // relative to the program folder
        QTest::addColumn<int>("expected");
        const int db = int(livefile::Match::Database), side = int(livefile::Match::SideFile), none = int(livefile::Match::None);
        QTest::newRow("the file") << "" << "dat.db" << db;
        QTest::newRow("through another folder") << "" << "sub/../dat.db" << db;
        QTest::newRow("journal") << "" << "dat.db-wal" << side;
        QTest::newRow("shared memory") << "" << "dat.db-shm" << side;
        QTest::newRow("rollback journal, not there") << "" << "dat.db-journal" << side;
        QTest::newRow("hard link") << "hard" << "sub/copy.bmp" << db;
        QTest::newRow("symbolic link") << "symlink" << "sub/alias.png" << db;
        QTest::newRow("dangling link to the journal name") << "journal link" << "sub/j.xls" << side;
        QTest::newRow("folder reached through a link") << "folder link" << "linked/dat.db" << db;
        QTest::newRow("another file") << "" << "dat.db.xlsx" << none;
        QTest::newRow("same name elsewhere") << "" << "sub/dat.db" << none;
        QTest::newRow("other case") << "" << "DAT.DB" << none;
    }
    void namesOfTheLiveFile()
    {
        QFETCH(QString, make);
        QFETCH(QString, path);
        QFETCH(int, expected);
        const QString full = folder->file(path);
        if (make == "hard")
            QCOMPARE(::link(QFile::encodeName(live).constData(), QFile::encodeName(full).constData()), 0);
        else if (make == "symlink")
            QVERIFY(QFile::link(live, full));
        else if (make == "journal link")
            QCOMPARE(::symlink("../dat.db-journal", QFile::encodeName(full).constData()), 0);
        else if (make == "folder link")
            QVERIFY(QFile::link(folder->path(), folder->file("linked")));
        QCOMPARE(int(livefile::match(full, live)), expected);
        QCOMPARE(livefile::isLive(full), expected != int(livefile::Match::None));
    }

    // The real dialog, typed into as a user would: the live file is refused while the dialog stays
    // open and before Qt's overwrite question; "*" is no file name; a dialog that adds its suffix
    // asks about, and returns, the file that will be written.
    void theDialogRefusesBeforeItAccepts_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("warning");     // shown through the message layer; empty: none
        QTest::addColumn<QString>("overwrite");   // the file Qt's overwrite question names; empty: none
        QTest::addColumn<QString>("result");      // relative to the program folder; empty: nothing chosen
        QTest::newRow("save, live name") << true << "dat.db" << kRefused << "" << "";
        QTest::newRow("save, journal") << true << "dat.db-wal" << kRefused << "" << "";
        QTest::newRow("open, live name") << false << "dat.db" << kRefused << "" << "";
        QTest::newRow("open, full path") << false << "<folder>dat.db-shm" << kRefused << "" << "";
        QTest::newRow("save, a pattern") << true << "*" << "文件名不能含有" << "" << "";
        QTest::newRow("save, suffix added before the question") << true << "report" << "" << "report.xlsx" << "report.xlsx";
        QTest::newRow("save, live name gets the suffix") << true << "dat.db" << "" << "" << "dat.db.xlsx";
    }
    void theDialogRefusesBeforeItAccepts()
    {
        QFETCH(bool, save);
        QFETCH(QString, typed);
        QFETCH(QString, warning);
        QFETCH(QString, overwrite);
        QFETCH(QString, result);
        const bool suffixed = QString(QTest::currentDataTag()).contains("suffix");
        for (const char* name : {"report", "report.xlsx"})
            QVERIFY(textfile::writeAtomic(folder->file(name), "x"));
        typed.replace("<folder>", folder->path());
        test::MessageRecorder messages;
        QString asked;
        bool stayedOpen = false;
        test::whenModalShown<QFileDialog>([&](QFileDialog& dialog) {
            QVERIFY(test::typeFileName(dialog, typed, &asked));
            stayedOpen = dialog.isVisible();
        });
        msg::FileRequest r;
        r.save = save;
        r.folder = folder->path();
        r.filter = suffixed ? QStringLiteral("Excel电子表格 (*.xlsx)") : QString();
        r.defaultSuffix = suffixed ? QStringLiteral("xlsx") : QString();
        r.suffixRequired = suffixed;
        const QString chosen = msg::chooseFile(nullptr, r);
        if (warning.isEmpty()) {
            QCOMPARE(messages.texts(), QStringList());
        } else {
            QCOMPARE(messages.texts().size(), 1);
            QVERIFY2(messages.texts().first().contains(warning), qPrintable(messages.texts().first()));
            QVERIFY(stayedOpen);
        }
        if (overwrite.isEmpty())
            QVERIFY2(asked.isEmpty(), qPrintable(asked));
        else
            QVERIFY2(asked.startsWith(overwrite + QLatin1Char(' ')), qPrintable(asked));
        // The overwrite question is answered No; the rest is accepted or cancelled as above.
        QCOMPARE(chosen, overwrite.isEmpty() && !result.isEmpty() ? folder->file(result) : QString());
    }

    // A path the test handler returns is refused the same way, with the suffix a dialog adds.
    void aHandlerPathIsRefused()
    {
        test::MessageRecorder messages;
        msg::setFileHandler([&](const msg::FileRequest&) { return folder->file("dat.db"); });
        msg::FileRequest r;
        QCOMPARE(msg::chooseFile(nullptr, r), QString());
        QVERIFY(messages.texts().value(0).contains(kRefused));
        r.save = true;
        r.defaultSuffix = QStringLiteral("xlsx");
        r.suffixRequired = true;
        QCOMPARE(msg::chooseFile(nullptr, r), folder->file("dat.db.xlsx"));
    }

    // Whatever way the path came, the writers and readers refuse it and leave the file alone.
    void writersAndReadersRefuseIt_data()
    {
        QTest::addColumn<QString>("path");   // relative to the program folder
        QTest::newRow("the file") << "dat.db";
        QTest::newRow("a hard link") << "copy.pdf";
        QTest::newRow("a symbolic link") << "alias.xlsx";
        QTest::newRow("the journal") << "dat.db-wal";
    }
    void writersAndReadersRefuseIt()
    {
        QFETCH(QString, path);
        {   // the journal is there while a connection is open in WAL mode
            db::Connection c;
            c.open(live, folder->currentKey());
            c.execScript("PRAGMA journal_mode=WAL; create table t(n); insert into t values(1);");
            QVERIFY(::link(QFile::encodeName(live).constData(), QFile::encodeName(folder->file("copy.pdf")).constData()) == 0);
            QVERIFY(QFile::link(live, folder->file("alias.xlsx")));
            const QString target = folder->file(path);
            const QByteArray before = test::fingerprint(live);
            const QByteArray sideBefore = test::fingerprint(live + "-wal");
            test::MessageRecorder messages;
            QVERIFY(keepsItsLock(live));

            report::Report blank;
            QPrinter pdf(QPrinter::HighResolution);
            pdf.setOutputFormat(QPrinter::PdfFormat);
            pdf.setOutputFileName(target);
            QVERIFY(!report::printReport(blank, pdf));   // print to file, or a preview's PDF
            QVERIFY(!report::exportPdf(blank, target));
            ui::FooterGrid grid;
            QStandardItemModel model(1, 1);
            grid.setModel(&model);
            grid.print(&pdf);                              // a grid's print to file
            QCOMPARE(messages.texts().size(), 3);
            for (const QString& t : messages.texts())
                QVERIFY2(t.contains(kRefused), qPrintable(t));

            QString error;
            QVERIFY(!grid.exportXlsx(target, &error));     // every Excel export
            QVERIFY2(error.contains(kRefused), qPrintable(error));
            const sheets::Sheet sheet = sheets::readFirstSheet(target);   // both Excel imports
            QVERIFY(!sheet.ok);
            QVERIFY2(sheet.error.contains(kRefused), qPrintable(sheet.error));
            QVERIFY(QFile::link(target, folder->file("logo.bmp")));   // a stored logo or background
            QVERIFY(posprint::LoadPicture(folder->file("logo.bmp")).isNull());
            QVERIFY(keepsItsLock(live));
            try {                                          // the manual backup's copy and rename
                store::BackupDatabase(c, target, folder->currentKey());
                QFAIL("the backup wrote over the live file");
            } catch (const db::DbError& e) {
                QVERIFY2(QString::fromUtf8(e.what()).contains(kRefused) || db::describe(e).contains(kRefused), e.what());
            }
            QVERIFY(keepsItsLock(live));
            QCOMPARE(test::fingerprint(live), before);
            QCOMPARE(test::fingerprint(live + "-wal"), sideBefore);
        }
    }
};

QTEST_MAIN(TestLiveFile)
#include "tst_livefile.moc"
