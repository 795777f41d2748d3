#include "common/textfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>

namespace tl::textfile {

namespace {

// Converts with iconv; on an input sequence the target cannot take (or that is invalid), appends
// `replacement`, skips `skip(byte)` input bytes and counts a failure.
QByteArray iconvConvert(const char* to, const char* from, const QByteArray& in,
                        const QByteArray& replacement, int (*skip)(unsigned char), int* failures)
{
    QByteArray out;
    *failures = 0;
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) {
        *failures = 1;
        return out;
    }
    out.reserve(in.size() * 2 + 8);
    char* inPtr = const_cast<char*>(in.constData());
    size_t inLeft = size_t(in.size());
    char buf[4096];
    while (inLeft > 0) {
        char* outPtr = buf;
        size_t outLeft = sizeof buf;
        const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        const int err = errno;
        out.append(buf, qsizetype(outPtr - buf));
        if (rc != size_t(-1))
            continue;
        if (err == E2BIG)
            continue;
        ++*failures;
        out.append(replacement);
        if (err == EINVAL) { // incomplete sequence at the end of the input
            break;
        }
        const size_t n = std::min(inLeft, size_t(skip(static_cast<unsigned char>(*inPtr))));
        inPtr += n;
        inLeft -= n;
    }
    char* outPtr = buf;
    size_t outLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buf, qsizetype(outPtr - buf));
    iconv_close(cd);
    return out;
}

int skipOneByte(unsigned char)
{
    return 1;
}

int utf8SequenceLength(unsigned char lead)
{
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return 4;
}

QString decodeWith(QStringConverter::Encoding enc, QByteArrayView bytes, bool* error = nullptr)
{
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
    QString s = decodeWith(QStringConverter::Utf8, v, &error);
    if (!error)
        return s;
    return fromGbk(bytes);
}

QString read(const QString& path, bool* ok)
{
    if (ok)
        *ok = false;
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
    int failures = 0;
    const QByteArray out =
        iconvConvert("GBK", "UTF-8", text.toUtf8(), QByteArray("?"), utf8SequenceLength, &failures);
    if (ok)
        *ok = failures == 0;
    return out;
}

QString fromGbk(const QByteArray& bytes)
{
    int failures = 0;
    const QByteArray utf8 =
        iconvConvert("UTF-8", "GBK", bytes, QByteArray("\xEF\xBF\xBD"), skipOneByte, &failures);
    return QString::fromUtf8(utf8);
}

} // namespace tl::textfile
