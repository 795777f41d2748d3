#include "till/tray/tray.h"

#include "common/inifile.h"
#include "platform/hotkey.h"
#include "till/core/globals.h"
#include "till/display/poledisplay.h"
#include "till/login/lockform.h"
#include "till/sale/mainform.h"
#include "till/settings/tillsettings.h"

#include <QApplication>
#include <QBitmap>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QWindow>

namespace tl::till {

namespace {

QPixmap tillIcon()
{
    QPixmap icon(AppPath + QStringLiteral("img/cash.png"));
    if (icon.isNull()) {
        // No picture in the program folder: a plain orange square still marks the till.
        icon = QPixmap(48, 48);
        icon.fill(Qt::black);
        QPainter p(&icon);
        p.fillRect(QRect(6, 6, 36, 36), QColor(240, 120, 40));
    }
    return icon.scaled(48, 48);
}

// Wayland lets no program place its own windows; the other platforms do.
bool programPlacesWindows()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void bringToFront(QWidget* window)
{
    window->raise();
    window->activateWindow();
    // Shown again right after it was hidden, a window may still hold the window system's focus
    // (its loss not yet reported) while the application no longer counts it as active; no focus
    // change comes then to make it active again.
    if (QGuiApplication::focusWindow() == window->windowHandle() && QApplication::activeWindow() != window)
        QApplication::setActiveWindow(window);
}

}  // namespace

TtopForm::TtopForm(TillTray& tray, const QPixmap& icon)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_tray(tray), m_icon(icon)
{
    setAttribute(Qt::WA_QuitOnClose, false);
    // Shown while the cashier works in another program, which keeps the keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    setWindowTitle(QStringLiteral("收银台"));
    setFixedSize(48, 48);
    setToolTip(QStringLiteral("双击显示收银窗口，快捷键：F9"));
    setMask(m_icon.createMaskFromColor(Qt::black, Qt::MaskInColor));
}

void TtopForm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(0, 0, m_icon);
}

void TtopForm::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && menu) {
        // The tray menu at once, whatever the platform makes of the right button.
        menu->popup(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_pressedAt = event->globalPosition().toPoint();
    m_dragFrom = m_pressedAt - frameGeometry().topLeft();
    m_pressed = true;
    m_dragging = false;
}

void TtopForm::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint at = event->globalPosition().toPoint();
    if (!m_dragging) {
        if ((at - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            return;
        // The icon follows the mouse by itself the whole way from the press: a window manager's
        // move started only now would leave out what the mouse moved so far. Only where a program
        // cannot place its own windows (Wayland) the compositor moves it, from here on. Started
        // on the move rather than on the press, so a double click stays a double click.
        if (!programPlacesWindows() && windowHandle() && windowHandle()->startSystemMove()) {
            m_pressed = false;
            return;
        }
        m_dragging = true;
    }
    move(at - m_dragFrom);
}

void TtopForm::mouseReleaseEvent(QMouseEvent*)
{
    m_pressed = false;
    m_dragging = false;
}

void TtopForm::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_tray.topFormDblClick();
}

void TtopForm::contextMenuEvent(QContextMenuEvent* event)
{
    if (menu && !menu->isVisible())
        menu->popup(event->globalPos());
}

TillTray::TillTray(TmainForm& form) : QObject(&form), m_form(form)
{
    setObjectName(QStringLiteral("tillTray"));
    const QPixmap icon = tillIcon();
    menu = new QMenu;
    showAction = menu->addAction(QStringLiteral("显示收银窗口"));
    exitAction = menu->addAction(QStringLiteral("退出"));
    connect(showAction, &QAction::triggered, this, &TillTray::showSaleScreen);
    connect(exitAction, &QAction::triggered, this, &TillTray::exitClick);
    // No way out of the till while one of its modal windows waits for an answer.
    connect(menu, &QMenu::aboutToShow, this, [this] { exitAction->setEnabled(!waitingModal()); });

    // Platforms without any screen (offscreen, minimal) never have a tray.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
        trayIcon = new QSystemTrayIcon(QIcon(icon), this);
        trayIcon->setToolTip(QStringLiteral("收银台"));
        trayIcon->setContextMenu(menu);
        connect(trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                showSaleScreen();
        });
        trayIcon->show();
    }

    topForm = new TtopForm(*this, icon);
    topForm->menu = menu;
    const TillSettings& s = form.settings;
    topForm->move(s.left, s.top);
    topForm->installEventFilter(this);
    // The tray icon's own window where the platform draws it (an embedded X11 icon).
    if (trayIcon)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QSystemTrayIconSys"))
                w->installEventFilter(this);

    form.installEventFilter(this);
}

TillTray::~TillTray()
{
    delete topForm;
    delete menu;
}

TillTray* TillTray::of(const TmainForm& form) { return form.findChild<TillTray*>(QStringLiteral("tillTray"), Qt::FindDirectChildrenOnly); }

QWidget* TillTray::waitingModal() const
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    for (const Parked& p : m_parked)
        if (p.window && p.window->isModal())
            return p.window;
    return nullptr;
}

void TillTray::followModal(QWidget* window)
{
    QWindow* handle = window->windowHandle();
    if (!handle)
        return;
    QWidget* modal = QApplication::activeModalWidget();
    QWindow* parent = modal && modal != window ? modal->windowHandle() : nullptr;
    if (handle->transientParent() != parent)
        handle->setTransientParent(parent);
}

bool TillTray::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &m_form && (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked)) {
        if (auto* w = qobject_cast<QWidget*>(watched))
            followModal(w);
        return false;
    }
    if (watched == &m_form && event->type() == QEvent::WindowStateChange && m_form.isMinimized() && trayIcon &&
        QSystemTrayIcon::isSystemTrayAvailable() && !m_hidden) {
        // Minimising goes to the tray (no floating icon); without a tray it stays a minimise.
        QTimer::singleShot(0, this, [this] {
            if (!m_form.isMinimized())
                return;
            m_wasMaximized = m_form.windowState() & Qt::WindowMaximized;
            m_form.hide();
            m_hidden = true;
        });
    }
    return QObject::eventFilter(watched, event);
}

void TillTray::hideSaleScreen()
{
    if (m_hidden && !m_form.isVisible()) {
        topForm->show();
        return;
    }
    m_wasMaximized = m_form.isMaximized();
    // Windows open over the sale screen (a dialog, the lock) keep waiting for their answer, hidden
    // with it: off the screen and out of the window list, so no key typed meanwhile reaches them.
    // QWidget's own hide: a dialog's would end the exec() that waits for its answer.
    m_parked.clear();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == &m_form || w == topForm || !w->isVisible() || w->windowType() != Qt::Dialog)
            continue;
        m_parked.append({w, w->pos(), w->focusWidget()});
        w->QWidget::setVisible(false);
    }
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    m_form.hide();
    m_hidden = true;
    topForm->show();
    topForm->raise();
}

void TillTray::showSaleScreen()
{
    topForm->hide();
    if (m_form.isMinimized() || !m_form.isVisible()) {
        if (m_wasMaximized)
            m_form.showMaximized();
        else
            m_form.showNormal();
    }
    m_hidden = false;
    m_form.raise();
    for (const Parked& p : m_parked) {
        if (!p.window)
            continue;
        p.window->move(p.pos);
        p.window->show();
        p.window->raise();
        if (p.focus && p.focus->window() == p.window)
            p.focus->setFocus(Qt::OtherFocusReason);
    }
    m_parked.clear();
    // Whatever waits over the sale screen comes in front: the lock above all.
    if (TlockForm* lock = TlockForm::current()) {
        lock->cover();
        bringToFront(lock);
    } else if (QWidget* modal = QApplication::activeModalWidget()) {
        bringToFront(modal);
    } else {
        bringToFront(&m_form);
    }
}

void TillTray::hotKeyPressed()
{
    if (m_form.isVisible() && !m_form.isMinimized())
        hideSaleScreen();
    else
        showSaleScreen();
}

void TillTray::topFormDblClick()
{
    showSaleScreen();
    const QPoint at = topForm->pos();
    IniFile ini(iniPath(AppPath));
    ini.update([&](IniFile& f) {
        f.writeInteger(kIniSection, QStringLiteral("top"), at.y());
        f.writeInteger(kIniSection, QStringLiteral("left"), at.x());
    });
    m_form.settings.top = at.y();
    m_form.settings.left = at.x();
}

void TillTray::exitClick()
{
    if (waitingModal())
        return;
    m_form.canexit = true;
    const bool closed = m_form.close();
    // The program ends with the sale screen; a hidden screen's close does not end the event loop
    // by itself.
    if (closed && QThread::currentThread()->loopLevel() > 0)
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

namespace tray {

void start(TmainForm& form)
{
    auto* tray = new TillTray(form);
    if (form.settings.F9) {
        tray->hotKey = new platform::GlobalHotKey(tray);
        QObject::connect(tray->hotKey, &platform::GlobalHotKey::activated, tray, &TillTray::hotKeyPressed);
        tray->hotKey->registerF9();
    }
}

bool FormClose(TmainForm& form)
{
    // A locked till neither closes nor hides by a close request.
    if (TlockForm::current() && !form.canexit)
        return false;
    if (PoleDisplayOn)
        display::PoleDisplay::instance().close();
    if (form.canexit || !TrayOnClose)
        return true;
    if (TillTray* tray = TillTray::of(form))
        tray->hideSaleScreen();
    else
        form.hide();
    return false;
}

}  // namespace tray

}  // namespace tl::till
