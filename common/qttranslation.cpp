/*
 * Loads Qt's simplified-Chinese translation into a translator parented to the application. The
 * once variant installs it for the running application on the first call that finds an application
 * object.
 */
#include "common/qttranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tl {

bool installQtChinese(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void installQtChineseOnce()
{
    static bool done = false;
    if (!done && QCoreApplication::instance()) {
        done = true;
        installQtChinese(*QCoreApplication::instance());
    }
}

}  // namespace tl
