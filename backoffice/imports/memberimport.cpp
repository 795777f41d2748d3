/*
 * Turns spreadsheet rows into member records through the same runImportRows loop as the goods
 * import. The member writer looks up each card, then updates the member or inserts a new one. It
 * refuses a row whose discount fails the shared rule, and it adds the points column to the stored
 * total. Written card numbers are collected and handed back only after a full run commits.
 * postImportedMembers then reads those committed rows and posts them to the cloud from one
 * detached thread.
 */
#include "backoffice/imports/memberimport.h"

#include "common/cloudops.h"
#include "common/cloudpost.h"
#include "common/discountrule.h"
#include "common/memberbody.h"
#include "common/numbers.h"

#include <memory>

namespace tl::bo::imports {

namespace {

// The fields as the dialog names them, for the log.
const char* const kMemberNames[MemberFieldCount] = {"会员卡号", "会员姓名", "会员电话", "会员地址", "会员邮箱",
                                                    "会员折扣", "会员类型", "备注信息", "会员积分"};
// The import.ini keys, indexed by MemberField like the other two tables.
const char* const kMemberKeys[MemberFieldCount] = {"mid", "mname", "tel", "addr", "email", "dis", "type", "remark", "addup"};
const char* const kMemberMessages[MemberFieldCount] = {
    "会员卡号对应列未填写！", "会员姓名对应列未填写！", "会员电话对应列未填写！", "会员地址对应列未填写！", "会员邮箱对应列未填写！",
    "会员折扣对应列未填写！", "会员类型对应列未填写！", "备注信息对应列未填写！", "会员积分对应列未填写！"};

}  // namespace

QString memberFieldKey(MemberField f) { return QString::fromLatin1(kMemberKeys[f]); }
QString memberFieldMessage(MemberField f) { return QString::fromUtf8(kMemberMessages[f]); }

QString checkMemberMapping(const MemberImportOptions& o)
{
    // The card field is passed as `always`, so its column must be valid even when unticked.
    return firstMappingGap(o.fields.data(), MemberFieldCount, Card, [](int f) { return memberFieldMessage(MemberField(f)); });
}

MemberImportRun importMembers(db::Connection& conn, const QList<QStringList>& sheet, const MemberImportOptions& o,
                              bool testOnly, const ImportCallbacks& cb)
{
    const auto on = [&](MemberField f) { return o.fields[f].on; };
    const QString enddate = o.enddate.toString(QStringLiteral("yyyy-MM-dd"));
    const QVariant null;
    // This collects every written card, including any from a run later rolled back, so it is
    // copied out only on success.
    QStringList cards;
    MemberImportRun run;
    // This assigns only the ImportRun part, leaving `cards` empty until the check below.
    static_cast<ImportRun&>(run) = runImportRows(conn, sheet, testOnly, cb, QStringLiteral("会员"), [&]() -> RowWriter {
        auto find = std::make_shared<db::Query>(conn, QStringLiteral("select aid from member where card_id=:c"));
        find->keepPrepared();
        // Each update resets fromdate to today and overwrites enddate with the option's date. The
        // points are added to the stored total, and a null adds 0.
        auto update = std::make_shared<db::Query>(conn, QStringLiteral(
            "update member set name=ifnull(:name,name),tel=ifnull(:tel,tel),addr=ifnull(:addr,addr),"
            "email=ifnull(:email,email),discount=ifnull(:discount,discount),mtype=ifnull(:mtype,mtype),"
            "remark=ifnull(:remark,remark),status=ifnull(:status,status),addup=ifnull(addup,0)+ifnull(:jifen,0),"
            "fromdate=date('now','localtime'),enddate=:enddate where card_id=:card_id"));
        update->keepPrepared();
        auto insert = std::make_shared<db::Query>(conn, QStringLiteral(
            "insert into member(card_id,name,tel,addr,email,addup,discount,mtype,enddate,fromdate,remark,status)"
            "values(:card_id,:name,:tel,:addr,:email,ifnull(:jifen,0),:discount,:mtype,:enddate,date('now','localtime'),"
            ":remark,:status)"));
        insert->keepPrepared();
        return [&, find, update, insert](const QStringList& cells, RowPosition& at) {
            const auto cell = [&](MemberField f) {
                at.column = o.fields[f].number();
                return cells.value(at.column - 1);
            };
            const QString card = at.key = cell(Card).trimmed();
            // Rows with an empty card or a card cell containing "合计" are skipped, neither logged
            // nor counted.
            if (card.isEmpty() || card.contains(QStringLiteral("合计")))
                return RowResult::Skipped;
            find->bind(QStringLiteral(":c"), card);
            find->open();
            const bool existing = !find->isEmpty();
            if (existing)
                cb.say(QStringLiteral("已有会员卡：") + card);
            // The ticked fields in the mapping's order. On an existing card an empty cell (and a
            // discount that is no number) stays null, so the stored value is kept.
            QVariant value[MemberFieldCount];
            // The card is read above and the points at bind time, so the loop covers only the
            // fields in between.
            for (int f = MemberName; f < MemberFieldCount; ++f) {
                if (!on(MemberField(f)) || f == Points)
                    continue;
                const QString raw = cell(MemberField(f));
                const QString t = raw.trimmed();
                bool isValue = !t.isEmpty();
                // Only the discount is parsed. When the cell yields no number on a new card, n
                // holds the default 100, which is the discount the new card stores.
                const double n = f == Discount ? num::StrToFloatDef(t, 100, &isValue) : 0;
                if (existing && !isValue) {
                    cb.say(keptCellLine(at, QString::fromUtf8(kMemberNames[f]), t));
                    continue;
                }
                // A refused row returns before any bind or exec, so nothing from it is written.
                // The log line gives the accepted discount as a whole number from 1 to 100.
                if (f == Discount && isValue && !members::ValidDiscount(n)) {
                    cb.say(QStringLiteral("会员卡“%1”未导入：第%2行第%3列折扣“%4”填写不正确，应为1到100的整数。")
                               .arg(card).arg(at.row).arg(at.column).arg(t));
                    return RowResult::Refused;
                }
                // The member type is stored untrimmed (raw); the other text fields are stored
                // trimmed.
                value[f] = f == Discount ? QVariant(int(n)) : QVariant(f == MemberType ? raw : t);
            }
            db::Query& q = existing ? *update : *insert;
            q.bind(QStringLiteral(":card_id"), card);
            q.bind(QStringLiteral(":name"), value[MemberName]);
            q.bind(QStringLiteral(":tel"), value[Tel]);
            q.bind(QStringLiteral(":addr"), value[Addr]);
            q.bind(QStringLiteral(":email"), value[Email]);
            q.bind(QStringLiteral(":discount"), value[Discount]);
            q.bind(QStringLiteral(":mtype"), value[MemberType]);
            q.bind(QStringLiteral(":remark"), value[Remark]);
            // Points are not kept on empty: an empty or non-numeric cell adds 0. Example: a stored
            // 20 with a cell of "15" becomes 35. When unticked, null adds nothing and a new card
            // starts at 0.
            q.bind(QStringLiteral(":jifen"), on(Points) ? QVariant(num::StrToFloatDef(cell(Points).trimmed(), 0)) : null);
            q.bind(QStringLiteral(":enddate"), enddate);
            q.bind(QStringLiteral(":status"), -1);
            q.exec();
            // Only written cards are recorded, in sheet order.
            cards << card;
            return RowResult::Written;
        };
    });
    if (run.ok && !testOnly)
        run.cards = cards;   // the cards stored, once committed
    return run;
}

int postImportedMembers(db::Connection& conn, const QStringList& cards, bool isOnline, const QString& shopId)
{
    // Returns 0 without reading anything when offline, without a shop id, or with no cards.
    if (!isOnline || shopId.isEmpty() || cards.isEmpty())
        return 0;
    // The bodies are read here, from the committed rows; one detached thread posts them in turn
    // (a large import must not start a thread per member).
    std::vector<JsonBody> bodies;
    bodies.reserve(cards.size());
    // Reads each card back as committed, so the body reflects the stored row after the update or
    // insert.
    db::Query q(conn, QStringLiteral("select * from member where card_id=:c"));
    q.keepPrepared();
    for (const QString& card : cards) {
        q.bind(QStringLiteral(":c"), card);
        q.open();
        // A card no longer present is left out, which makes the returned count smaller than
        // cards.size().
        if (!q.isEmpty())
            bodies.push_back(members::MemberRecordBody(shopId, card, [&q](const QString& column) { return q.value(column); }));
    }
    // The count is taken before `bodies` is moved into the thread.
    const int count = int(bodies.size());
    // All posts run in turn on one detached thread. If that thread cannot be started, nothing is
    // posted and 0 is returned.
    if (!cloud::RunDetached([bodies = std::move(bodies)] {
            for (const JsonBody& body : bodies)
                cloud::PostApi(QString::fromLatin1(members::kMemberUpdatePath), body);
        }))
        return 0;
    return count;
}

}  // namespace tl::bo::imports
