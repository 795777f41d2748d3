// The application object of both programs: the last boundary for errors of every window's
// handlers. A database error (or any other exception) that a handler did not catch itself is shown
// in Chinese through the message layer and the event is dropped; the program and what is on screen
// stay. Qt's own texts (standard buttons and the like) are shown in Chinese.
#pragma once

#include <QApplication>
#include <exception>

namespace tl::store {

class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows an error that reached a boundary; used by notify() and by the start-up paths.
void showUncaught(const std::exception& error);

}  // namespace tl::store
