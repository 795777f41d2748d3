// The member import without its window: the mapping check, new and existing cards, "合计" rows,
// points added, a discount that is no number, a failing row rolling back everything, and the
// member records reaching the cloud only after the commit.
#include "backoffice/imports/memberimport.h"
#include "common/cloudpost.h"
#include "common/memberbody.h"
#include "tests/support/fakecloud.h"
#include "tests/support/programfolder.h"

#include <QtTest>

using namespace tl;
using namespace tl::bo::imports;

namespace {

// Default options for every test: field f is mapped to the column text f+1, so the discount field,
// sixth in the sheet's title order, reads column "6", the column the discount log lines name. The
// first six fields are ticked and the last three are not, and every imported member gets the end
// date 2028-12-13.
MemberImportOptions defaults()
{
    MemberImportOptions o;
    const bool on[] = {true, true, true, true, true, true, false, false, false};
    for (int f = 0; f < MemberFieldCount; ++f)
        o.fields[f] = {on[f], QString::number(f + 1)};
    o.enddate = QDate(2028, 12, 13);
    return o;
}

// The title row put in front of each sheet. Row numbers in the log count it as row 0: the M9 row,
// third entry of the sheet in discountCells, is reported as 第2行, and BAD, fourth entry in the
// cloud test, as 第3行.
const QStringList kTitles{"卡号", "姓名", "电话", "地址", "邮箱", "折扣", "类型", "备注", "积分"};

// A fresh program folder with its database, opened with the folder's current key; each test builds
// its own Db, so it starts from that folder's tables.
struct Db {
    test::ProgramFolder folder;
    db::Connection c;
    Db() { c.open(folder.dbPath(), folder.currentKey()); }
    void exec(const QString& sql)
    {
        db::Query q(c);
        db::ExecQuerySQL(q, sql);
    }
    // Reads a query as one text per row, cells joined by '|', writing NULL for a null cell so that
    // an empty text and a missing value differ: "M9|老王|138|NULL|…" has no address at all, while
    // "M2|李|||…" has an empty tel and an empty addr.
    QStringList rows(const QString& sql)
    {
        QStringList out;
        db::Query q(c, sql);
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            QStringList cells;
            for (int i = 0; i < q.columns().size(); ++i)
                cells << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            out << cells.join('|');
        }
        return out;
    }
};

// Taken once when the test program starts; imported rows get today's date as fromdate, compared
// through its first ten characters.
const QString kToday = QDate::currentDate().toString("yyyy-MM-dd");

}  // namespace

class TestMemberImport : public QObject {
    Q_OBJECT

private slots:
    // Each row changes one field of the defaults; an empty message means the mapping passes.
    void mappingCheck_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("message");
        QTest::newRow("complete") << int(Points) << false << "" << "";
        // The card column is demanded even with its tick off.
        QTest::newRow("card always") << int(Card) << false << "" << "会员卡号对应列未填写！";
        QTest::newRow("name") << int(MemberName) << true << "" << "会员姓名对应列未填写！";
        // A column text that is no number, a blank, or "0" is refused like an empty one.
        QTest::newRow("discount not a number") << int(Discount) << true << "六" << "会员折扣对应列未填写！";
        QTest::newRow("points ticked, empty") << int(Points) << true << " " << "会员积分对应列未填写！";
        QTest::newRow("type") << int(MemberType) << true << "0" << "会员类型对应列未填写！";
    }

    void mappingCheck()
    {
        QFETCH(int, field);
        QFETCH(bool, on);
        QFETCH(QString, column);
        QFETCH(QString, message);
        MemberImportOptions o = defaults();
        o.fields[field] = {on, column};
        QCOMPARE(checkMemberMapping(o), message);
    }

    void rows_data()
    {
        QTest::addColumn<QList<QStringList>>("sheet");
        QTest::addColumn<bool>("points");
        QTest::addColumn<QStringList>("expected");   // card|name|tel|discount|addup|fromdate|enddate|status
        // A new card's empty ticked cells store the empty text, an existing card's keep the stored
        // values; the stored points grow by the imported.
        const QString existing = "M9|老王|138|NULL|90|50|" + kToday + "|2028-12-13|-1";
        // M1's name " 张三 " is stored trimmed. M9 keeps its stored name and tel because those cells
        // are empty, takes the discount 90, and its addup grows from 0 by 50 to 50; its fromdate,
        // enddate and status become today, 2028-12-13 and -1, as for the new card.
        QTest::newRow("new and existing, points added")
            << QList<QStringList>{{"M1", " 张三 ", "139", "路", "a@b", "95", "", "", "20"},
                                  {"M9", "", "", "", "", "90", "", "", "50"}}
            << true << QStringList{"M1|张三|139|路|95|20|" + kToday + "|2028-12-13|-1", existing};
        // With points unticked the cell 50 is ignored and addup stays 0, while the non-empty name
        // "王" replaces 老王.
        QTest::newRow("points unticked keep the stored points")
            << QList<QStringList>{{"M9", "王", "", "", "", "90", "", "", "50"}} << false
            << QStringList{"M9|王|138|NULL|90|0|" + kToday + "|2028-12-13|-1"};
        // "九折" gives the new card M2 the discount 100; the card-less row and the 合计 row import
        // nothing, and M9, absent from the sheet, keeps its 2020 dates and status 0.
        QTest::newRow("discount text is 100, 合计 and empty cards skipped")
            << QList<QStringList>{{"M2", "李", "", "", "", "九折", "", "", ""},
                                  {"", "无卡", "", "", "", "", "", "", ""},
                                  {"合计", "", "", "", "", "", "", "", ""}}
            << true << QStringList{"M2|李|||100|0|" + kToday + "|2028-12-13|-1", "M9|老王|138|NULL|100|0|2020-01-01|2020-12-31|0"};
    }

    void rows()
    {
        QFETCH(QList<QStringList>, sheet);
        QFETCH(bool, points);
        QFETCH(QStringList, expected);
        // Each row starts from the one stored card M9 with discount 100, addup 0, 2020 dates and
        // status 0.
        Db d;
        d.exec("delete from member");
        d.exec("insert into member(card_id,name,tel,discount,addup,fromdate,enddate,status) "
               "values('M9','老王','138',100,0,'2020-01-01','2020-12-31',0)");
        MemberImportOptions o = defaults();
        o.fields[Points].on = points;
        sheet.prepend(kTitles);
        QStringList log;
        // false makes this a real run that stores its rows, unlike the true run in the cloud test;
        // the first member of the last argument collects each log line.
        const MemberImportRun r = importMembers(d.c, sheet, o, false, {[&](const QString& l) { log << l; }, {}, nullptr});
        QVERIFY(r.ok);
        // The query lists card, name, tel, addr, discount, addup, the date part of fromdate,
        // enddate and status, in card order.
        QCOMPARE(d.rows("select card_id,name,tel,addr,discount,addup,substr(fromdate,1,10),enddate,status from member "
                        "order by card_id"),
                 expected);
        // The skipped row without a card leaves no log line carrying its name.
        QVERIFY(!log.join('\n').contains("无卡"));
    }

    // The discount of each row follows the entry page's rule: a whole number from 1 to 100. Any
    // other number refuses its row (logged, counted, the other rows imported); an empty cell or
    // text that is no number keeps an existing card's discount and gives a new card 100.
    void discountCells_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("newCard");    // discount of the new card M1; "" when refused
        QTest::addColumn<QString>("existing");   // discount of M9 (stored 90) after the import
        QTest::addColumn<QString>("line");       // the log line about M9's discount cell, if any
        const QString kept = "第2行第6列（会员折扣）";
        const auto refused = [](const QString& t) {
            return QStringLiteral("会员卡“M9”未导入：第2行第6列折扣“%1”填写不正确，应为1到100的整数。").arg(t);
        };
        QTest::newRow("whole number") << "85" << "85" << "85" << "";
        QTest::newRow("lowest") << "1" << "1" << "1" << "";
        QTest::newRow("no discount") << "100" << "100" << "100" << "";
        QTest::newRow("above 100") << "999" << "" << "90" << refused("999");
        QTest::newRow("negative") << "-50" << "" << "90" << refused("-50");
        QTest::newRow("zero") << "0" << "" << "90" << refused("0");
        QTest::newRow("fraction") << "85.5" << "" << "90" << refused("85.5");
        QTest::newRow("empty") << "" << "100" << "90" << kept + "为空，保留原值。";
        QTest::newRow("text") << "九折" << "100" << "90" << kept + "“九折”不是数字，保留原值。";
    }
    void discountCells()
    {
        QFETCH(QString, cell);
        QFETCH(QString, newCard);
        QFETCH(QString, existing);
        QFETCH(QString, line);
        Db d;
        d.exec("delete from member");
        // M9 is stored with discount 90. The same cell goes to the new card M1 and to M9, while M3
        // with 95 is always valid, so every case imports at least one row.
        d.exec("insert into member(card_id,name,tel,discount,addup,status) values('M9','老王','138',90,0,0)");
        QStringList log;
        const MemberImportRun r = importMembers(d.c,
                                                {kTitles, {"M1", "新", "", "", "", cell, "", "", ""},
                                                 {"M9", "", "", "", "", cell, "", "", ""},
                                                 {"M3", "好", "", "", "", "95", "", "", ""}},
                                                defaults(), false, {[&](const QString& l) { log << l; }, {}, nullptr});
        QVERIFY(r.ok);
        // An empty newCard marks a refused cell: then both M1 and M9 are refused and only M3
        // imported, giving 2 refused and 1 row; otherwise all 3 rows go in.
        const bool refusedRows = newCard.isEmpty();
        QCOMPARE(r.refused, refusedRows ? 2 : 0);
        QCOMPARE(r.rows, refusedRows ? 1 : 3);
        QStringList expected;
        if (!refusedRows)
            expected << "M1|新|" + newCard;
        expected << "M3|好|95" << "M9|老王|" + existing;
        QCOMPARE(d.rows("select card_id,name,discount from member order by card_id"), expected);
        if (!line.isEmpty())
            QVERIFY2(log.contains(line), qPrintable(log.join('\n')));
        // M9's success line appears whenever its row was imported, also when an empty or text cell
        // kept its discount.
        QCOMPARE(log.contains("成功导入会员：M9"), !refusedRows);
    }

    // A failing row: nothing stored, nothing posted, the log names card, row and column. The test
    // run stores and posts nothing either; a committed import posts each stored member record.
    void cloudHearsOnlyCommittedMembers()
    {
        // A TLS fake cloud answering "true" on the member update path, so each post is answered.
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        cloud.on(members::kMemberUpdatePath, "true");
        Db d;
        d.exec("delete from member");
        // Any insert of card BAD aborts, after M1 and M2 were already inserted in the same run.
        d.exec("create trigger refuse before insert on member when new.card_id='BAD' begin select raise(abort,'refused'); end");
        const QList<QStringList> good{kTitles, {"M1", "张三", "139", "路", "a@b", "95", "", "", ""},
                                      {"M2", "李四", "", "", "", "", "", "", ""}};
        QList<QStringList> bad = good;
        bad << QStringList{"BAD", "坏", "", "", "", "", "", "", ""};

        QStringList log;
        const MemberImportRun failed = importMembers(d.c, bad, defaults(), false, {[&](const QString& l) { log << l; }, {}, nullptr});
        // The run fails and reports no cards: M1 and M2 are undone with it.
        QVERIFY(!failed.ok);
        QVERIFY(failed.cards.isEmpty());
        QVERIFY2(log.contains("导入会员“BAD”失败，错误发生在第3行,第6列。"), qPrintable(log.join('\n')));
        // Posting the empty card list, even online, posts nothing.
        QCOMPARE(postImportedMembers(d.c, failed.cards, true, "S1"), 0);
        // true asks for a test run: it succeeds but returns no cards, and the member table stays
        // empty, which also shows the failed run left nothing behind.
        const MemberImportRun test = importMembers(d.c, good, defaults(), true);
        QVERIFY(test.ok);
        QVERIFY(test.cards.isEmpty());
        QCOMPARE(d.rows("select count(*) from member"), QStringList{"0"});

        const MemberImportRun done = importMembers(d.c, good, defaults(), false);
        QVERIFY(done.ok);
        // Cards come back in sheet order.
        QCOMPARE(done.cards, QStringList({"M1", "M2"}));
        // The third argument false means offline: nothing posted, 0 returned; true posts one
        // record per card and returns 2.
        QCOMPARE(postImportedMembers(d.c, done.cards, false, "S1"), 0);   // offline: nothing
        QCOMPARE(postImportedMembers(d.c, done.cards, true, "S1"), 2);
        QVERIFY(cloud::WaitForPosts(10000));
        const auto requests = cloud.requests(members::kMemberUpdatePath);
        QCOMPARE(requests.size(), 2);
        QStringList bodies;
        for (const auto& r : requests)
            bodies << QString::fromUtf8(r.body);
        // Posts may arrive in either order; sorted, M1's body comes first since the two bodies
        // first differ at the card id.
        bodies.sort();
        // Every value is sent as text: the discount "95", status "-1", fromdate today and the
        // options' end date, unmapped fields empty or "0".
        QCOMPARE(bodies.value(0),
                 "{\"shopid\":\"S1\",\"card_id\":\"M1\",\"name\":\"张三\",\"tel\":\"139\",\"email\":\"a@b\",\"addr\":\"路\","
                 "\"birthday\":\"\",\"lunar\":\"0\",\"mtype\":\"\",\"discount\":\"95\",\"buy_times\":\"0\",\"exchange\":\"0\","
                 "\"addup\":\"0\",\"fromdate\":\"" + kToday + "\",\"enddate\":\"2028-12-13\",\"remark\":\"\",\"status\":\"-1\"}");
    }
};

QTEST_GUILESS_MAIN(TestMemberImport)
#include "tst_memberimport.moc"
