#include "till/login/lockform.h"

#include "till/core/globals.h"
#include "till/login/loginform.h"
#include "till/sale/mainform.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace tl::till {

namespace {

QPointer<TlockForm> g_lock;

bool modifierOnly(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_unknown;
}

}  // namespace

TlockForm::TlockForm(TmainForm& form)
    : QDialog(&form, Qt::Dialog | Qt::FramelessWindowHint), m_form(form)
{
    // Modal to the sale screen only: the floating icon and the tray stay usable to bring the
    // (locked) till back.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("锁屏"));
    setAutoFillBackground(false);
    lockImg = new QLabel(this);
    lockImg->setFixedSize(256, 256);
    const QPixmap picture(AppPath + QStringLiteral("img/lock.png"));
    if (!picture.isNull())
        lockImg->setPixmap(picture);
    hintLabel = new QLabel(QStringLiteral("按任意键继续..."), this);
    QPalette pal = hintLabel->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    hintLabel->setPalette(pal);
    QFont f = hintLabel->font();
    f.setPointSize(14);
    hintLabel->setFont(f);
    hintLabel->adjustSize();
    // The sale screen shows through the cover also without a compositing window manager: the
    // cover paints the screen as it was, darkened.
    m_behind = form.grab();
    form.installEventFilter(this);
    g_lock = this;
    cover();
}

TlockForm::~TlockForm()
{
    m_form.removeEventFilter(this);
}

TlockForm* TlockForm::current() { return g_lock.data(); }

void TlockForm::cover()
{
    // The client area of the sale screen (its title bar is the window manager's and stays).
    setGeometry(m_form.geometry());
    placeContents();
    if (isVisible() && m_form.isVisible()) {
        raise();
        activateWindow();
    }
}

void TlockForm::placeContents()
{
    const int left = width() / 2 - 128;
    const int top = qMax(0, (height() - 256 - hintLabel->height() - 8) / 2);
    lockImg->move(left, top);
    hintLabel->move(left + 78, top + 256 + 8);
}

void TlockForm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_behind.isNull())
        p.drawPixmap(rect(), m_behind);
    else
        p.fillRect(rect(), Qt::white);
    p.fillRect(rect(), QColor(0, 0, 0, 180));
}

void TlockForm::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (event->isAutoRepeat() || modifierOnly(event->key()))
        return;
    FormKeyDown();
}

void TlockForm::FormKeyDown()
{
    if (m_loginOpen || m_unlocked)
        return;
    m_loginOpen = true;
    bool ok = false;
    {
        TloginForm login(m_form.dm(), TloginForm::Mode::ShiftChange, this);
        if (login.UserCbx->count() > 0)
            login.UserCbx->setCurrentIndex(0);
        login.exec();
        ok = login.loggedIn();
    }
    m_loginOpen = false;
    if (!ok) {
        cover();
        return;
    }
    m_form.statusPanel2->setText(QStringLiteral("收银员：") + CurrentUser);
    m_unlocked = true;
    accept();
}

void TlockForm::closeEvent(QCloseEvent* event)
{
    if (!m_unlocked)
        event->ignore();   // Alt+F4 and the title bar's close do nothing
}

void TlockForm::reject()
{
    if (m_unlocked)
        QDialog::reject();
}

bool TlockForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_form && !m_unlocked) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::WindowActivate:
        case QEvent::WindowStateChange:
            // The sale screen came back or moved: the cover goes over it again, in front.
            QTimer::singleShot(0, this, [this] {
                if (!m_unlocked)
                    cover();
            });
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void lockScreen(TmainForm& form)
{
    if (TlockForm::current())
        return;   // already locked
    TlockForm lock(form);
    lock.exec();
}

}  // namespace tl::till
