#include "common/pinyin.h"

#include <QSysInfo>

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace {

constexpr char16_t kFirstIdeograph = 0x4E00;
constexpr char16_t kLastIdeograph = 0x9FA5;
constexpr int kSlots = 3;

constexpr char kTable[] =
#include "common/pinyin_table.inc"
    ;
constexpr int kTableSize = int(sizeof(kTable)) - 1;
static_assert(kTableSize == (kLastIdeograph - kFirstIdeograph + 1) * kSlots);

bool isIdeograph(char16_t u)
{
    return u >= kFirstIdeograph && u <= kLastIdeograph;
}

const char* slotsOf(char16_t u)
{
    return kTable + (u - kFirstIdeograph) * kSlots;
}

} // namespace

QString PinyinInitials(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        out.append(isIdeograph(u) ? QChar(char16_t(slotsOf(u)[0])) : c);
    }
    return out;
}

QString PinyinOfChar(QChar c, bool firstOnly)
{
    const char16_t u = c.unicode();
    if (!isIdeograph(u))
        return QString(c);
    const char* s = slotsOf(u);
    if (firstOnly)
        return QString(QChar(char16_t(s[0])));
    QString out;
    for (int i = 0; i < kSlots; ++i)
        if (s[i] != ' ')
            out.append(QChar(char16_t(s[i])));
    return out;
}

QString PinyinLookup(int index)
{
    if (index < 0 || index >= kTableSize)
        return QString();
    return QString(QChar(char16_t(kTable[index])));
}

bool IsGB2312Text(const QString& text)
{
    if (text.isEmpty())
        return true;

    // Converting the raw UTF-16 units (not a UTF-8 copy) makes a lone surrogate an
    // encoding error instead of a replacement character.
    iconv_t cd = iconv_open("GBK", QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE");
    if (cd == iconv_t(-1))
        return false;
    // Every BMP character takes at most two bytes in GBK.
    std::vector<char> gbk(size_t(text.size()) * 2 + 4);
    char* in = reinterpret_cast<char*>(const_cast<QChar*>(text.constData()));
    size_t inLeft = size_t(text.size()) * sizeof(QChar);
    char* out = gbk.data();
    size_t outLeft = gbk.size();
    const size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
    iconv_close(cd);
    if (rc == size_t(-1) || inLeft != 0)
        return false; // a character GBK cannot encode

    const auto* bytes = reinterpret_cast<const unsigned char*>(gbk.data());
    const size_t n = gbk.size() - outLeft;
    for (size_t i = 0; i < n;) {
        const unsigned b1 = bytes[i];
        if (b1 < 0x81 || b1 == 0xFF) { // single byte
            ++i;
            continue;
        }
        if (i + 1 >= n)
            return false;
        const unsigned b2 = bytes[i + 1];
        const unsigned code = b1 * 256 + b2;
        // GBK also places its own additions under lead bytes 0xB0..0xD7 with second bytes
        // 0x40..0xA0; only second bytes 0xA1..0xFE are GB2312 characters.
        if (code < 0xB0A1 || code > 0xD7F9 || b2 < 0xA1 || b2 > 0xFE)
            return false;
        i += 2;
    }
    return true;
}
