// The batch upload killed in a child process, at the point between a reply and its mark and at
// random moments (seeded, the seed printed): an order is never marked sent unless the cloud got
// it, a killed request is sent again at the next start (the cloud keeps one order per
// `order_id`), and the database stays sound.
#include "common/cloudsettings.h"
#include "common/dbkeys.h"
#include "common/getandpost.h"
#include "store/db.h"
#include "tests/support/fakecloud.h"
#include "tests/support/programfolder.h"
#include "till/cloud/batchupload.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <csignal>

using namespace tl;

namespace {

const QString kPath = "/common/order/batch_add";
constexpr int kOrders = 2000;   // four requests of 500

// The child: the batch as the till runs it; with a request number it dies after that request's
// reply, before its mark.
int runChild(const QStringList& args)
{
    const QString folder = args.value(0);
    const int killAt = args.value(1).toInt();
    setKeySettings(test::ProgramFolder::testKeys());
    cloud::Settings s;
    s.apiHost = args.value(2);
    s.caFile = args.value(3);
    cloud::setSettings(s);
    http::Options o = http::options();
    o.caFile = s.caFile;
    http::setOptions(o);
    till::online::setBatchPointHook([killAt](const char* point, int request) {
        if (killAt > 0 && QByteArray(point) == "replied" && request == killAt)
            ::raise(SIGKILL);
    });
    std::atomic<bool> stop{false};
    const till::online::BatchResult r =
        till::online::UploadUnsentOrders({folder + "dat.db", currentKey()}, "S1", stop);
    return r.complete ? 0 : 5;
}

}  // namespace

class TestBatchKill : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    std::unique_ptr<test::FakeCloud> cloud;

    QProcess* startChild(int killAt)
    {
        auto* p = new QProcess(this);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {"--batch-child", folder->path(), QString::number(killAt), cloud->host(), cloud->caFile()});
        return p;
    }
    // Order id -> times it was in a request the cloud received.
    QHash<QString, int> received() const
    {
        QHash<QString, int> out;
        for (const test::RecordedRequest& r : cloud->requests(kPath))
            for (const QJsonValue& row : QJsonDocument::fromJson(r.body).object().value("rows").toArray())
                ++out[row.toObject().value("order_id").toString()];
        return out;
    }
    // Every order marked sent was received; the file is sound.
    void checkMarks(int* marked)
    {
        const QHash<QString, int> got = received();
        db::Connection c;
        c.open(folder->dbPath(), folder->currentKey());
        db::Query q(c);
        db::OpenQuerySQL(q, "pragma integrity_check");
        QCOMPARE(q.value(0).toString(), QString("ok"));
        db::OpenQuerySQL(q, "select order_id from orderlist where send=-1");
        *marked = q.rowCount();
        for (q.first(); !q.eof(); q.next())
            QVERIFY2(got.contains(q.value(0).toString()), qPrintable(q.value(0).toString()));
    }

private slots:
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        db::Connection c;
        c.open(folder->dbPath(), folder->currentKey());
        db::Transaction tx(c);
        db::Query q(c, "insert into orderlist(order_id,total_money,order_date,send) values(:id,5,'2026-12-01 10:00:00',0)");
        q.keepPrepared();
        for (int i = 1; i <= kOrders; ++i) {
            q.clearBindings();
            q.bind(":id", QString("K%1").arg(i, 6, 10, QChar('0')));
            q.exec();
        }
        tx.commit();
        cloud = std::make_unique<test::FakeCloud>();
        QVERIFY(cloud->startTls());
        cloud->on(kPath, {.body = "true", .delayMs = 30});
    }
    void cleanup()
    {
        cloud.reset();
        folder.reset();
    }

    // Killed between the second reply and its mark: the first request's orders are marked, the
    // second's are sent again by the next start, and then every order is marked once.
    void killBetweenReplyAndMark()
    {
        QProcess* child = startChild(2);
        QVERIFY(child->waitForFinished(60000));
        QCOMPARE(child->exitStatus(), QProcess::CrashExit);
        int marked = 0;
        checkMarks(&marked);
        QCOMPARE(marked, 500);
        QCOMPARE(cloud->requests(kPath).size(), 2);

        QProcess* again = startChild(0);
        QVERIFY(again->waitForFinished(60000));
        QCOMPARE(again->exitCode(), 0);
        checkMarks(&marked);
        QCOMPARE(marked, kOrders);
        const QHash<QString, int> got = received();
        int twice = 0;
        for (auto it = got.cbegin(); it != got.cend(); ++it)
            twice += it.value() == 2;
        QCOMPARE(twice, 500);   // the killed request, which the cloud keeps once by its order_id
        QCOMPARE(got.value("K000501"), 2);
    }

    // Killed at random moments: never a mark without the cloud having the order; the last start
    // sends the rest.
    void killAtRandomMoments()
    {
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        int marked = 0;
        for (int round = 0; round < 6; ++round) {
            QProcess* child = startChild(0);
            QVERIFY(child->waitForStarted(10000));
            QTest::qWait(int(random.bounded(400)));
            child->kill();
            // A child that finished its batch before the kill has nothing left to wait for.
            QVERIFY(child->state() == QProcess::NotRunning || child->waitForFinished(10000));
            checkMarks(&marked);
        }
        QProcess* last = startChild(0);
        QVERIFY(last->waitForFinished(60000));
        QCOMPARE(last->exitCode(), 0);
        checkMarks(&marked);
        QCOMPARE(marked, kOrders);
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--batch-child") {
        QCoreApplication app(argc, argv);
        return runChild(app.arguments().mid(2));
    }
    QCoreApplication app(argc, argv);
    TestBatchKill test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_batchkill.moc"
