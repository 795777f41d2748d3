// Driving modal dialogs from a test: the test arms a handler, then does what opens the dialog
// (whose exec() blocks); the handler runs inside that exec() once the dialog is up.
#pragma once

#include <QApplication>
#include <QAbstractItemView>
#include <QCompleter>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

namespace tl::test {

// Runs `drive` on the next modal dialog of type T once it is shown and is the active window
// (focus changes need an active window, which can lag on a loaded machine). Whatever `drive`
// leaves open is closed with `close` (default: reject), so a failing test never blocks. The
// handler lapses when no such dialog appears within `timeoutMs`.
template <class T>
void whenModalShown(std::function<void(T&)> drive, std::function<void(T&)> close = {}, int timeoutMs = 10000)
{
    // Owned by the application, so a handler whose dialog never came is freed at the end.
    auto* poll = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, clock, drive, close, timeoutMs] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (clock->elapsed() > timeoutMs) {
                poll->stop();
                poll->deleteLater();
            }
            return;
        }
        poll->stop();
        poll->deleteLater();
        // The offscreen platform may still deliver a late activation of the window behind the
        // dialog; let pending events settle and take the activation back before driving.
        for (int tries = 0; tries < 10; ++tries) {
            dialog->activateWindow();
            if (!QTest::qWaitForWindowActive(dialog))
                break;
            QTest::qWait(20);
            if (dialog->isActiveWindow())
                break;
        }
        if (!dialog->isActiveWindow())
            qWarning("the dialog did not stay the active window");
        drive(*dialog);
        if (dialog->isVisible()) {
            if (close)
                close(*dialog);
            else
                dialog->reject();
        }
    });
    poll->start();
}

// Types `name` into a file dialog's name box as a user would and presses Enter. Qt's own overwrite
// question, should it come, is answered No; its text goes to `question` when given. False when the
// dialog has no name box.
inline bool typeFileName(QFileDialog& dialog, const QString& name, QString* question = nullptr)
{
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit)
        return false;
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, name);
    if (edit->completer() && edit->completer()->popup())
        edit->completer()->popup()->hide();
    whenModalShown<QMessageBox>([question](QMessageBox& box) {
        if (question)
            *question = box.text();
    }, {}, 3000);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::qWait(100);
    return true;
}

// Closes every modal window that comes up while it lives: for tests that walk through every
// button of a bar, whose dialogs are not what they check.
class ModalCloser
{
public:
    ModalCloser()
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else if (modal)
                modal->close();
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

}  // namespace tl::test
