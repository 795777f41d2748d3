// The back office's application object: the last boundary for errors of every window's handlers.
// An exception a handler did not catch itself is shown in Chinese through the message layer and the
// event is dropped; the program and what is on screen stay.
#pragma once

#include <QApplication>
#include <exception>

namespace tl::back {

class BackApplication : public QApplication {
public:
    BackApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

void showUncaught(const std::exception& error);

}  // namespace tl::back
