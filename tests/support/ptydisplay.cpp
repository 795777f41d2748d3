/*
 * Opens a pseudo-terminal pair whose master end the test reads without blocking. If any step
 * fails, the master stays at -1. take drains the master while running the Qt event loop, so the
 * till's timers keep firing. takeUntil calls take repeatedly until the expected ending arrives.
 */
#include "tests/support/ptydisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace tl::test {

PtyDisplay::PtyDisplay()
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        return;
    // On any failure here the master is closed and reset to -1, which isValid reports.
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        ::close(m_master);
        m_master = -1;
        return;
    }
    char name[128] = {};
    if (::ptsname_r(m_master, name, sizeof name) != 0) {
        ::close(m_master);
        m_master = -1;
        return;
    }
    m_slave = QString::fromLocal8Bit(name);
    // If this open fails, m_keep stays -1 and settings falls back to the master.
    m_keep = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

PtyDisplay::~PtyDisplay()
{
    if (m_keep >= 0)
        ::close(m_keep);
    if (m_master >= 0)
        ::close(m_master);
}

QByteArray PtyDisplay::take(int ms)
{
    // The till's timers (the settings test sends after 500 ms) run while the test waits here.
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    qint64 lastByte = 0;
    while (m_master >= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        char buf[4096];
        ssize_t n = 0;
        while ((n = ::read(m_master, buf, sizeof buf)) > 0) {
            out.append(buf, int(n));
            lastByte = clock.elapsed();
        }
        // Before the first byte the wait lasts up to ms; after it, the call ends once 50 ms pass
        // with nothing new. Bytes at 120 and 130 ms end it near 180 ms.
        if (out.isEmpty() ? clock.elapsed() >= ms : clock.elapsed() - lastByte >= 50)
            break;   // nothing came in time, or the burst is over
        pollfd p{m_master, POLLIN, 0};
        ::poll(&p, 1, 10);
    }
    return out;
}

QByteArray PtyDisplay::takeUntil(const QByteArray& tail, int ms)
{
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    // The tail is checked only between takes, so the result may run past it when more bytes came
    // in the same burst.
    while (!out.endsWith(tail) && clock.elapsed() < ms)
        out += take(50);
    return out;
}

termios PtyDisplay::settings() const
{
    termios t{};
    ::tcgetattr(m_keep >= 0 ? m_keep : m_master, &t);
    return t;
}

}  // namespace tl::test
