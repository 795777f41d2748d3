// The back office's push actions without a channel: each frame with the till running (its lock
// held) and not, other shops, frames without `shopid`, malformed frames, unknown goods, WeChat
// members new and known with their head pictures, the goods copy sent to the cloud, and frames
// waiting behind a modal window in arrival order.
#include "backoffice/cloud/pushactions.h"
#include "common/cloudpost.h"
#include "common/cloudtask.h"
#include "common/numbers.h"
#include "platform/instancelock.h"
#include "store/db.h"
#include "tests/support/fakecloud.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"

#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

using namespace tl;

namespace {

// A 64 x 48 red JPEG in memory, served by the fake cloud as a head picture.
QByteArray jpeg()
{
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    return bytes;
}

// A pc_wx_member frame for shop S1: isNew fills new, card fills card_id and also openid as OP-
// plus the card, and picture fills headimgurl, empty by default.
QString member(const char* isNew, const char* card, const QString& picture = QString())
{
    return QString(R"({"action":"pc_wx_member","shopid":"S1","new":"%1","card_id":"%2","openid":"OP-%2","nickname":"小王","headimgurl":"%3"})")
        .arg(QLatin1String(isNew), QLatin1String(card), picture);
}

}  // namespace

// Each test gets a new program folder with goods 5 and 7 and member M1, a window, and actions for
// shop S1.
class TestPushActions : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    db::Connection conn;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<bo::PushActions> actions;

    // The first column of the first row, or a null QVariant when there is no row.
    QVariant scalar(const QString& sql)
    {
        db::Query q(conn);
        db::OpenQuerySQL(q, sql);
        return q.isEmpty() ? QVariant() : q.value(0);
    }
    // Goods as "id=amount/sold" and members as "card(nickname)", in key order.
    QString state()
    {
        QStringList parts;
        db::Query g(conn);
        db::OpenQuerySQL(g, "select goods_id,amount,sold,name from goods order by goods_id");
        // Goods 5 with amount 10 and sold 3 gives 5=10/3.
        for (g.first(); !g.eof(); g.next())
            parts << QString("%1=%2/%3").arg(g.text("goods_id"), num::FloatToStr(g.value("amount").toDouble()),
                                             num::FloatToStr(g.value("sold").toDouble()));
        db::Query m(conn);
        db::OpenQuerySQL(m, "select card_id,wxnickname from member order by card_id");
        for (m.first(); !m.eof(); m.next())
            parts << QString("%1(%2)").arg(m.text("card_id"), m.text("wxnickname"));
        // Goods first, then members, joined by spaces: the starting state reads 5=10/3 7=20/1
        // M1(老会员).
        return parts.join(' ');
    }
    // Hands the frame over and waits for its turn to end; whether it acted.
    bool deliver(const QString& text)
    {
        // The spy exists before the frame is handed over, so a frameDone emitted during the call
        // is caught too.
        QSignalSpy done(actions.get(), &bo::PushActions::frameDone);
        actions->WSClientMessage(text);
        // Waits only if nothing was emitted during the call; false after 5 s without a signal.
        if (done.isEmpty() && !done.wait(5000))
            return false;
        // The second argument of the first frameDone tells whether the frame acted.
        return done.first().at(1).toBool();
    }

private slots:
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        conn.open(folder->dbPath(), folder->currentKey());
        conn.execScript("insert into goods(goods_id,barcode,name,price,amount,sold) values(5,'695','可乐',3,10,3),(7,'697','面包',5,20,1);"
                        "insert into member(card_id,wxnickname) values('M1','老会员')");
        window = std::make_unique<QWidget>();
        // Built with false as the last argument; goodsCopy builds its own with true, where new
        // goods go to the cloud.
        actions = std::make_unique<bo::PushActions>(conn, window.get(), folder->path(), "S1", false);
    }
    void cleanup()
    {
        // Tasks and posts end before the actions, window, connection and folder go, in that order.
        QVERIFY(cloud::WaitForTasks(20000));
        QVERIFY(cloud::WaitForPosts(20000));
        actions.reset();
        window.reset();
        conn.close();
        folder.reset();
    }

    void frames_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("tillRuns");
        QTest::addColumn<QString>("after");

        const QString before = "5=10/3 7=20/1 M1(老会员)";
        // Goods 7's id is a JSON number rather than a string and is accepted; the amounts 4 and
        // 2.5 replace the stored ones while sold stays.
        const QString check = R"({"action":"pc_check_goods","shopid":"S1","rows":[{"goods_id":"5","amount":"4"},{"goods_id":7,"amount":"2.5"}]})";
        QTest::newRow("stock") << check << false << "5=4/3 7=2.5/1 M1(老会员)";
        // With the till's lock held the frame changes nothing.
        QTest::newRow("stock, till running") << check << true << before;
        QTest::newRow("stock, other shop")
            << R"({"action":"pc_check_goods","shopid":"S10","rows":[{"goods_id":"5","amount":"4"}]})" << false << before;
        // No shopid field; the frame still acts, with S1 only inside from.
        QTest::newRow("stock, shop id only in another field")
            << R"({"action":"pc_check_goods","from":"S1-phone","rows":[{"goods_id":"5","amount":"4"}]})" << false
            << "5=4/3 7=20/1 M1(老会员)";
        QTest::newRow("stock, no shop id anywhere")
            << R"({"action":"pc_check_goods","rows":[{"goods_id":"5","amount":"4"}]})" << false << before;
        // One row that does not parse refuses the whole frame, so goods 5 does not get its 4
        // either.
        QTest::newRow("stock, a malformed row refuses all")
            << R"({"action":"pc_check_goods","shopid":"S1","rows":[{"goods_id":"5","amount":"4"},{"goods_id":"7","amount":"1 or 1=1"}]})"
            << false << before;
        QTest::newRow("stock, id 0")
            << R"({"action":"pc_check_goods","shopid":"S1","rows":[{"goods_id":"0","amount":"4"}]})" << false << before;
        // The unknown id 99 is skipped while goods 5 is still set, and its negative amount -2 is
        // kept.
        QTest::newRow("stock, unknown goods skipped")
            << R"({"action":"pc_check_goods","shopid":"S1","rows":[{"goods_id":"99","amount":"4"},{"goods_id":"5","amount":"-2"}]})"
            << false << "5=-2/3 7=20/1 M1(老会员)";
        QTest::newRow("not JSON") << "S1 pc_check_goods" << false << before;
        // A cart frame changes nothing here.
        QTest::newRow("cart is the till's") << R"({"action":"app_goods","shopid":"S1","rows":[{"goods_id":"5","amount":"2"}]})"
                                            << false << before;
        QTest::newRow("new member") << member("true", "W2") << false << "5=10/3 7=20/1 M1(老会员) W2(小王)";
        QTest::newRow("new member, till running") << member("true", "W2") << true << before;
        // A card not yet known is added even when new is false; the known card M1 is left alone
        // whatever new says.
        QTest::newRow("member not new, unknown card") << member("false", "W2") << false << "5=10/3 7=20/1 M1(老会员) W2(小王)";
        QTest::newRow("member new, card known") << member("true", "M1") << false << before;
        QTest::newRow("member not new, card known") << member("false", "M1") << false << before;
        QTest::newRow("member, other shop")
            << QString(member("true", "W2")).replace(R"("shopid":"S1")", R"("shopid":"S2")") << false << before;
        const QString add = R"({"action":"app_goods_add","shopid":"S1","rows":{"barcode":"698","name":"矿泉水","price":"2","amount":"6","goods_no":"W1","guige":"瓶"}})";
        // The added goods is stored as 8=6/0.
        QTest::newRow("goods added") << add << false << "5=10/3 7=20/1 8=6/0 M1(老会员)";
        QTest::newRow("goods added, till running") << add << true << before;
        // A price that is not a number refuses the frame.
        QTest::newRow("goods added, price not a number")
            << R"({"action":"app_goods_add","shopid":"S1","rows":{"barcode":"698","name":"水","price":"2元"}})" << false << before;
    }
    void frames()
    {
        QFETCH(QString, frame);
        QFETCH(bool, tillRuns);
        QFETCH(QString, after);
        test::MessageRecorder messages;
        // Built for every row but acquired only when the till runs.
        platform::InstanceLock till(folder->path(), "cash");
        if (tillRuns)
            QVERIFY(till.tryAcquire());
        // The result is not used; the state tells what happened.
        deliver(frame);
        QCOMPARE(state(), after);
        // No row shows a message, refusals included.
        QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.texts().join('|')));
    }

    // A new WeChat member: today, two years' end date, exchange 0, and the head picture as a
    // 32 x 32 bitmap when it can be fetched; a picture that fails leaves the member without one.
    void memberPicture_data()
    {
        // The fake cloud serves a JPEG at /head.jpg, plain text at /text.jpg and nothing at
        // /missing.jpg.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("hasPicture");
        QTest::newRow("picture") << "/head.jpg" << true;
        QTest::newRow("picture missing") << "/missing.jpg" << false;
        QTest::newRow("not a picture") << "/text.jpg" << false;
    }
    void memberPicture()
    {
        QFETCH(QString, path);
        QFETCH(bool, hasPicture);
        test::FakeCloud cloud;
        QVERIFY(cloud.start());
        cloud.on("/head.jpg", jpeg());
        cloud.on("/text.jpg", "hello");
        // True for a new member even when the picture fails; the picture comes from a background
        // task, hence the wait below.
        QVERIFY(deliver(member("true", "W3", cloud.url(path))));
        const QDate today = QDate::currentDate();
        // The end date is 730 days after today, exchange is 0 and openid is OP-W3.
        QCOMPARE(scalar("select fromdate||'|'||enddate||'|'||exchange||'|'||openid from member where card_id='W3'").toString(),
                 today.toString("yyyy-MM-dd") + "|" + today.addDays(730).toString("yyyy-MM-dd") + "|0|OP-W3");
        QVERIFY(cloud::WaitForTasks(20000));
        const QByteArray pic = scalar("select wxheadpic from member where card_id='W3'").toByteArray();
        QCOMPARE(!pic.isEmpty(), hasPicture);
        if (hasPicture)
            QCOMPARE(QImage::fromData(pic, "BMP").size(), QSize(32, 32));
    }

    // Online, new goods go to the cloud as the row stored, after the insert.
    void goodsCopy()
    {
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        cloud.on("/common/goods/add_one_goods", "true");
        actions = std::make_unique<bo::PushActions>(conn, window.get(), folder->path(), "S1", true);
        // The price 2.50 is sent as 2.5, the empty price2 as 0 and the missing amount as 0.
        QVERIFY(deliver(R"({"action":"app_goods_add","shopid":"S1","rows":{"barcode":"698","name":"矿泉水","price":"2.50","price2":"","goods_no":"W1","guige":"瓶"}})"));
        QTRY_COMPARE(cloud.requests("/common/goods/add_one_goods").size(), 1);
        // in_date is read back because the body carries the stored value.
        const QString inDate = scalar("select in_date from goods where goods_id=8").toString();
        QCOMPARE(QString::fromUtf8(cloud.requests("/common/goods/add_one_goods").first().body),
                 QString(R"({"shopid":"S1","fendian":"0","goods_id":"8","barcode":"698","goods_no":"W1","name":"矿泉水",)"
                         R"("costprice":"","price":"2.5","guige":"瓶","amount":"0","class_name":"","price2":"0","sold":"",)"
                         R"("ifaddup":"-1","ifdis":"-1","in_date":")" + inDate + R"(","hide":"0"})"));
        // A short name is stored with the row as well: KQS for 矿泉水.
        QCOMPARE(scalar("select shortname from goods where goods_id=8").toString(), QString("KQS"));
        // A stock correction sends nothing.
        QVERIFY(deliver(R"({"action":"pc_check_goods","shopid":"S1","rows":[{"goods_id":"8","amount":"3"}]})"));
        QVERIFY(cloud::WaitForPosts(20000));
        // Only the one add request reached the fake cloud.
        QCOMPARE(cloud.requests().size(), 1);
    }

    // Frames wait while a modal window is open and then act in the order they came; the till
    // is asked when a frame's turn comes, not when it arrived.
    void waitBehindModal()
    {
        QDialog dialog;
        dialog.setModal(true);
        dialog.show();
        // The frames are handed over only once the dialog is the active modal window.
        QTRY_VERIFY(QApplication::activeModalWidget() == &dialog);
        QSignalSpy done(actions.get(), &bo::PushActions::frameDone);
        actions->WSClientMessage(R"({"action":"pc_check_goods","shopid":"S1","rows":[{"goods_id":"5","amount":"1"}]})");
        actions->WSClientMessage(R"({"action":"pc_check_goods","shopid":"S1","rows":[{"goods_id":"5","amount":"2"}]})");
        // After 300 ms with the dialog open, neither frame has ended and amount is still 10.
        QTest::qWait(300);
        QCOMPARE(done.size(), 0);
        QCOMPARE(scalar("select amount from goods where goods_id=5").toDouble(), 10.0);
        dialog.close();
        // After closing, both frames end and the later amount 2 is the one left, so they ran in
        // arrival order.
        QTRY_COMPARE(done.size(), 2);
        QCOMPARE(scalar("select amount from goods where goods_id=5").toDouble(), 2.0);

        dialog.show();
        QTRY_VERIFY(QApplication::activeModalWidget() == &dialog);
        actions->WSClientMessage(R"({"action":"pc_check_goods","shopid":"S1","rows":[{"goods_id":"5","amount":"9"}]})");
        platform::InstanceLock till(folder->path(), "cash");
        QVERIFY(till.tryAcquire());   // the till starts while the frame waits
        dialog.close();
        QTRY_COMPARE(done.size(), 3);
        // The till lock taken after the frame arrived still refuses it, and amount stays 2.
        QCOMPARE(done.last().at(1).toBool(), false);
        QCOMPARE(scalar("select amount from goods where goods_id=5").toDouble(), 2.0);
    }
};

QTEST_MAIN(TestPushActions)
#include "tst_pushactions.moc"
