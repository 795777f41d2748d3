// The data side of the page "会员浏览": its grid columns, the search, the footer figures and the
// changes made to every member at once, as plain functions on a connection. A bulk change runs
// one statement in its own transaction and throws db::DbError (nothing changed) when it fails.
#pragma once

#include "common/jsonbody.h"
#include "store/db.h"
#include "store/tablemodel.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <optional>

namespace tl::members {

// The grid's columns in their order (卡号 ... 微信昵称); 可用积分 is computed.
QList<db::ModelColumn> memberColumns();
db::KeyedTableModel* makeMemberModel(db::Connection& conn, QObject* parent);

// Column numbers of the grid.
enum MemberCol {
    ColCard = 0, ColName, ColTel, ColEmail, ColAddr, ColBirthday, ColType, ColDiscount, ColBuyTimes, ColAddup,
    ColRemain, ColExchange, ColTotalRecharge, ColBalance, ColFromDate, ColEndDate, ColRemark, ColStatus,
    ColWxCard, ColWxNick, ColCount
};
// Columns whose title sorts (有效 asks first).
bool titleSorts(int column);

struct MemberFilter {
    QString where;   // empty: every member
    db::Params params;
};

// The search of "搜索": empty text, no filter; else the card number, when no card matches the
// phone, when no phone matches the name (that last one even when it matches nothing). Exact.
MemberFilter searchMembers(db::Connection& conn, const QString& text);

struct MemberFooter {
    qint64 count = 0;
    double buyTimes = 0, addup = 0, remain = 0, exchange = 0;
};
// The footer figures of the rows that pass the filter, from one aggregate.
MemberFooter memberFooter(db::Connection& conn, const MemberFilter& filter);

// Bulk changes; each returns the number of rows changed.
int toggleAllStatuses(db::Connection& conn);    // -1 -> 0, 0 -> -1, NULL -> 0
int zeroAllPoints(db::Connection& conn);        // addup and exchange 0
int setAllEndDates(db::Connection& conn, const QDate& endDate);
// Points into card balance at r points a yuan. r must be a whole number of at least 1, else
// nothing happens (nullopt). Each member with k = trunc((addup - exchange) / r) >= 1 gets
// exchange += k*r and balance += k; NULLs count as 0.
std::optional<int> pointsIntoBalance(db::Connection& conn, const QString& rText);

// The member list body of every member ("select * from member"); nullopt when there is none.
std::optional<QByteArray> memberListSnapshot(db::Connection& conn, const QString& shopId);

// After a bulk change: when the cloud is usable, the list read now is posted on a detached
// thread. Returns whether a post started. A read that fails sends nothing.
bool announceMemberList(db::Connection& conn, bool isOnline, const QString& shopId);

// The member record body of one card read back from the stored row; nullopt when it is gone.
std::optional<JsonBody> memberRecord(db::Connection& conn, const QString& shopId, const QString& cardId);
// Sends it on a detached thread when the cloud is usable; a read that fails sends nothing.
bool announceMember(db::Connection& conn, bool isOnline, const QString& shopId, const QString& cardId);

}  // namespace tl::members
