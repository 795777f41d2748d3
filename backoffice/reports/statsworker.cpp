#include "backoffice/reports/statsworker.h"

#include "common/msgbox.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSemaphore>

namespace tl::reports {

StatsWorker::StatsWorker(const QString& dbPath, const QByteArray& key, int cachePages, QObject* parent)
    : QObject(parent), m_path(dbPath), m_key(key), m_cachePages(cachePages)
{
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("statistics"));
    m_thread.start();
}

StatsWorker::~StatsWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_latest.clear(); // jobs still queued are skipped
    }
    // The connection is closed on the thread that used it.
    QMetaObject::invokeMethod(m_context, [this] { m_conn.reset(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

bool StatsWorker::isLatest(const Key& key, quint64 generation) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_latest.find(key);
    return it != m_latest.end() && it->second == generation;
}

bool StatsWorker::busy(QObject* receiver, int channel) const
{
    std::lock_guard lock(m_mutex);
    return m_pending.count({receiver, channel}) > 0;
}

void StatsWorker::finish(const Key& key, quint64 generation)
{
    bool nowIdle = false;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_pending.find(key);
        if (it != m_pending.end() && it->second == generation) {
            m_pending.erase(it);
            nowIdle = true;
        }
    }
    if (nowIdle)
        emit busyChanged(const_cast<QObject*>(key.first), key.second, false);
}

void StatsWorker::post(QObject* receiver, int channel, std::function<void(db::Connection&)> work,
                       std::function<void()> apply, std::function<void(const QString&)> failed)
{
    const Key key{receiver, channel};
    quint64 generation;
    bool wasIdle;
    {
        std::lock_guard lock(m_mutex);
        generation = ++m_next;
        m_latest[key] = generation;
        wasIdle = m_pending.count(key) == 0;
        m_pending[key] = generation;
    }
    if (wasIdle)
        emit busyChanged(receiver, channel, true);

    QPointer<QObject> guard(receiver);
    QPointer<StatsWorker> self(this);
    QMetaObject::invokeMethod(m_context, [this, self, guard, key, generation, work, apply, failed] {
        if (!isLatest(key, generation))
            return; // a newer request of the same page replaced this one
        QString error;
        bool ok = false;
        try {
            if (!m_conn) {
                auto conn = std::make_unique<db::Connection>();
                conn->open(m_path, m_key);
                conn->setCacheSize(m_cachePages);
                m_conn = std::move(conn);
            }
            work(*m_conn);
            ok = true;
        } catch (const db::DbError& e) {
            error = db::describe(e);
        } catch (const std::exception& e) {
            error = msg::chineseReason(QString::fromLocal8Bit(e.what()));
        }
        // A task must end its read: a snapshot kept past it would show every later task old
        // figures and hold back every checkpoint of the till's log. Said in the log and ended.
        if (m_conn) {
            const QStringList open = m_conn->leftOpen();
            if (!open.isEmpty()) {
                qWarning("statistics worker: a task left a read open (%s); ended", qPrintable(open.join(QStringLiteral("; "))));
                m_conn->endLeftOpen();
            }
        }
        // Back on the thread of the worker object (the page's thread); the destructor waits for
        // this thread, and Qt drops queued calls to an object that is gone.
        QMetaObject::invokeMethod(this, [self, guard, key, generation, ok, error, apply, failed] {
            if (!self || !self->isLatest(key, generation))
                return;
            self->finish(key, generation);
            if (!guard)
                return;
            if (ok)
                apply();
            else if (failed)
                failed(error);
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void StatsWorker::closeConnection()
{
    QMetaObject::invokeMethod(m_context, [this] { m_conn.reset(); }, Qt::BlockingQueuedConnection);
}

void StatsWorker::drain()
{
    QSemaphore done;
    QMetaObject::invokeMethod(m_context, [&done] { done.release(); }, Qt::QueuedConnection);
    done.acquire();
}

} // namespace tl::reports
