// The about box and 系统维护: the memo in the plain and the branded mode, the download address,
// 复制信息, and 复制数据库文件 while a till commits meanwhile: the clipboard offers the copy as a
// file, and that file opens with the key and passes integrity_check.
#include "backoffice/app/globals.h"
#include "backoffice/app/toolforms.h"
#include "common/cloudsettings.h"
#include "common/dbkeys.h"
#include "common/textfile.h"
#include "store/datamodule.h"
#include "store/db.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QProcess>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace tl;
using back::TtoolForm;

namespace {

QString copiedMessage(const QString& copy)
{
    return QStringLiteral("已复制数据库文件：“") + copy + QStringLiteral("”\n这份副本保存在“数据库备份”文件夹中，关闭程序后仍然保留。");
}

// The back office of another process on `folder`: 复制数据库文件 once, its messages on standard
// output, then the program ends as it does when closed.
int copyAndExit(const QString& folder)
{
    setKeySettings(test::ProgramFolder::testKeys());
    back::resetGlobals();
    store::TDM dm(folder);
    if (dm.DataModuleCreate() != store::TDM::OpenResult::Ok)
        return 3;
    back::AppPath = dm.appPath();
    test::MessageRecorder messages;
    TtoolForm form(dm, QStringLiteral("Velmont1.0"));
    form.show();
    if (form.copyDbBtnClick().isEmpty())
        return 1;
    std::fputs(messages.texts().join(u'\n').toUtf8().constData(), stdout);
    return 0;
}

}  // namespace

class TestToolForms : public QObject {
    Q_OBJECT

    struct Opened {
        test::ProgramFolder folder;
        std::unique_ptr<store::TDM> dm;
        Opened()
        {
            back::resetGlobals();
            dm = std::make_unique<store::TDM>(folder.path());
            if (dm->DataModuleCreate() != store::TDM::OpenResult::Ok)
                qFatal("data module did not open");
            back::AppPath = folder.path();
        }
    };

private slots:
    void memo_data()
    {
        QTest::addColumn<bool>("branded");
        QTest::newRow("plain") << false;
        QTest::newRow("branded") << true;
    }
    void memo()
    {
        QFETCH(bool, branded);
        Opened o;
        if (branded) {
            back::AppTitle = QStringLiteral("好店收银");   // as the main window's start sets it
            QDir().mkpath(o.folder.file("help"));
            QVERIFY(textfile::writeAtomic(o.folder.file("help/oem.htm"), QStringLiteral(" 好店收银 ")));
        }
        test::MessageRecorder messages;
        QStringList opened;
        cloud::Settings s;
        s.downloadSite = QStringLiteral("https://dl.example.com/soft");
        cloud::setSettings(s);
        TtoolForm form(*o.dm, QStringLiteral("Velmont1.0"), nullptr, [&opened](const QString& a) { opened << a; });
        form.show();
        const QString title = branded ? QStringLiteral("好店收银") : QStringLiteral("Tillora");
        QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("产品名称:%1Velmont1.0\n----------------------------------\n"
                                                           "安装路径:\n%2")
                                                .arg(title, o.folder.path()));
        QVERIFY(form.Memo1->isReadOnly());
        QCOMPARE(form.downnewBtn->isVisible(), !branded);
        if (!branded) {
            QTest::mouseClick(form.downnewBtn, Qt::LeftButton);
            QCOMPARE(opened, QStringList{"https://dl.example.com/soft/TilloraSuite_Setup.exe"});
        }
        QTest::mouseClick(form.copyInfoBtn, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), form.Memo1->toPlainText());
        QCOMPARE(messages.texts(), QStringList{"已复制信息"});
        QCOMPARE(messages.shown[0].icon, msg::Icon::None);
        cloud::setSettings({});
    }

    // Without a brand the about box names the product, never the program file.
    void about()
    {
        back::resetGlobals();
        back::TaboutForm about(QStringLiteral("1.0"));
        QCOMPARE(about.nameLbl->text(), QStringLiteral("Tillora"));
        QCOMPARE(about.VerLabel->text(), QStringLiteral("版本：1.0"));
        about.show();
        QTest::mouseClick(about.okBtn, Qt::LeftButton);
        QVERIFY(!about.isVisible());
    }

    // The copy is made through SQLite while another connection keeps committing.
    void copyDatabaseWhileWriting()
    {
        Opened o;
        db::setBusyTimeout(5000);
        std::atomic<bool> stop{false};
        std::atomic<int> committed{0};
        const QString path = o.folder.dbPath();
        const QByteArray key = o.folder.currentKey();
        std::thread writer([&] {
            db::Connection c;
            c.open(path, key);
            while (!stop) {
                db::Transaction t(c);
                db::Query q(c);
                for (int i = 0; i < 50; ++i)
                    db::ExecQuerySQL(q, "insert into extrapay(name,pay,registime) values('x',1,'2026-12-13')");
                t.commit();
                ++committed;
            }
        });
        QTRY_VERIFY(committed >= 3);
        test::MessageRecorder messages;
        TtoolForm form(*o.dm, QStringLiteral("Velmont1.0"));
        form.show();
        const int before = committed;
        const QString copy = form.copyDbBtnClick();
        const int after = committed;
        stop = true;
        writer.join();

        // The copy is kept in the backup folder, and the message names it in matching quotes.
        QCOMPARE(copy, o.folder.file("数据库备份/数据库副本/dat.db"));
        QCOMPARE(messages.texts(), QStringList{copiedMessage(copy)});
        const QMimeData* data = QApplication::clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(data->urls(), QList<QUrl>{QUrl::fromLocalFile(copy)});
        QCOMPARE(data->text(), copy);
        QCOMPARE(data->data("x-special/gnome-copied-files"), "copy\n" + QUrl::fromLocalFile(copy).toEncoded());

        db::Connection c;
        c.open(copy, key);
        db::Query check(c, "pragma integrity_check");
        check.open();
        QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
        db::Query rows(c, "select count(*) from extrapay");
        rows.open();
        const int copied = rows.value(0).toInt();
        QVERIFY2(copied % 50 == 0, "a transaction was torn");
        QVERIFY(copied >= before * 50 && copied <= after * 50);
        // The back office's own connection stays open and usable.
        QVERIFY(o.dm->ZConnection.isOpen());
        db::Query live(o.dm->ZConnection, "select count(*) from seller");
        live.open();
        QVERIFY(live.value(0).toInt() > 0);
    }

    // The copy is still there to paste once the back office has closed.
    void copyOutlivesTheProgram()
    {
        test::ProgramFolder folder;
        QProcess program;
        program.start(QCoreApplication::applicationFilePath(), {"--copy-and-exit", folder.path()});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 0);
        const QString copy = folder.file("数据库备份/数据库副本/dat.db");
        QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), copiedMessage(copy));
        QVERIFY(QFileInfo::exists(copy));
        db::Connection c;
        c.open(copy, folder.currentKey());
        db::Query shop(c, "select count(*) from shop_info");
        shop.open();
        QCOMPARE(shop.value(0).toInt(), 1);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--copy-and-exit")
        return copyAndExit(QString::fromLocal8Bit(argv[2]));
    TestToolForms test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_toolforms.moc"
