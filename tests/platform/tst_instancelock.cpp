// The till's single-instance lock and the back office's process test.
#include "platform/instancelock.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace tl::platform;

class TestInstanceLock : public QObject {
    Q_OBJECT
private slots:
    void oneHolderPerFolder()
    {
        QTemporaryDir dir, other;
        InstanceLock a(dir.path(), "cash");
        InstanceLock b(dir.path(), "cash");
        InstanceLock c(other.path(), "cash");
        QVERIFY(!IsTillRunning(dir.path()));
        QVERIFY(a.tryAcquire());
        QVERIFY(!b.tryAcquire());
        QVERIFY(c.tryAcquire());   // another program folder has its own till
        QVERIFY(IsTillRunning(dir.path()));
        a.release();
        QVERIFY(!IsTillRunning(dir.path()));
        QVERIFY(b.tryAcquire());
    }

    void processNameIgnoresCase()
    {
        const QFileInfo self(QCoreApplication::applicationFilePath());
        QVERIFY(IsProcessRunning(self.fileName().toUpper()));
        QVERIFY(IsProcessRunning(self.fileName(), self.path()));
        QVERIFY(!IsProcessRunning(self.fileName(), QDir::tempPath()));
        QVERIFY(!IsProcessRunning("no-such-program-here"));
    }
};

QTEST_GUILESS_MAIN(TestInstanceLock)
#include "tst_instancelock.moc"
