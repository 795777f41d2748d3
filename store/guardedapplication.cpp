/*
 * Wraps Qt's event dispatch so that an exception escaping any event handler is shown as an error
 * message and the event is reported as unhandled, rather than ending the program.
 */
#include "store/guardedapplication.h"

#include "common/msgbox.h"
#include "common/qttranslation.h"
#include "store/db.h"

namespace tl::store {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    installQtChinese(*this);
}

void showUncaught(const std::exception& error)
{
    // The message is parented to the active modal widget first, then to the active window; both
    // may be null when nothing is on screen.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    // Database errors get their own wording from db::describe, and any other exception gets a
    // prefixed reason built from what().
    if (const auto* dbError = dynamic_cast<const db::DbError*>(&error))
        msg::error(parent, db::describe(*dbError));
    else
        msg::error(parent, QStringLiteral("程序错误：") + msg::chineseReason(QString::fromLocal8Bit(error.what())));
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showUncaught(e);
    } catch (...) {
        msg::error(nullptr, QStringLiteral("程序错误"));
    }
    // This is reached only after one of the catches, so a handler that threw counts as not having
    // handled its event.
    return false;
}

}  // namespace tl::store
