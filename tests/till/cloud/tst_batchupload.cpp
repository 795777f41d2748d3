// The batch upload of unsent orders against the fake cloud: request sizes and marks, orders
// stored meanwhile, duplicate order numbers, a failure at any request, a mark held up by a
// busy database, the exact body, and random cloud failures over 5,000 orders with retries.
#include "common/getandpost.h"
#include "store/db.h"
#include "tests/support/fakecloud.h"
#include "tests/support/programfolder.h"
#include "till/cloud/batchupload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtTest>

#include <thread>

using namespace tl;
using namespace tl::till;

namespace {

const QString kPath = "/common/order/batch_add";

QJsonArray rowsOf(const test::RecordedRequest& r)
{
    return QJsonDocument::fromJson(r.body).object().value("rows").toArray();
}

}  // namespace

class TestBatchUpload : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    std::unique_ptr<test::FakeCloud> cloud;
    db::Connection conn;
    std::atomic<bool> stop{false};

    DbLocation where() const { return {folder->dbPath(), folder->currentKey()}; }

    // `n` unsent orders numbered from `first` ("B0000001", ...).
    void addOrders(int n, int first = 1, const QVariant& send = QVariant())
    {
        db::Transaction tx(conn);
        db::Query q(conn, "insert into orderlist(order_id,card_id,total_cost,total_money,seller,order_date,Sales_id,send,"
                          "yinlian,cash,weixin,zhifb) values(:id,'',1.5,10,'小王','2026-12-01 08:00:00',-1,:send,0,10,0,0)");
        q.keepPrepared();
        for (int i = first; i < first + n; ++i) {
            q.clearBindings();
            q.bind(":id", QString("B%1").arg(i, 7, 10, QChar('0'))).bind(":send", send);
            q.exec();
        }
        tx.commit();
    }
    int count(const QString& where)
    {
        db::Query q(conn);
        db::OpenQuerySQL(q, "select count(*) from orderlist where " + where);
        return q.value(0).toInt();
    }
    int unsent() { return count("ifnull(send,0)=0"); }
    online::BatchResult run(const online::BatchOptions& options = {})
    {
        return online::UploadUnsentOrders(where(), "S1", stop, options);
    }

private slots:
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        cloud = std::make_unique<test::FakeCloud>();
        QVERIFY(cloud->startTls());
        conn.open(folder->dbPath(), folder->currentKey());
        stop = false;
    }
    void cleanup()
    {
        online::setBatchPointHook({});
        conn.close();
        cloud.reset();
        folder.reset();
        http::setOptions({});
        db::setBusyTimeout(5000);
    }

    // 6000 unsent: the first start sends 5000 in ten requests of 500 and marks them; the next
    // start sends the other 1000 in two.
    void sixThousandInTwoStarts()
    {
        addOrders(6000);
        cloud->on(kPath, R"({"success":true})");
        online::BatchResult r = run();
        QCOMPARE(r.unsent, 5000);
        QCOMPARE(r.requests, 10);
        QCOMPARE(r.marked, 5000);
        QVERIFY(r.complete);
        QList<test::RecordedRequest> reqs = cloud->requests(kPath);
        QCOMPARE(reqs.size(), 10);
        for (int i = 0; i < 10; ++i) {
            const QJsonArray rows = rowsOf(reqs[i]);
            QCOMPARE(rows.size(), 500);
            QCOMPARE(rows.first().toObject().value("order_id").toString(), QString("B%1").arg(i * 500 + 1, 7, 10, QChar('0')));
        }
        QCOMPARE(unsent(), 1000);
        QCOMPARE(count("order_id<='B0005000' and send=-1"), 5000);

        cloud->clearRequests();
        r = run();
        QCOMPARE(r.requests, 2);
        QCOMPARE(rowsOf(cloud->requests(kPath).last()).size(), 500);
        QCOMPARE(unsent(), 0);
    }

    // The last request holds the rest.
    void lastRequestHoldsFewer()
    {
        addOrders(1203);
        cloud->on(kPath, "true");
        const online::BatchResult r = run();
        QCOMPARE(r.requests, 3);
        QCOMPARE(rowsOf(cloud->requests(kPath).at(2)).size(), 203);
        QCOMPARE(unsent(), 0);
    }

    // An order stored while a request is in flight stays unsent; one the checkout's upload marked
    // meanwhile stays marked.
    void orderStoredMeanwhile()
    {
        addOrders(3);
        cloud->on(kPath, {.body = "true", .delayMs = 1500});
        online::BatchResult r;
        std::thread worker([&] { r = run(); });
        QTRY_COMPARE(cloud->requests(kPath).size(), 1);
        addOrders(1, 100);
        db::Query q(conn);
        db::ExecQuerySQL(q, "update orderlist set send=-1 where order_id='B0000002'");
        worker.join();
        QCOMPARE(r.marked, 2);
        QCOMPARE(count("order_id='B0000100' and ifnull(send,0)=0"), 1);
        QCOMPARE(count("send=-1"), 3);
    }

    // Two rows under one order number are both sent and both marked; a sent row with that number
    // is not sent again.
    void duplicateOrderId()
    {
        addOrders(1, 7, -1);
        addOrders(1, 7);
        addOrders(1, 7);
        cloud->on(kPath, "true");
        const online::BatchResult r = run();
        QCOMPARE(r.unsent, 2);
        QCOMPARE(rowsOf(cloud->requests(kPath).first()).size(), 2);
        QCOMPARE(r.marked, 2);
        QCOMPARE(unsent(), 0);
    }

    // The first failed request ends the batch: the requests before it stay marked, the rest unsent.
    void failureAtRequest_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("500") << 500 << QByteArray("true") << false << 0;
        QTest::newRow("false") << 200 << QByteArray(R"({"success":false})") << false << 0;
        QTest::newRow("empty") << 200 << QByteArray() << false << 0;
        QTest::newRow("drop") << 200 << QByteArray("true") << true << 0;
        QTest::newRow("time-out") << 200 << QByteArray("true") << false << 20000;
    }
    void failureAtRequest()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, drop);
        QFETCH(int, delayMs);
        http::Options o;
        o.receiveTimeoutMs = 1000;
        o.caFile = http::options().caFile;
        http::setOptions(o);
        addOrders(2000);
        test::CloudReply ok{.body = "true"};
        test::CloudReply bad{.body = body, .status = status, .delayMs = delayMs, .drop = drop};
        cloud->onSequence(kPath, {ok, ok, bad, ok});
        const online::BatchResult r = run();
        QCOMPARE(r.requests, 3);
        QCOMPARE(r.marked, 1000);
        QVERIFY(!r.complete);
        QCOMPARE(unsent(), 1000);
        QCOMPARE(count("order_id<='B0001000' and send=-1"), 1000);
    }

    // A mark held up past the busy time-out is retried until it is written; with the till
    // closing it gives up and the orders stay unsent.
    void blockedMark_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::newRow("released") << false;
        QTest::newRow("till closes") << true;
    }
    void blockedMark()
    {
        QFETCH(bool, closing);
        db::setBusyTimeout(100);
        addOrders(10);
        cloud->on(kPath, "true");
        db::Connection blocker;
        blocker.open(folder->dbPath(), folder->currentKey());
        blocker.execScript("BEGIN IMMEDIATE");
        online::BatchResult r;
        std::thread worker([&] { r = run({.markRetryMs = 50}); });
        QTRY_COMPARE(cloud->requests(kPath).size(), 1);
        QTest::qWait(600);   // several busy time-outs
        if (closing) {
            stop = true;
            QTest::qWait(400);   // the attempt under way gives up
        }
        blocker.execScript("COMMIT");
        worker.join();
        QCOMPARE(r.accepted, 1);
        QCOMPARE(r.marked, closing ? 0 : 10);
        QCOMPARE(unsent(), closing ? 10 : 0);
    }

    // The body, byte for byte: stored numbers in the general format, NULL as "", the date as
    // "yyyy-MM-dd hh:mm:ss", texts as stored.
    void exactBody()
    {
        db::Query q(conn);
        db::ExecQuerySQL(q, "insert into orderlist(order_id,card_id,total_cost,total_money,seller,order_date,Sales_id,send,"
                            "yinlian,cash,weixin,zhifb) values('61201080509','C9',3.333333333333333,12.5,'小王',"
                            "'2026-12-01 08:05:09',3,0,2,10.5,0,0)");
        db::ExecQuerySQL(q, "insert into orderlist(order_id,card_id,total_cost,total_money,seller,order_date,Sales_id,send,"
                            "yinlian,cash,weixin,zhifb) values('61201080510',NULL,0,-4,'小\"王','2026-12-01T08:05:10',NULL,NULL,"
                            "0,0,1250,0.1)");
        cloud->on(kPath, "true");
        run();
        QCOMPARE(QString::fromUtf8(cloud->requests(kPath).value(0).body),
                 QString(R"({"shopid":"S1","fendian":"0","rows":[)"
                         R"({"order_id":"61201080509","card_id":"C9","total_cost":"3.33333333333333","total_money":"12.5","seller":"小王","sales_id":"3","order_date":"2026-12-01 08:05:09","yinlian":"2","cash":"10.5","wx":"0","ali":"0"},)"
                         "{\"order_id\":\"61201080510\",\"card_id\":\"\",\"total_cost\":\"0\",\"total_money\":\"-4\",\"seller\":\"小\\\"王\","
                         R"("sales_id":"","order_date":"2026-12-01 08:05:10","yinlian":"0","cash":"0","wx":"1250","ali":"0.1"}]})"));
        QCOMPARE(unsent(), 0);
    }

    // Without a shop id nothing goes up.
    void noShopId()
    {
        addOrders(5);
        cloud->on(kPath, "true");
        const online::BatchResult r = online::UploadUnsentOrders(where(), QString(), stop);
        QCOMPARE(r.requests, 0);
        QVERIFY(cloud->requests(kPath).isEmpty());
        QCOMPARE(unsent(), 5);
    }

    // The cloud fails at random requests; the till starts again until everything is sent. Every
    // order is marked only when a request holding it was accepted, and none is accepted twice.
    void randomFailures()
    {
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        addOrders(5000);
        QList<test::CloudReply> script;
        QList<bool> accepted;
        for (int i = 0; i < 200; ++i) {
            const int kind = random.bounded(5);
            test::CloudReply r{.body = "true"};
            if (kind == 1)
                r = {.body = "true", .status = 500};
            else if (kind == 2)
                r = {.body = "false"};
            else if (kind == 3)
                r = {.body = "true", .drop = true};
            script << r;
            accepted << (kind == 0 || kind == 4);
        }
        script << test::CloudReply{.body = "true"};
        cloud->onSequence(kPath, script);
        QHash<QString, int> received;
        for (int start = 0; start < 200 && unsent() > 0; ++start) {
            const int before = cloud->requests(kPath).size();
            run();
            // Between starts: every order marked sent was in an accepted request.
            const QList<test::RecordedRequest> reqs = cloud->requests(kPath);
            for (int i = before; i < reqs.size(); ++i)
                if (i >= accepted.size() || accepted[i])
                    for (const QJsonValue& row : rowsOf(reqs[i]))
                        ++received[row.toObject().value("order_id").toString()];
            db::Query q(conn);
            db::OpenQuerySQL(q, "select order_id,ifnull(send,0) from orderlist");
            for (q.first(); !q.eof(); q.next()) {
                const bool sent = q.value(1).toInt() == -1;
                QVERIFY2(sent == received.contains(q.value(0).toString()), qPrintable(q.value(0).toString()));
            }
        }
        QCOMPARE(unsent(), 0);
        QCOMPARE(received.size(), 5000);
        for (auto it = received.cbegin(); it != received.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(it.key()));
    }
};

QTEST_GUILESS_MAIN(TestBatchUpload)
#include "tst_batchupload.moc"
