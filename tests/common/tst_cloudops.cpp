// The cloud settings, the reply tests and the shared cloud operations, against the fake cloud.

#include "common/cloudops.h"
#include "common/cloudreply.h"
#include "common/cloudsettings.h"
#include "common/getandpost.h"
#include "common/inifile.h"
#include "tests/support/fakecloud.h"
#include "tests/support/testpaths.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tl::cloud;
using tl::test::FakeCloud;

namespace {

// The issued dates in this reply are the ones checkShopId expects whenever a row marks the id as
// issued.
const char* const goodShopReply = R"({"success":"true","id":"SH20240001","from":"2024-03-01","end":"2025-02-28"})";

// Collects every message the process logs, debug included.
struct LogCapture {
    // The list is static because the handler lambda has no capture and must convert to a plain
    // function pointer to be installed.
    static inline QStringList lines;
    QtMessageHandler previous;
    LogCapture()
    {
        lines.clear();
        // Debug output is switched on so that debug-level lines are captured and checked too.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& msg) { lines << msg; });
    }
    // Restores the previous handler and clears the filter rules, so later tests log as before.
    ~LogCapture()
    {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    }
};

} // namespace

class TestCloudOps : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shippedSettingsAreOffline();
    void settingsFile();
    void offlineMakesNoRequest();
    void checkOnline_data();
    void checkOnline();
    void checkShopId_data();
    void checkShopId();
    void getAuth_data();
    void getAuth();
    void sendShopSms_data();
    void sendShopSms();
    void replyFields();

private:
    std::unique_ptr<FakeCloud> m_cloud;
};

// Each test gets a new TLS fake server. The edition "std" set here is what the shop-id request
// body is expected to carry.
void TestCloudOps::init()
{
    m_cloud = std::make_unique<FakeCloud>();
    QVERIFY(m_cloud->startTls());
    Settings s = settings();
    s.shopIdPath = "/common/shop/new_shop";
    s.edition = "std";
    setSettings(s);
}

// Dropping the fake after each test means the request lists counted in a test hold only that
// test's requests.
void TestCloudOps::cleanup()
{
    m_cloud.reset();
}

void TestCloudOps::shippedSettingsAreOffline()
{
    // The cloud.ini shipped in the source resources must exist and keep exactly these keys, in
    // this order, since QStringList comparison is ordered.
    const QString path = tl::test::sourcePath(QStringLiteral("resources/cloud.ini"));
    QVERIFY(QFile::exists(path));
    const QStringList expectedKeys{"api_host",  "api_http_host", "push_host",     "push_port",     "second_host",
                                   "oss_endpoint", "admin_site", "help_site",     "home_page",     "home_page_oem",
                                   "download_site", "sms_gateways", "sms_site",   "shopid_path",   "cloudpwd_path",
                                   "cloudpwd_text", "edition",   "ca_file"};
    QCOMPARE(tl::IniFile(path).sectionKeys("cloud"), expectedKeys);

    const Settings s = Settings::load(path);
    // The shipped values leave every host empty, so a fresh install starts with no API.
    QVERIFY(!s.hasApi());
    QVERIFY(s.apiHttpHost.isEmpty() && s.pushHost.isEmpty() && s.secondHost.isEmpty() && s.ossEndpoint.isEmpty());
    QVERIFY(s.smsGateways.isEmpty());
    QVERIFY(s.caFile.isEmpty());
}

void TestCloudOps::settingsFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    tl::IniFile ini(dir.filePath("cloud.ini"));
    QVERIFY(ini.update([](tl::IniFile& f) {
        f.writeString("cloud", "api_host", "api.example.com:8443");
        f.writeString("cloud", "push_host", "push.example.com");
        f.writeInteger("cloud", "push_port", 9600);
        // Gateways are split on ";" with spaces trimmed and empty entries dropped, so this value
        // gives three gateways.
        f.writeString("cloud", "sms_gateways", "g1.example.com; g2.example.com;;g3.example.com");
        f.writeString("cloud", "shopid_path", "/common/shop/new_shop");
        f.writeString("cloud", "edition", "pro");
        // A relative ca_file is resolved against the folder of the ini, and it is also passed into
        // the global HTTP options.
        f.writeString("cloud", "ca_file", "certs/ca.pem");
    }));

    const Settings saved = settings();
    const tl::http::Options savedOptions = tl::http::options();
    // loadSettings changes the global settings and HTTP options. Everything needed is read first
    // and both globals are restored before any QCOMPARE, because a failing QCOMPARE returns early
    // and would otherwise leave them changed.
    const Settings s = loadSettings(dir.path());
    const tl::http::Options options = tl::http::options();
    const QString apiUrl = ApiUrl("/common/order/add");
    // ApiUrl uses https by default and http only when Scheme::Http is given, with the same host
    // and port.
    const QString httpUrl = ApiUrl("/common/shop/check_network", Scheme::Http);
    setSettings(saved);
    tl::http::setOptions(savedOptions);

    QCOMPARE(s.apiHost, QString("api.example.com:8443"));
    QCOMPARE(s.pushHost, QString("push.example.com"));
    QCOMPARE(s.pushPort, 9600);
    QCOMPARE(s.smsGateways, QStringList({"g1.example.com", "g2.example.com", "g3.example.com"}));
    QCOMPARE(s.edition, QString("pro"));
    QCOMPARE(s.caFile, dir.filePath("certs/ca.pem"));
    QCOMPARE(options.caFile, s.caFile);
    QCOMPARE(apiUrl, QString("https://api.example.com:8443/common/order/add"));
    QCOMPARE(httpUrl, QString("http://api.example.com:8443/common/shop/check_network"));
}

// With no API host nothing reaches the network, even with a server listening.
void TestCloudOps::offlineMakesNoRequest()
{
    // Handlers are registered so that a request, if one were made, would get an answer. The
    // request count alone shows whether the offline check held.
    m_cloud->on("/common/shop/check_network", "1");
    m_cloud->on("/common/shop/new_shop", goodShopReply);
    Settings s = settings();
    s.apiHost.clear();
    setSettings(s);

    QVERIFY(!CheckOnline(Program::BackOffice));
    QVERIFY(!CheckOnline(Program::Till));
    QVERIFY(!CheckShopID(Program::Till, true, "utf8").issued);
    QVERIFY(!GetAuth("S1").complete());
    QVERIFY(!SendShopSms("S1", "13800000000", "T1", "a"));
    QCOMPARE(PostApi("/common/order/add", tl::JsonBody().add("shopid", "S1")), QString());
    QCOMPARE(m_cloud->requests().size(), 0);
}

// A 200 reply counts as online when its body contains a 1 anywhere, so {"code":10} is online. A
// 503 reply is offline even when its body contains a 1.
void TestCloudOps::checkOnline_data()
{
    QTest::addColumn<Program>("program");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("online");

    for (const Program p : {Program::BackOffice, Program::Till}) {
        const char* name = p == Program::BackOffice ? "back office" : "till";
        QTest::addRow("%s: 1", name) << p << QByteArray("1") << 200 << true;
        QTest::addRow("%s: any text with a 1", name) << p << QByteArray("{\"code\":10}") << 200 << true;
        QTest::addRow("%s: 0", name) << p << QByteArray("0") << 200 << false;
        QTest::addRow("%s: error page with a 1", name) << p << QByteArray("<h1>Error 1</h1>") << 503 << false;
    }
}

void TestCloudOps::checkOnline()
{
    QFETCH(Program, program);
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    QFETCH(bool, online);

    m_cloud->on("/common/shop/check_network", reply, status);
    QCOMPARE(CheckOnline(program), online);
    const auto sent = m_cloud->requests();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].method, QByteArray("GET"));
    QCOMPARE(sent[0].path, QString("/common/shop/check_network"));
    QCOMPARE(sent[0].tls, program == Program::Till); // the back office asks over http://
}

// A stored "utf8" or empty value counts as having no id and triggers a request. Any other stored
// value is kept without asking. The back office asks only when online, whereas the till asks
// either way.
void TestCloudOps::checkShopId_data()
{
    QTest::addColumn<Program>("program");
    QTest::addColumn<bool>("isOnline");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("issued");
    QTest::addColumn<QString>("shopId");

    const QByteArray good(goodShopReply);
    const Program bo = Program::BackOffice;
    const Program till = Program::Till;
    QTest::newRow("utf8 asks and gets an id") << bo << true << "utf8" << good << true << true << "SH20240001";
    QTest::newRow("empty asks and gets an id") << bo << true << "" << good << true << true << "SH20240001";
    QTest::newRow("a stored id is kept") << bo << true << "S77" << good << false << false << "S77";
    QTest::newRow("back office offline: no request") << bo << false << "utf8" << good << false << false << "";
    QTest::newRow("till asks without an online test") << till << false << "utf8" << good << true << true << "SH20240001";
    // Each malformed reply, whether it has a bad or missing date, a missing or empty id, or
    // non-JSON text, yields no issued id and an empty shopId.
    QTest::newRow("reply without true")
        << bo << true << "utf8" << QByteArray(R"({"success":"false","id":"X"})") << true << false << "";
    QTest::newRow("bad from date")
        << bo << true << "utf8" << QByteArray(R"({"success":"true","id":"X","from":"2024-13-01","end":"2025-01-01"})")
        << true << false << "";
    QTest::newRow("bad end date")
        << till << true << "" << QByteArray(R"({"success":"true","id":"X","from":"2024-03-01","end":"soon"})")
        << true << false << "";
    QTest::newRow("missing end date")
        << bo << true << "utf8" << QByteArray(R"({"success":"true","id":"X","from":"2024-03-01"})") << true << false << "";
    QTest::newRow("missing id")
        << bo << true << "utf8" << QByteArray(R"({"success":"true","from":"2024-03-01","end":"2025-02-28"})")
        << true << false << "";
    QTest::newRow("empty id")
        << bo << true << "utf8" << QByteArray(R"({"success":"true","id":"","from":"2024-03-01","end":"2025-02-28"})")
        << true << false << "";
    QTest::newRow("true but not JSON") << bo << true << "utf8" << QByteArray("true") << true << false << "";
}

void TestCloudOps::checkShopId()
{
    QFETCH(Program, program);
    QFETCH(bool, isOnline);
    QFETCH(QString, stored);
    QFETCH(QByteArray, reply);
    QFETCH(bool, asks);
    QFETCH(bool, issued);
    QFETCH(QString, shopId);

    m_cloud->on("/common/shop/new_shop", reply);
    const ShopIdCheck check = CheckShopID(program, isOnline, stored);

    QCOMPARE(check.issued, issued);
    QCOMPARE(check.shopId, shopId);
    if (issued) {
        QCOMPARE(check.from, QDate(2024, 3, 1));
        QCOMPARE(check.end, QDate(2025, 2, 28));
    }
    const auto sent = m_cloud->requests();
    QCOMPARE(sent.size(), asks ? 1 : 0);
    if (asks) {
        QVERIFY(sent[0].tls);
        QCOMPARE(sent[0].method, QByteArray("POST"));
        QCOMPARE(sent[0].path, QString("/common/shop/new_shop"));
        // The body sends the edition set in init as "ver".
        QCOMPARE(sent[0].body, QByteArray(R"({"ver":"std"})"));
    }
}

// A reply counts as complete only with a FederatedUser object and all three credential fields
// present.
void TestCloudOps::getAuth_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("complete");

    QTest::newRow("credentials")
        << QByteArray(R"({"FederatedUser":{"Arn":"acs:ram::1:federated-user/S1"},)"
                      R"("Credentials":{"AccessKeyId":"STS.id-1","AccessKeySecret":"secret-2","SecurityToken":"token-3",)"
                      R"("Expiration":"2024-03-01T10:00:00Z"}})")
        << true;
    QTest::newRow("no FederatedUser")
        << QByteArray(R"({"Credentials":{"AccessKeyId":"STS.id-1","AccessKeySecret":"secret-2","SecurityToken":"token-3"}})")
        << false;
    QTest::newRow("a credential missing")
        << QByteArray(R"({"FederatedUser":{},"Credentials":{"AccessKeyId":"STS.id-1","SecurityToken":"token-3"}})")
        << false;
    QTest::newRow("no Credentials") << QByteArray(R"({"FederatedUser":{}})") << false;
    // The key name appearing in plain, non-JSON text does not count.
    QTest::newRow("FederatedUser in an error text") << QByteArray("FederatedUser denied") << false;
}

void TestCloudOps::getAuth()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, complete);

    m_cloud->on("/oss/sts/GetFederationToken", reply);
    // c is declared outside the block so that the capture's destructor restores the handler before
    // any QCOMPARE below can return early.
    OssCredentials c;
    {
        LogCapture log;
        c = GetAuth("S1");
        // Secrets from the cloud never reach a log.
        for (const QString& line : std::as_const(LogCapture::lines)) {
            QVERIFY2(!line.contains("secret-2") && !line.contains("token-3") && !line.contains("STS.id-1"),
                     qPrintable(line));
        }
    }
    QCOMPARE(c.complete(), complete);
    if (complete) {
        QCOMPARE(c.authId, QString("STS.id-1"));
        QCOMPARE(c.authKey, QString("secret-2"));
        QCOMPARE(c.token, QString("token-3"));
    } else {
        // An incomplete reply leaves all three fields empty, never only some of them.
        QVERIFY(c.authId.isEmpty() && c.authKey.isEmpty() && c.token.isEmpty());
    }
    // requests(path) lists only the requests made to that path.
    const auto sent = m_cloud->requests("/oss/sts/GetFederationToken");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].body, QByteArray(R"({"shop_id":"S1"})"));
}

void TestCloudOps::sendShopSms_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("sent");
    QTest::newRow("true") << QByteArray(R"({"success":true})") << 200 << true;
    QTest::newRow("false") << QByteArray(R"({"success":false})") << 200 << false;
    // A 500 status fails the send even when the body reads true.
    QTest::newRow("server error page") << QByteArray("true") << 500 << false;
}

void TestCloudOps::sendShopSms()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    QFETCH(bool, sent);

    m_cloud->on("/sms/shop/send", reply, status);
    QCOMPARE(SendShopSms("S1", "13800000000", "T9", QStringLiteral("张三|&|100")), sent);
    const auto requests = m_cloud->requests("/sms/shop/send");
    QCOMPARE(requests.size(), 1);
    // The parameter text goes into the JSON unchanged, with its "|" and "&" kept.
    QCOMPARE(requests[0].body,
             QStringLiteral(R"({"shopid":"S1","tel":"13800000000","template_id":"T9","parm":"张三|&|100"})").toUtf8());
}

void TestCloudOps::replyFields()
{
    // The leading byte order mark is skipped before parsing.
    ReplyFields reply(QStringLiteral("\uFEFF") + R"({"id":12345678901234567,"price":12.5,"ok":true,"name":"可乐",)"
                      R"("rows":[{"Id":"1"},{"Id":"2"}],"obj":{"a":"b"}})");
    // The id is above 2^53, about 9.007e15, so a double could not hold it exactly. str still
    // returns every digit.
    QCOMPARE(reply.str("id"), QString("12345678901234567"));
    QCOMPARE(reply.str("price"), QString("12.5"));
    QCOMPARE(reply.str("ok"), QString("true"));
    QCOMPARE(reply.str("name"), QStringLiteral("可乐"));
    const auto rows = reply.objects("rows");
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1].str("Id"), QString("2"));
    QCOMPARE(reply.object("obj").str("a"), QString("b"));
    // ok() stays true while every lookup so far has found its field.
    QVERIFY(reply.ok());

    // A missing field deep down fails the whole reply.
    QCOMPARE(reply.object("obj").str("missing"), QString());
    // A failed lookup on a nested object marks the whole reply as failed.
    QVERIFY(!reply.ok());
    // A string where an array is expected, or an array where an object is expected, also fails the
    // reply.
    ReplyFields wrongKind(R"({"rows":"none","obj":[1]})");
    wrongKind.objects("rows");
    QVERIFY(!wrongKind.ok());
    // A top-level array is not accepted, and an empty reply fails as well.
    QVERIFY(!ReplyFields("[1,2]").ok());
    QVERIFY(!ReplyFields("").ok());
}

QTEST_GUILESS_MAIN(TestCloudOps)
#include "tst_cloudops.moc"
