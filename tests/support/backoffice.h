// Back-office test helpers: the shipped help pages and pictures in a test's program folder.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

namespace tl::test {

// Copies the help pages of the source tree and the pictures the build painted into the program
// folder, as the set-up script lays out a real one.
inline void copyBackOfficeResources(const QString& programFolder)
{
    const struct {
        const char* from;
        const char* sub;
    } dirs[] = {{TILLORA_SOURCE_DIR "/resources/help", "help"}, {TILLORA_BINARY_DIR "/img", "img"}};
    for (const auto& d : dirs) {
        const QString from = QString::fromUtf8(d.from);
        const QString to = QDir(programFolder).filePath(QLatin1String(d.sub));
        QDir().mkpath(to);
        QDirIterator it(from, QDir::Files);
        while (it.hasNext()) {
            it.next();
            QFile::copy(it.filePath(), QDir(to).filePath(it.fileName()));
        }
    }
}

}  // namespace tl::test
