// Linked into every test program: before any test runs, the printer catalogue is a test one with
// no queue, so no test (and no child process a test starts from its own program) reaches the
// machine's printers, whatever queues and default queue it has. A test that prints names its
// own queues with platform::setPrinterCatalogue and gets PDF files and recorded raw jobs.
#include "platform/printers.h"

namespace {

const bool noPrinters = [] {
    tl::platform::setPrinterCatalogue({}, {});
    return true;
}();

}  // namespace
