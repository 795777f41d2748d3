// Brings a "dat.db" of any earlier shape to today's schema. Every step tests for what it adds, so
// the upgrade runs at every start; markers keep the one-time steps from repeating. A step that adds
// a column and fills it, and the member rebuild, each run in one transaction with their presence
// test inside: a process killed at any moment leaves a file that the next start finishes.
#pragma once

#include "store/db.h"

#include <QString>
#include <functional>

namespace tl::store {

struct UpgradeHooks {
    // Step U's one-time text conversion when `utf8check` is not 1 (a call point for now).
    std::function<void(db::Connection&)> convertText;
    // Called after each named point of the upgrade (tests stop the process there).
    std::function<void(const char* point)> reached;
};

struct UpgradeResult {
    bool ok = true;        // false: a column addition failed; the rest did not run
    bool busy = false;     // not ok because another program holds the file (its lock outlasted the
                           // connection's busy time-out): run the upgrade again once it is free
    QString error;         // the database's message then
};

// Column presence by name, compared case-insensitively as SQLite compares names.
bool hasColumn(db::Connection& conn, const QString& table, const QString& column);
// Adds the column with `statement` when missing. Throws db::DbError.
void addColumn(db::Connection& conn, const QString& table, const QString& column, const QString& statement);

// Steps A, B, C1–C11, U, M and I in this order, then the read indexes. A step whose failure is
// otherwise ignored stops the upgrade when the file is busy: a later run finds what is done.
UpgradeResult updateDatabase(db::Connection& conn, const UpgradeHooks& hooks = {});

// The member probes of the start-up: the WeChat columns and `openid` when missing. Throws.
void memberProbes(db::Connection& conn);

}  // namespace tl::store
