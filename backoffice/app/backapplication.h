// The back office's application object: the shared error boundary of both programs.
#pragma once

#include "store/guardedapplication.h"

namespace tl::back {

using BackApplication = store::GuardedApplication;
using store::showUncaught;

}  // namespace tl::back
