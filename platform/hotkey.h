// The global hot key F9 that shows or hides the till. Under X11 the key is grabbed on the root
// window, so it works whichever program has the focus (with CapsLock or NumLock on too; Shift+F9
// and other combinations are not F9). Without X11, or when another program already holds F9,
// the key works as an application shortcut: in every window of the till, while one is active.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

namespace tl::platform {

class GlobalHotKey : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    enum class Mode {
        None,          // not registered
        X11Grab,       // grabbed on the X server
        AppShortcut,   // works only while a window of the program is active
    };

    explicit GlobalHotKey(QObject* parent = nullptr);
    ~GlobalHotKey() override;

    // Registers F9 (releasing an earlier registration first). The fallback is logged once.
    Mode registerF9();
    // Releases the key (also done by the destructor).
    void unregister();
    Mode mode() const { return m_mode; }

signals:
    void activated();

protected:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Mode m_mode = Mode::None;
    quint8 m_keycode = 0;
    quint32 m_root = 0;
    bool grabX11();
    void ungrabX11();
};

}  // namespace tl::platform
