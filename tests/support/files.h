// Raw file bytes for tests that check exactly what was written or read.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>

#include <sys/stat.h>

namespace tl::test {

// The whole file; empty when it cannot be read.
inline QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the file with exactly these bytes; false when that failed.
inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The file's inode and a checksum of its bytes, read by another process: a descriptor of a live
// database closed in the test's process would drop the locks it holds on the file.
inline QByteArray fingerprint(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    QProcess sum;
    sum.start(QStringLiteral("sha1sum"), {path});
    sum.waitForFinished();
    return QByteArray::number(qulonglong(st.st_ino)) + ':' + sum.readAllStandardOutput().left(40);
}

}  // namespace tl::test
