/*
 * Converts between GBK and UTF-8 with glibc iconv, filling a 4 KiB output buffer at a time and
 * replacing and counting each sequence that cannot be converted. toGbk feeds the UTF-8 of a
 * QString and skips a whole UTF-8 character per failure; fromGbk skips one byte per failure and
 * turns the UTF-8 result into a QString.
 */
#include "platform/gbk.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace tl::platform {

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
        // iconv advances inPtr and outPtr itself; whatever it produced before stopping is appended
        // before the error is examined.
        const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        const int err = errno;
        out.append(buf, qsizetype(outPtr - buf));
        if (rc != size_t(-1))
            continue;
        // E2BIG only means the buffer filled; the next pass starts with an empty buffer and goes
        // on.
        if (err == E2BIG)
            continue;
        ++*failures;
        out.append(replacement);
        if (err == EINVAL) { // incomplete sequence at the end of the input
            break;
        }
        // In toGbk the lead byte gives its UTF-8 length, e.g. 0xE2 gives 3, so one "?" replaces
        // the whole character; min keeps the skip within the input left.
        const size_t n = std::min(inLeft, size_t(skip(static_cast<unsigned char>(*inPtr))));
        inPtr += n;
        inLeft -= n;
    }
    char* outPtr = buf;
    size_t outLeft = sizeof buf;
    // The call with null input writes any closing shift sequence into the buffer and resets the
    // converter.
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
    // ASCII and stray continuation bytes both count as one byte.
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return 4;
}

} // namespace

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

}  // namespace tl::platform
