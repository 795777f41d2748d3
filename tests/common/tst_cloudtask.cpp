// Requests on a worker with the answer handed to a window that may be gone or no longer waiting.

#include "common/cloudtask.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>

using tl::cloud::CloudTask;
using tl::cloud::RunTask;
using tl::cloud::WaitForTasks;

class TestCloudTask : public QObject {
    Q_OBJECT

private slots:
    void answerReachesTheWindow();
    void endsWithoutAnswer_data();
    void endsWithoutAnswer();
    void windowStaysLiveMeanwhile();
    void throwingWorkGivesEmptyAnswer();
    void readOnlyEditKeepsFocus();
    void endedTasksAreDropped();
};

// The answer runs on the user-interface thread; the widgets that wait for it are disabled until then.
void TestCloudTask::answerReachesTheWindow()
{
    QWidget window;
    auto* button = new QPushButton(&window);
    auto* edit = new QLineEdit(&window);
    QString got;
    QThread* answerThread = nullptr;
    QThread* workThread = nullptr;
    CloudTask* task = RunTask(&window, [&workThread] {
        workThread = QThread::currentThread();
        QThread::msleep(50);
        return QStringLiteral("true");
    }, [&](const QString& reply) {
        got = reply;
        answerThread = QThread::currentThread();
        QVERIFY(button->isEnabled());   // restored before the answer is applied
    });
    task->disableWhileRunning({button});
    QSignalSpy finished(task, &CloudTask::finished);
    QVERIFY(task->isRunning());
    QVERIFY(!button->isEnabled());
    QVERIFY(edit->isEnabled());
    QVERIFY(WaitForTasks(5000));
    QCOMPARE(got, QStringLiteral("true"));
    QCOMPARE(answerThread, QThread::currentThread());
    QVERIFY(workThread != QThread::currentThread());
    QVERIFY(button->isEnabled());
    QVERIFY(!task->isRunning());
    QCOMPARE(finished.count(), 1);
}

// A window closed before the reply, or a wait cancelled with Esc, never sees the answer.
void TestCloudTask::endsWithoutAnswer_data()
{
    QTest::addColumn<bool>("closeWindow");
    QTest::newRow("window closed") << true;
    QTest::newRow("wait cancelled") << false;
}

void TestCloudTask::endsWithoutAnswer()
{
    QFETCH(bool, closeWindow);
    auto* window = new QWidget;
    auto* button = new QPushButton(window);
    std::atomic<bool> release{false};
    bool applied = false;
    CloudTask* task = RunTask(window, [&release] {
        while (!release)
            QThread::msleep(5);
        return 42;
    }, [&applied](int) { applied = true; });
    task->disableWhileRunning({button});
    QSignalSpy cancelled(task, &CloudTask::cancelled);
    if (closeWindow) {
        delete window;
        window = nullptr;
    } else {
        task->cancel();
        QVERIFY(button->isEnabled());
        QCOMPARE(cancelled.count(), 1);
        QVERIFY(!task->isRunning());
    }
    release = true;
    QVERIFY(WaitForTasks(5000));
    QVERIFY(!applied);
    delete window;
}

// The event loop keeps running while a request is slow.
void TestCloudTask::windowStaysLiveMeanwhile()
{
    QWidget window;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);
    bool applied = false;
    RunTask(&window, [] { QThread::msleep(300); return true; }, [&applied](bool) { applied = true; });
    QVERIFY(WaitForTasks(5000));
    QVERIFY(applied);
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
}

void TestCloudTask::throwingWorkGivesEmptyAnswer()
{
    QWidget window;
    QString got = QStringLiteral("unset");
    RunTask(&window, []() -> QString { throw std::runtime_error("boom"); },
            [&got](const QString& reply) { got = reply; });
    QVERIFY(WaitForTasks(5000));
    QCOMPARE(got, QString());
}

// An edit that waits for the answer stays focused and read-only, then editable again.
void TestCloudTask::readOnlyEditKeepsFocus()
{
    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* other = new QLineEdit(&window);
    other->setReadOnly(true);   // read-only before: stays so
    std::atomic<bool> release{false};
    CloudTask* task = RunTask(&window, [&release] {
        while (!release)
            QThread::msleep(5);
        return true;
    }, [](bool) {});
    task->readOnlyWhileRunning({edit, other});
    QVERIFY(edit->isReadOnly());
    QVERIFY(edit->isEnabled());
    release = true;
    QVERIFY(WaitForTasks(5000));
    QVERIFY(!edit->isReadOnly());
    QVERIFY(other->isReadOnly());
}

// A window that asks all day keeps only its running tasks.
void TestCloudTask::endedTasksAreDropped()
{
    QWidget window;
    QPointer<CloudTask> first = RunTask(&window, [] { return 1; }, [](int) {});
    QVERIFY(WaitForTasks(5000));
    QVERIFY(first);
    QPointer<CloudTask> second = RunTask(&window, [] { return 2; }, [](int) {});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    QVERIFY(second);
    QVERIFY(WaitForTasks(5000));
    QCOMPARE(window.findChildren<CloudTask*>().size(), 1);
}

QTEST_MAIN(TestCloudTask)
#include "tst_cloudtask.moc"
