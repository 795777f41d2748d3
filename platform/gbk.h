// GBK (code page 936, the ANSI code page of a Chinese Windows) conversions through glibc iconv,
// where Windows has its own code-page calls. common/textfile.h offers the same two functions to the
// rest of the code.
#pragma once

#include <QByteArray>
#include <QString>

namespace tl::platform {

// Writes "?" for a character GBK cannot hold and then sets *ok to false.
QByteArray toGbk(const QString& text, bool* ok = nullptr);
// Invalid bytes become U+FFFD.
QString fromGbk(const QByteArray& bytes);

}  // namespace tl::platform
