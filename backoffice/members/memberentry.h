// Making member cards in the back office: one card with its personal data, or a numbered run of
// blank cards. Plain functions on a connection that return the outcome, the message to show and
// the body to announce to the cloud once the cards are stored.
#pragma once

#include "common/discountrule.h"
#include "common/jsonbody.h"

#include <QDate>
#include <QString>

namespace tl::db { class Connection; }

namespace tl::members {

inline constexpr const char* kAddOneMemberPath = "/common/member/add_one_member";
inline constexpr const char* kAddMoreMemberPath = "/common/member/add_more_member";

// True when a member with the trimmed card number exists (an empty text: false).
bool CardExists(db::Connection& conn, const QString& cardText);

// Birthday as stored: month + "月" + day + "日" when both are given, else empty.
QString BirthdayText(const QString& month, const QString& day);

struct MemberCard {
    QString cardId, name, tel, addr, email, remark, mtype;
    QString month, day;        // birthday boxes
    QString discountText = QStringLiteral("100");
    QDate endDate;
    bool lunar = false;
    bool status = true;
};

enum class SaveOutcome { Saved, EmptyCard, BadDiscount, CardExists, Failed };

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::Failed;
    QString message;      // to show; empty for EmptyCard
    QString card;         // the trimmed card number
    JsonBody body;        // with Saved: the body of the add-one request
};

// Stores one card (card number trimmed; the other texts as typed) and builds its request body
// with `shopId`.
SaveResult SaveOneMember(db::Connection& conn, const MemberCard& card, const QString& shopId);

struct MemberRun {
    QString prefix = QStringLiteral("A");
    QString digitsText = QStringLiteral("5");
    QString startText = QStringLiteral("1");
    QString endText = QStringLiteral("90");
    QString discountText = QStringLiteral("100");
    QString remark, mtype;
    QDate endDate;
    bool status = true;
};

// Card number of a run: the prefix and the number zero-filled to (digits - prefix length).
QString RunCardNumber(const QString& prefix, int digits, qint64 number);

enum class RunOutcome { Made, BadNumbers, BadDiscount, CardExists, Failed };

struct RunResult {
    RunOutcome outcome = RunOutcome::Failed;
    QString message;
    int made = 0;
    QString card;      // the card that stopped the run
    JsonBody body;     // with Made: the body of the add-more request
};

// Makes the run from start to end (start = end: one card) in one transaction: a card that exists
// already or an insert that fails rolls back the whole run.
RunResult MakeMemberRun(db::Connection& conn, const MemberRun& run, const QString& shopId);

} // namespace tl::members
