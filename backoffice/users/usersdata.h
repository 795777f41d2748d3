// The writes of "系统用户" and "销售导购" as plain functions. Users are addressed by rowid (the
// table has no key); the full-rights guards are checked on the stored rows inside the write's
// transaction, so two back offices cannot together remove the last full-rights user.
#pragma once

#include "store/db.h"

#include <QDate>
#include <QHash>
#include <QString>

namespace tl::bo {

// Rights levels in the order of the level box.
QStringList rightsLevelTexts();

struct UserSaveResult {
    bool saved = false;
    QString warning;        // refused: why; saved: the after-save warning (no till user left), or empty
    qint64 rowid = -1;      // the row saved
    bool clearPasswords = false;   // the two password edits are to be emptied
};

// Saves a user: `rowid` -1 adds one. The name is trimmed and must be filled and not taken by
// another row (compared exactly, as the logins compare it); a typed password must match its
// confirmation and is stored hashed, an empty one leaves the stored password (a new user: none).
// The last full-rights user keeps level 2.
UserSaveResult saveUser(db::Connection& conn, qint64 rowid, const QString& name, const QString& pass,
                        const QString& pass2, int level);

// Deletes the user unless it is the only full-rights user (then the warning). Empty on success.
QString deleteUser(db::Connection& conn, qint64 rowid);

// Salespeople.
struct SalesSaveResult {
    bool saved = false;
    QString warning;
    qint64 salesId = -1;
};

// Saves a salesperson: `salesId` -1 adds one. Code and name are stored trimmed; an empty code
// does nothing; a code another salesperson has is refused.
SalesSaveResult saveSalesperson(db::Connection& conn, qint64 salesId, const QString& code, const QString& name);
void deleteSalesperson(db::Connection& conn, qint64 salesId);

// When the first salesperson's running total is NULL, every running total becomes the sum of its
// orders (0 without orders), in one transaction. True when it refilled. Throws db::DbError.
bool refillSalesTotals(db::Connection& conn);

// The sales of each salesperson between the two days (both included), by `sales_id`, in one
// grouped query over a range of the stored order dates. Throws db::DbError.
QHash<qint64, double> salesBetween(db::Connection& conn, const QDate& from, const QDate& to);

}  // namespace tl::bo
