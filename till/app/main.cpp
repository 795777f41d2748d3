// The till program `cash`.
#include "common/startprobe.h"
#include "till/app/app.h"
#include "till/app/tillapplication.h"
#include "common/cloudtask.h"
#include "till/cloud/onlinescreen.h"
#include "till/sale/mainform.h"
#include "platform/heapreuse.h"

#include <exception>

int main(int argc, char** argv)
{
    tl::platform::KeepFreedMemory();
    tl::till::TillApplication app(argc, argv);
    tl::till::setupTillApplication();
    tl::exitAtFirstPaintWhenAsked();
    // The sale screen's first timer shows the daily information when no sale has begun.
    tl::till::online::setDailyInfoCall([](tl::till::TmainForm& form) { form.ShowBirthRemind(); });

    tl::till::TillApp till;
    try {
        if (tl::till::startTill(QApplication::applicationDirPath(), till) != tl::till::StartResult::Started)
            return 1;
    } catch (const std::exception& e) {
        tl::till::showUncaught(e);
        return 1;
    }
    return tl::till::runTill(till);
}
