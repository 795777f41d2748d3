// The lock screen: a dark cover over the sale screen until a cashier logs in again (Alt+L and
// "锁屏ALT+L"). Nothing reaches the sale screen meanwhile: the cover is modal to it, refuses to be
// closed, and comes back in front whenever the sale screen is shown or activated.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPointer>

class QLabel;

namespace tl::till {

class TmainForm;

class TlockForm : public QDialog {
    Q_OBJECT
public:
    explicit TlockForm(TmainForm& form);
    ~TlockForm() override;

    QLabel* lockImg = nullptr;     // the 256 x 256 padlock
    QLabel* hintLabel = nullptr;   // "按任意键继续..."

    // A key on the cover: the login, with the first listed cashier selected; a successful login
    // opens the lock (CurrentUser and status panel 2 as at a shift change).
    void FormKeyDown();
    bool unlocked() const { return m_unlocked; }
    // Puts the cover back over the sale screen's client area, in front of it.
    void cover();

    // The open lock of this run, if any.
    static TlockForm* current();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void reject() override;   // Esc is a key like any other; the lock is left only by a login

private:
    TmainForm& m_form;
    QPixmap m_behind;          // the sale screen as it was when locked
    bool m_unlocked = false;
    bool m_loginOpen = false;
    void placeContents();
};

// Alt+L: locks the till until a cashier logs in; returns once unlocked.
void lockScreen(TmainForm& form);

}  // namespace tl::till
