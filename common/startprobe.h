// Start-up measurement: with TILLORA_EXIT_AT_PAINT set to a window's class name (as its meta-object
// names it, e.g. "tl::till::TloginForm"), the program ends with status 0 right after that window's
// first paint. bench/bench_process starts the real programs this way; without the variable nothing
// changes.
#pragma once

namespace tl {

// Call once, after the application object exists.
void exitAtFirstPaintWhenAsked();

}  // namespace tl
