// Long one-time work at a program's start (the backup and re-key of an older file, the upgrade)
// runs where it is, before any window. A program that shows its progress sets a watch: the work
// names each step, and SQLite ticks while a long statement runs, so the watching window can
// repaint in between. Without a watch every call here does nothing.
#pragma once

#include "store/db.h"

#include <QString>
#include <functional>

namespace tl::store {

struct StartWatch {
    // Step `index` of `count`, from 1; `oneTime`: work that is known to be long (the re-key).
    std::function<void(const QString& caption, int index, int count, bool oneTime)> step;
    std::function<void()> tick;                                                // during a statement
    // Another program holds the file: `why` and 取消 shown for about `ms`; false once 取消 was pressed.
    std::function<bool(const QString& why, int ms)> wait;
    std::function<void()> waitOver;                                            // the work goes on
};

void setStartWatch(StartWatch watch);
void clearStartWatch();

// Runs `work` on this thread while the progress window of a long start ("正在升级数据库…")
// watches it; the window appears once the work has run `showAfterMs` and is gone on return.
void withStartProgress(const std::function<void()>& work, int showAfterMs = 300);

// Tells the watch that step `index` of `count` begins; a one-time step shows the window at once.
void startStep(const QString& caption, int index, int count, bool oneTime = false);

// True while a window watches the start (so a wait can be seen, and cancelled).
bool startWatched();

// The work waits for another program that holds the file: the window shows `why` with 取消 for
// about `ms` and takes clicks meanwhile. False when 取消 was pressed. Without a window it sleeps.
bool startWait(const QString& why, int ms);

// The wait is over and the work goes on: the window no longer shows it.
void startWaitOver();

// While it lives, statements on `conn` tick the watch (every few thousand engine instructions).
class StartTicks {
public:
    explicit StartTicks(db::Connection& conn);
    ~StartTicks();
    StartTicks(const StartTicks&) = delete;
    StartTicks& operator=(const StartTicks&) = delete;

private:
    db::Connection& m_conn;
    bool m_set = false;
};

}  // namespace tl::store
