// The small window of a start that takes long (an older file re-keyed, backed up and upgraded):
// "正在升级数据库…", the step and its progress (the bar moves on within a step while it runs). The work runs on the calling thread; the window
// repaints itself whenever the work reports a step or a tick, and appears only once the start has
// taken longer than `showAfterMs`, so an ordinary start shows nothing. While the work waits for
// another program that holds the file, the window says which one, how long it has waited, and
// offers 取消.
#pragma once

#include <QElapsedTimer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tl {

class StartProgressWindow : public QWidget {
public:
    explicit StartProgressWindow(int showAfterMs = 300);

    // `now`: show the window at once (work known to be long), not only after `showAfterMs`.
    void step(const QString& caption, int index, int count, bool now = false);
    void tick();
    // Shows `why` (who holds the file) and 取消, and takes clicks for about `ms`. False once 取消
    // was pressed (then at once).
    bool wait(const QString& why, int ms);
    // The work goes on: the wait and 取消 are hidden again.
    void waitOver();

    QLabel* titleLabel = nullptr;
    QLabel* stepLabel = nullptr;
    QProgressBar* bar = nullptr;
    QLabel* waitLabel = nullptr;        // the wait: who holds the file, for how long
    QPushButton* cancelBtn = nullptr;   // 取消, shown with the wait
    int stepsShown = 0;   // steps reported while the window was visible

private:
    void pump(bool force);
    void fitHeight();

    static constexpr int kStepUnits = 100;   // bar units of one step
    QElapsedTimer m_since;
    QElapsedTimer m_stepClock;
    int m_stepBase = 0;
    QElapsedTimer m_lastPump;
    int m_showAfterMs;
    bool m_showNow = false;
    QElapsedTimer m_waitClock;   // since the wait began
    bool m_cancelled = false;
};

}  // namespace tl
