/*
 * Turns the build-time paths from the generated header into QStrings. sourcePath and buildPath
 * join a relative path to their root, or return the root for an empty argument.
 */
#include "tests/support/testpaths.h"

#include "testpaths_generated.h"

#include <QDir>

namespace tl::test {

QString sourcePath(const QString& relative)
{
    const QString root = QStringLiteral(TILLORA_SOURCE_DIR);
    // QDir::filePath returns an absolute argument unchanged.
    return relative.isEmpty() ? root : QDir(root).filePath(relative);
}

QString buildPath(const QString& relative)
{
    const QString root = QStringLiteral(TILLORA_BINARY_DIR);
    return relative.isEmpty() ? root : QDir(root).filePath(relative);
}

QString dbreadProgram()
{
    return QStringLiteral(DBREAD_PATH);
}

QString fakeSmsKitLibrary()
{
    return QStringLiteral(FAKE_SMSKIT_PATH);
}

QString fakeSmsKitPartialLibrary()
{
    return QStringLiteral(FAKE_SMSKIT_PARTIAL_PATH);
}

} // namespace tl::test
