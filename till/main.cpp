// The till program `cash`.
#include "till/app.h"

#include <QApplication>
#include <QFont>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("cash"));
    // The fonts the screens were laid out with, mapped to the CJK fonts of this system.
    QFont::insertSubstitution(QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC"));
    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"));
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(10);
    QApplication::setFont(font);

    tl::till::TillApp till;
    if (tl::till::startTill(QApplication::applicationDirPath(), till) != tl::till::StartResult::Started)
        return 1;
    return QApplication::exec();
}
