// The wait of a checkout whose save another program's lock refused: a small modal window that
// tries the save again between repaints until it is stored, the cashier gives up (取消 or Esc) or
// the wait limit passes, also while F9 keeps it hidden with the sale screen. It names the
// programs that have the file open where a scan of the processes finds them. The retrying itself
// is SaveRetry's (saveorder.h).
#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tl::till {

class SaveRetry;

class TsaveWaitForm : public QDialog {
    Q_OBJECT
public:
    // `holders`: the other programs using the file as store::programsUsingDatabase names them
    // (none known: "其他程序").
    TsaveWaitForm(SaveRetry& retry, const QStringList& holders, QWidget* parent = nullptr);

    // The pause between two tries (50 ms); each try waits for the lock a moment of its own.
    static constexpr int kPauseMs = 50;

    QLabel* Label1 = nullptr;        // what is going on
    QLabel* waitedLabel = nullptr;   // how long the till has waited
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* cancelBtn = nullptr;

    // Closes with Accepted once stored, else with Rejected (given up, limit passed, or the save
    // failed for another reason): SaveRetry::result() tells which. It also returns when the window
    // closes while hidden (QDialog's own exec() would wait for a hidden dialog to be shown again).
    int exec() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void tryOnce();

    SaveRetry& m_retry;
    QTimer* m_timer = nullptr;
};

}  // namespace tl::till
