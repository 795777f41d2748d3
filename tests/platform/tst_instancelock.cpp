// The till's single-instance lock, the back office's process test, and the processes that have a
// file open.
#include "platform/instancelock.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace tl::platform;
using Result = InstanceLock::Result;

namespace {

// The lock file cannot be created or opened (a read-only folder, another user's file); the tests
// may run as root, who can open anything.
int denied(const char* path, int flags, mode_t mode)
{
    if (QByteArray(path).endsWith(".lock")) {
        errno = EACCES;
        return -1;
    }
    return ::open(path, flags, mode);
}

// Another user's lock file that can be read but not written.
int readOnly(const char* path, int flags, mode_t mode)
{
    if (QByteArray(path).endsWith(".lock") && (flags & O_ACCMODE) != O_RDONLY) {
        errno = EACCES;
        return -1;
    }
    return ::open(path, flags, mode);
}

}  // namespace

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

    void lockFileGoesWithTheHolder()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("cash.lock");
        {
            InstanceLock a(dir.path(), "cash");
            QCOMPARE(a.acquire(), Result::Acquired);
            QVERIFY(QFile::exists(file));
        }
        QVERIFY(!QFile::exists(file));   // no second file stays beside "cash.ini"

        // A file left by a till that was killed is taken over.
        QFile stale(file);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        InstanceLock b(dir.path(), "cash");
        QCOMPARE(b.acquire(), Result::Acquired);

        // A holder that opened the file before the last holder removed it does not hold the new one.
        InstanceLock c(dir.path(), "cash");
        b.release();
        QCOMPARE(c.acquire(), Result::Acquired);
        InstanceLock d(dir.path(), "cash");
        QCOMPARE(d.acquire(), Result::HeldByOther);
    }

    void withoutUsableLockFile_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("tillRunning");
        QTest::addColumn<int>("result");
        QTest::newRow("read-only folder") << false << false << false << int(Result::FolderReadOnly);
        QTest::newRow("read-only folder, till running") << false << false << true << int(Result::HeldByOther);
        QTest::newRow("foreign file") << true << false << false << int(Result::NoLockFile);
        QTest::newRow("foreign file, till running") << true << false << true << int(Result::HeldByOther);
        QTest::newRow("foreign file, readable") << true << true << false << int(Result::Acquired);
    }
    void withoutUsableLockFile()
    {
        QFETCH(bool, fileExists);
        QFETCH(bool, readable);
        QFETCH(bool, tillRunning);
        QFETCH(int, result);
        QTemporaryDir dir;
        if (fileExists) {
            QFile f(dir.filePath("cash.lock"));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // A till of this folder as the process scan sees it: a program named "cash" started there.
        QProcess till;
        if (tillRunning) {
            QVERIFY(QFile::copy("/bin/sleep", dir.filePath("cash")));
            till.start(dir.filePath("cash"), {"30"});
            QVERIFY(till.waitForStarted());
        }
        InstanceLock::setOpenFunction(readable ? readOnly : denied);
        InstanceLock lock(dir.path(), "cash");
        const Result got = lock.acquire();
        const bool running = IsTillRunning(dir.path());
        InstanceLock::setOpenFunction(nullptr);
        if (tillRunning) {
            till.kill();
            till.waitForFinished();
        }
        QCOMPARE(int(got), result);
        QCOMPARE(running, tillRunning || got == Result::Acquired);
    }

    void processNameIgnoresCase()
    {
        const QFileInfo self(QCoreApplication::applicationFilePath());
        QVERIFY(IsProcessRunning(self.fileName().toUpper()));
        QVERIFY(IsProcessRunning(self.fileName(), self.path()));
        QVERIFY(!IsProcessRunning(self.fileName(), QDir::tempPath()));
        QVERIFY(!IsProcessRunning("no-such-program-here"));
    }

    // Another process that has a file open (by another name too: a hard link), holding no lock,
    // is found with its program's name; this process only when asked for; a file nobody has open
    // or that does not exist finds nobody.
    void fileHolders()
    {
        QTemporaryDir dir;
        const QString held = dir.filePath("dat.db");
        const QString link = dir.filePath("linked");
        const QString idle = dir.filePath("idle");
        for (const QString& f : {held, idle}) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(::link(QFile::encodeName(held).constData(), QFile::encodeName(link).constData()), 0);
        QProcess sleeper;
        sleeper.setStandardInputFile(held);   // its descriptor 0 is the file
        sleeper.start("sleep", {"30"});
        QVERIFY(sleeper.waitForStarted());

        const QList<FileHolder> found = FindFileHolders({dir.filePath("missing"), idle, link}, false);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().pid, sleeper.processId());
        QCOMPARE(found.first().name, QStringLiteral("sleep"));
        QCOMPARE(found.first().files, QList<int>{2});
        QVERIFY(FindFileHolders({idle, dir.filePath("missing")}, true).isEmpty());

        // This process counts only when asked for.
        QFile mine(idle);
        QVERIFY(mine.open(QIODevice::ReadOnly));
        QVERIFY(FindFileHolders({idle}, false).isEmpty());
        const QList<FileHolder> self = FindFileHolders({idle}, true);
        QCOMPARE(self.size(), 1);
        QCOMPARE(self.first().pid, QCoreApplication::applicationPid());

        sleeper.kill();
        sleeper.waitForFinished();
        QVERIFY(FindFileHolders({held}, false).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestInstanceLock)
#include "tst_instancelock.moc"
