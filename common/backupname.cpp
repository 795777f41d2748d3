/*
 * Builds the shop's cloud backup object name from a shop id and branch digits, returning an empty
 * string whenever either part has a character outside its allowed set.
 */
#include "common/backupname.h"

namespace tl::cloud {

namespace {

bool isIdChar(QChar c)
{
    // Compared as UTF-16 code units, so any non-ASCII letter or digit fails.
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
}

} // namespace

QString BackupObjectName(const QString& shopId, const QString& fendian)
{
    if (shopId.isEmpty() || shopId.size() > 64)
        return {};
    for (QChar c : shopId)
        if (!isIdChar(c))
            return {};
    for (QChar c : fendian)
        if (c.unicode() < '0' || c.unicode() > '9')
            return {};
    return shopId + fendian.rightJustified(3, QLatin1Char('0')) + QStringLiteral(".db");
}

} // namespace tl::cloud
