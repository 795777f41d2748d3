// The customer pole display: four lamps and an eight-digit line on a serial port, driven with
// short byte sequences at 2400 baud. The port index `com` (0..2, shown as "COM1".."COM3") names a
// device in "cash.ini" (keys COM1, COM2, COM3; defaults /dev/ttyS0../dev/ttyS2), edited by hand.
//
// The display opens its device at start and again whenever a send finds it closed or the saved
// port changed, so a till that was hidden to the tray or reconfigured keeps showing amounts.
#pragma once

#include "platform/serialport.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QTimer;

namespace tl::till::display {

// The byte sequences (ESC = 0x1B, CR = 0x0D, FF = 0x0C).
QByteArray clearBytes();                         // FF
QByteArray lampTotal();                          // ESC "s2"
QByteArray lampReceived();                       // ESC "s3"
QByteArray lampChange();                         // ESC "s4"
QByteArray amountBytes(const QString& text);     // ESC "QA", the text in GBK, CR
QByteArray resetAmountBytes();                   // ESC "QA0.00" CR
QByteArray testBytes();                          // ESC "QA88888888" CR

// The device of port index `com` (0..2) as "cash.ini" of `appPath` names it.
QString devicePath(const QString& appPath, int com);

class PoleDisplay : public QObject {
    Q_OBJECT
public:
    // The till's one display.
    static PoleDisplay& instance();

    // The saved port (from "cash.ini" of `appPath`); a change takes effect at the next send.
    void setPort(const QString& appPath, int com);
    int port() const { return m_com; }
    QString wantedDevice() const { return m_wanted; }
    // Opens the saved port now (start of the sale screen).
    void open();
    // Sends the bytes, opening the saved port first when it is closed or another one is open.
    void send(const QByteArray& bytes);
    // Clear, then the port is closed (the sale screen closes or hides).
    void close();
    // The settings dialog's test: closes the open port, opens port `com`, and 500 ms later sends
    // the test bytes. The port stays open.
    void test(const QString& appPath, int com);

    // The sale screen's amounts, each only while the display is in use (PoleDisplayOn).
    void showTotal(const QString& text);
    void showReceived(const QString& text);
    void showChange(const QString& text);
    // Blank display after a sale: clear, then 0.00.
    void reset();

    // Back to a display that never opened (tests start several tills in one process).
    void forget();

    bool isOpen() const { return m_port.isOpen(); }
    QString openDevice() const { return m_port.isOpen() ? m_port.device() : QString(); }

private:
    PoleDisplay() = default;
    platform::SerialWriter m_port;
    QString m_wanted;
    int m_com = 0;
    QTimer* m_testTimer = nullptr;
};

}  // namespace tl::till::display
