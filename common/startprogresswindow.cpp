#include "common/startprogresswindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QScreen>
#include <QVBoxLayout>
#include <QLayout>

#include <cmath>

namespace tl {

StartProgressWindow::StartProgressWindow(int showAfterMs)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_showAfterMs(showAfterMs)
{
    setWindowTitle(QStringLiteral("数据库升级"));
    setObjectName(QStringLiteral("startProgress"));
    titleLabel = new QLabel(QStringLiteral("正在升级数据库…"), this);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    stepLabel = new QLabel(this);
    bar = new QProgressBar(this);
    bar->setRange(0, 1);
    bar->setValue(0);
    bar->setTextVisible(false);
    waitLabel = new QLabel(this);
    waitLabel->setObjectName(QStringLiteral("waitLabel"));
    waitLabel->setWordWrap(true);
    waitLabel->hide();
    cancelBtn = new QPushButton(QStringLiteral("取消"), this);
    cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    cancelBtn->hide();
    connect(cancelBtn, &QPushButton::clicked, this, [this] { m_cancelled = true; });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->addWidget(titleLabel);
    layout->addWidget(stepLabel);
    layout->addWidget(bar);
    layout->addWidget(waitLabel);
    layout->addWidget(cancelBtn, 0, Qt::AlignRight);
    setFixedWidth(360);
    m_since.start();
}

void StartProgressWindow::step(const QString& caption, int index, int count, bool now)
{
    m_showNow = m_showNow || now;
    stepLabel->setText(QStringLiteral("%1（第 %2 步，共 %3 步）").arg(caption).arg(index).arg(count));
    bar->setRange(0, qMax(1, count) * kStepUnits);
    m_stepBase = qBound(0, index - 1, count) * kStepUnits;
    bar->setValue(m_stepBase);
    m_stepClock.start();
    pump(true);
    if (isVisible())
        ++stepsShown;
}

void StartProgressWindow::tick() { pump(false); }

bool StartProgressWindow::wait(const QString& why, int ms)
{
    if (!m_waitClock.isValid())
        m_waitClock.start();
    waitLabel->setText(QStringLiteral("%1。\n升级等它结束后继续，已等待 %2 秒。")
                           .arg(why)
                           .arg(m_waitClock.elapsed() / 1000));
    if (waitLabel->isHidden()) {
        waitLabel->show();
        cancelBtn->show();
        cancelBtn->setFocus();
    }
    fitHeight();
    m_showNow = true;
    pump(true);
    if (m_cancelled)
        return false;
    // Clicks reach the window while it waits: 取消 ends the wait at once.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    const auto cancel = connect(cancelBtn, &QPushButton::clicked, &loop, &QEventLoop::quit);
    loop.exec();
    disconnect(cancel);
    return !m_cancelled;
}

void StartProgressWindow::waitOver()
{
    m_waitClock.invalidate();
    if (waitLabel->isHidden())
        return;
    waitLabel->hide();
    cancelBtn->hide();
    fitHeight();
    pump(true);
}

void StartProgressWindow::fitHeight()
{
    // The wrapped wait text needs the height its lines take at the window's fixed width.
    layout()->activate();
    const int h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : sizeHint().height();
    if (h != height())
        resize(width(), h);
}

void StartProgressWindow::pump(bool force)
{
    if (!force && m_lastPump.isValid() && m_lastPump.elapsed() < 50)
        return;
    if (!isVisible() && (m_showNow || m_since.elapsed() >= m_showAfterMs) && !stepLabel->text().isEmpty()) {
        adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        show();
        raise();
    }
    m_lastPump.start();
    // How long a step's work takes is not known: the bar creeps on through the step, quickly at
    // first and ever slower, never past the step's end, so it moves for as long as the work does.
    if (m_stepClock.isValid()) {
        const double part = 1.0 - std::exp(-double(m_stepClock.elapsed()) / 1500.0);
        bar->setValue(m_stepBase + int(part * (kStepUnits - 1)));
    }
    if (isVisible()) {
        repaint();
        // Paint and window-system events only: no click or key reaches a window during the work.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

}  // namespace tl
