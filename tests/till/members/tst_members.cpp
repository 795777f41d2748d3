// Members without a window: the look-up order and its binding, the discount and the points steps,
// which cards may be attached, birthdays, the re-pricing of a sale for a member and back, the
// points-exchange answers, the member rows and their cloud bodies, and head pictures.
#include "common/cloudsettings.h"
#include "common/headpic.h"
#include "common/numbers.h"
#include "store/db.h"
#include "tests/support/fakecloud.h"
#include "tests/support/programfolder.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/members/lunar.h"
#include "till/members/members.h"
#include "common/cloudops.h"
#include "common/cloudpost.h"

#include <QBuffer>
#include <QProcess>
#include <QImage>
#include <QtTest>

using namespace tl;
using L = till::SaleLine;

namespace {

// Builds a sale line with rate 100 and an amount of price × quantity in two decimals, so 3.33 × 3
// gives 9.99; unparsable numbers count as 0. An ifdis of -1 lets the reprice data discount the
// line, and 0 keeps it at full price; an empty memberPrice means there is none.
till::SaleLine line(const QString& price, const QString& quantity, const QString& ifdis = "-1",
                    const QString& memberPrice = "")
{
    till::SaleLine l;
    l[L::Name] = "x";
    l[L::Price] = price;
    l[L::MemberPrice] = memberPrice;
    l[L::Rate] = "100";
    l[L::Quantity] = quantity;
    l[L::Amount] = num::Format2f(num::StrToFloatDef(price, 0) * num::StrToFloatDef(quantity, 0));
    l[L::CostAmount] = "0";
    l[L::IfDis] = ifdis;
    l[L::IfAddup] = "-1";
    l[L::MoneyPerPoint] = "1";
    l[L::SpecialFlag] = "0";
    return l;
}

// Encodes a w × h picture filled with red 200 into JPEG bytes in memory; headPictures checks that
// the red survives conversion.
QByteArray jpeg(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(200, 30, 30));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG");
    return bytes;
}

}  // namespace

// Every test function shares one database opened in initTestCase; init resets the globals and
// empties member and discount, so each case starts only from the rows it inserts.
class TestMembers : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    std::unique_ptr<till::TDM> dm;

    void exec(const QString& sql, const db::Params& params = {}) { db::ExecQuerySQL(dm->ExecQuery, sql, params); }
    // Inserts a member with addup and exchange 0 and status -1, the status that cardProblems
    // treats as valid.
    void member(const QString& card, const QString& name, const QString& tel, const QString& wx = {})
    {
        exec("insert into member(card_id,name,tel,wxcardid,addup,exchange,status) values(:c,:n,:t,:w,0,0,-1)",
             {{":c", card}, {":n", name}, {":t", tel}, {":w", wx}});
    }
    // findMember returns the number of rows it leaves in memQuery; seeking each row gives the
    // card_ids in result order, which the expected lists follow.
    QStringList found(const QString& text)
    {
        QStringList cards;
        const int n = till::findMember(dm->memQuery, text);
        for (int i = 0; i < n; ++i) {
            dm->memQuery.seek(i);
            cards << dm->memQuery.text("card_id");
        }
        return cards;
    }

private slots:
    void initTestCase()
    {
        folder = std::make_unique<test::ProgramFolder>();
        dm = std::make_unique<till::TDM>(folder->path());
        QCOMPARE(dm->DataModuleCreate(), till::TDM::OpenResult::Ok);
    }
    void cleanupTestCase()
    {
        dm.reset();
        folder.reset();
    }
    void init()
    {
        till::resetGlobals();
        exec("delete from member");
        exec("delete from discount");
    }

    // These rows run against the members inserted in lookUp. A card number matches whatever its
    // case and surrounding blanks, and it wins over a name, so anna returns only ANNA, not B1. An
    // exact name wins over a partial one, so 王五 skips W51, and a partial name or telephone may
    // return several cards. 100% finds P1 but not P2, and 1_0 finds nothing, so % and _ are plain
    // characters, not LIKE wildcards; quotes match literally.
    void lookUp_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("cards");
        QTest::newRow("card, another case") << "vip001" << QStringList{"VIP001"};
        QTest::newRow("card with blanks") << "  VIP001 " << QStringList{"VIP001"};
        QTest::newRow("WeChat card, another case") << "wxa1" << QStringList{"VIP001"};
        QTest::newRow("card beats name") << "anna" << QStringList{"ANNA"};
        QTest::newRow("exact name beats like") << "王五" << QStringList{"W5"};
        QTest::newRow("exact telephone") << "13800001111" << QStringList{"VIP001"};
        QTest::newRow("part of a telephone") << "0001111" << QStringList{"VIP001"};
        QTest::newRow("part of a name, several") << "李" << QStringList{"L1", "L2"};
        QTest::newRow("quote") << "O'Neil" << QStringList{"Q1"};
        QTest::newRow("part with a quote") << "'Nei" << QStringList{"Q1"};
        QTest::newRow("percent is a character") << "100%" << QStringList{"P1"};
        QTest::newRow("underscore is a character") << "1_0" << QStringList{};
        QTest::newRow("nothing") << "zzz" << QStringList{};
        // Blanks alone, trimmed to nothing, find no member.
        QTest::newRow("empty") << "   " << QStringList{};
    }
    void lookUp()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, cards);
        member("VIP001", "张三", "13800001111", "WXA1");
        member("ANNA", "某人", "1");
        member("B1", "anna", "2");
        member("W5", "王五", "3");
        member("W51", "王五一", "4");
        member("L1", "李一", "5");
        member("L2", "李二", "6");
        member("Q1", "O'Neil", "7");
        member("P1", "100%", "8");
        member("P2", "1000", "9");
        QCOMPARE(found(text), cards);
    }

    void lookUpRowsCarryPoints()
    {
        exec("insert into member(card_id,addup,exchange) values('J1',12.7,2)");
        exec("insert into member(card_id,addup,exchange) values('J2',NULL,NULL)");
        QCOMPARE(till::findMember(dm->memQuery, "j1"), 1);
        till::MemberCard m = till::memberFromRow(dm->memQuery);
        // points is addup less exchange, 12.7 - 2 = 10.7, and jifen truncates it to 10.
        QCOMPARE(m.points, 10.7);
        QCOMPARE(m.jifen(), 10);
        QCOMPARE(m.discount, 100);   // the column's default
        QCOMPARE(till::findMember(dm->memQuery, "J2"), 1);
        // NULL addup and exchange give 0 points.
        QCOMPARE(till::memberFromRow(dm->memQuery).points, 0.0);
    }

    // Without the policy the member's own rate holds, and 0 or NULL means 100. With the policy the
    // discount table steps apply: 600 points has passed 500 and gets 90, exactly 100 reaches the
    // first step for 95, 99.5 reaches no step for 100, and the 5000 step with rate 0 also yields
    // 100.
    void rate_data()
    {
        QTest::addColumn<bool>("policy");
        QTest::addColumn<QVariant>("own");
        QTest::addColumn<double>("points");
        QTest::addColumn<int>("rate");
        QTest::newRow("own rate") << false << QVariant(88) << 600.0 << 88;
        QTest::newRow("own 0") << false << QVariant(0) << 600.0 << 100;
        QTest::newRow("own NULL") << false << QVariant() << 600.0 << 100;
        QTest::newRow("steps, 600 points") << true << QVariant(88) << 600.0 << 90;
        QTest::newRow("steps, exactly 100") << true << QVariant(88) << 100.0 << 95;
        QTest::newRow("steps, below the first") << true << QVariant(88) << 99.5 << 100;
        QTest::newRow("steps, a step of 0") << true << QVariant(88) << 5000.0 << 100;
    }
    void rate()
    {
        QFETCH(bool, policy);
        QFETCH(QVariant, own);
        QFETCH(double, points);
        QFETCH(int, rate);
        exec("insert into discount(jifen,discount_rate) values(100,95),(500,90),(5000,0)");
        // The table is read after the rows go in, so discountTbl holds these three steps.
        dm->openDiscount();
        exec("insert into member(card_id,discount,addup,exchange) values('R1',:d,:a,0)", {{":d", own}, {":a", points}});
        QCOMPARE(till::findMember(dm->memQuery, "R1"), 1);
        till::SettingValues s;
        s.discount_policy = policy;
        QCOMPARE(till::memberRate(till::memberFromRow(dm->memQuery), s, dm->discountTbl), rate);
    }

    // The end date is compared by day with 2026-12-13. Ending today, with or without a time, is
    // still valid, a short date form is parsed, an empty end date never expires, and status 0 is
    // invalid whatever the date.
    void cardProblems_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("enddate");
        QTest::addColumn<int>("problem");
        const QDate today(2026, 12, 13);
        QTest::newRow("valid") << -1 << "2027-01-01" << int(till::CardProblem::None);
        QTest::newRow("ends today") << -1 << "2026-12-13" << int(till::CardProblem::None);
        QTest::newRow("ends today, with a time") << -1 << "2026-12-13 00:00:00" << int(till::CardProblem::None);
        QTest::newRow("ended yesterday") << -1 << "2026-12-12" << int(till::CardProblem::Expired);
        QTest::newRow("ended, short form") << -1 << "2026-1-5" << int(till::CardProblem::Expired);
        QTest::newRow("no end date") << -1 << "" << int(till::CardProblem::None);
        QTest::newRow("invalid") << 0 << "2030-01-01" << int(till::CardProblem::Invalid);
        Q_UNUSED(today);
    }
    void cardProblems()
    {
        QFETCH(int, status);
        QFETCH(QString, enddate);
        QFETCH(int, problem);
        till::MemberCard m;
        m.status = status;
        m.enddate = enddate;
        QCOMPARE(int(till::cardProblem(m, QDate(2026, 12, 13))), problem);
        QCOMPARE(till::cardProblemText(till::CardProblem::Expired), QString("此会员卡已超过有效期!"));
        QCOMPARE(till::cardProblemText(till::CardProblem::Invalid), QString("此会员卡目前状态为无效!"));
    }

    // A lunar flag of 0 compares the text with the civil month and day, and -1 compares it with
    // the lunar ones as birthdayText writes them. Text and flag must agree, and a day with no
    // lunar date is never a birthday.
    void birthdays_data()
    {
        QTest::addColumn<QString>("birthday");
        QTest::addColumn<int>("lunar");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<bool>("yes");
        // 2026-12-13 is lunar 10-25 (checked against the table below).
        QTest::newRow("solar") << "12月13日" << 0 << QDate(2026, 12, 13) << true;
        QTest::newRow("solar, other day") << "12月14日" << 0 << QDate(2026, 12, 13) << false;
        QTest::newRow("solar text, lunar flag") << "12月13日" << -1 << QDate(2026, 12, 13) << false;
        QTest::newRow("lunar") << till::lunar::birthdayText(QDate(2026, 12, 13)) << -1 << QDate(2026, 12, 13) << true;
        // 2017-07-23 is day 1 of the repeated month 6, and the text carries no leap mark, so 6月1日
        // matches.
        QTest::newRow("lunar in a leap month") << "6月1日" << -1 << QDate(2017, 7, 23) << true;
        QTest::newRow("lunar text, solar flag") << till::lunar::birthdayText(QDate(2026, 12, 13)) << 0
                                                << QDate(2026, 12, 13) << false;
        QTest::newRow("lunar outside the tables") << "1月1日" << -1 << QDate(2057, 2, 4) << false;
        QTest::newRow("empty") << "" << 0 << QDate(2026, 12, 13) << false;
    }
    void birthdays()
    {
        QFETCH(QString, birthday);
        QFETCH(int, lunar);
        QFETCH(QDate, today);
        QFETCH(bool, yes);
        QCOMPARE(till::isBirthday(birthday, lunar, today), yes);
    }

    // Worked member 90 row: 20.00 × 0.9 = 18.00, and the ifdis 0 line stays 5.00 at rate 100. The
    // member price gives 6.50 even though its rate reads 90, and 9.99 × 0.9 = 8.991 shows as 8.99,
    // for a payable of 38.49. With the shop's 8.5, all discount lines read 85: 17.00 and 8.49, for
    // 36.99. With disdis the rates compound, 90 × 85 = 76.5 shown as 76, giving 15.20 and 7.59 for
    // 34.29. s4r5 turns 8.991 into 9.00.
    void reprice_data()
    {
        QTest::addColumn<QString>("disRate");        // empty: no member
        QTest::addColumn<bool>("alldiscount");
        QTest::addColumn<bool>("disdis");
        QTest::addColumn<bool>("s4r5");
        QTest::addColumn<QStringList>("rates");
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<QString>("payable");
        // Lines: 10.00 x 2 takes discounts; 5.00 x 1 never ("0"); 8.00 x 1 with member price 6.50;
        // 3.33 x 3 takes discounts.
        QTest::newRow("member 90") << "90" << false << false << false << QStringList{"90", "100", "90", "90"}
                                   << QStringList{"18.00", "5.00", "6.50", "8.99"} << "38.49";
        QTest::newRow("90 with shop 8.5") << "90" << true << false << false << QStringList{"85", "100", "85", "85"}
                                          << QStringList{"17.00", "5.00", "6.50", "8.49"} << "36.99";
        QTest::newRow("90 with shop 8.5, disdis") << "90" << true << true << false
                                                  << QStringList{"76", "100", "76", "76"}
                                                  << QStringList{"15.20", "5.00", "6.50", "7.59"} << "34.29";
        QTest::newRow("rounding to tenths") << "90" << false << false << true << QStringList{"90", "100", "90", "90"}
                                            << QStringList{"18.00", "5.00", "6.50", "9.00"} << "38.50";
        QTest::newRow("no member") << "" << false << false << false << QStringList{"100", "100", "100", "100"}
                                   << QStringList{"20.00", "5.00", "8.00", "9.99"} << "42.99";
        QTest::newRow("no member, shop 8.5") << "" << true << false << false << QStringList{"85", "85", "85", "85"}
                                             << QStringList{"17.00", "5.00", "6.80", "8.49"} << "37.29";
    }
    void reprice()
    {
        QFETCH(QString, disRate);
        QFETCH(bool, alldiscount);
        QFETCH(bool, disdis);
        QFETCH(bool, s4r5);
        QFETCH(QStringList, rates);
        QFETCH(QStringList, amounts);
        QFETCH(QString, payable);
        till::SaleList sale;
        sale.append(line("10.00", "2"));
        sale.append(line("5.00", "1", "0"));
        sale.append(line("8.00", "1", "-1", "6.50"));
        sale.append(line("3.33", "3"));
        till::SaleState state;
        state.ismember = !disRate.isEmpty();
        state.disRate = disRate;
        till::PricingOptions opts;
        opts.setting.alldiscount = alldiscount;
        opts.setting.allzhekou = 8.5;
        opts.setting.disdis = disdis;
        opts.rounding.s4r5 = s4r5;
        // The reprice is followed by the recount, which fills fields with the payable checked
        // below.
        till::repriceForMember(sale, state, opts);
        till::FieldTexts fields;
        QVERIFY(till::recountForMember(sale, state, opts, fields));
        QStringList gotRates, gotAmounts;
        for (const L& l : sale.lines) {
            gotRates << l[L::Rate];
            gotAmounts << l[L::Amount];
        }
        QCOMPARE(gotRates, rates);
        QCOMPARE(gotAmounts, amounts);
        QCOMPARE(fields.text(till::SaleFields::Field::Payable), payable);

        // A recount afterwards (a rescan, a quantity change) keeps the member's prices.
        QVERIFY(till::pricing::GoodsCount(sale, state, opts, fields));
        gotAmounts.clear();
        for (const L& l : sale.lines)
            gotAmounts << l[L::Amount];
        QCOMPARE(gotAmounts, amounts);
    }

    // Lines that add up to the payable keep their cents; a payable rounded apart from the lines
    // is spread over them.
    void moneyoptOnlyWhenNeeded()
    {
        till::SaleList sale;
        sale.append(line("29.90", "1"));
        sale.append(line("10.04", "1"));
        till::SaleState state;
        till::PricingOptions opts;
        till::FieldTexts fields;
        till::repriceForMember(sale, state, opts);
        // 29.90 + 10.04 = 39.94 equals the payable, so both lines keep their exact cents.
        QVERIFY(till::recountForMember(sale, state, opts, fields));
        QCOMPARE(sale.at(0)[L::Amount], QString("29.90"));
        QCOMPARE(sale.at(1)[L::Amount], QString("10.04"));
        QCOMPARE(fields.text(till::SaleFields::Field::Payable), QString("39.94"));

        opts.setting.manjian = true;   // spend 20 save 1: the payable no longer adds up
        opts.setting.man = 20;
        opts.setting.jian = 1;
        QVERIFY(till::recountForMember(sale, state, opts, fields));
        // 39.94 reaches 20 once, so 1 comes off for 38.94, and the line amounts are changed to sum
        // to 3894 cents.
        QCOMPARE(fields.text(till::SaleFields::Field::Payable), QString("38.94"));
        QCOMPARE(num::ToCents(num::StrToFloatDef(sale.at(0)[L::Amount], 0)) +
                     num::ToCents(num::StrToFloatDef(sale.at(1)[L::Amount], 0)),
                 qint64(3894));
    }

    // The typed number is truncated to a whole count. 10.7 books 10, and 20 against 20.5 points is
    // allowed. 21 is TooMany and still reports 21. Text or empty input is NotANumber, and 0, 0.5
    // and -3 ask for Nothing, each of these with n 0.
    void exchangeAnswers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("points");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("n");
        using E = till::ExchangeRequest;
        QTest::newRow("10.7 books 10") << "10.7" << 20.0 << int(E::Book) << 10;
        QTest::newRow("all of them") << "20" << 20.5 << int(E::Book) << 20;
        QTest::newRow("too many") << "21" << 20.5 << int(E::TooMany) << 21;
        QTest::newRow("abc") << "abc" << 20.0 << int(E::NotANumber) << 0;
        QTest::newRow("empty") << "" << 20.0 << int(E::NotANumber) << 0;
        QTest::newRow("0") << "0" << 20.0 << int(E::Nothing) << 0;
        QTest::newRow("0.5 truncates to 0") << "0.5" << 20.0 << int(E::Nothing) << 0;
        QTest::newRow("negative") << "-3" << 20.0 << int(E::Nothing) << 0;
    }
    void exchangeAnswers()
    {
        QFETCH(QString, typed);
        QFETCH(double, points);
        QFETCH(int, kind);
        QFETCH(int, n);
        const till::ExchangeRequest r = till::exchangeRequest(typed, points);
        QCOMPARE(int(r.kind), kind);
        QCOMPARE(r.n, n);
    }

    // postBareMember and exchangePoints queue posts that WaitForPosts waits for, up to ten
    // seconds, before the recorded requests are read.
    void memberRowsAndBodies()
    {
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        cloud.on("/common/member/update", "true");
        cloud.on("/common/member/update_memeber_exchange", "true");
        cloud.on("/wx/card/query_card_detail",
                 "{\"success\":\"true\",\"nickname\":\"小明\\\"\",\"headimgurl\":\"https://x.example/h.jpg\"}");
        const QDate today(2026, 12, 13);

        // insertBareMember starts the card today and ends it on 2028-12-12, two years less a day;
        // the quote in the WeChat card number is stored as typed.
        till::insertBareMember(dm->updateQuery, "N1", "wx\"1", today);
        till::postBareMember("SHOP9", "N1", today);
        QVERIFY(cloud::WaitForPosts(10000));
        // Columns left empty on the bare row go out as empty strings, and exchange goes out as 0.
        QCOMPARE(cloud.requests("/common/member/update").value(0).body,
                 QByteArray("{\"shopid\":\"SHOP9\",\"card_id\":\"N1\",\"name\":\"\",\"tel\":\"\",\"email\":\"\",\"addr\":\"\","
                            "\"birthday\":\"\",\"lunar\":\"\",\"mtype\":\"\",\"discount\":\"\",\"buy_times\":\"\",\"exchange\":\"0\","
                            "\"addup\":\"\",\"fromdate\":\"2026-12-13 00:00:00\",\"enddate\":\"2028-12-12 00:00:00\","
                            "\"remark\":\"\",\"status\":\"\"}"));
        db::OpenQuerySQL(dm->tempQuery, "select fromdate,enddate,exchange,wxcardid from member where card_id='N1'");
        QCOMPARE(dm->tempQuery.text("fromdate"), QString("2026-12-13"));
        QCOMPARE(dm->tempQuery.text("enddate"), QString("2028-12-12"));
        QCOMPARE(dm->tempQuery.integer("exchange"), 0);
        QCOMPARE(dm->tempQuery.text("wxcardid"), QString("wx\"1"));
        // A taken number fails.
        QVERIFY_THROWS_EXCEPTION(db::DbError, till::insertBareMember(dm->updateQuery, "N1", "", today));

        exec("update member set addup=30 where card_id='N1'");
        // Exchanging 10 of the 30 added points leaves 20 and posts the count as a string.
        till::exchangePoints(dm->updateQuery, "SHOP9", "N1", 10);
        QVERIFY(cloud::WaitForPosts(10000));
        QCOMPARE(cloud.requests("/common/member/update_memeber_exchange").value(0).body,
                 QByteArray("{\"shopid\":\"SHOP9\",\"card_id\":\"N1\",\"exchange\":\"10\"}"));
        QCOMPARE(till::findMember(dm->memQuery, "N1"), 1);
        QCOMPARE(till::memberFromRow(dm->memQuery).points, 20.0);

        // The code is sent as given, blank included, and the escaped quote in the nickname comes
        // back decoded; a success of false means no WeChat card.
        const cloud::WxCardDetail wx = cloud::QueryWxCardDetail("WXC 7");
        QCOMPARE(cloud.requests("/wx/card/query_card_detail").value(0).body, QByteArray("{\"code\":\"WXC 7\"}"));
        QVERIFY(wx.isWxCard);
        QCOMPARE(wx.nickname, QString("小明\""));
        QCOMPARE(wx.headimgurl, QString("https://x.example/h.jpg"));
        cloud.on("/wx/card/query_card_detail", "{\"success\":\"false\"}");
        QVERIFY(!cloud::QueryWxCardDetail("X").isWxCard);

        // Offline: no request at all.
        cloud.stop();
        cloud.clearRequests();
        // With the fake cloud stopped, no API is configured, so the query and the post return
        // without sending anything.
        QVERIFY(!cloud::settings().hasApi());
        QVERIFY(!cloud::QueryWxCardDetail("X").isWxCard);
        till::postBareMember("SHOP9", "N1", today);
        QVERIFY(cloud::WaitForPosts(10000));
        QVERIFY(cloud.requests().isEmpty());
    }

    void headPictures()
    {
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        cloud.on("/h.jpg", jpeg(120, 80));
        cloud.on("/missing.jpg", {.body = jpeg(10, 10), .status = 404});
        cloud.on("/big.jpg", QByteArray(kHeadPictureMaxBytes + 10, 'x'));
        cloud.on("/slow.jpg", {.body = jpeg(10, 10), .delayMs = 3000});
        cloud.on("/text.jpg", "not a picture");

        // HeadPictureBmp fetches a picture and returns it as a 32 × 32 BMP, or empty bytes for
        // each failing case below.
        const QByteArray bmp = HeadPictureBmp(cloud.url("/h.jpg"));
        QVERIFY(bmp.startsWith("BM"));
        const QImage img = QImage::fromData(bmp, "BMP");
        QCOMPARE(img.size(), QSize(32, 32));
        // The centre pixel keeps the fill's strong red.
        QCOMPARE(img.pixelColor(16, 16).red() > 150, true);

        QElapsedTimer clock;
        clock.start();
        // A 500 ms limit on a reply delayed by 3000 ms gives up well before 2500 ms.
        QVERIFY(HeadPictureBmp(cloud.url("/slow.jpg"), 500).isEmpty());
        QVERIFY(clock.elapsed() < 2500);
        // A 404 even with picture bytes, a body over kHeadPictureMaxBytes, a non-picture, non-HTTP
        // schemes and an empty URL all yield empty bytes.
        for (const QString& url : {cloud.url("/missing.jpg"), cloud.url("/big.jpg"), cloud.url("/text.jpg"),
                                   QString("ftp://127.0.0.1/h.jpg"), QString("file:///etc/passwd"), QString()})
            QVERIFY2(HeadPictureBmp(url).isEmpty(), qPrintable(url));

        // A picture that claims more pixels than allowed is not decoded.
        QVERIFY(HeadPictureFromBytes(jpeg(40, 40)).size() > 0);
        QByteArray bombHeader = jpeg(8, 8);
        // Patch the frame header (SOF0) to claim 30000 x 30000 pixels.
        const int sof = bombHeader.indexOf(QByteArray("\xFF\xC0", 2));
        QVERIFY(sof > 0);
        // These are the height and width fields that follow the marker's length and precision
        // bytes.
        bombHeader[sof + 5] = char(0x75);
        bombHeader[sof + 6] = char(0x30);
        bombHeader[sof + 7] = char(0x75);
        bombHeader[sof + 8] = char(0x30);
        QVERIFY(HeadPictureFromBytes(bombHeader).isEmpty());

        // The WeChat member row and a binding keep the nickname with an empty picture.
        till::insertWxMember(dm->updateQuery, "WX9", "OPEN9", "昵称", HeadPictureBmp(cloud.url("/missing.jpg")),
                             QDate(2026, 12, 13));
        db::OpenQuerySQL(dm->tempQuery, "select * from member where card_id='WX9'");
        QCOMPARE(dm->tempQuery.text("openid"), QString("OPEN9"));
        QCOMPARE(dm->tempQuery.text("wxnickname"), QString("昵称"));
        QVERIFY(!dm->tempQuery.isNull("wxheadpic"));
        QCOMPARE(dm->tempQuery.value("wxheadpic").toByteArray().size(), 0);
        QCOMPARE(dm->tempQuery.text("enddate"), QString("2028-12-12"));
        // bindWxCard then sets the WeChat card and replaces the empty picture with the downloaded
        // one.
        till::bindWxCard(dm->updateQuery, "WX9", "WXCARD", "新昵称", bmp);
        db::OpenQuerySQL(dm->tempQuery, "select * from member where card_id='WX9'");
        QCOMPARE(dm->tempQuery.text("wxcardid"), QString("WXCARD"));
        QCOMPARE(dm->tempQuery.value("wxheadpic").toByteArray(), bmp);
    }

    void wxCardQr()
    {
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        const QString app = folder->path();
        // The fake server answers with a URL that the saved picture must encode.
        cloud.on("/wx/card/qrcode", QByteArray("{\"success\":\"true\",\"qrcode\":\"https://w.example/card?id=7\"}"));
        QString picture, caption;
        QVERIFY(till::wxCardQrCode(app, picture, caption));
        QCOMPARE(picture, app + "qrcode/qrcodewxc.bmp");
        QCOMPARE(caption, QString("微信扫一扫获取微信会员卡"));
        QCOMPARE(cloud.requests("/wx/card/qrcode").value(0).method, QByteArray("GET"));
        // The picture is a 240 × 240 BMP under qrcode in the program folder, and the external
        // zbarimg tool, which must be on the path, decodes it back to the same URL.
        QCOMPARE(QImage(picture).size(), QSize(240, 240));
        QProcess zbar;
        zbar.start("zbarimg", {"--raw", "-q", picture});
        QVERIFY(zbar.waitForFinished(20000));
        QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), QString("https://w.example/card?id=7"));

        // No card offered: the old picture is gone and nothing is returned.
        for (const QByteArray& reply : {QByteArray("{\"success\":\"false\",\"qrcode\":\"x\"}"),
                                        QByteArray("{\"success\":\"true\",\"qrcode\":\"\"}"), QByteArray("true")}) {
            cloud.on("/wx/card/qrcode", reply);
            QVERIFY(!till::wxCardQrCode(app, picture, caption));
            QVERIFY(picture.isEmpty() && caption.isEmpty());
            QVERIFY(!QFile::exists(app + "qrcode/qrcodewxc.bmp"));
        }
        cloud.stop();
        cloud.clearRequests();
        // Once the cloud is stopped, no request is made and nothing is returned.
        QVERIFY(!till::wxCardQrCode(app, picture, caption));
        QVERIFY(cloud.requests().isEmpty());
    }

    void memberInfoFile()
    {
        // Each pair becomes a key, a colon, two blanks and the value, set between two 30-dash
        // rules with CRLF line ends, followed by the print date and a fixed tail of blank lines,
        // one of which holds a single space.
        const QString text = till::memberInfoText({{"姓名", "张三"}, {"积分", "10.0"}}, QDate(2026, 12, 13));
        const QString rule(30, '-');
        QCOMPARE(text, "会员信息\r\n" + rule + "\r\n姓名:  张三\r\n积分:  10.0\r\n" + rule +
                           "\r\n打印日期：2026-12-13\r\n\r\n\r\n \r\n\r\n\r\n");
    }
};

QTEST_MAIN(TestMembers)
#include "tst_members.moc"
