/*
 * Shows a modal borderless dialog while runAccessImport runs on a worker thread. The first tick of
 * a 200 ms timer starts the worker, which happens once exec() has started the event loop. Later
 * ticks poll m_done, join the worker and accept. Progress from the worker is posted to the
 * dialog's thread as queued calls, because only that thread may touch the labels. The destructor
 * joins any worker that is still running.
 */
#include "store/legacy/dbupdateform.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace tl::store::legacy {

TdbupdateForm::TdbupdateForm(const QString& appPath, std::function<void(const char*)> reached, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), m_appPath(appPath), m_reached(std::move(reached))
{
    setWindowTitle(QStringLiteral("升级"));
    setModal(true);
    setStyleSheet(QStringLiteral("TdbupdateForm { background: #ffffff; border: 1px solid #9bb8d8; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    titleLabel = new QLabel(QStringLiteral("数据库升级中..."), this);
    titleLabel->setStyleSheet(QStringLiteral("color: blue; font-size: 16px;"));
    progressLabel = new QLabel(this);
    layout->addWidget(titleLabel);
    layout->addWidget(new QLabel(QStringLiteral("新版本采用轻量级数据库系统SQLite，更快更稳定。"), this));
    layout->addWidget(new QLabel(QStringLiteral("大幅提升数据稳定性，轻松抵御死机、断电所导致的数据损坏风险。"), this));
    layout->addWidget(progressLabel);
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    Timer1 = new QTimer(this);
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, [this] {
        // A worker that is not joinable has not been started yet, so this branch runs only on the
        // first tick.
        if (!m_worker.joinable()) {
            AccessHooks hooks;
            hooks.reached = m_reached;
            hooks.progress = [this](int copied) {
                // Queued to the dialog's thread; the worker never touches the label itself.
                QMetaObject::invokeMethod(this, [this, copied] {
                    progressLabel->setText(QStringLiteral("已导入数据：%1条").arg(copied));
                }, Qt::QueuedConnection);
            };
            m_worker = std::thread([this, hooks] {
                m_result = runAccessImport(m_appPath, hooks);
                // m_done is stored after m_result is written, so the GUI thread reads result only
                // after it sees true.
                m_done = true;
            });
            return;
        }
        if (!m_done)
            return;
        Timer1->stop();
        m_worker.join();
        if (m_result.ok)
            progressLabel->setText(QStringLiteral("已完成数据库升级"));
        // The dialog is accepted whether or not the import succeeded; the caller tells the two
        // apart through result().
        accept();
    });
    Timer1->start();
}

TdbupdateForm::~TdbupdateForm()
{
    if (m_worker.joinable())
        m_worker.join();
}

void TdbupdateForm::reject()
{
    // Escape and close requests are ignored while the worker runs, so the import cannot be
    // abandoned midway.
    if (m_worker.joinable() && !m_done)
        return;
    QDialog::reject();
}

}  // namespace tl::store::legacy
