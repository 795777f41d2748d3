#include "platform/heapreuse.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tl::platform {

bool KeepFreedMemory()
{
#if defined(__GLIBC__)
    // Setting either limit also ends glibc's own adjustment of them, so both are set.
    return mallopt(M_MMAP_THRESHOLD, int(kHeapBlockLimit)) == 1 && mallopt(M_TRIM_THRESHOLD, int(kHeapKeepLimit)) == 1;
#else
    return false;
#endif
}

}  // namespace tl::platform
