#pragma once

// Reading and writing the text files of the program folder ("cash.ini", templates, lists, logs).
// Files from the Windows versions may be GBK (the ANSI code page of a Chinese system), UTF-8 or
// UTF-16; they are always written back as UTF-8 without a byte-order mark.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tl::textfile {

// A byte-order mark decides (UTF-8, UTF-16 LE, UTF-16 BE; the mark is dropped); otherwise
// valid UTF-8 is read as UTF-8 and anything else as GBK, invalid bytes becoming U+FFFD.
QString decode(const QByteArray& bytes);

// The whole file decoded; an empty text and *ok = false when it cannot be read.
QString read(const QString& path, bool* ok = nullptr);

// Splits at CR LF, LF or CR; a line break at the very end adds no empty line.
QStringList splitLines(const QString& text);

// The file's lines (read + splitLines).
QStringList readLines(const QString& path, bool* ok = nullptr);

// Writes the text as UTF-8 without a byte-order mark into a temporary file in the same folder
// and renames it over the target, so readers see either the old or the new file, never a part.
bool writeAtomic(const QString& path, const QString& text);

// GBK (code page 936) conversions through glibc iconv. toGbk writes "?" for a character GBK
// cannot hold and then sets *ok to false; fromGbk turns invalid bytes into U+FFFD.
QByteArray toGbk(const QString& text, bool* ok = nullptr);
QString fromGbk(const QByteArray& bytes);

} // namespace tl::textfile
