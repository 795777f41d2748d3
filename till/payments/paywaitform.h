// Waiting for the customer to confirm a scan payment on the phone: the wait window polls the
// cloud for the payment's state, and the question dialog lets the cashier wait on or give up.
#pragma once

#include "common/jsonbody.h"

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tl::cloud { class CloudTask; }

namespace tl::till {

// The request of a scan payment or refund, sent on a worker while the sale screen keeps
// painting. A reply that takes longer than a moment brings up this window with its text; Esc
// ends the wait at once (also before the window shows). A reply that comes after Esc is
// dropped: the caller then asks the cashier what happened. Until the reply or Esc no other
// input reaches the program's windows, as with any modal window.
class TFrmPaySend : public QDialog {
    Q_OBJECT
public:
    explicit TFrmPaySend(const QString& text, QWidget* parent = nullptr);

    // Posts `body` to `path` and waits for the reply; nothing when the cashier pressed Esc.
    std::optional<QString> send(const QString& path, const JsonBody& body);

    // How long a reply may take before the window shows (300 ms).
    static void setShowAfter(int ms);

    QProgressBar* ProgressBar1 = nullptr;
    QLabel* Label1 = nullptr;

    void reject() override {}   // only the reply or Esc closes the window

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void escape();

    cloud::CloudTask* m_task = nullptr;
    std::optional<QString> m_reply;
    bool m_waiting = false;
};

// A question with two buttons: the first ("继续等待") has the focus; Esc counts as the second.
class TFrmSelectDialog : public QDialog {
    Q_OBJECT
public:
    TFrmSelectDialog(const QString& caption, const QString& text, const QString& keepCaption, const QString& quitCaption,
                     QWidget* parent = nullptr);
    QLabel* Label1 = nullptr;
    QPushButton* keepBtn = nullptr;
    QPushButton* quitBtn = nullptr;
    // The cashier chose to keep waiting.
    bool keepWaiting() const { return m_keep; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_keep = false;
};

class TFrmPayWait : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString PayMode MEMBER PayMode)
    Q_PROPERTY(QString TradeNo MEMBER TradeNo)
public:
    enum class Result {
        Paid,       // a poll said paid
        Abandoned,  // "放弃支付" after a poll said not paid
        Ended,      // "结束等待": the payment's state is unknown
    };

    explicit TFrmPayWait(QWidget* parent = nullptr);
    ~TFrmPayWait() override;

    QString PayMode;   // "微信支付" or "支付宝支付"
    QString TradeNo;
    bool pollAtOnce = false;   // the first poll goes out on showing instead of one interval later

    Result result() const { return m_result; }

    // Time between polls (15000 ms) and the wait without a readable reply before the cashier is
    // asked (60000 ms); tests shorten them.
    static void setTimings(int pollMs, int unknownMs);

    QProgressBar* ProgressBar1 = nullptr;
    QLabel* Label1 = nullptr;
    QTimer* Timer1 = nullptr;       // the polls
    QTimer* unknownTimer = nullptr; // no readable reply for too long

    // Polls sent so far (this window).
    int pollsSent() const { return m_polls; }

    void reject() override {}   // only a result closes the window

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void poll();
    void pollDone(int generation, const QString& reply);
    void askNotPaid();
    void askUnknown();
    void resumeWaiting(bool pollNow);
    void finish(Result r);

    Result m_result = Result::Ended;
    int m_generation = 0;   // replies of an older generation are dropped
    bool m_asking = false;
    bool m_inFlight = false;   // a poll of the current generation is out
    bool m_finished = false;
    int m_polls = 0;
};

}  // namespace tl::till
