// Every built page and dialog of the back office joins the navigation here (see navigation.h).
#include "backoffice/app/navigation.h"

namespace tl::back {

void registerBuiltPages()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // One line (or one call of an area's own registration function) per built page or dialog.
}

}  // namespace tl::back
