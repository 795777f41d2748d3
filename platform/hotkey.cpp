/*
 * Registers F9 either as a passive X11 key grab on the root window or, failing that, as an
 * application-wide Qt event filter, and emits activated through a queued call when the key is
 * pressed. registerF9 decides the mode and installs the matching filter; unregister undoes
 * whichever one m_mode records. Both filters check m_mode first, so only the active path reacts.
 * The grab is made once for each combination of CapsLock and NumLock, because the X server matches
 * the modifier state exactly.
 */
#include "platform/hotkey.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>

#include <xcb/xcb.h>

#include <cstdlib>

namespace tl::platform {

namespace {

constexpr quint32 kF9Sym = 0xffc6;   // XK_F9
constexpr quint16 kLock = XCB_MOD_MASK_LOCK;
constexpr quint16 kNumLock = XCB_MOD_MASK_2;   // NumLock on the usual keyboard maps
// The four combinations of the two lock masks; the grab and ungrab loops both go over all of them.
constexpr quint16 kIgnored[] = {0, kLock, kNumLock, kLock | kNumLock};

xcb_connection_t* x11Connection()
{
    auto* app = qGuiApp;
    if (!app)
        return nullptr;
    // Only an X11 session yields a connection; on other platforms the result is null and
    // registerF9 falls back.
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

GlobalHotKey::GlobalHotKey(QObject* parent) : QObject(parent) {}

GlobalHotKey::~GlobalHotKey() { unregister(); }

GlobalHotKey::Mode GlobalHotKey::registerF9()
{
    // Releasing first keeps a repeated call from leaving a grab or a filter installed twice.
    unregister();
    if (grabX11()) {
        m_mode = Mode::X11Grab;
        QCoreApplication::instance()->installNativeEventFilter(this);
        return m_mode;
    }
    // Function-static, so the warning is logged once per process, even across several GlobalHotKey
    // objects.
    static bool logged = false;
    if (!logged) {
        logged = true;
        qWarning("F9 is no global hot key here (no X11, or another program holds it): it works in the till's windows only");
    }
    m_mode = Mode::AppShortcut;
    QCoreApplication::instance()->installEventFilter(this);
    return m_mode;
}

void GlobalHotKey::unregister()
{
    if (m_mode == Mode::X11Grab) {
        ungrabX11();
        if (auto* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    } else if (m_mode == Mode::AppShortcut) {
        if (auto* app = QCoreApplication::instance())
            app->removeEventFilter(this);
    }
    m_mode = Mode::None;
}

bool GlobalHotKey::grabX11()
{
    xcb_connection_t* c = x11Connection();
    if (!c)
        return false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (!screen)
        return false;
    m_root = screen->root;

    // The key code that sends F9 on this keyboard.
    const quint8 first = setup->min_keycode;
    // The reply is a flat array with keysyms_per_keycode entries per code; only the first,
    // unshifted column of each code is compared with F9.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, quint8(count)), nullptr);
    if (!map)
        return false;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    const int perCode = map->keysyms_per_keycode;
    m_keycode = 0;
    for (int i = 0; i < count && perCode > 0; ++i)
        if (syms[i * perCode] == kF9Sym) {
            m_keycode = quint8(first + i);
            break;
        }
    std::free(map);
    if (!m_keycode)
        return false;

    // All four grabs are tried even after one fails, and any failure releases them all, so the key
    // ends up grabbed under every lock state or under none.
    bool ok = true;
    for (quint16 mods : kIgnored) {
        xcb_generic_error_t* error = xcb_request_check(
            c, xcb_grab_key_checked(c, 0, m_root, mods, m_keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (error) {
            ok = false;   // BadAccess: another client holds the key
            std::free(error);
        }
    }
    if (!ok) {
        ungrabX11();
        return false;
    }
    return true;
}

void GlobalHotKey::ungrabX11()
{
    xcb_connection_t* c = x11Connection();
    if (!c || !m_keycode)
        return;
    for (quint16 mods : kIgnored)
        xcb_ungrab_key(c, m_keycode, m_root, mods);
    xcb_flush(c);
}

bool GlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (m_mode != Mode::X11Grab || eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The high bit marks events sent by another client; masking it lets those count as key events
    // too.
    const quint8 type = event->response_type & ~0x80;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    // Only the low byte holds modifier masks; any bit there besides the two locks, such as Shift
    // or Control, means this is not plain F9.
    if (key->detail != m_keycode || (key->state & ~(kLock | kNumLock) & 0xff) != 0)
        return false;
    if (key->event != m_root)
        return false;   // a key of our own window without the grab: Qt handles it
    // The release is consumed as well, so neither half reaches Qt; the signal is queued so that
    // slots run after the native event has been handled.
    if (type == XCB_KEY_PRESS)
        QMetaObject::invokeMethod(this, &GlobalHotKey::activated, Qt::QueuedConnection);
    return true;
}

bool GlobalHotKey::eventFilter(QObject* watched, QEvent* event)
{
    if (m_mode == Mode::AppShortcut && event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked out and everything else must be clear; auto-repeats of a held
        // F9 are swallowed without firing again.
        if (key->key() == Qt::Key_F9 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (!key->isAutoRepeat())
                QMetaObject::invokeMethod(this, &GlobalHotKey::activated, Qt::QueuedConnection);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tl::platform
