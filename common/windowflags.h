// Window flags shared by the dialogs of both programs.
#pragma once

#include <Qt>

namespace tl::ui {

// A dialog's frame: a title and a close button, no minimise or maximise button.
constexpr Qt::WindowFlags dialogFlags()
{
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
}

}  // namespace tl::ui
