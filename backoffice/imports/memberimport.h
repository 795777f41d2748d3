// The member import of a worksheet, without its window: the mapping, its check, and the run over
// the rows in one transaction (a test of the first data row rolled back, or every row committed).
// The cloud hears of the imported members only after the commit (postImportedMembers).
#pragma once

#include "backoffice/imports/goodsimport.h"

#include <QDate>

namespace tl::bo::imports {

enum MemberField { Card, MemberName, Tel, Addr, Email, Discount, MemberType, Remark, Points, MemberFieldCount };

struct MemberImportOptions {
    std::array<FieldColumn, MemberFieldCount> fields;
    QDate enddate = QDate::currentDate().addDays(730);   // "有效日期:"
};

QString memberFieldKey(MemberField f);
QString memberFieldMessage(MemberField f);

// The first ticked field (the card number always) without a whole column number from 1: its
// message; empty when the mapping is complete.
QString checkMemberMapping(const MemberImportOptions& options);

struct MemberImportRun : ImportRun {
    QStringList cards;   // the cards stored, in sheet order (empty unless committed)
};

// Imports the data rows of `sheet` (first row: titles) on `conn` in one transaction. Rows whose
// card cell is empty or holds "合计" are skipped. On an existing card an empty ticked cell, and a
// discount that is no number, keep the stored value (logged); a new card takes the empty text and
// discount 100. A discount number the entry page would refuse refuses its row (logged). Any
// failure rolls back and logs card, row and column.
MemberImportRun importMembers(db::Connection& conn, const QList<QStringList>& sheet, const MemberImportOptions& options,
                              bool testOnly, const ImportCallbacks& callbacks = {});

// Posts the member record of each card as stored now (after the commit) to the cloud, detached;
// nothing when offline or without a shop id. Returns the number of posts started.
int postImportedMembers(db::Connection& conn, const QStringList& cards, bool isOnline, const QString& shopId);

}  // namespace tl::bo::imports
