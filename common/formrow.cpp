/*
 * Builds two form helpers: a margin-free horizontal row whose trailing stretch keeps the given
 * widgets left, and buttons that are never auto-default.
 */
#include "common/formrow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QWidget>

namespace tl::ui {

QWidget* widgetRow(std::initializer_list<QWidget*> widgets)
{
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    for (QWidget* x : widgets)
        l->addWidget(x);
    // The stretch takes all spare width, so the widgets keep their natural sizes.
    l->addStretch();
    return w;
}

QPushButton* plainButton(const QString& caption)
{
    auto* b = new QPushButton(caption);
    b->setAutoDefault(false);
    return b;
}

} // namespace tl::ui
