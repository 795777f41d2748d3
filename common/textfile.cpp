/*
 * Reads program-folder text files into QString by choosing an encoding from the bytes, splits text
 * into lines, and writes text back as UTF-8 through a temporary file that replaces the target only
 * once it is complete. decode picks the decoder, read and readLines feed it from disk, and the GBK
 * pair forwards to platform/gbk.
 */
#include "common/textfile.h"

#include "platform/gbk.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace tl::textfile {

namespace {

QString decodeWith(QStringConverter::Encoding enc, QByteArrayView bytes, bool* error = nullptr)
{
    // Stateless makes each call start fresh, so hasError afterwards reports only invalid sequences
    // met in this one pass.
    QStringDecoder dec(enc, QStringConverter::Flag::Stateless);
    QString s = dec.decode(bytes);
    if (error)
        *error = dec.hasError();
    return s;
}

} // namespace

QString decode(const QByteArray& bytes)
{
    const QByteArrayView v(bytes);
    if (v.startsWith("\xEF\xBB\xBF"))
        return decodeWith(QStringConverter::Utf8, v.sliced(3));
    if (v.startsWith("\xFF\xFE"))
        return decodeWith(QStringConverter::Utf16LE, v.sliced(2));
    if (v.startsWith("\xFE\xFF"))
        return decodeWith(QStringConverter::Utf16BE, v.sliced(2));
    bool error = false;
    // Any invalid UTF-8 sequence sends the whole original buffer, not the partial result, to the
    // GBK decoder; plain ASCII never fails and stays UTF-8.
    QString s = decodeWith(QStringConverter::Utf8, v, &error);
    if (!error)
        return s;
    return fromGbk(bytes);
}

QString read(const QString& path, bool* ok)
{
    if (ok)
        *ok = false;
    // A directory is refused here, before QFile is tried, with *ok left false.
    if (QFileInfo(path).isDir())
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return {};
    if (ok)
        *ok = true;
    return decode(bytes);
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        // For "a\r\nb\n" (n = 5) the CR at 1 ends "a", i steps over the LF, start becomes 3, the
        // LF at 4 ends "b", and start 5 equals n, so no empty line follows.
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QStringList readLines(const QString& path, bool* ok)
{
    return splitLines(read(path, ok));
}

bool writeAtomic(const QString& path, const QString& text)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

QByteArray toGbk(const QString& text, bool* ok)
{
    return platform::toGbk(text, ok);
}

QString fromGbk(const QByteArray& bytes)
{
    return platform::fromGbk(bytes);
}

} // namespace tl::textfile
