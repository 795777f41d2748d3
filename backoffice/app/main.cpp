// The back-office program `mercanto`.
#include "backoffice/app/app.h"
#include "backoffice/app/backapplication.h"
#include "common/startprobe.h"

int main(int argc, char** argv)
{
    tl::back::BackApplication app(argc, argv);
    tl::back::setupBackOfficeApplication();
    tl::exitAtFirstPaintWhenAsked();

    tl::back::BackApp back;
    try {
        // Any result other than Started exits with 1 without entering the event loop;
        // startBackOffice has already shown the reason.
        if (tl::back::startBackOffice(QApplication::applicationDirPath(), back) != tl::back::StartResult::Started)
            return 1;
    } catch (const std::exception& e) {
        tl::back::showUncaught(e);
        return 1;
    }
    return QApplication::exec();
}
