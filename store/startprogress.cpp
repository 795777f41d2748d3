/*
 * Holds one process-wide StartWatch and forwards each start call to the matching callback. When
 * that callback is empty the call does nothing, except startWait, which sleeps. withStartProgress
 * fills the watch with lambdas bound to a local window and clears it on return. StartTicks hooks
 * SQLite's progress handler to the tick callback while it lives.
 */
#include "store/startprogress.h"

#include "common/startprogresswindow.h"

#include <QApplication>
#include <QThread>

#include <sqlite3.h>

namespace tl::store {

namespace {

StartWatch& watch()
{
    static StartWatch w;
    return w;
}

int onProgress(void*)
{
    if (watch().tick)
        watch().tick();
    return 0;   // never interrupts the statement
}

}  // namespace

void setStartWatch(StartWatch w) { watch() = std::move(w); }

void clearStartWatch() { watch() = {}; }

void withStartProgress(const std::function<void()>& work, int showAfterMs)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        work();   // no windows in this process
        return;
    }
    StartProgressWindow window(showAfterMs);
    setStartWatch({[&window](const QString& caption, int index, int count, bool oneTime) {
                       window.step(caption, index, count, oneTime);
                   },
                   [&window] { window.tick(); },
                   [&window](const QString& why, int ms) { return window.wait(why, ms); },
                   [&window] { window.waitOver(); }});
    // Clears the watch even when the work throws, so no callback outlives the window it refers to.
    struct Clear {
        ~Clear() { clearStartWatch(); }
    } clear;
    work();
}

void startStep(const QString& caption, int index, int count, bool oneTime)
{
    if (watch().step)
        watch().step(caption, index, count, oneTime);
}

bool startWatched() { return bool(watch().wait); }

bool startWait(const QString& why, int ms)
{
    if (watch().wait)
        return watch().wait(why, ms);
    QThread::msleep(ulong(ms));
    return true;
}

void startWaitOver()
{
    if (watch().waitOver)
        watch().waitOver();
}

StartTicks::StartTicks(db::Connection& conn) : m_conn(conn)
{
    // m_set lets the destructor remove only a handler installed here; 20000 is the number of
    // engine instructions between calls.
    if (watch().tick && conn.handle()) {
        sqlite3_progress_handler(conn.handle(), 20000, &onProgress, nullptr);
        m_set = true;
    }
}

StartTicks::~StartTicks()
{
    if (m_set && m_conn.handle())
        sqlite3_progress_handler(m_conn.handle(), 0, nullptr, nullptr);
}

}  // namespace tl::store
