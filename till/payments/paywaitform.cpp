/*
 * Provides the modal windows the sale screen uses while talking to the cloud about a scan payment.
 * TFrmPaySend runs one request as a cloud task inside a local event loop. It returns the reply, or
 * nothing when Esc cancels it, and shows itself only if the reply is slow. TFrmPayWait polls the
 * payment on a timer through worker threads until it is paid, or until the cashier ends or
 * abandons the wait through TFrmSelectDialog questions. A generation counter drops poll replies
 * that arrive after a question or the end. The timings are file-wide values, shared by every
 * window and changed through static setters.
 */
#include "till/payments/paywaitform.h"

#include "common/cloudops.h"
#include "common/cloudtask.h"
#include "till/payments/scanpay.h"

#include <QFutureWatcher>
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace tl::till {

namespace {
// The defaults: show the send window after 300 ms, poll every 15 s, and ask after 60 s without an
// answer.
int g_sendShowAfterMs = 300;
int g_pollMs = 15000;
int g_unknownMs = 60000;
}  // namespace

TFrmSelectDialog::TFrmSelectDialog(const QString& caption, const QString& text, const QString& keepCaption,
                                   const QString& quitCaption, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(text, this);
    Label1->setWordWrap(true);
    layout->addWidget(Label1);
    auto* buttons = new QHBoxLayout;
    keepBtn = new QPushButton(keepCaption, this);
    quitBtn = new QPushButton(quitCaption, this);
    // Keep is the default button, so Enter keeps waiting. m_keep is set only by that button, so
    // Esc or the quit button both count as quitting.
    keepBtn->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(keepBtn);
    buttons->addWidget(quitBtn);
    layout->addLayout(buttons);
    connect(keepBtn, &QPushButton::clicked, this, [this] {
        m_keep = true;
        accept();
    });
    connect(quitBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmSelectDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    keepBtn->setFocus();
}

TFrmPaySend::TFrmPaySend(const QString& text, QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    setFixedSize(320, 60);
    auto* layout = new QVBoxLayout(this);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 0);   // a marquee
    ProgressBar1->setTextVisible(false);
    Label1 = new QLabel(text, this);
    Label1->setAlignment(Qt::AlignCenter);
    layout->addWidget(ProgressBar1);
    layout->addWidget(Label1);
}

std::optional<QString> TFrmPaySend::send(const QString& path, const JsonBody& body)
{
    // The reset keeps a second send from returning the previous reply.
    m_reply.reset();
    m_waiting = true;
    QEventLoop loop;
    // The answer is queued to this thread, so it arrives inside the loop below at the earliest.
    m_task = cloud::RunTask(this, [path, body] { return cloud::PostApi(path, body); }, [this, &loop](const QString& reply) {
        m_reply = reply;
        loop.quit();
    });
    // A cancel ends the loop with m_reply empty, so the caller gets nothing and treats the result
    // as unknown.
    connect(m_task, &cloud::CloudTask::cancelled, &loop, &QEventLoop::quit);
    // Before the window shows, this filter keeps the input from the other windows (Esc ends the
    // wait); a quick reply so changes neither the active window nor the focus.
    qApp->installEventFilter(this);
    // The window appears only if the call is still running when the delay expires. For example, a
    // reply after 100 ms with the 300 ms default never shows it.
    QTimer::singleShot(g_sendShowAfterMs, this, [this] {
        if (m_waiting)
            show();   // modal: the other windows get no input
    });
    loop.exec();
    m_waiting = false;
    qApp->removeEventFilter(this);
    if (m_task->isRunning())
        m_task->cancel();
    m_task = nullptr;
    // A shown window is closed as rejected. The result is m_reply either way.
    if (isVisible())
        done(QDialog::Rejected);
    return m_reply;
}

void TFrmPaySend::setShowAfter(int ms) { g_sendShowAfterMs = ms; }

void TFrmPaySend::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TFrmPaySend::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        escape();
}

bool TFrmPaySend::eventFilter(QObject* watched, QEvent* event)
{
    // Once shown, ordinary modality applies. Before that, the filter swallows input aimed at any
    // window.
    if (!m_waiting || isVisible())
        return QDialog::eventFilter(watched, event);   // shown: modal like any dialog
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            escape();
        // Keys other than Esc are swallowed too.
        return true;
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Close:
        return true;
    default:
        // Everything else passes, including the queued reply and timers, so the loop keeps
        // working.
        return false;
    }
}

void TFrmPaySend::escape()
{
    if (m_task && m_task->isRunning())
        m_task->cancel();   // quits the wait
}

void TFrmPayWait::setTimings(int pollMs, int unknownMs)
{
    g_pollMs = pollMs;
    g_unknownMs = unknownMs;
}

TFrmPayWait::TFrmPayWait(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    setFixedSize(320, 60);
    auto* layout = new QVBoxLayout(this);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 0);   // a marquee
    ProgressBar1->setTextVisible(false);
    Label1 = new QLabel(QStringLiteral("微信支付正在进行,请顾客在微信上完成支付"), this);
    Label1->setAlignment(Qt::AlignCenter);
    layout->addWidget(ProgressBar1);
    layout->addWidget(Label1);
    Timer1 = new QTimer(this);
    connect(Timer1, &QTimer::timeout, this, &TFrmPayWait::poll);
    unknownTimer = new QTimer(this);
    unknownTimer->setSingleShot(true);
    connect(unknownTimer, &QTimer::timeout, this, &TFrmPayWait::askUnknown);
}

TFrmPayWait::~TFrmPayWait() = default;

void TFrmPayWait::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    // Waiting starts only on the first show: no polls yet, no question open, not finished.
    if (m_polls == 0 && !m_asking && !m_finished)
        resumeWaiting(pollAtOnce);
}

void TFrmPayWait::keyPressEvent(QKeyEvent* event)
{
    // The window ignores keys; Esc lets the cashier stop waiting.
    if (event->key() == Qt::Key_Escape && !m_asking && !m_finished)
        askUnknown();
}

void TFrmPayWait::resumeWaiting(bool pollNow)
{
    // Both timers restart. With the defaults, polls go out at 15, 30 and 45 s and the question
    // comes at 60 s, counted again from each resume.
    Timer1->start(g_pollMs);
    unknownTimer->start(g_unknownMs);
    if (pollNow)
        poll();
}

void TFrmPayWait::poll()
{
    if (m_asking || m_finished || m_inFlight)
        return;   // polls never overlap
    const ScanMode* mode = scanMode(PayMode);
    // An unknown mode uses the "微信支付" paths.
    if (!mode)
        mode = scanMode(QStringLiteral("微信支付"));
    const QString path = mode->pollPath;
    const JsonBody body = pollBody(TradeNo);
    ++m_polls;
    m_inFlight = true;
    // Any question or finish bumps m_generation, so this poll's reply is then ignored.
    const int generation = m_generation;
    // The poll runs on a worker so that Esc works at once; the reply comes back on this thread
    // and only while this window still waits for it.
    auto* watcher = new QFutureWatcher<QString>(this);
    // The QPointer stops a reply from being delivered to a window that no longer exists.
    QPointer<TFrmPayWait> self(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [self, watcher, generation] {
        watcher->deleteLater();
        if (self)
            self->pollDone(generation, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([path, body] { return cloud::PostApi(path, body); }));
}

void TFrmPayWait::pollDone(int generation, const QString& reply)
{
    if (generation != m_generation || m_asking || m_finished)
        return;   // a late reply of a poll sent before a question
    // Only a reply of the current generation clears the flag. The question paths clear it
    // themselves.
    m_inFlight = false;
    switch (judgePollReply(reply)) {
    case PollReply::Paid:
        finish(Result::Paid);
        break;
    case PollReply::NotPaid:
        askNotPaid();
        break;
    case PollReply::Unreadable:
        break;   // the next tick polls again
    }
}

void TFrmPayWait::askNotPaid()
{
    Timer1->stop();
    unknownTimer->stop();
    m_asking = true;
    ++m_generation;
    m_inFlight = false;   // its reply will be dropped
    TFrmSelectDialog q(QStringLiteral("支付失败"), QStringLiteral("支付失败，请选择继续等待支付成功或者放弃支付？"),
                       QStringLiteral("继续等待"), QStringLiteral("放弃支付"), this);
    q.exec();
    m_asking = false;
    // Keep resumes the timers without an immediate poll. Quit gives Abandoned, which settleScanPay
    // treats as a failure without asking.
    if (q.keepWaiting())
        resumeWaiting(false);
    else
        finish(Result::Abandoned);
}

void TFrmPayWait::askUnknown()
{
    if (m_asking || m_finished)
        return;
    Timer1->stop();
    unknownTimer->stop();
    m_asking = true;
    ++m_generation;
    m_inFlight = false;   // its reply will be dropped
    TFrmSelectDialog q(QStringLiteral("支付结果未知"), QStringLiteral("未能确认支付结果，是否继续等待？"),
                       QStringLiteral("继续等待"), QStringLiteral("结束等待"), this);
    q.exec();
    m_asking = false;
    // Keep polls at once. End gives Ended, after which the caller asks the cashier to check the
    // customer's phone.
    if (q.keepWaiting())
        resumeWaiting(true);
    else
        finish(Result::Ended);
}

void TFrmPayWait::finish(Result r)
{
    m_finished = true;
    m_result = r;
    Timer1->stop();
    unknownTimer->stop();
    // The bump drops any reply still on its way. The dialog is accepted only for Paid.
    ++m_generation;
    done(r == Result::Paid ? QDialog::Accepted : QDialog::Rejected);
}

}  // namespace tl::till
