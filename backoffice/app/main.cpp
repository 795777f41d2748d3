// The back-office program `mercanto`.
#include "backoffice/app/app.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    tl::back::setupBackOfficeApplication();

    tl::back::BackApp back;
    if (tl::back::startBackOffice(QApplication::applicationDirPath(), back) != tl::back::StartResult::Started)
        return 1;
    return QApplication::exec();
}
