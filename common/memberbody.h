// The two member sync bodies of both programs: one member ("/common/member/update") and the whole
// member list ("/common/member/batch_add_member2"). Every value is the stored column as text:
// numbers in the general format, dates "yyyy-MM-dd" with " hh:mm:ss" only when not midnight,
// NULL as "". The caller reads the row; the encoder asks it for each column by name.
#pragma once

#include "common/jsonbody.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace tl::members {

inline constexpr const char* kMemberUpdatePath = "/common/member/update";
inline constexpr const char* kMemberBatchPath = "/common/member/batch_add_member2";

// A stored member column by its (lower-case) name.
using MemberColumn = std::function<QVariant(const QString& column)>;

// One stored value as the bodies write it. `column` decides the date form (fromdate, enddate).
QString MemberValueText(const QString& column, const QVariant& value);

// One member of the list: name, card_id, addup, tel, email, addr, birthday, lunar, mtype,
// discount, enddate, remark, status, buy_times, exchange, totalrecharge, balance.
JsonBody MemberRow(const MemberColumn& value);

// The member record body: shopid, card_id (as given, trimmed), then the stored name, tel, email,
// addr, birthday, lunar, mtype, discount, buy_times, exchange, addup, fromdate, enddate, remark,
// status.
JsonBody MemberRecordBody(const QString& shopId, const QString& cardId, const MemberColumn& value);

// The keys of a member row in their order (also the columns a reader selects for addRow).
const QStringList& MemberRowKeys();

// The member list body, written row by row: {"shopid":...,"rows":[row,row,...]}.
class MemberListBody {
public:
    explicit MemberListBody(const QString& shopId);
    void addRow(const MemberColumn& value);
    // One stored value as a reader of a large list hands it over: NULL, a real, or the stored
    // text (or integer) as UTF-8.
    struct Cell {
        enum Kind { Null, Real, Bytes } kind = Null;
        double real = 0;
        QByteArray bytes;
    };
    // The same row from its cells in the order of MemberRowKeys(), written without a detour
    // through QString for plain texts (every member in one pass).
    void addRow(const std::function<Cell(int index)>& cell);
    int rows() const { return m_rows; }
    QByteArray finish() const;   // the whole text; may be called more than once

private:
    QByteArray m_text;
    int m_rows = 0;
};

}  // namespace tl::members
