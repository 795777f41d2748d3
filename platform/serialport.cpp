/*
 * SerialWriter keeps one non-blocking descriptor. open configures the line through termios, and
 * send writes in a loop until all the bytes are taken, the device would block, or the write fails.
 * problem logs each failure text unless it repeats the last one; a successful open clears that
 * text, so a failure that returns after a working spell is logged again.
 */
#include "platform/serialport.h"

#include <QDebug>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace tl::platform {

namespace {

speed_t speedOf(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    // An unlisted speed falls back to 2400: a request for 300 gives B2400.
    default: return B2400;
    }
}

}  // namespace

SerialWriter::~SerialWriter() { close(); }

void SerialWriter::problem(const QString& what)
{
    // Only the previous text is compared, so two problems that alternate are each logged every
    // time.
    if (what == m_lastProblem)
        return;
    m_lastProblem = what;
    qWarning().noquote() << "serial device" << m_device << what;
}

bool SerialWriter::open(const QString& device, int baud)
{
    // Closing first leaves the object closed if the new device cannot be opened.
    close();
    m_device = device;
    const QByteArray path = device.toLocal8Bit();
    // O_NONBLOCK keeps open and every later write from waiting; the open is retried when a signal
    // interrupts it.
    int fd = -1;
    do
        fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        problem(QStringLiteral("cannot be opened: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    termios tio{};
    // tcgetattr fails on anything that is not a terminal, such as a plain file.
    if (::tcgetattr(fd, &tio) != 0) {
        problem(QStringLiteral("is no serial line: ") + QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return false;
    }
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    // With both set to zero, reads return at once with whatever is there.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speedOf(baud));
    ::cfsetospeed(&tio, speedOf(baud));
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        problem(QStringLiteral("line settings refused: ") + QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_lastProblem.clear();
    return true;
}

void SerialWriter::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

qint64 SerialWriter::send(const QByteArray& bytes)
{
    if (m_fd < 0)
        return -1;
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The device takes nothing more now; the rest is dropped rather than waited for.
            problem(QStringLiteral("takes no more bytes; the rest of a message was dropped"));
            // The descriptor stays open: a 20-byte message of which the device takes 8 returns 8.
            return done;
        }
        problem(QStringLiteral("failed: ") + QString::fromLocal8Bit(std::strerror(errno)));
        // Any other error closes the device, so later sends return -1 until open succeeds again.
        close();
        return -1;
    }
    return done;
}

}  // namespace tl::platform
