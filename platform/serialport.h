// A serial device written raw: the customer pole display hangs on one. The line is set to the
// given speed, 8 data bits, no parity, one stop bit, no flow control and no translation of any
// byte. Writing never waits: what the device does not take at once is dropped, so a display that
// is switched off or unplugged never holds up the till. Failures are logged, each kind once per
// device until it works again; nothing is shown to the user.
#pragma once

#include <QByteArray>
#include <QString>

namespace tl::platform {

class SerialWriter {
public:
    SerialWriter() = default;
    ~SerialWriter();
    SerialWriter(const SerialWriter&) = delete;
    SerialWriter& operator=(const SerialWriter&) = delete;

    // Opens `device` (closing a device opened before) and sets the line; false when it cannot be
    // opened or is no terminal.
    bool open(const QString& device, int baud = 2400);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    // The device last opened, also after close.
    QString device() const { return m_device; }

    // Writes the bytes unchanged as far as the device takes them now; returns the count taken
    // (-1 when not open or the device failed; it is then closed).
    qint64 send(const QByteArray& bytes);

private:
    int m_fd = -1;
    QString m_device;
    QString m_lastProblem;   // logged once: the same problem again is not logged
    void problem(const QString& what);
};

}  // namespace tl::platform
