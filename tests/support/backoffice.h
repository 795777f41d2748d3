// Back-office test helpers: the shipped help pages and pictures in a test's program folder.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

namespace tl::test {

// Copies resources/help and resources/img of the source tree into the program folder.
inline void copyBackOfficeResources(const QString& programFolder)
{
    for (const char* sub : {"help", "img"}) {
        const QString from = QStringLiteral(TILLORA_SOURCE_DIR "/resources/") + QLatin1String(sub);
        const QString to = QDir(programFolder).filePath(QLatin1String(sub));
        QDir().mkpath(to);
        QDirIterator it(from, QDir::Files);
        while (it.hasNext()) {
            it.next();
            QFile::copy(it.filePath(), QDir(to).filePath(it.fileName()));
        }
    }
}

}  // namespace tl::test
