// The one-time conversion of a "dat.db" whose text was stored as GBK bytes by the Windows versions
// into UTF-8 text. Every text column the older programs wrote is written back as UTF-8, value by
// value: bytes that are valid UTF-8 and read as GB2312 text that way (written by the current
// programs before the file was converted) are kept, any other value is read as GBK (the legacy
// reading), unless only its UTF-8 reading is text at all.
//
// The whole conversion, `utf8check` = 1 included, is one transaction: a process killed at any
// moment leaves the file exactly as it was, and the next start converts it once. A conversion that
// committed halfway would convert its own UTF-8 output again as if it were GBK.
#pragma once

#include "store/db.h"

#include <QString>
#include <functional>
#include <vector>

namespace tl::store::legacy {

struct Utf8Hooks {
    std::function<void(const QString& text)> step;       // the step label ("正在升级商品信息表...")
    std::function<void(const QString& text)> progress;   // the progress line ("升级数据：...")
    std::function<void(const char* point)> reached;      // named points (tests stop the process there)
};

struct Utf8Result {
    bool ok = true;          // false: rolled back, `utf8check` unset, the file unchanged
    bool converted = false;  // the file was converted now (false: `utf8check` was already 1)
    QString error;           // the database's reason in Chinese when not ok
};

// How one column reads best: true for the legacy (GBK) reading, false for the Unicode reading.
// Counts over every row the values that pass IsGB2312Text in each reading; the legacy reading wins
// only with the greater count, ties go to the Unicode reading. (The conversion itself decides value
// by value: a count over a mixed column would misread its minority.)
bool ChooseBetterReading(db::Connection& conn, const QString& table, const QString& column);

// Stored text bytes as each reading shows them.
QString legacyReading(const QByteArray& bytes);
QString unicodeReading(const QByteArray& bytes);

// Runs the conversion on `conn` (which nobody else uses meanwhile). Never throws.
Utf8Result convertToUtf8(db::Connection& conn, const Utf8Hooks& hooks = {});

// Every column the conversion reads as GBK (re-encoded or chosen), table by table in its order.
struct ConvertedTable {
    QString table;
    QStringList columns;
};
std::vector<ConvertedTable> convertedColumns();

// The table that keeps the member rows the conversion removes (empty or repeated card numbers).
inline constexpr const char* kMemberArchive = "member_utf8removed";

}  // namespace tl::store::legacy
