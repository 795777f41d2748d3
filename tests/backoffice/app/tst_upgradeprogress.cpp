// The first start on an older file (legacy key, old shape, a few thousand order lines): the back
// office's start shows "正在升级数据库…" with each step while the backup, re-key and upgrade run
// on the calling thread, repaints during long statements, and leaves no window behind; its title
// is Chinese and its bar moves on while a step runs.
#include "backoffice/app/app.h"
#include "common/startprogresswindow.h"
#include "store/datamodule.h"
#include "tests/support/programfolder.h"
#include "tools/oldshape.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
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
