/*
 * When TILLORA_EXIT_AT_PAINT names a window class, an event filter on the whole application
 * watches paint events. It ends the process just after the first paint of a widget whose top-level
 * window has that class name.
 */
#include "common/startprobe.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace tl {

namespace {

class PaintProbe : public QObject {
public:
    PaintProbe(const QByteArray& className, QObject* parent) : QObject(parent), m_className(className) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // m_seen stops later paints from queueing a second exit. The filter always returns false,
        // so painting proceeds.
        if (event->type() == QEvent::Paint && !m_seen && watched->isWidgetType()) {
            const QWidget* window = static_cast<QWidget*>(watched)->window();
            if (m_className == window->metaObject()->className()) {
                m_seen = true;
                // After the paint event has been handled and the window flushed.
                QMetaObject::invokeMethod(
                    qApp,
                    [] {
                        std::fflush(nullptr);
                        // _Exit skips destructors and atexit handlers, so the output streams are
                        // flushed first.
                        std::_Exit(0);
                    },
                    Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    QByteArray m_className;
    bool m_seen = false;
};

}  // namespace

void exitAtFirstPaintWhenAsked()
{
    const QByteArray name = qgetenv("TILLORA_EXIT_AT_PAINT");
    if (name.isEmpty() || !qApp)
        return;
    qApp->installEventFilter(new PaintProbe(name, qApp));
}

}  // namespace tl
