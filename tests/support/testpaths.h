// Where the source tree, the build and the helper programs the tests start are. The paths live in
// one generated unit of the test support, not on every test's command line, so a test's object
// does not depend on the folder it was built in (ccache reuses it across checkouts).
#pragma once

#include <QString>

namespace tl::test {

// A path below the source tree ("resources/keys.ini"), or the tree itself for an empty argument.
QString sourcePath(const QString& relative = {});
// A path below the build folder ("makedb", "img/logo.png").
QString buildPath(const QString& relative = {});
// The helper programs and libraries the tests start or load.
QString dbreadProgram();
QString fakeSmsKitLibrary();
QString fakeSmsKitPartialLibrary();

} // namespace tl::test
