// The first start on an older file (legacy key, old shape, a few thousand order lines): the back
// office's start shows "正在升级数据库…" with each step while the backup, re-key and upgrade run
// on the calling thread, repaints during long statements, and leaves no window behind; its title
// is Chinese and its bar moves on while a step runs. While another program holds the file, the
// start names it and waits with 取消.
#include "backoffice/app/app.h"
#include "common/dbkeys.h"
#include "common/startprogresswindow.h"
#include "store/datamodule.h"
#include "store/db.h"
#include "tests/support/programfolder.h"
#include "tests/support/testpaths.h"
#include "tools/oldshape.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace tl;

namespace {

StartProgressWindow* progressWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = dynamic_cast<StartProgressWindow*>(w))
            return p;
    return nullptr;
}

// Sends one line of SQL to a database shell (tests/support/dbread) and returns its answer.
QString tell(QProcess& shell, const QByteArray& sql)
{
    shell.write(sql + '\n');
    if (!shell.waitForReadyRead(30000))
        return QStringLiteral("no answer");
    return QString::fromUtf8(shell.readLine()).trimmed();
}

// The rows the shell wrote while the start waited.
int writtenByShell(db::Connection& c)
{
    db::Query q(c, QStringLiteral("select count(*) from class where class_name='等待中写入'"));
    q.open();
    return q.value(0).toInt();
}

struct Seen {
    QString point;
    bool visible = false;
    QString title;
    QString step;
    int value = -1;
    QString windowTitle;
};

}  // namespace

class TestUpgradeProgress : public QObject {
    Q_OBJECT

private slots:
    void stepsShownWhileTheWorkRuns()
    {
        test::ProgramFolder folder(false);
        tools::OldShapeOptions o;
        o.legacyKey = true;
        o.orders = 3000;
        tools::writeOldShape(folder.dbPath(), o);

        store::TDM dm(folder.path());
        QList<Seen> seen;
        int paintsDuringWork = 0;
        dm.reached = [&](const char* point) {
            Seen s;
            s.point = QString::fromLatin1(point);
            if (StartProgressWindow* w = progressWindow()) {
                s.visible = w->isVisible();
                s.title = w->titleLabel->text();
                s.step = w->stepLabel->text();
                s.value = w->bar->value();
                s.windowTitle = w->windowTitle();
            }
            seen << s;
        };
        // Every paint of the window while the data module works.
        struct PaintCounter : QObject {
            int* count;
            explicit PaintCounter(int* c) : count(c) {}
            bool eventFilter(QObject* o, QEvent* e) override
            {
                if (e->type() == QEvent::Paint && o->objectName() == QLatin1String("startProgress"))
                    ++*count;
                return false;
            }
        } counter(&paintsDuringWork);
        qApp->installEventFilter(&counter);
        QString error;
        QCOMPARE(back::openWithProgress(dm, &error), store::TDM::OpenResult::Ok);
        qApp->removeEventFilter(&counter);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!dm.openedWithLegacyKey());

        auto at = [&](const char* point) {
            for (const Seen& s : seen)
                if (s.point == QLatin1String(point))
                    return s;
            return Seen{};
        };
        const Seen backup = at("rekey.backup");
        QVERIFY(backup.visible);   // at once for the re-key, not only after the usual 300 ms
        QCOMPARE(backup.title, QStringLiteral("正在升级数据库…"));
        QCOMPARE(backup.step, QStringLiteral("备份数据库（第 1 步，共 4 步）"));
        QVERIFY(backup.value >= 0 && backup.value < 100);   // within the first of four steps
        QCOMPARE(backup.windowTitle, QStringLiteral("数据库升级"));
        QCOMPARE(at("rekey.copy").step, QStringLiteral("更换数据库密钥（第 2 步，共 4 步）"));
        QCOMPARE(at("rekey.checked").step, QStringLiteral("校验数据（第 3 步，共 4 步）"));
        const Seen upgrade = at("A.marker");
        QCOMPARE(upgrade.step, QStringLiteral("升级数据库结构（第 4 步，共 4 步）"));
        QVERIFY(upgrade.value >= 300 && upgrade.value < 400);
        QVERIFY(paintsDuringWork >= 4);
        // The window is gone once the data module is open.
        QCOMPARE(progressWindow(), nullptr);
    }
    // An older file in a rollback-journal mode while a database shell has it open: inside a read
    // (BEGIN; SELECT), every write of the upgrade would wait for it. The start names the shell
    // within seconds and waits with 取消, holding no lock meanwhile, so the shell's own write goes
    // through; once the shell ends its read the upgrade is done, and 取消 ends the start with the
    // file as it was. A shell that only opened the file holds no lock and is not waited for.
    void waitsForAnotherProgramsRead_data()
    {
        QTest::addColumn<bool>("reading");
        QTest::addColumn<QString>("then");   // what the user does once the wait shows
        QTest::addColumn<bool>("legacyKey");
        QTest::newRow("the reader ends its read, legacy key") << true << "commit" << true;
        QTest::newRow("取消") << true << "cancel" << false;
        QTest::newRow("file only opened") << false << "" << false;
    }
    void waitsForAnotherProgramsRead()
    {
        QFETCH(bool, reading);
        QFETCH(QString, then);
        QFETCH(bool, legacyKey);
        test::ProgramFolder folder(false);
        tools::OldShapeOptions o;
        o.legacyKey = legacyKey;
        tools::writeOldShape(folder.dbPath(), o);
        {
            db::Connection c;
            c.open(folder.dbPath(), legacyKey ? folder.legacyKey() : folder.currentKey());
            c.execScript("PRAGMA journal_mode=DELETE");
        }
        QProcess shell;
        shell.start(test::dbreadProgram(), {"--shell", folder.path()});
        QVERIFY(shell.waitForStarted());
        QVERIFY(shell.waitForReadyRead(30000));
        QCOMPARE(shell.readLine().trimmed(), QByteArray("ready"));
        if (reading)
            QCOMPARE(tell(shell, "BEGIN; SELECT count(*) FROM orderlist;"), QStringLiteral("ok"));

        store::TDM dm(folder.path());
        QElapsedTimer clock;
        qint64 upgradeShown = -1, waitShown = -1;
        QString waitText, shellWrite;
        bool cancelShown = false, waitFits = false;
        QTimer look;
        look.setInterval(50);
        connect(&look, &QTimer::timeout, [&] {
            StartProgressWindow* w = progressWindow();
            if (!w || waitShown >= 0)
                return;
            if (upgradeShown < 0 && w->stepLabel->text().startsWith(QStringLiteral("升级数据库结构")))
                upgradeShown = clock.elapsed();
            auto* label = w->findChild<QLabel*>("waitLabel");
            auto* cancel = w->findChild<QPushButton*>("cancelBtn");
            if (!label || !label->isVisible() || !w->isVisible())
                return;
            waitShown = clock.elapsed();
            waitText = label->text();
            cancelShown = cancel && cancel->isVisible();
            // Every line of the wait can be read: the window grew to hold them.
            waitFits = label->height() >= label->heightForWidth(label->width());
            // The shell's work goes on while the start waits.
            shellWrite = tell(shell, "insert into class(class_name,add_rate) values('等待中写入',1)");
            if (then == QLatin1String("commit"))
                tell(shell, "COMMIT");
            else if (cancel)
                QTest::mouseClick(cancel, Qt::LeftButton);
        });
        clock.start();
        look.start();
        QString error;
        const store::TDM::OpenResult opened = back::openWithProgress(dm, &error);
        look.stop();

        const QString holder = QStringLiteral("程序“dbread”正在使用数据库文件 dat.db，请先关闭程序“dbread”");
        const auto closeShell = qScopeGuard([&] {
            shell.closeWriteChannel();
            shell.waitForFinished(30000);
        });
        if (!reading) {
            QCOMPARE(waitShown, qint64(-1));
            QCOMPARE(opened, store::TDM::OpenResult::Ok);
            return;
        }
        QVERIFY2(waitShown >= 0, "the start never said that it waits");
        QVERIFY2(upgradeShown >= 0 && waitShown - upgradeShown < 3000,
                 qPrintable(QStringLiteral("%1 ms").arg(waitShown - upgradeShown)));
        QVERIFY2(waitText.startsWith(holder), qPrintable(waitText));
        QVERIFY(cancelShown);
        QVERIFY(waitFits);
        QCOMPARE(shellWrite, QStringLiteral("ok"));
        QCOMPARE(progressWindow(), nullptr);
        if (then == QLatin1String("commit")) {
            QCOMPARE(opened, store::TDM::OpenResult::Ok);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QVERIFY(db::columnExists(dm.ZConnection, "shop_info", "checkdate"));
            QCOMPARE(writtenByShell(dm.ZConnection), 1);
            // The reader is gone: the file is in WAL mode now, so no read waits for a write again.
            QCOMPARE(dm.ZConnection.journalMode(), QStringLiteral("wal"));
            // The re-key waits for a later start, as it does for any program holding the file.
            QVERIFY2(dm.rekeyNotice.contains(holder), qPrintable(dm.rekeyNotice));
        } else {
            QCOMPARE(opened, store::TDM::OpenResult::UpgradeFailed);
            QCOMPARE(error, QStringLiteral("数据库未能升级：") + holder + QStringLiteral("。\n程序将关闭，下次启动时再升级。"));
            dm.DataModuleDestroy();
            QCOMPARE(tell(shell, "COMMIT"), QStringLiteral("ok"));
            db::Connection c;
            c.open(folder.dbPath(), folder.currentKey());
            QVERIFY(!db::columnExists(c, "shop_info", "checkdate"));
            QCOMPARE(writtenByShell(c), 1);
        }
    }

    // A step whose work takes seconds (the backup of a large file): while the statement runs and
    // ticks, the bar moves on within the step and never reaches the next one.
    void barMovesWhileAStepRuns()
    {
        StartProgressWindow w(0);
        w.step(QStringLiteral("备份数据库"), 1, 4, true);
        QVERIFY(w.isVisible());
        QCOMPARE(w.windowTitle(), QStringLiteral("数据库升级"));
        // The bar starts at the step's base; showing the window may already have let it creep.
        QVERIFY2(w.bar->value() < 20, qPrintable(QString::number(w.bar->value())));
        QList<int> seen;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 3000) {
            QTest::qSleep(20);
            w.tick();
            if (seen.isEmpty() || seen.last() != w.bar->value())
                seen << w.bar->value();
        }
        QVERIFY2(seen.size() >= 10, qPrintable(QString::number(seen.size())));
        QVERIFY(seen.last() < w.bar->maximum() / 4);
        w.step(QStringLiteral("更换数据库密钥"), 2, 4, true);
        QVERIFY(w.bar->value() >= w.bar->maximum() / 4 && w.bar->value() < w.bar->maximum() / 4 + 20);
    }
};

QTEST_MAIN(TestUpgradeProgress)
#include "tst_upgradeprogress.moc"
