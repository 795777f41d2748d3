// A fake serial device for the pole display: a pseudo-terminal whose far end the test reads. The
// till opens slavePath() as it would open /dev/ttyS0; the test reads the exact bytes it sent and
// the line settings it made.
#pragma once

#include <QByteArray>
#include <QString>

#include <termios.h>

namespace tl::test {

class PtyDisplay {
public:
    PtyDisplay();
    ~PtyDisplay();
    PtyDisplay(const PtyDisplay&) = delete;
    PtyDisplay& operator=(const PtyDisplay&) = delete;

    bool isValid() const { return m_master >= 0; }
    QString slavePath() const { return m_slave; }

    // Everything sent so far and not yet taken, waiting up to `ms` for the first byte and then
    // until the line is quiet for a moment.
    QByteArray take(int ms = 500);
    // Reads until the bytes received end with `tail` or `ms` pass; returns all bytes taken.
    QByteArray takeUntil(const QByteArray& tail, int ms = 3000);
    // The line settings as the till left them.
    termios settings() const;

private:
    int m_master = -1;
    int m_keep = -1;   // a slave handle kept open, so the line stays up between the till's opens
    QString m_slave;
};

}  // namespace tl::test
