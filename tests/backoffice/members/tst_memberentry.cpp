// Making member cards: single saves (stored row and exact request body, or the refusal), numbered
// runs in one transaction, and the announcement to the cloud only when it is usable.
#include "backoffice/members/memberentry.h"
#include "common/cloudpost.h"
#include "store/db.h"
#include "tests/support/fakecloud.h"
#include "tests/support/programfolder.h"

#include <QtTest>

using namespace tl;
using namespace tl::members;

// Each test function, and each data row, starts from a fresh program folder and connection made in
// init. Two cards already exist there, so refusals and collisions can be checked against them.
class TestMemberEntry : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    db::Connection conn;

    // Returns the card_id of every member row ordered by aid. The tests read this as insertion
    // order, so mid(2) drops the two rows seeded by init, and comparing against an earlier
    // snapshot shows that a refused save added nothing.
    QStringList cards()
    {
        db::Query q(conn);
        db::OpenQuerySQL(q, QStringLiteral("select card_id from member order by aid"));
        QStringList out;
        for (; !q.eof(); q.next())
            out << q.text("card_id");
        return out;
    }
    // Runs one statement and ignores any result. It is used for seeding and for the trigger that
    // makes one card of a run fail.
    void exec(const QString& sql)
    {
        db::Query q(conn);
        db::ExecQuerySQL(q, sql);
    }

private slots:
    void init();
    void cleanup();
    void saveOne_data();
    void saveOne();
    void refusedInsertIsASaveError_data();
    void refusedInsertIsASaveError();
    void run_data();
    void run();
    void postsOnlyWhenTheCloudIsUsable();
};

// Runs before every test and every data row, so rows never see each other's cards.
void TestMemberEntry::init()
{
    folder = std::make_unique<test::ProgramFolder>();
    conn.open(folder->dbPath(), folder->currentKey());
    // " TAKEN" in saveOne_data matches this row once trimmed. A0003 makes the run A 1..3 collide
    // at its third card, which shows that the first two cards are not kept either.
    exec(QStringLiteral("insert into member(card_id) values('TAKEN'),('A0003')"));
}

void TestMemberEntry::cleanup()
{
    // The connection is closed before the folder that holds its database file is removed.
    conn.close();
    folder.reset();
}

// Each row gives the typed fields and the expected outcome and message. For a save, it also gives
// the stored discount|birthday|lunar and the exact UTF-8 body. Refused rows leave stored and body
// empty.
void TestMemberEntry::saveOne_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("day");
    QTest::addColumn<bool>("lunar");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stored"); // discount|birthday|lunar of the new row
    QTest::addColumn<QByteArray>("body");
    // In the expected body, the card " V001 " is sent as "V001" and the tel "138 " as "138". The
    // inner space of "路 1" and "备 注" is kept. Lunar true becomes "-1", month 3 with day 15 becomes
    // "3月15日", and the end date carries a 00:00:00 time.
    const QByteArray b85 = R"({"shopid":"S1","card_id":"V001","name":"张三","tel":"138","email":"a@b.c","addr":"路 1","birthday":"3月15日","lunar":"-1","mtype":"金卡","discount":"85","enddate":"2028-12-13 00:00:00","remark":"备 注","status":"-1"})";
    QTest::newRow("85, lunar") << " V001 " << "85" << "3" << "15" << true << int(SaveOutcome::Saved)
                               << "会员卡资料录入保存成功" << "85|3月15日|-1" << b85;
    // An empty discount is stored and sent as 100. A month without a day gives an empty birthday,
    // and lunar false is "0".
    QTest::newRow("empty discount, month only")
        << "V002" << "" << "3" << "" << false << int(SaveOutcome::Saved) << "会员卡资料录入保存成功" << "100||0"
        << QByteArray(R"({"shopid":"S1","card_id":"V002","name":"张三","tel":"138","email":"a@b.c","addr":"路 1","birthday":"","lunar":"0","mtype":"金卡","discount":"100","enddate":"2028-12-13 00:00:00","remark":"备 注","status":"-1"})");
    // A card of spaces only is EmptyCard, with an empty message and nothing stored.
    QTest::newRow("empty card") << "  " << "85" << "" << "" << false << int(SaveOutcome::EmptyCard) << "" << "" << QByteArray();
    QTest::newRow("taken card") << " TAKEN" << "85" << "" << "" << false << int(SaveOutcome::CardExists)
                                << "此会员卡编号已存在！" << "" << QByteArray();
    // Both 0 and 150 are refused with the same message, while 85 and an empty field are accepted.
    QTest::newRow("discount 0") << "V003" << "0" << "" << "" << false << int(SaveOutcome::BadDiscount) << "折扣填写不正确"
                                << "" << QByteArray();
    QTest::newRow("discount 150") << "V003" << "150" << "" << "" << false << int(SaveOutcome::BadDiscount)
                                  << "折扣填写不正确" << "" << QByteArray();
}

void TestMemberEntry::saveOne()
{
    QFETCH(QString, card);
    QFETCH(QString, discount);
    QFETCH(QString, month);
    QFETCH(QString, day);
    QFETCH(bool, lunar);
    QFETCH(int, outcome);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    QFETCH(QByteArray, body);
    MemberCard c;
    c.cardId = card;
    c.name = QStringLiteral("张三");
    c.tel = QStringLiteral("138 ");
    c.addr = QStringLiteral("路 1");
    c.email = QStringLiteral("a@b.c");
    c.remark = QStringLiteral("备 注");
    c.mtype = QStringLiteral("金卡");
    c.month = month;
    c.day = day;
    c.lunar = lunar;
    c.discountText = discount;
    c.endDate = QDate(2028, 12, 13);
    // The snapshot is taken before the call so a refusal can be shown to leave the table as it
    // was.
    const QStringList before = cards();
    const SaveResult r = SaveOneMember(conn, c, QStringLiteral("S1"));
    QCOMPARE(int(r.outcome), outcome);
    QCOMPARE(r.message, message);
    if (r.outcome != SaveOutcome::Saved) {
        QCOMPARE(cards(), before);
        return;
    }
    QCOMPARE(r.body.toUtf8(), body);
    db::Query q(conn);
    // Looking up by the trimmed card proves the stored card_id was trimmed too.
    db::OpenQuerySQL(q, QStringLiteral("select * from member where card_id=:c"), {{"c", card.trimmed()}});
    QCOMPARE(q.rowCount(), 1);
    QCOMPARE(QStringList({q.text("discount"), q.text("birthday"), q.text("lunar")}).join('|'), stored);
    // The stored end date has no time part, unlike the "enddate" in the body.
    QCOMPARE(q.text("enddate"), QStringLiteral("2028-12-13"));
    // fromdate is the day of the save, so this row only holds if the test doesn't cross midnight.
    QCOMPARE(q.text("fromdate"), QDate::currentDate().toString("yyyy-MM-dd"));
    QCOMPARE(q.text("tel"), QStringLiteral("138 "));   // stored as typed, sent trimmed
    // A new card is stored with status -1 and exchange 0.
    QCOMPARE(q.integer("status"), qint64(-1));
    QCOMPARE(q.integer("exchange"), qint64(0));
}

// The insert itself fails for a reason other than a taken card: the message names the card and
// says the save failed; nothing is stored.
void TestMemberEntry::refusedInsertIsASaveError_data()
{
    // The setup is a script for execScript and may hold several statements. Each script installs a
    // trigger so the failure happens inside the insert on member.
    QTest::addColumn<QString>("setup");
    // Three ways the insert fails: an explicit abort, a NOT NULL violation in a side table, and a
    // CHECK violation there.
    QTest::newRow("trigger") << "create trigger refuse before insert on member begin select raise(abort,'no'); end";
    QTest::newRow("NOT NULL") << "create table side(x not null);"
                                 "create trigger refuse before insert on member begin insert into side values(null); end";
    QTest::newRow("CHECK") << "create table side(x check(x>0));"
                              "create trigger refuse before insert on member begin insert into side values(0); end";
}

void TestMemberEntry::refusedInsertIsASaveError()
{
    QFETCH(QString, setup);
    conn.execScript(setup);
    MemberCard c;
    // The card carries spaces, but the expected message names it trimmed as "V9".
    c.cardId = QStringLiteral(" V9 ");
    c.discountText = QStringLiteral("100");
    c.endDate = QDate(2028, 1, 1);
    const SaveResult r = SaveOneMember(conn, c, QStringLiteral("S1"));
    QCOMPARE(int(r.outcome), int(SaveOutcome::Failed));
    QCOMPARE(r.message, QStringLiteral("保存\"V9\"出错！"));
    // Only the two rows seeded by init remain.
    QCOMPARE(cards(), (QStringList{"TAKEN", "A0003"}));
}

void TestMemberEntry::run_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("trap");   // a trigger refuses card "B0002"
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("made");
    // A card is the prefix plus the number zero-padded to the given total length: "A" with 5 gives
    // "A0001".
    QTest::newRow("A/5 1-2") << "A" << "5" << "1" << "2" << false << int(RunOutcome::Made) << "成功批量录入"
                             << QStringList{"A0001", "A0002"};
    QTest::newRow("AB/5") << "AB" << "5" << "7" << "8" << false << int(RunOutcome::Made) << "成功批量录入"
                          << QStringList{"AB007", "AB008"};
    QTest::newRow("ABCD/4") << "ABCD" << "4" << "1" << "2" << false << int(RunOutcome::Made) << "成功批量录入"
                            << QStringList{"ABCD1", "ABCD2"};
    // A number wider than the padding is neither padded nor cut. With "C" and 4, the cards are
    // C999, C1000 and C1001.
    QTest::newRow("past the digits") << "C" << "4" << "999" << "1001" << false << int(RunOutcome::Made) << "成功批量录入"
                                     << QStringList{"C999", "C1000", "C1001"};
    QTest::newRow("5 to 5") << "D" << "5" << "5" << "5" << false << int(RunOutcome::Made) << "成功批量录入"
                            << QStringList{"D0005"};
    // A start above the end, and a start that is not a number, are both BadNumbers, and no card is
    // made.
    QTest::newRow("6 to 5") << "D" << "5" << "6" << "5" << false << int(RunOutcome::BadNumbers)
                            << "填写不正确，请重新填写。" << QStringList{};
    QTest::newRow("x") << "D" << "5" << "x" << "5" << false << int(RunOutcome::BadNumbers) << "填写不正确，请重新填写。"
                       << QStringList{};
    // The collision with A0003 at the third card also leaves A0001 and A0002 unstored, so the run
    // is all or nothing.
    QTest::newRow("taken midway") << "A" << "5" << "1" << "3" << false << int(RunOutcome::CardExists)
                                  << "编号重复，请重新设置" << QStringList{};
    // The trap refuses B0002, B0001 is rolled back with it, and the message names the refused
    // card.
    QTest::newRow("forced failure") << "B" << "5" << "1" << "3" << true << int(RunOutcome::Failed)
                                    << "保存\"B0002\"出错！" << QStringList{};
}

void TestMemberEntry::run()
{
    QFETCH(QString, prefix);
    QFETCH(QString, digits);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(bool, trap);
    QFETCH(int, outcome);
    QFETCH(QString, message);
    QFETCH(QStringList, made);
    // The trigger fires only for B0002, so B0001 is inserted first and must be undone.
    if (trap)
        exec("create trigger refuse before insert on member when new.card_id='B0002' begin select raise(abort,'no'); end");
    MemberRun r;
    r.prefix = prefix;
    r.digitsText = digits;
    r.startText = start;
    r.endText = end;
    r.discountText = QStringLiteral("90");
    r.remark = QStringLiteral(" 批次 ");
    r.mtype = QStringLiteral("银卡");
    r.endDate = QDate(2028, 1, 2);
    const RunResult res = MakeMemberRun(conn, r, QStringLiteral("S1"));
    QCOMPARE(int(res.outcome), outcome);
    QCOMPARE(res.message, message);
    // mid(2) skips the two cards seeded by init.
    QCOMPARE(cards().mid(2), made);
    if (res.outcome == RunOutcome::Made) {
        QCOMPARE(res.made, made.size());
        // The body carries the run's parameters as typed, not the list of cards. The remark is
        // trimmed and the end date has no time, unlike the single-save body.
        QCOMPARE(res.body.toString(),
                 QStringLiteral(R"({"shopid":"S1","preStr":"%1","i_start":"%2","i_end":"%3","length":"%4","mtype":"银卡","discount":"90","enddate":"2028-01-02","remark":"批次","status":"-1"})")
                     .arg(prefix, start, end, digits));
        db::Query q(conn);
        db::OpenQuerySQL(q, "select * from member where card_id=:c", {{"c", made.first()}});
        QCOMPARE(q.text("enddate"), QStringLiteral("2028-01-02"));
        QCOMPARE(q.integer("discount"), qint64(90));
        // The stored remark keeps its spaces; only the body trims it.
        QCOMPARE(q.text("remark"), QStringLiteral(" 批次 "));
        QCOMPARE(q.text("mtype"), QStringLiteral("银卡"));
    }
}

// PostDetached returns whether it started a post. Offline, an empty shop id and the shop id "utf8"
// all give false; only online with "S1" posts.
void TestMemberEntry::postsOnlyWhenTheCloudIsUsable()
{
    test::FakeCloud cloud;
    QVERIFY(cloud.startTls());
    cloud.on(kAddOneMemberPath, "true");
    const JsonBody body = JsonBody().add("shopid", "S1").add("card_id", "V1");
    struct Case { bool online; QString shop; bool posted; };
    const Case cases[] = {{false, "S1", false}, {true, "", false}, {true, "utf8", false}, {true, "S1", true}};
    for (const Case& c : cases) {
        cloud.clearRequests();
        QCOMPARE(cloud::PostDetached(c.online, c.shop, kAddOneMemberPath, body), c.posted);
        // Waiting for the detached posts to finish makes the request count final for each case.
        // Requests are cleared at the top of each case.
        QVERIFY(cloud::WaitForPosts(10000));
        QCOMPARE(cloud.requests(kAddOneMemberPath).size(), c.posted ? 1 : 0);
    }
    // After the loop, only the last case's request is recorded, and its body is the JsonBody's
    // bytes exactly.
    QCOMPARE(cloud.requests(kAddOneMemberPath).value(0).body, body.toUtf8());
}

QTEST_GUILESS_MAIN(TestMemberEntry)
#include "tst_memberentry.moc"
