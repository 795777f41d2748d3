#include "store/startprogress.h"

#include "common/startprogresswindow.h"

#include <QApplication>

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
                   [&window] { window.tick(); }});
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

StartTicks::StartTicks(db::Connection& conn) : m_conn(conn)
{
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
