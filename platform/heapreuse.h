// Freed heap memory stays with the process for reuse. By default glibc hands a block of 128 KiB
// or more to the system as a mapping of its own and gives freed memory at the top of the heap
// back at once, so a window that rebuilds its rows from a large query (the day's goods, a grid
// model) faults in fresh pages every time. Called once at start: blocks up to 4 MiB come from the
// heap, and up to 8 MiB of freed heap is kept before any of it is returned.
#pragma once

#include <cstddef>

namespace tl::platform {

constexpr std::size_t kHeapBlockLimit = std::size_t(4) << 20;   // larger blocks still get a mapping
constexpr std::size_t kHeapKeepLimit = std::size_t(8) << 20;    // freed memory kept before trimming

// False where the C library offers no such tuning (nothing changes then).
bool KeepFreedMemory();

}  // namespace tl::platform
