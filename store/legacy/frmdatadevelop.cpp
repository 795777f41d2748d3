/*
 * Shows a modal borderless dialog with a moving bar while convertToUtf8 runs on a worker thread
 * over its own connection to the database file. The worker starts on the first show, and a 200 ms
 * timer polls m_done, joins the worker and accepts. Step and progress texts are posted from the
 * worker to the labels as queued calls. runTextConversion uses the dialog only in a process with a
 * QApplication and converts on the calling thread otherwise.
 */
#include "store/legacy/frmdatadevelop.h"

#include "store/opening.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace tl::store::legacy {

namespace {

Utf8Result convertFile(const QString& path, const Utf8Hooks& hooks)
{
    db::Connection conn;
    // The probe query must succeed for the file to count as opened. If it fails, the result
    // carries the open message and no conversion is attempted.
    const OpenResult opened = openWithKeys(conn, path, QStringLiteral("select shop_name from shop_info"));
    if (!opened.ok()) {
        Utf8Result r;
        r.ok = false;
        r.error = opened.message;
        return r;
    }
    return convertToUtf8(conn, hooks);
}

}  // namespace

TFrmDataDevelop::TFrmDataDevelop(const QString& databasePath, std::function<void(const char*)> reached, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), m_path(databasePath), m_reached(std::move(reached))
{
    setWindowTitle(QStringLiteral("数据库升级"));
    setFixedSize(368, 120);
    setModal(true);
    auto* shape = new QFrame(this);
    shape->setObjectName(QStringLiteral("Shape1"));
    shape->setStyleSheet(QStringLiteral("#Shape1 { background: #eef4fb; border: 1px solid #9bb8d8; }"));
    shape->setGeometry(0, 0, 368, 120);
    auto* layout = new QVBoxLayout(shape);
    layout->setContentsMargins(16, 12, 16, 12);
    stepLabel = new QLabel(QStringLiteral("数据库升级中，请稍候..."), shape);
    progressLabel = new QLabel(shape);
    bar = new QProgressBar(shape);
    bar->setRange(0, 0);   // moving bar: the work's length is not known
    bar->setTextVisible(false);
    layout->addWidget(stepLabel);
    layout->addWidget(progressLabel);
    layout->addWidget(bar);
    timer = new QTimer(this);
    timer->setInterval(200);
    connect(timer, &QTimer::timeout, this, [this] {
        // Until the worker has finished, each tick does nothing.
        if (!m_done.load())
            return;
        timer->stop();
        if (m_worker.joinable())
            m_worker.join();
        accept();
    });
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TFrmDataDevelop::~TFrmDataDevelop()
{
    if (m_worker.joinable())
        m_worker.join();
}

void TFrmDataDevelop::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // showEvent can come again after a hide, and m_started makes sure only the first one starts
    // the worker.
    if (!m_started) {
        m_started = true;
        start();
    }
}

void TFrmDataDevelop::reject()
{
    // Closing is allowed before the worker starts and after it is done, but not in between.
    if (m_started && !m_done.load())
        return;
    QDialog::reject();
}

void TFrmDataDevelop::start()
{
    Utf8Hooks hooks;
    // Both text hooks only post to the dialog's thread, because the worker must not set label
    // texts itself.
    hooks.step = [this](const QString& text) {
        QMetaObject::invokeMethod(this, [this, text] { stepLabel->setText(text); }, Qt::QueuedConnection);
    };
    hooks.progress = [this](const QString& text) {
        QMetaObject::invokeMethod(this, [this, text] { progressLabel->setText(text); }, Qt::QueuedConnection);
    };
    hooks.reached = m_reached;
    // The timer is started before the thread, so a quick conversion is still picked up by the next
    // tick.
    timer->start();
    m_worker = std::thread([this, hooks] {
        m_result = convertFile(m_path, hooks);
        // The store comes after m_result is written, so the timer reads a complete result.
        m_done.store(true);
    });
}

Utf8Result runTextConversion(const QString& databasePath, const std::function<void(const char*)>& reached)
{
    // Without a QApplication there is no window, so the conversion runs on the calling thread with
    // only the reached hook.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        Utf8Hooks hooks;
        hooks.reached = reached;
        return convertFile(databasePath, hooks);
    }
    TFrmDataDevelop window(databasePath, reached);
    window.exec();
    return window.result();
}

}  // namespace tl::store::legacy
