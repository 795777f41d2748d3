// Writes a "dat.db" as an older version of the programs left it: the base tables of the first
// version plus what any chosen set of the upgrade's steps had added, keyed with the legacy or the
// current key, with rows in every table (goods sharing a bar code, stock movements, purchase and
// order lines without goods ids, members with WeChat values, repeated cards on request).
// Used by the tests, the benchmarks and the command tools/makeoldshape.
#pragma once

#include <QString>

namespace tl::tools {

enum Step : unsigned {
    StepA = 1,        // order and shop columns, extra tables, marker `checkdate`
    StepB = 2,        // `services` and its index
    StepC = 4,        // C1–C11 with marker `checkfield`
    StepU = 8,        // `utf8check` = 1
    StepM = 16,       // member rebuild done (`membertemp2` holds the old table)
    StepI = 32,       // unique card index
    Probes = 64,      // WeChat columns and `openid` on `member`
    AllSteps = 127,
};

struct OldShapeOptions {
    unsigned done = 0;          // the steps the file has already been through
    bool legacyKey = true;      // keyed with the legacy key (else the current key)
    int goods = 12;             // rows of goods (every second pair shares a bar code)
    int orders = 10;            // orders, each with three lines
    int members = 6;
    int movements = 8;          // stock movements and purchase lines each
    bool repeatedCards = false; // two members share a card number
    QString shopName = QStringLiteral("老店");
};

// Creates `path` (which must not exist) with the key settings in force. Throws db::DbError.
void writeOldShape(const QString& path, const OldShapeOptions& options);

// Parses a list such as "A,B,C" or "all" or "none" into steps; false on an unknown name.
bool parseSteps(const QString& list, unsigned* steps);

}  // namespace tl::tools
