/*
 * Drives a pole display on a serial port at 2400 baud. Small functions build the byte sequences
 * for clearing, choosing a lamp and showing an amount, and one program-wide PoleDisplay sends
 * them. setPort chooses the device and send opens it when needed. The show and reset calls send
 * nothing while PoleDisplayOn is off.
 */
#include "till/display/poledisplay.h"

#include "common/inifile.h"
#include "common/textfile.h"
#include "till/settings/tillsettings.h"

#include <QTimer>

namespace tl::till::display {

namespace {

constexpr char ESC = 0x1B;
constexpr char CR = 0x0D;
constexpr char FF = 0x0C;
constexpr int kBaud = 2400;

QByteArray esc(const char* rest) { return QByteArray(1, ESC) + rest; }

}  // namespace

QByteArray clearBytes() { return QByteArray(1, FF); }
QByteArray lampTotal() { return esc("s2"); }
QByteArray lampReceived() { return esc("s3"); }
QByteArray lampChange() { return esc("s4"); }
// The amount text is sent in GBK, closed by a carriage return.
QByteArray amountBytes(const QString& text) { return esc("QA") + textfile::toGbk(text) + CR; }
QByteArray resetAmountBytes() { return esc("QA0.00") + CR; }
QByteArray testBytes() { return esc("QA88888888") + CR; }

QString devicePath(const QString& appPath, int com)
{
    // Example: com 1 reads key "COM2" with the default "/dev/ttyS1"; a com outside 0 to 2 is taken
    // as 0, and an empty stored value also gives the default.
    if (com < 0 || com > 2)
        com = 0;
    const QString key = QStringLiteral("COM%1").arg(com + 1);
    const QString def = QStringLiteral("/dev/ttyS%1").arg(com);
    IniFile ini(iniPath(appPath));
    const QString path = ini.readString(kIniSection, key, def);
    return path.isEmpty() ? def : path;
}

PoleDisplay& PoleDisplay::instance()
{
    static PoleDisplay* display = new PoleDisplay;   // lives as long as the program
    return *display;
}

void PoleDisplay::setPort(const QString& appPath, int com)
{
    m_com = com;
    m_wanted = devicePath(appPath, com);
}

void PoleDisplay::open()
{
    if (!m_wanted.isEmpty())
        m_port.open(m_wanted, kBaud);
}

void PoleDisplay::send(const QByteArray& bytes)
{
    if (m_wanted.isEmpty())
        return;
    // The port is reopened when setPort has chosen another device since it was opened.
    if (!m_port.isOpen() || m_port.device() != m_wanted) {
        // A device that cannot be opened is tried again at the next send; each try is cheap.
        if (!m_port.open(m_wanted, kBaud))
            return;
    }
    m_port.send(bytes);
}

void PoleDisplay::close()
{
    if (m_port.isOpen())
        m_port.send(clearBytes());
    m_port.close();
}

void PoleDisplay::test(const QString& appPath, int com)
{
    m_port.close();
    setPort(appPath, com);
    open();
    // The timer is made once and reused; each test restarts it, so the test pattern goes out 500
    // ms after the last call.
    if (!m_testTimer) {
        m_testTimer = new QTimer(this);
        m_testTimer->setSingleShot(true);
        m_testTimer->setInterval(500);
        connect(m_testTimer, &QTimer::timeout, this, [this] { send(testBytes()); });
    }
    m_testTimer->start();
}

void PoleDisplay::showTotal(const QString& text)
{
    if (!PoleDisplayOn)
        return;
    send(lampTotal());
    send(amountBytes(text));
}

void PoleDisplay::showReceived(const QString& text)
{
    if (!PoleDisplayOn)
        return;
    send(lampReceived());
    send(amountBytes(text));
}

void PoleDisplay::showChange(const QString& text)
{
    if (!PoleDisplayOn)
        return;
    send(lampChange());
    send(amountBytes(text));
}

void PoleDisplay::reset()
{
    if (!PoleDisplayOn)
        return;
    send(clearBytes());
    send(resetAmountBytes());
}

void PoleDisplay::forget()
{
    if (m_testTimer)
        m_testTimer->stop();
    m_port.close();
    // With no device wanted, every send returns at once until setPort is called again.
    m_wanted.clear();
    m_com = 0;
}

}  // namespace tl::till::display
