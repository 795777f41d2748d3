// The cloud link without windows: the ranking picture and hint for a ranking text, the advert
// list read from a reply, and the database changes of push frames (stock corrections in one
// bound transaction, new goods and their cloud copy).
#include "store/db.h"
#include "tests/support/programfolder.h"
#include "till/cloud/onlinedata.h"

#include <QtTest>

using namespace tl;
using namespace tl::till;

// Each test gets a fresh program folder and connection from init, and cleanup closes the
// connection before the folder is reset. The online functions under test take that connection or
// plain text, so no cloud or push server is started here.
class TestOnlineData : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    // The connection is opened with the folder's current key in init and shared by scalar and
    // every call into online.
    db::Connection conn;

    QVariant scalar(const QString& sql)
    {
        db::Query q(conn);
        db::OpenQuerySQL(q, sql);
        return q.isEmpty() ? QVariant() : q.value(0);
    }

private slots:
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        conn.open(folder->dbPath(), folder->currentKey());
        // Goods 1 and 2 are the only rows. addGoods expects the next goods to get id 3, and
        // checkGoods uses 99 as an id that is absent.
        conn.execScript("insert into goods(goods_id,barcode,name,price,amount) values(1,'691','可乐',3.5,18),(2,'692','面包',5,4)");
    }
    void cleanup()
    {
        conn.close();
        folder.reset();
    }

    // The text holds rank, money and percent separated by commas, as shopRankText builds it in
    // rankReply. A percent of 10 or less, or a non-integer, gives picture 3; 11 gives picture 2;
    // 31 and 50 give picture 1; 71, 150 and -5 give picture 0. The hint adds the percent only for
    // 31, 71, 150 and -5, not for a "10000+" rank. An empty text or an empty money field hides the
    // view.
    void rank_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("show");
        QTest::addColumn<int>("picture");
        QTest::addColumn<QString>("hint");
        QTest::newRow("8") << "120,5000,8" << true << 3 << "排名：120";
        QTest::newRow("10") << "120,5000,10" << true << 3 << "排名：120";
        QTest::newRow("11") << "120,5000,11" << true << 2 << "排名：120";
        QTest::newRow("31") << "120,5000,31" << true << 1 << "排名：120，超过31%的店铺。";
        QTest::newRow("71") << "12,5000,71" << true << 0 << "排名：12，超过71%的店铺。";
        QTest::newRow("150") << "12,5000,150" << true << 0 << "排名：12，超过150%的店铺。";
        QTest::newRow("-5") << "12,5000,-5" << true << 0 << "排名：12，超过-5%的店铺。";
        QTest::newRow("12.5 counts as 0") << "120,5000,12.5" << true << 3 << "排名：120";
        QTest::newRow("10000+") << "10000+,20,50" << true << 1 << "排名：10000+";
        QTest::newRow("empty") << "" << false << 0 << "";
        QTest::newRow("money missing") << "12,,50" << false << 0 << "";
    }
    // When show is false, picture and hint are not compared, so a hidden view may carry any
    // values.
    void rank()
    {
        QFETCH(QString, text);
        QFETCH(bool, show);
        QFETCH(int, picture);
        QFETCH(QString, hint);
        const online::RankView v = online::rankView(text);
        QCOMPARE(v.show, show);
        if (!show)
            return;
        QCOMPARE(v.picture, picture);
        QCOMPARE(v.hint, hint);
    }

    void rankReply()
    {
        // A percent sent as a JSON number (31) still comes out as "31". value_or("-") turns a
        // missing result into "-" in the failure message.
        QCOMPARE(online::shopRankText(R"({"success":true,"number":"12","total_money":"3000.5","percent":31})").value_or("-"),
                 QString("12,3000.5,31"));
        QVERIFY(!online::shopRankText(R"({"success":false,"number":"12","total_money":"3","percent":"31"})"));
        QVERIFY(!online::shopRankText(R"({"success":true,"number":"12"})"));
        QVERIFY(!online::shopRankText(""));
        // Four different pictures of 32 x 32.
        const QList<QPixmap> pics = online::rankPictures();
        QCOMPARE(pics.size(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(pics[i].size(), QSize(32, 32));
            for (int j = 0; j < i; ++j)
                QVERIFY(pics[i].toImage() != pics[j].toImage());
        }
    }

    // Lines take the form "Id|title|url". num is total_number capped at the lines kept: 9 with one
    // line gives 1, 1 with two lines gives 1, and a non-numeric total gives 0. An element is
    // dropped for an empty Id or url, or for a '|' or line break in the title.
    void adverts_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("num");
        QTest::newRow("two") << R"({"success":true,"total_number":"2","rows":[{"Id":"1","title":"甲","url":"http://a/1"},{"Id":"2","title":"乙","url":"http://a/2"}]})"
                             << true << QStringList{"1|甲|http://a/1", "2|乙|http://a/2"} << 2;
        QTest::newRow("total above rows") << R"({"success":true,"total_number":"9","rows":[{"Id":"1","title":"甲","url":"http://a/1"}]})"
                                          << true << QStringList{"1|甲|http://a/1"} << 1;
        QTest::newRow("total below rows") << R"({"success":true,"total_number":1,"rows":[{"Id":"1","title":"甲","url":"u1"},{"Id":"2","title":"乙","url":"u2"}]})"
                                          << true << QStringList{"1|甲|u1", "2|乙|u2"} << 1;
        QTest::newRow("bad elements left out")
            << R"({"success":true,"total_number":"5","rows":[{"Id":"","title":"a","url":"u"},{"Id":"2","title":"b","url":""},)"
               R"({"Id":"3","title":"x|y","url":"u"},{"Id":"4","title":"l\nm","url":"u"},{"Id":"5","title":"ok","url":"u5"}]})"
            << true << QStringList{"5|ok|u5"} << 1;
        QTest::newRow("total not a number") << R"({"success":true,"total_number":"many","rows":[{"Id":"1","title":"a","url":"u"}]})"
                                            << true << QStringList{"1|a|u"} << 0;
        QTest::newRow("negative reply") << R"({"success":false})" << false << QStringList{} << 0;
        QTest::newRow("empty reply") << "" << false << QStringList{} << 0;
    }
    void adverts()
    {
        QFETCH(QString, reply);
        QFETCH(bool, read);
        QFETCH(QStringList, lines);
        QFETCH(int, num);
        const std::optional<online::Adverts> a = online::readAdverts(reply);
        QCOMPARE(a.has_value(), read);
        if (!a)
            return;
        QCOMPARE(a->lines, lines);
        QCOMPARE(a->num, num);
    }

    // Known goods get their amounts in one go; unknown goods are skipped; the amounts are bound,
    // never written into the statement.
    void checkGoods()
    {
        // The amounts are given as pairs of goods id and amount. The -1 for goods 2 is stored
        // unchanged, and the count of 2 afterwards shows that id 99 was not inserted.
        const int changed = online::AppCheckGoods(conn, {{1, 7.5}, {99, 3}, {2, -1}});
        QCOMPARE(changed, 2);
        QCOMPARE(scalar("select amount from goods where goods_id=1").toDouble(), 7.5);
        QCOMPARE(scalar("select amount from goods where goods_id=2").toDouble(), -1.0);
        QCOMPARE(scalar("select count(*) from goods").toInt(), 2);
        // The known rows keep the pushed order, 2 before 1, with 99 dropped.
        const QList<push::CartRow> known = online::knownCartRows(conn, {{2, 1}, {99, 1}, {1, 3}});
        QCOMPARE(known.size(), 2);
        QCOMPARE(known[0].goodsId, 2);
        QCOMPARE(known[1].goodsId, 1);
    }

    // New goods from the phone: the row with its short name, and the cloud copy in its order.
    void addGoods()
    {
        push::NewGoods g;
        // The barcode holds a quote and SQL text. It must come back byte for byte in both the row
        // and the copy body, and the goods table must still exist.
        g.barcode = "6901'; drop table goods;--";
        g.name = "可口可乐";
        g.goodsNo = "K1";
        g.guige = "瓶";
        g.price = 3.5;
        const qint64 id = online::AppAddGoods(conn, g);
        QCOMPARE(id, 3);
        // The expected row has shortname "KKKL" built from the name, price2 and amount 0.0, an
        // empty class_name, ifdis and ifaddup -1, and hide 0.
        QCOMPARE(scalar("select barcode||'|'||shortname||'|'||price||'|'||price2||'|'||amount||'|'||class_name||'|'||ifdis||'|'||ifaddup||'|'||hide "
                        "from goods where goods_id=3").toString(),
                 QString("6901'; drop table goods;--|KKKL|3.5|0.0|0.0||-1|-1|0"));
        // in_date is set to a fixed value so the copy body can be compared as exact text.
        conn.execScript("update goods set in_date='2026-12-14 10:00:00' where goods_id=3");
        // Every value is a string, with NULL costprice and sold as "". Comparing the whole text
        // also pins the key order.
        QCOMPARE(QString::fromUtf8(online::goodsCopyBody(conn, id, "S1").toUtf8()),
                 QString(R"({"shopid":"S1","fendian":"0","goods_id":"3","barcode":"6901'; drop table goods;--","goods_no":"K1",)"
                         R"("name":"可口可乐","costprice":"","price":"3.5","guige":"瓶","amount":"0","class_name":"",)"
                         R"("price2":"0","sold":"","ifaddup":"-1","ifdis":"-1","in_date":"2026-12-14 10:00:00","hide":"0"})"));
        // No member with card "x" exists in a fresh folder.
        QVERIFY(online::MemberExists(conn, "x") == false);
    }
};

// QTEST_MAIN, not the GUI-less main, because rankPictures builds QPixmaps, which need a GUI
// application.
QTEST_MAIN(TestOnlineData)
#include "tst_onlinedata.moc"
