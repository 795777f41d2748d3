/*
 * Stores member cards in the member table and, on success, fills the JsonBody to send to the
 * cloud. SaveOneMember writes one card with its personal fields. MakeMemberRun builds numbered
 * cards with RunCardNumber and writes them all in one transaction, reusing two prepared queries.
 * Both reject a bad discount before touching the database, and both check that the card number is
 * free before inserting. When an insert fails, SaveOneMember checks again through cardTaken, so a
 * card stored in the meantime is reported as taken rather than as a failure.
 */
#include "backoffice/members/memberentry.h"

#include "store/db.h"

#include <sqlite3.h>

namespace tl::members {

using db::DbError;
using db::Query;

namespace {

const QString kDay = QStringLiteral("yyyy-MM-dd");

QString saveError(const QString& card) { return QStringLiteral("保存\"%1\"出错！").arg(card); }

// A failed insert is a taken card only when the card is there now (another program saved it
// between the check and the insert); a trigger, NOT NULL or CHECK failure is a save error.
bool cardTaken(db::Connection& conn, const DbError& e, const QString& card)
{
    // Only a constraint failure can mean a duplicate card; any other primary code is reported as a
    // plain save failure.
    if (e.primaryCode() != SQLITE_CONSTRAINT)
        return false;
    // The second check can fail too; its error is swallowed here, so it turns into Failed and is
    // not thrown out of SaveOneMember's catch handler.
    try {
        return CardExists(conn, card);
    } catch (const DbError&) {
        return false;
    }
}

} // namespace

bool CardExists(db::Connection& conn, const QString& cardText)
{
    // Trimmed, so " A001 " finds A001. An empty or all-blank text returns false without running a
    // query.
    const QString card = cardText.trimmed();
    if (card.isEmpty())
        return false;
    Query q(conn, QStringLiteral("select 1 from member where card_id=:card limit 1"));
    q.bind(QStringLiteral("card"), card);
    q.open();
    return !q.isEmpty();
}

QString BirthdayText(const QString& month, const QString& day)
{
    if (month.isEmpty() || day.isEmpty())
        return {};
    // Month "3" and day "15" give "3月15日"; a missing month or day stores an empty birthday.
    return month + QStringLiteral("月") + day + QStringLiteral("日");
}

SaveResult SaveOneMember(db::Connection& conn, const MemberCard& c, const QString& shopId)
{
    SaveResult r;
    r.card = c.cardId.trimmed();
    if (r.card.isEmpty()) {
        r.outcome = SaveOutcome::EmptyCard;
        return r;
    }
    int discount = 100;
    // A discount that ParseDiscount rejects stops the save here, so no row is written and no body
    // is built.
    if (!ParseDiscount(c.discountText, &discount)) {
        r.outcome = SaveOutcome::BadDiscount;
        r.message = QString::fromUtf8(kBadDiscountText);
        return r;
    }
    const QString birthday = BirthdayText(c.month, c.day);
    try {
        // The usual duplicate is caught here with the plain message; the catch below covers a card
        // inserted between this check and the insert.
        if (CardExists(conn, r.card)) {
            r.outcome = SaveOutcome::CardExists;
            r.message = QStringLiteral("此会员卡编号已存在！");
            return r;
        }
        Query q(conn);
        // fromdate is the local date at insert time and exchange starts at 0. Lunar and status
        // store true as -1 and false as 0, which is the form the sheet's grid reads (lunar -1
        // turns the birthday blue).
        db::ExecQuerySQL(q,
                         QStringLiteral("insert into member(card_id,fromdate,enddate,discount,name,tel,birthday,lunar,addr,"
                                        "email,remark,mtype,exchange,status)values(:card_id,date('now','localtime'),"
                                        ":enddate,:discount,:name,:tel,:birthday,:lunar,:addr,:email,:remark,:mtype,0,:status)"),
                         {{QStringLiteral("card_id"), r.card},
                          {QStringLiteral("enddate"), c.endDate.toString(kDay)},
                          {QStringLiteral("discount"), discount},
                          {QStringLiteral("name"), c.name},
                          {QStringLiteral("tel"), c.tel},
                          {QStringLiteral("birthday"), birthday},
                          {QStringLiteral("lunar"), c.lunar ? -1 : 0},
                          {QStringLiteral("addr"), c.addr},
                          {QStringLiteral("email"), c.email},
                          {QStringLiteral("remark"), c.remark},
                          {QStringLiteral("mtype"), c.mtype},
                          {QStringLiteral("status"), c.status ? -1 : 0}});
    } catch (const DbError& e) {
        // A card that shows up when checked again after a constraint failure is reported as taken;
        // every other failure gets the save error naming the card.
        r.outcome = cardTaken(conn, e, r.card) ? SaveOutcome::CardExists : SaveOutcome::Failed;
        r.message = r.outcome == SaveOutcome::CardExists ? QStringLiteral("此会员卡编号已存在！") : saveError(r.card);
        return r;
    }
    r.outcome = SaveOutcome::Saved;
    r.message = QStringLiteral("会员卡资料录入保存成功");
    // The body trims every text, while the stored row keeps the texts as typed apart from the card
    // number; enddate gets a midnight time appended, as yyyy-MM-dd 00:00:00.
    r.body.add(QStringLiteral("shopid"), shopId)
        .add(QStringLiteral("card_id"), r.card)
        .add(QStringLiteral("name"), c.name.trimmed())
        .add(QStringLiteral("tel"), c.tel.trimmed())
        .add(QStringLiteral("email"), c.email.trimmed())
        .add(QStringLiteral("addr"), c.addr.trimmed())
        .add(QStringLiteral("birthday"), birthday)
        .addYesNo(QStringLiteral("lunar"), c.lunar)
        .add(QStringLiteral("mtype"), c.mtype.trimmed())
        .add(QStringLiteral("discount"), discount)
        .add(QStringLiteral("enddate"), c.endDate.toString(kDay) + QStringLiteral(" 00:00:00"))
        .add(QStringLiteral("remark"), c.remark.trimmed())
        .addYesNo(QStringLiteral("status"), c.status);
    return r;
}

QString RunCardNumber(const QString& prefix, int digits, qint64 number)
{
    // Prefix "A", 5 digits and number 7 give width 4 and "A0007". A width of 0 or less means no
    // padding, and a number wider than the width is not cut: 12345 gives "A12345".
    const int width = digits - int(prefix.size());
    return prefix + QStringLiteral("%1").arg(number, width > 0 ? width : 0, 10, QLatin1Char('0'));
}

RunResult MakeMemberRun(db::Connection& conn, const MemberRun& run, const QString& shopId)
{
    RunResult r;
    bool okStart = false, okEnd = false;
    const qint64 start = run.startText.trimmed().toLongLong(&okStart);
    const qint64 end = run.endText.trimmed().toLongLong(&okEnd);
    // Both ends must be whole numbers with start no greater than end; start equal to end makes one
    // card.
    if (!okStart || !okEnd || start > end) {
        r.outcome = RunOutcome::BadNumbers;
        r.message = QStringLiteral("填写不正确，请重新填写。");
        return r;
    }
    int discount = 100;
    if (!ParseDiscount(run.discountText, &discount)) {
        r.outcome = RunOutcome::BadDiscount;
        r.message = QString::fromUtf8(kBadDiscountText);
        return r;
    }
    // A digits text that is not a number gives 0, so the card numbers are not zero-filled.
    const int digits = run.digitsText.trimmed().toInt();
    const QString endDate = run.endDate.toString(kDay);
    try {
        db::Transaction tx(conn);
        Query exists(conn, QStringLiteral("select 1 from member where card_id=:card limit 1"));
        Query insert(conn, QStringLiteral("insert into member(card_id,fromdate,enddate,discount,remark,mtype,exchange,status)"
                                          "values(:card_id,date('now','localtime'),:enddate,:discount,:remark,:mtype,0,:status)"));
        // Compiled once for the whole run.
        exists.keepPrepared();
        insert.keepPrepared();
        // The fields shared by every card are bound once; only card_id is rebound for each number.
        insert.bind(QStringLiteral("enddate"), endDate)
            .bind(QStringLiteral("discount"), discount)
            .bind(QStringLiteral("remark"), run.remark)
            .bind(QStringLiteral("mtype"), run.mtype)
            .bind(QStringLiteral("status"), run.status ? -1 : 0);
        // Runs end - start + 1 times; with the defaults (prefix A, 5 digits, 1 to 90) it makes
        // A0001 to A0090.
        for (qint64 n = start; n <= end; ++n) {
            r.card = RunCardNumber(run.prefix, digits, n);
            exists.bind(QStringLiteral("card"), r.card);
            exists.open();
            if (!exists.isEmpty()) {
                r.outcome = RunOutcome::CardExists;
                r.message = QStringLiteral("编号重复，请重新设置");
                // made is reset because the rows inserted so far are not committed.
                r.made = 0;
                return r;   // the transaction rolls back
            }
            insert.bind(QStringLiteral("card_id"), r.card);
            insert.exec();
            ++r.made;
        }
        tx.commit();
    } catch (const DbError&) {
        // r.card still holds the number being checked or inserted when the error came, so the
        // message names it.
        r.outcome = RunOutcome::Failed;
        r.message = saveError(r.card);
        r.made = 0;
        return r;
    }
    // Cleared on success, since card only names the card that stopped a run.
    r.card.clear();
    r.outcome = RunOutcome::Made;
    r.message = QStringLiteral("成功批量录入");
    // The body carries the range and the digits text rather than each card number.
    r.body.add(QStringLiteral("shopid"), shopId)
        .add(QStringLiteral("preStr"), run.prefix.trimmed())
        .add(QStringLiteral("i_start"), start)
        .add(QStringLiteral("i_end"), end)
        .add(QStringLiteral("length"), run.digitsText.trimmed())
        .add(QStringLiteral("mtype"), run.mtype.trimmed())
        .add(QStringLiteral("discount"), discount)
        .add(QStringLiteral("enddate"), endDate)
        .add(QStringLiteral("remark"), run.remark.trimmed())
        .addYesNo(QStringLiteral("status"), run.status);
    return r;
}

} // namespace tl::members
