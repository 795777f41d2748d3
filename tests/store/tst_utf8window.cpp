// The window of the text conversion: its texts, no way out while the worker converts, closed
// by itself at the end with the file converted.
#include "common/textfile.h"
#include "store/legacy/frmdatadevelop.h"
#include "tests/support/programfolder.h"
#include "tools/oldshape.h"

#include <QtTest>

#include <QLabel>
#include <QProgressBar>
#include <cstring>

using namespace tl;
using namespace tl::store::legacy;

class TestUtf8Window : public QObject {
    Q_OBJECT

private slots:
    void windowShowsStepsAndCloses()
    {
        test::ProgramFolder folder(false);
        tools::OldShapeOptions o;
        o.done = tools::StepA | tools::StepB | tools::StepC;
        o.legacyKey = false;
        o.goods = o.orders = o.members = 200;
        tools::writeOldShape(folder.dbPath(), o);
        QStringList seen;
        TFrmDataDevelop window(folder.dbPath(), [&](const char* p) {
            if (std::strcmp(p, "utf8.members") == 0)
                QThread::msleep(300);   // long enough to look at the window
        });
        QTimer::singleShot(150, &window, [&] {
            seen << window.stepLabel->text();
            window.grab().save(QDir::temp().filePath("tillora-utf8window.png"));
            QTest::keyClick(&window, Qt::Key_Escape);   // no way out while converting
            seen << (window.isVisible() ? "visible" : "closed");
        });
        QCOMPARE(window.exec(), int(QDialog::Accepted));
        QVERIFY(window.result().ok);
        QCOMPARE(window.windowTitle(), QStringLiteral("数据库升级"));
        QCOMPARE(window.stepLabel->text(), QStringLiteral("数据库升级完成,即将进入程序!"));
        QCOMPARE(seen.value(1), QStringLiteral("visible"));
        db::Connection c;
        c.open(folder.dbPath(), folder.currentKey());
        db::Query q(c, "select utf8check from setting");
        q.open();
        QCOMPARE(q.integer("utf8check"), 1);
    }
};

QTEST_MAIN(TestUtf8Window)
#include "tst_utf8window.moc"
