// Small building blocks of the back office's pages and dialogs.
#pragma once

#include <QString>

#include <initializer_list>

class QPushButton;
class QWidget;

namespace tl::ui {

// The widgets side by side, left-aligned, with no margins around them.
QWidget* widgetRow(std::initializer_list<QWidget*> widgets);
// A push button that Enter in one of the page's edits does not press.
QPushButton* plainButton(const QString& caption);

} // namespace tl::ui
