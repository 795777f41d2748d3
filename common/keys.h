// Key tests shared by the windows of both programs.
#pragma once

#include <QKeyEvent>

namespace tl::ui {

// Return on the main keyboard and Enter on the number pad both confirm.
inline bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }
inline bool isEnter(const QKeyEvent* e) { return isEnter(e->key()); }

} // namespace tl::ui
