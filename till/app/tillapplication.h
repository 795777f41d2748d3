// The till's application object: the shared error boundary of both programs.
#pragma once

#include "store/guardedapplication.h"

namespace tl::till {

using TillApplication = store::GuardedApplication;
using store::showUncaught;

}  // namespace tl::till
