// The till program `cash`.
#include "till/app/app.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    tl::till::setupTillApplication();

    tl::till::TillApp till;
    if (tl::till::startTill(QApplication::applicationDirPath(), till) != tl::till::StartResult::Started)
        return 1;
    return QApplication::exec();
}
