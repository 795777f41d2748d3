// The window of the one-time text conversion: borderless, a step label, a progress line and a
// moving bar, while the conversion runs on a worker with its own connection. The window has no
// control that ends it: it closes itself when the worker is done.
#pragma once

#include "store/legacy/utf8convert.h"

#include <QDialog>
#include <atomic>
#include <thread>

class QLabel;
class QProgressBar;
class QTimer;

namespace tl::store::legacy {

class TFrmDataDevelop : public QDialog {
    Q_OBJECT
public:
    // `databasePath`: the file to convert; `reached`: named points of the conversion (tests).
    explicit TFrmDataDevelop(const QString& databasePath, std::function<void(const char*)> reached = {},
                             QWidget* parent = nullptr);
    ~TFrmDataDevelop() override;

    Utf8Result result() const { return m_result; }

    QLabel* stepLabel = nullptr;
    QLabel* progressLabel = nullptr;
    QProgressBar* bar = nullptr;
    QTimer* timer = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;   // Esc and the window manager's close wait for the worker

private:
    void start();

    QString m_path;
    std::function<void(const char*)> m_reached;
    Utf8Result m_result;
    bool m_started = false;
    std::atomic<bool> m_done{false};
    std::thread m_worker;
};

// The conversion of the file at `databasePath` on a connection of its own: in the window above
// when the process has windows, else directly. Never throws.
Utf8Result runTextConversion(const QString& databasePath, const std::function<void(const char*)>& reached = {});

}  // namespace tl::store::legacy
