#pragma once

// Cloud requests made from a window, without the window waiting for them.
//
// The request runs on a worker thread of its own; the window stays live. While it runs, the
// widgets that depend on the answer are disabled and the window shows a busy cursor; everything
// else keeps working. The answer is applied on the user-interface thread, and only while the
// task (a child of the window) still exists and was not cancelled: a window closed before the
// reply, or a wait the cashier cancelled with Esc, never sees it.
//
//   auto* task = tl::cloud::RunTask(this,
//       [body] { return tl::cloud::PostApi(path, body); },          // worker thread: no widgets,
//       [this](const QString& reply) { showAnswer(reply); });      // no UI connection
//   task->disableWhileRunning({okBtn, codeEdit});
//   ...
//   void keyPressEvent(QKeyEvent* e) { if (e->key() == Qt::Key_Escape && task) task->cancel(); }
//
// The work gets its data up front (captured by value) and must not touch widgets or the user
// interface thread's database connection; it may open a connection of its own.

#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace tl::cloud {

class CloudTask : public QObject {
    Q_OBJECT
public:
    explicit CloudTask(QObject* owner);
    ~CloudTask() override;

    // Disables these widgets now and enables them again when the task ends (answered, failed,
    // cancelled or destroyed). Widgets destroyed meanwhile are skipped.
    void disableWhileRunning(const QList<QWidget*>& widgets);

    // Makes these edits read-only while the task runs: for an edit that has the focus, which a
    // disabled edit would hand on to the next control (and that control's entering handlers).
    void readOnlyWhileRunning(const QList<QLineEdit*>& edits);

    // Shows the busy cursor over this widget while the task runs.
    void showBusyOn(QWidget* widget);

    // True from the start until the answer was applied or the task was cancelled.
    bool isRunning() const { return m_running; }

    // Drops the answer (the worker finishes on its own, its result is thrown away), restores the
    // widgets and emits cancelled(). Does nothing when the task is no longer running.
    void cancel();

    // Used by RunTask: applies the answer on the user-interface thread.
    void deliver(const std::function<void()>& apply);

signals:
    // After the answer was applied.
    void finished();
    // After cancel().
    void cancelled();

private:
    void release();

    bool m_running = true;
    QList<QPointer<QWidget>> m_disabled;
    QList<QPointer<QLineEdit>> m_readOnly;
    QPointer<QWidget> m_busy;
};

namespace detail {
// Starts `work` on a detached worker thread and counts it until it ends. False when no thread
// could be started.
bool startWorker(std::function<void()> work);
// Queues `call` to run on the user-interface thread (dropped when the application is gone).
void postToUi(std::function<void()> call);
} // namespace detail

// Runs `work()` on a worker thread, then `apply(result)` on the user-interface thread while the
// returned task still exists and was not cancelled. The task is a child of `owner` (the window),
// so closing the window drops the answer; an ended task is deleted when its owner starts the next
// one (hold it in a QPointer). `work` and `apply` are copied.
template <typename Work, typename Apply>
CloudTask* RunTask(QObject* owner, Work work, Apply apply)
{
    auto* task = new CloudTask(owner);
    QPointer<CloudTask> guard(task);
    const bool started = detail::startWorker([work = std::move(work), apply = std::move(apply), guard]() mutable {
        using Result = decltype(work());
        auto result = std::make_shared<Result>();
        try {
            *result = work();
        } catch (...) {
            // A request that threw is answered like a failed one: the empty result.
        }
        detail::postToUi([guard, apply, result]() mutable {
            if (guard && guard->isRunning())
                guard->deliver([&apply, result] { apply(*result); });
        });
    });
    if (!started) {
        // No thread: answer as a failed request would (an empty result), still asynchronously.
        detail::postToUi([guard, apply]() mutable {
            if (guard && guard->isRunning())
                guard->deliver([&apply] { apply(decltype(std::declval<Work&>()())()); });
        });
    }
    return task;
}

// Number of worker threads started by RunTask that have not ended yet.
int TasksInFlight();

// Waits, processing the user-interface thread's events, until no task worker runs and their
// answers were delivered, or `timeoutMs` passed; true when all ended. For tests and program end.
bool WaitForTasks(int timeoutMs);

} // namespace tl::cloud
