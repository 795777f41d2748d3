// The HTTP transport and the request-body writer, against the fake cloud.

#include "common/getandpost.h"
#include "common/jsonbody.h"
#include "common/textfile.h"
#include "tests/support/fakecloud.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using tl::JsonBody;
using tl::test::CloudReply;
using tl::test::FakeCloud;

// Runs the HTTP functions and JsonBody against one FakeCloud that initTestCase starts once. Routes
// set with on() stay for later tests, but cleanup empties the request log, so each test's
// requests() holds only its own calls.
class TestHttp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void bodyBytes_data();
    void bodyBytes();
    void generalNumbers_data();
    void generalNumbers();
    void postHeaders();
    void replies();
    void failuresGiveNothing_data();
    void failuresGiveNothing();
    void receiveTimeout();
    void tls_data();
    void tls();
    void base64_data();
    void base64();

private:
    FakeCloud m_cloud;
};

void TestHttp::initTestCase()
{
    // If the fake server does not start, every later test has nothing to talk to, so the run stops
    // here.
    QVERIFY(m_cloud.start());
}

void TestHttp::cleanup()
{
    // Without this, the sent.size() checks would also count requests made by earlier tests.
    m_cloud.clearRequests();
}

void TestHttp::bodyBytes_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");

    // Each row compares the writer's output byte for byte: keys follow the order of the add calls,
    // not sorted order, and every scalar becomes a quoted string.
    QTest::newRow("keys in the caller's order")
        << JsonBody().add("shopid", "S1").add("fendian", "0").add("amount", "12.5").toUtf8()
        << QByteArray(R"({"shopid":"S1","fendian":"0","amount":"12.5"})");
    QTest::newRow("unsorted keys stay unsorted")
        << JsonBody().add("z", "1").add("a", "2").add("m", "3").toUtf8() << QByteArray(R"({"z":"1","a":"2","m":"3"})");
    QTest::newRow("quotation mark") << JsonBody().add("name", "say \"hi\"").toUtf8()
                                    << QByteArray(R"({"name":"say \"hi\""})");
    QTest::newRow("backslash") << JsonBody().add("path", "C:\\data\\").toUtf8()
                               << QByteArray(R"({"path":"C:\\data\\"})");
    QTest::newRow("line break") << JsonBody().add("msg", "a\r\nb\nc").toUtf8()
                                << QByteArray(R"({"msg":"a\r\nb\nc"})");
    QTest::newRow("tab and other controls") << JsonBody().add("t", QString("a\tb") + QChar(1) + QChar(0x1F)).toUtf8()
                                            << QByteArray(R"({"t":"a\tb\u0001\u001f"})");
    QTest::newRow("escaped key") << JsonBody().add("k\"ey", "v").toUtf8() << QByteArray(R"({"k\"ey":"v"})");
    // Non-ASCII text is not escaped; it stays as raw UTF-8 bytes.
    QTest::newRow("Chinese as raw UTF-8") << JsonBody().add("title", QStringLiteral("员工通知：可口可乐")).toUtf8()
                                          << QStringLiteral(R"({"title":"员工通知：可口可乐"})").toUtf8();
    // 9007199254740993 is 2^53+1, which a double cannot hold, so the exact text shows the qint64
    // is formatted without going through a double. addYesNo writes true as "-1" and false as "0".
    QTest::newRow("integers, yes/no")
        << JsonBody().add("n", 42).add("big", qint64(9007199254740993)).addYesNo("on", true).addYesNo("off", false).toUtf8()
        << QByteArray(R"({"n":"42","big":"9007199254740993","on":"-1","off":"0"})");
    QTest::newRow("array of strings")
        << JsonBody().add("shopid", "S1").addArray("work_id", QStringList{"7", "8\"", "张"}).toUtf8()
        << QStringLiteral(R"({"shopid":"S1","work_id":["7","8\"","张"]})").toUtf8();
    QTest::newRow("array of objects")
        << JsonBody()
               .add("shopid", "S1")
               .addArray("rows", QList<JsonBody>{JsonBody().add("goods_id", 1).add("amount", "2"),
                                                 JsonBody().add("goods_id", 3).add("amount", "-1.5")})
               .toUtf8()
        << QByteArray(R"({"shopid":"S1","rows":[{"goods_id":"1","amount":"2"},{"goods_id":"3","amount":"-1.5"}]})");
    QTest::newRow("empty arrays") << JsonBody().addArray("a", QStringList()).addArray("b", QList<JsonBody>()).toUtf8()
                                  << QByteArray(R"({"a":[],"b":[]})");
    QTest::newRow("empty body") << JsonBody().toUtf8() << QByteArray("{}");
    // Adding a key again replaces its value in its first position: "a" becomes "3" and still comes
    // before "b".
    QTest::newRow("a key added twice keeps its first place")
        << JsonBody().add("a", "1").add("b", "2").add("a", "3").toUtf8() << QByteArray(R"({"a":"3","b":"2"})");
}

// The bytes that reach the server are exactly the writer's text, and that text is valid JSON.
void TestHttp::bodyBytes()
{
    // The first compare checks the writer; the later compares check that the transport sends those
    // bytes without re-encoding and that they parse as one JSON object.
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    QCOMPARE(body, expected);

    m_cloud.on("/common/test", "true");
    QCOMPARE(HttpPostText(m_cloud.url("/common/test"), QString::fromUtf8(body)), QString("true"));
    const auto sent = m_cloud.requests("/common/test");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].body, expected);
    QJsonParseError error;
    QVERIFY(QJsonDocument::fromJson(sent[0].body, &error).isObject());
}

void TestHttp::generalNumbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // The expected texts show rounding to 15 significant digits without exponent: 0.29*100 is
    // 28.999999999999996 as a double and becomes "29", 1/3 gives fifteen 3s, and 1e15 is written
    // out in full.
    QTest::newRow("1250") << 1250.0 << "1250";
    QTest::newRow("12.5") << 12.5 << "12.5";
    QTest::newRow("0.29*100") << 0.29 * 100 << "29";
    QTest::newRow("1/3") << 1.0 / 3 << "0.333333333333333";
    QTest::newRow("1e15") << 1e15 << "1000000000000000";
    QTest::newRow("-0.5") << -0.5 << "-0.5";
}

void TestHttp::generalNumbers()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(JsonBody().addNumber("price", value).toString(), QString(R"({"price":"%1"})").arg(text));
}

void TestHttp::postHeaders()
{
    m_cloud.on("/sms/shop/send", "true");
    // The body is 5000 characters plus {"msg":""}, so the Content-Length checked below is 5010.
    const QString body = JsonBody().add("msg", QString(5000, 'x')).toString(); // large enough for curl's Expect
    // The URL carries a query and a fragment, but the request is expected to arrive with an empty
    // query, so the POST drops both.
    QCOMPARE(HttpPostText(m_cloud.url("/sms/shop/send?token=abc&x=1#frag"), body), QString("true"));

    const auto sent = m_cloud.requests();
    QCOMPARE(sent.size(), 1);
    const auto& r = sent[0];
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, QString("/sms/shop/send"));
    QCOMPARE(r.query, QString());
    // Only the three header checks that follow are expected: no Content-Type, no Expect even for a
    // large body, and the fixed User-Agent.
    QVERIFY(!r.hasHeader("Content-Type"));
    QVERIFY(!r.hasHeader("Expect"));
    QCOMPARE(r.header("User-Agent"), QByteArray("zidozor"));
    QCOMPARE(r.header("Content-Length"), QByteArray::number(body.toUtf8().size()));
    QCOMPARE(r.body, body.toUtf8());
}

// Reply texts are decoded (POST as UTF-8, GET by the text reader); streams get the bytes unchanged.
void TestHttp::replies()
{
    m_cloud.on("/utf8", QStringLiteral(R"({"success":"true","name":"可乐"})").toUtf8());
    // The GBK bytes come back through HttpGetText as the original text, while the POST reply above
    // is read as UTF-8.
    m_cloud.on("/gbk", tl::textfile::toGbk(QStringLiteral("在线")));
    // The explicit length of 11 keeps the embedded NUL and the bytes after it.
    const QByteArray picture("\x89PNG\r\n\x1a\n\0\xff\xfe", 11);
    m_cloud.on("/picture.png", picture);

    QCOMPARE(HttpPostText(m_cloud.url("/utf8"), "{}"), QStringLiteral(R"({"success":"true","name":"可乐"})"));
    QCOMPARE(HttpGetText(m_cloud.url("/gbk")), QStringLiteral("在线"));

    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    // Writing "kept" first shows that HttpGetStream appends at the stream's position and does not
    // truncate.
    stream.write("kept");
    QVERIFY(HttpGetStream(m_cloud.url("/picture.png?size=64"), stream));
    QCOMPARE(stream.data(), QByteArray("kept") + picture);
    QCOMPARE(m_cloud.requests("/picture.png").value(0).query, QString("size=64")); // GET keeps its query
    QCOMPARE(m_cloud.requests("/picture.png").value(0).method, QByteArray("GET"));
}

void TestHttp::failuresGiveNothing_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("drop");

    // Every row must count as a failure: error statuses even when the body looks like success, a
    // redirect, a body cut off by a dropped connection, a port with no listener, a non-HTTP scheme
    // and a URL with no host.
    QTest::newRow("500 page containing true") << "/fail" << 500 << QByteArray("<html>true</html>") << false;
    QTest::newRow("404 page containing 1") << "/fail" << 404 << QByteArray("error 1") << false;
    QTest::newRow("redirect") << "/fail" << 302 << QByteArray("true") << false;
    QTest::newRow("transfer broke off") << "/fail" << 200 << QByteArray("{\"success\":\"true\"") << true;
    QTest::newRow("connection refused") << "refused" << 200 << QByteArray() << false;
    QTest::newRow("not http") << "file:///etc/hostname" << 200 << QByteArray() << false;
    QTest::newRow("no host") << "https:///fail" << 200 << QByteArray() << false;
}

void TestHttp::failuresGiveNothing()
{
    QFETCH(QString, url);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, drop);

    if (url == "refused") {
        // A server that is started and then stopped yields a URL whose port has no listener.
        FakeCloud closed;
        QVERIFY(closed.start());
        url = closed.url("/fail");
        closed.stop();
    } else if (url.startsWith('/')) {
        // Rows given as a path are served by m_cloud with the row's status, body and drop flag;
        // the other rows are used as URLs directly.
        m_cloud.on(url, {.body = reply, .status = status, .drop = drop});
        url = m_cloud.url(url);
    }

    // On failure the text calls give an empty string and the stream calls give false and write
    // nothing, not even part of the body.
    QCOMPARE(HttpPostText(url, "{}"), QString());
    QCOMPARE(HttpGetText(url), QString());
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    QVERIFY(!HttpPostStream(url, "{}", stream));
    QVERIFY(!HttpGetStream(url, stream));
    QCOMPARE(stream.size(), 0);
}

// The time-out is the process-wide one that the programs use, only shorter.
void TestHttp::receiveTimeout()
{
    // The saved options are restored before any assertion, so a failing compare cannot leave the
    // 1-second time-out in place for later tests.
    const tl::http::Options saved = tl::http::options();
    tl::http::Options shortWait = saved;
    shortWait.receiveTimeoutMs = 1000;
    tl::http::setOptions(shortWait);

    // The reply is delayed 20 s, and each call should give up after about 1 s, well under the 8 s
    // bound.
    m_cloud.on("/slow", {.body = "true", .delayMs = 20000});
    QElapsedTimer timer;
    timer.start();
    const QString post = HttpPostText(m_cloud.url("/slow"), "{}");
    const QString get = HttpGetText(m_cloud.url("/slow"));
    const qint64 elapsed = timer.elapsed();
    tl::http::setOptions(saved);

    QCOMPARE(post, QString());
    QCOMPARE(get, QString());
    QVERIFY2(elapsed < 8000, qPrintable(QString::number(elapsed)));
    // Both requests reached the server, so the empty results come from waiting for the reply, not
    // from failing to connect.
    QCOMPARE(m_cloud.requests("/slow").size(), 2);
}

void TestHttp::tls_data()
{
    QTest::addColumn<QString>("ca");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the server's CA") << "own" << "true";
    QTest::newRow("another CA") << "other" << "";
    QTest::newRow("the system's CAs") << "system" << "";
}

void TestHttp::tls()
{
    QFETCH(QString, ca);
    QFETCH(QString, expected);

    // Each TLS server has its own CA, so other's CA file does not sign secure's certificate.
    FakeCloud other;
    QVERIFY(other.startTls());
    FakeCloud secure;
    QVERIFY(secure.startTls()); // trusts its own CA while it runs
    secure.on("/common/shop/check_network", "true");

    tl::http::Options options = tl::http::options();
    // Starting secure replaced the CA file that other set, so the process-wide option now names
    // secure's CA.
    QCOMPARE(options.caFile, secure.caFile());
    if (ca == "other")
        options.caFile = other.caFile();
    else if (ca == "system")
        options.caFile.clear();
    tl::http::setOptions(options);

    // With another CA or the system store, verification fails and both calls give empty text.
    QCOMPARE(HttpPostText(secure.url("/common/shop/check_network"), "{}"), expected);
    QCOMPARE(HttpGetText(secure.url("/common/shop/check_network")), expected);
    if (ca == "own")
        QVERIFY(secure.requests().value(0).tls);
}

void TestHttp::base64_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // 19 groups of 4 characters make the 76-character line that encodes 57 input bytes.
    const QString line = QString("YWFh").repeated(19); // 57 bytes "a" make one full line of 76
    QTest::newRow("empty") << "" << "";
    QTest::newRow("padding") << "ab" << "YWI=";
    // The text is encoded from its 6 UTF-8 bytes, which give 8 characters.
    QTest::newRow("Chinese from UTF-8") << QStringLiteral("中文") << "5Lit5paH";
    QTest::newRow("one full line") << QString(57, 'a') << line;
    QTest::newRow("a line and a bit") << QString(58, 'a') << line + "\r\nYQ==";
    QTest::newRow("two full lines") << QString(114, 'a') << line + "\r\n" + line;
}

void TestHttp::base64()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(Base64EncodeText(text), expected);
}

QTEST_GUILESS_MAIN(TestHttp)
#include "tst_http.moc"
