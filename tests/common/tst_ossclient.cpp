// The object-store client against the fake store: signed PUT and GET, refusals, broken transfers.
#include "common/getandpost.h"
#include "common/ossclient.h"
#include "tests/support/fakeobjectstore.h"
#include "tests/support/files.h"
#include "tests/support/testca.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace tl;
using namespace tl::test;
namespace oss = tl::cloud::oss;

namespace {

// One credential set shared by the clients and the fake store; tests alter a copy to provoke a
// refusal.
const cloud::OssCredentials kCred{QStringLiteral("STS.id1"), QStringLiteral("s3cr3t-key"), QStringLiteral("tok-123")};

// Builds n deterministic bytes from (i * 131 + 7) mod 256. Since 131 is odd, every byte value
// appears once n reaches 256, so a truncated or shifted transfer fails the comparison.
QByteArray sample(int n)
{
    QByteArray b;
    b.reserve(n);
    for (int i = 0; i < n; ++i)
        b.append(char((i * 131 + 7) & 0xff));
    return b;
}

} // namespace

class TestOssClient : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void signsAsDocumented();
    void putThenGet_data();
    void putThenGet();
    void getFails_data();
    void getFails();
    void refusedPutNamesTheCodeNotTheSecret();

private:
    std::unique_ptr<FakeObjectStore> store;
    std::unique_ptr<QTemporaryDir> dir;
    // The global HTTP options taken before each test; the stall and CA rows change them, and
    // cleanup puts them back.
    http::Options savedOptions;
};

// Each test gets a freshly started store set to kCred and an empty temporary directory.
void TestOssClient::init()
{
    savedOptions = http::options();
    store = std::make_unique<FakeObjectStore>();
    QVERIFY(store->start());
    store->setCredentials(kCred);
    dir = std::make_unique<QTemporaryDir>();
}

void TestOssClient::cleanup()
{
    // Restoring the saved options keeps a shortened time-out or a foreign CA file from leaking
    // into later tests.
    store.reset();
    http::setOptions(savedOptions);
}

// The string to sign and the header layout, byte for byte.
void TestOssClient::signsAsDocumented()
{
    // A fixed UTC time lets the date header be compared byte for byte.
    const QDateTime t(QDate(2026, 12, 14), QTime(2, 3, 4), QTimeZone::utc());
    QCOMPARE(oss::httpDate(t), QByteArray("Mon, 14 Dec 2026 02:03:04 GMT"));
    // The string to sign joins method, MD5, content type, date and the security-token header with
    // newlines, ending in the object path. The name stays unescaped here, while in the URL below
    // '/' becomes %2F and non-ASCII text is percent-encoded as UTF-8, with -_.~ left as they are.
    QCOMPARE(oss::stringToSign("PUT", "MD5", "application/octet-stream", "D", "T", QStringLiteral("a b.db")),
             QByteArray("PUT\nMD5\napplication/octet-stream\nD\nx-oss-security-token:T\n/ri-da-voraro/a b.db"));
    QCOMPARE(oss::objectUrl(QStringLiteral("oss.example.com"), QStringLiteral("a b/中-_.~.db")),
             QByteArray("https://ri-da-voraro.oss.example.com/a%20b%2F%E4%B8%AD-_.~.db"));
    // RFC 2104 test case 2 for HMAC-SHA1.
    QCOMPARE(oss::signature("Jefe", "what do ya want for nothing?"),
             QByteArray::fromHex("effcdf6ae5eb2fa2d27416d5f184df9c259a7c79").toBase64());
    QCOMPARE(oss::errorCodeOf("<?xml version=\"1.0\"?><Error><Code>NoSuchKey</Code></Error>"), QStringLiteral("NoSuchKey"));
    // A body that is not the XML error form yields an empty code.
    QCOMPARE(oss::errorCodeOf("<html>nope</html>"), QString());
}

void TestOssClient::putThenGet_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    // Names with a blank, a slash and non-ASCII text exercise URL encoding end to end, and the
    // empty file checks a zero-length upload and its MD5.
    QTest::newRow("plain") << QStringLiteral("S1000.db") << 300000;
    QTest::newRow("blank") << QStringLiteral("my shop 007.db") << 10;
    QTest::newRow("slash") << QStringLiteral("a/b.db") << 1;
    QTest::newRow("chinese") << QStringLiteral("小店012.db") << 4096;
    QTest::newRow("empty file") << QStringLiteral("e.db") << 0;
}

void TestOssClient::putThenGet()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    const QByteArray bytes = sample(size);
    const QString up = dir->filePath(QStringLiteral("up.bin"));
    QVERIFY(writeBytes(up, bytes));
    oss::Client client(kCred);
    const oss::Result put = client.put(name, up);
    QVERIFY2(put.ok, qPrintable(put.message));
    QCOMPARE(store->object(name).value_or("missing"), bytes);

    // The first recorded request must be the PUT. Its Content-MD5 is the base64 MD5 of the
    // uploaded bytes.
    const ObjectRequest rec = store->requests().value(0);
    QCOMPARE(rec.method, QByteArray("PUT"));
    QCOMPARE(rec.name, name);
    QCOMPARE(rec.header("Content-Type"), QByteArray("application/octet-stream"));
    QCOMPARE(rec.header("Content-MD5"), QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toBase64());
    QVERIFY(rec.header("Date").endsWith(" GMT"));

    const QString down = dir->filePath(QStringLiteral("down.db"));
    const oss::Result get = client.get(name, down);
    QVERIFY2(get.ok, qPrintable(get.message));
    QCOMPARE(bytesOf(down), bytes);
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files).size(), 2);   // up.bin, down.db: no temporary left
}

void TestOssClient::getFails_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("code");
    QTest::newRow("wrong secret") << "secret" << "SignatureDoesNotMatch";
    QTest::newRow("wrong token") << "token" << "InvalidSecurityToken";
    QTest::newRow("date 16 min off") << "clock" << "RequestTimeTooSkewed";
    QTest::newRow("404") << "missing" << "NoSuchKey";
    QTest::newRow("server error") << "500" << "InternalError";
    QTest::newRow("drop halfway") << "drop" << "";
    QTest::newRow("stall past time-out") << "stall" << "";
    QTest::newRow("unknown CA") << "ca" << "";
}

// Every failure: false, the old file at the target untouched, no temporary left beside it.
void TestOssClient::getFails()
{
    QFETCH(QString, what);
    QFETCH(QString, code);
    // The stored object is 200000 bytes, large enough for a dropped or stalled transfer to stop
    // partway through real data.
    store->putObject(QStringLiteral("S1000.db"), sample(200000));
    cloud::OssCredentials cred = kCred;
    oss::Client* client = nullptr;
    if (what == u"secret")
        cred.authKey = QStringLiteral("other");
    if (what == u"token")
        cred.token = QStringLiteral("tok-old");
    oss::Client c(cred);
    client = &c;
    // Moving the client's clock sixteen minutes back puts its Date header far enough off that the
    // row expects RequestTimeTooSkewed.
    if (what == u"clock")
        c.clock = [] { return QDateTime::currentDateTimeUtc().addSecs(-16 * 60); };
    QString name = QStringLiteral("S1000.db");
    if (what == u"missing")
        name = QStringLiteral("S1001.db");
    if (what == u"500")
        store->setFault({.status = 500});
    if (what == u"drop")
        store->setFault({.dropHalfway = true});
    if (what == u"stall") {
        http::Options o = http::options();
        // With a one-second receive time-out and a four-second server delay, the client must give
        // up well before the delay ends. The elapsed check at the end allows at most 3.9 s.
        o.receiveTimeoutMs = 1000;
        http::setOptions(o);
        store->setFault({.delayMs = 4000});
    }
    if (what == u"ca") {
        const QString stranger = dir->filePath(QStringLiteral("stranger.pem"));
        QVERIFY(writeBytes(stranger, strangerCaPem()));
        http::Options o = http::options();
        // A CA file that did not issue the store's certificate makes the connection fail before
        // any reply, so the expected error code is empty.
        o.caFile = stranger;
        http::setOptions(o);
    }
    const QString target = dir->filePath(QStringLiteral("dat.db"));
    QVERIFY(writeBytes(target, "old"));
    QElapsedTimer t;
    t.start();
    const oss::Result r = client->get(name, target);
    QVERIFY(!r.ok);
    QCOMPARE(r.errorCode, code);
    // Whatever the failure, the message must not contain the secret key or the token.
    QVERIFY(!r.message.contains(cred.authKey) && !r.message.contains(cred.token));
    QCOMPARE(bytesOf(target), QByteArray("old"));
    // Listing hidden files as well catches a leftover temporary whose name contains dat.db; only
    // the target itself may match.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("dat.db")).size(), 1);
    if (what == u"stall")
        QVERIFY(t.elapsed() < 3900);
}

void TestOssClient::refusedPutNamesTheCodeNotTheSecret()
{
    const QString up = dir->filePath(QStringLiteral("up.bin"));
    QVERIFY(writeBytes(up, sample(1000)));
    cloud::OssCredentials cred = kCred;
    cred.authKey = QStringLiteral("wrong-secret");
    // A PUT with a wrong secret must report status 403 and the store's code, name that code in the
    // message, and leave nothing stored under the name.
    const oss::Result r = oss::Client(cred).put(QStringLiteral("S1000.db"), up);
    QVERIFY(!r.ok);
    QCOMPARE(r.status, 403);
    QCOMPARE(r.errorCode, QStringLiteral("SignatureDoesNotMatch"));
    QVERIFY(r.message.contains(QStringLiteral("SignatureDoesNotMatch")));
    QVERIFY(!r.message.contains(QStringLiteral("wrong-secret")));
    QVERIFY(!store->object(QStringLiteral("S1000.db")));
}

QTEST_GUILESS_MAIN(TestOssClient)
#include "tst_ossclient.moc"
