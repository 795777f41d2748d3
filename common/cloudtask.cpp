#include "common/cloudtask.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <system_error>
#include <thread>

namespace tl::cloud {

namespace {

std::atomic<int> g_inFlight{0};   // workers running, plus answers queued but not yet run

} // namespace

CloudTask::CloudTask(QObject* owner) : QObject(owner)
{
    // A window that asks the cloud all day keeps only its running tasks: the ended ones of the
    // same owner go now (later, as one of them may be delivering right now).
    if (owner)
        for (CloudTask* other : owner->findChildren<CloudTask*>(Qt::FindDirectChildrenOnly))
            if (other != this && !other->m_running)
                other->deleteLater();
}

CloudTask::~CloudTask()
{
    release();
}

void CloudTask::disableWhileRunning(const QList<QWidget*>& widgets)
{
    for (QWidget* w : widgets) {
        if (!w || !m_running)
            continue;
        w->setEnabled(false);
        m_disabled.append(QPointer<QWidget>(w));
    }
}

void CloudTask::readOnlyWhileRunning(const QList<QLineEdit*>& edits)
{
    for (QLineEdit* e : edits) {
        if (!e || !m_running || e->isReadOnly())
            continue;
        e->setReadOnly(true);
        m_readOnly.append(QPointer<QLineEdit>(e));
    }
}

void CloudTask::showBusyOn(QWidget* widget)
{
    if (!widget || !m_running)
        return;
    m_busy = widget;
    widget->setCursor(Qt::BusyCursor);
}

void CloudTask::cancel()
{
    if (!m_running)
        return;
    m_running = false;
    release();
    emit cancelled();
}

void CloudTask::deliver(const std::function<void()>& apply)
{
    if (!m_running)
        return;
    m_running = false;
    release();
    apply();
    emit finished();
}

void CloudTask::release()
{
    for (const QPointer<QWidget>& w : std::as_const(m_disabled))
        if (w)
            w->setEnabled(true);
    m_disabled.clear();
    for (const QPointer<QLineEdit>& e : std::as_const(m_readOnly))
        if (e)
            e->setReadOnly(false);
    m_readOnly.clear();
    if (m_busy)
        m_busy->unsetCursor();
    m_busy.clear();
}

namespace detail {

bool startWorker(std::function<void()> work)
{
    ++g_inFlight;
    try {
        std::thread([work = std::move(work)]() mutable {
            work();
            work = nullptr;   // drop captured data on the worker
            // The count falls when the queued answer has run (postToUi), so WaitForTasks also
            // covers the delivery.
        }).detach();
    } catch (const std::system_error&) {
        --g_inFlight;
        return false;
    }
    return true;
}

void postToUi(std::function<void()> call)
{
    QCoreApplication* app = QCoreApplication::instance();
    const bool fromWorker = !app || QThread::currentThread() != app->thread();
    if (!app) {
        if (fromWorker)
            --g_inFlight;
        return;
    }
    QMetaObject::invokeMethod(app, [call = std::move(call), fromWorker]() mutable {
        call();
        if (fromWorker)
            --g_inFlight;
    }, Qt::QueuedConnection);
}

} // namespace detail

int TasksInFlight()
{
    return g_inFlight.load();
}

bool WaitForTasks(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Events already queued (a click, a queued call) may start a task: they run first.
    QCoreApplication::processEvents();
    while (g_inFlight.load() > 0) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    QCoreApplication::processEvents();
    return true;
}

} // namespace tl::cloud
