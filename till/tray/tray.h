// The till beside the cashier's other work: the tray icon, the floating icon `TtopForm`, the hot
// key F9 and the close that only hides. The sale screen is brought back as it was (maximised or
// not, with whatever window was open over it, the lock in front).
#pragma once

#include <QList>
#include <QPointer>
#include <QPoint>
#include <QWidget>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace tl::platform {
class GlobalHotKey;
}

namespace tl::till {

class TmainForm;
class TillTray;

// 48 x 48, frameless and on top; the black of the till's icon is left out by a window mask, so
// it needs no compositing window manager.
class TtopForm : public QWidget {
    Q_OBJECT
public:
    TtopForm(TillTray& tray, const QPixmap& icon);
    QMenu* menu = nullptr;   // the tray menu

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TillTray& m_tray;
    QPixmap m_icon;
    QPoint m_pressedAt;
    QPoint m_dragFrom;   // a drag by hand where the window system cannot move the window
    bool m_pressed = false;
    bool m_dragging = false;
};

class TillTray : public QObject {
    Q_OBJECT
public:
    explicit TillTray(TmainForm& form);
    ~TillTray() override;

    QSystemTrayIcon* trayIcon = nullptr;   // none where the platform has no tray at all
    QMenu* menu = nullptr;
    QAction* showAction = nullptr;   // "显示收银窗口"
    QAction* exitAction = nullptr;   // "退出"
    TtopForm* topForm = nullptr;
    platform::GlobalHotKey* hotKey = nullptr;

    // Tray click, "显示收银窗口", a double click on the floating icon, F9 while hidden.
    void showSaleScreen();
    // F9 while shown, a close with TrayOnClose: the sale screen (and what is open over it)
    // hidden, the floating icon shown.
    void hideSaleScreen();
    // F9: hides a shown till, shows a hidden one.
    void hotKeyPressed();
    // The floating icon's double click: the sale screen, and the icon's place written.
    void topFormDblClick();
    // "退出": the exit flag, then the sale screen closes and the program ends.
    void exitClick();
    bool saleScreenHidden() const { return m_hidden; }
    // The modal window that waits for an answer, shown or hidden with the sale screen (a hidden
    // window is no modal window to Qt, but its answer is still awaited).
    QWidget* waitingModal() const;

    static TillTray* of(const TmainForm& form);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TmainForm& m_form;
    bool m_hidden = false;
    bool m_wasMaximized = false;
    struct Parked {
        QPointer<QWidget> window;
        QPoint pos;
        QPointer<QWidget> focus;   // where the cursor was: hiding the window took it away
    };
    QList<Parked> m_parked;   // windows over the sale screen, hidden while it is hidden
    // Keeps the floating icon and the tray icon answering while a modal window waits: a window is
    // not blocked by a modal window it is a transient of.
    void followModal(QWidget* window);
};

namespace tray {

// At start, after the sale screen is shown: tray icon, floating icon (hidden) and F9 when set.
void start(TmainForm& form);

// The sale screen's close: true when the close goes on (exit flag, or no TrayOnClose); false when
// the sale screen only hid. The pole display is cleared and its port closed either way.
bool FormClose(TmainForm& form);

}  // namespace tray

}  // namespace tl::till
