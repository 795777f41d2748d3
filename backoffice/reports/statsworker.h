// One worker thread for the statistics pages with a long-lived connection of its own (opened at
// the first job: the key derivation costs tens of milliseconds). A page hands it a job per
// request; the newest request of a page replaces its older ones, so a page never shows figures of
// inputs it no longer asks for. Results come back to the page's thread by a queued call that is
// dropped when the page is gone.
#pragma once

#include "store/db.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace tl::reports {

class StatsWorker : public QObject {
    Q_OBJECT
public:
    // `dbPath` and `key` open the worker's connection; `cachePages` sizes its page cache.
    StatsWorker(const QString& dbPath, const QByteArray& key, int cachePages = 32768, QObject* parent = nullptr);
    ~StatsWorker() override;

    // Runs `job` on the worker for `receiver`'s request channel `channel`. When it returns,
    // `done` runs on the receiver's thread, or `failed` with the database's message when it threw
    // tl::db::DbError; neither runs when the receiver is gone or a newer request of the same
    // receiver and channel was made meanwhile (a job still waiting is then skipped).
    template <class R>
    void request(QObject* receiver, int channel, std::function<R(db::Connection&)> job,
                 std::function<void(const R&)> done, std::function<void(const QString&)> failed)
    {
        auto result = std::make_shared<R>();
        post(receiver, channel, [job, result](db::Connection& c) { *result = job(c); },
             [done, result] { done(*result); }, std::move(failed));
    }

    // True while a request of the receiver's channel is waiting or running.
    bool busy(QObject* receiver, int channel) const;

    // Waits until every job handed over so far has run (tests, program end).
    void drain();

    // Closes the worker's connection after the jobs handed over so far (a replacement of the
    // file); the next job opens it again.
    void closeConnection();

    QString dbPath() const { return m_path; }
    QByteArray key() const { return m_key; }

signals:
    // A request of this receiver and channel was started or has finished (its result delivered,
    // dropped or failed).
    void busyChanged(QObject* receiver, int channel, bool busy);

private:
    using Key = std::pair<const QObject*, int>;
    void post(QObject* receiver, int channel, std::function<void(db::Connection&)> work,
              std::function<void()> apply, std::function<void(const QString&)> failed);
    bool isLatest(const Key& key, quint64 generation) const;
    void finish(const Key& key, quint64 generation);

    QString m_path;
    QByteArray m_key;
    int m_cachePages;
    QThread m_thread;
    QObject* m_context = nullptr;   // lives in m_thread
    std::unique_ptr<db::Connection> m_conn; // used only on m_thread
    mutable std::mutex m_mutex;
    std::map<Key, quint64> m_latest;  // newest generation per receiver and channel
    std::map<Key, quint64> m_pending; // generation still outstanding (not delivered yet)
    quint64 m_next = 0;
};

} // namespace tl::reports
