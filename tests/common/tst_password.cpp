// Stored passwords: PBKDF2 hashes and the old scrambled form.

#include "common/dbkeys.h"
#include "common/password.h"

#include <QElapsedTimer>
#include <QTest>

using namespace tl;
using tl::password::Verdict;

namespace tl::password {
// QTest calls this overload to print Verdict values when a QCOMPARE fails, and it releases the
// qstrdup copy afterwards.
char* toString(Verdict v)
{
    switch (v) {
    case Verdict::Wrong: return qstrdup("Wrong");
    case Verdict::Ok: return qstrdup("Ok");
    case Verdict::OkLegacy: return qstrdup("OkLegacy");
    }
    return qstrdup("?");
}
} // namespace tl::password

namespace {

// Key settings applied before every slot; the legacy scrambled form produced by ShowStr is made
// under them.
KeySettings testKeys()
{
    return KeySettings::make(0x13, QStringLiteral("lgcy1"), QStringLiteral("cur-key-0123"),
                             QStringLiteral("pw-tests"), 9);
}

} // namespace

class TestPassword : public QObject {
    Q_OBJECT

private slots:
    // Reapplied before each slot because legacyNeedsKeySettings replaces the settings with empty
    // ones.
    void init() { setKeySettings(testKeys()); }

    void hashRoundTrip_data();
    void hashRoundTrip();
    void saltMakesHashesDiffer();
    void storedIterationCountIsUsed();
    void legacyForm_data();
    void legacyForm();
    void legacyNeedsKeySettings();
    void emptyPassword_data();
    void emptyPassword();
    void corruptedHashRejected_data();
    void corruptedHashRejected();
};

// Each row pairs a password with a near miss: changed case, another character, a dropped trailing
// blank, a shorter Chinese or long string. One password merely looks like a stored hash and must
// still be hashed, not taken as one.
void TestPassword::hashRoundTrip_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("wrong");

    QTest::newRow("ascii") << QStringLiteral("secret") << QStringLiteral("Secret");
    QTest::newRow("one character") << QStringLiteral("a") << QStringLiteral("b");
    QTest::newRow("trailing blank") << QStringLiteral("pass ") << QStringLiteral("pass");
    QTest::newRow("chinese") << QStringLiteral("中文密码") << QStringLiteral("中文密");
    QTest::newRow("long") << QString(200, QLatin1Char('x')) << QString(199, QLatin1Char('x'));
    QTest::newRow("looks hashed") << QStringLiteral("pbkdf2-sha256$1$a$b")
                                  << QStringLiteral("pbkdf2-sha256$1$a$c");
}

void TestPassword::hashRoundTrip()
{
    QFETCH(QString, plain);
    QFETCH(QString, wrong);

    const QString stored = password::hash(plain);
    QVERIFY(password::isHashed(stored));
    // New hashes carry the scheme and 60000 iterations. The four '$'-separated parts are scheme,
    // count, salt and hash, which is how corruptedHashRejected splits them.
    QVERIFY(stored.startsWith(QStringLiteral("pbkdf2-sha256$60000$")));
    QCOMPARE(password::verify(plain, stored), Verdict::Ok);
    QCOMPARE(password::verify(wrong, stored), Verdict::Wrong);
}

void TestPassword::saltMakesHashesDiffer()
{
    const QString a = password::hash(QStringLiteral("same"));
    const QString b = password::hash(QStringLiteral("same"));
    QVERIFY(a != b);
    // Part 2 is the salt: two hashes of the same password must get different salts yet both
    // verify.
    QVERIFY(a.section(QLatin1Char('$'), 2, 2) != b.section(QLatin1Char('$'), 2, 2));
    QCOMPARE(password::verify(QStringLiteral("same"), a), Verdict::Ok);
    QCOMPARE(password::verify(QStringLiteral("same"), b), Verdict::Ok);
}

void TestPassword::storedIterationCountIsUsed()
{
    // Made independently (Python hashlib): PBKDF2-HMAC-SHA256 of the UTF-8 password "密码",
    // salt "0123456789abcdef", 1000 iterations, 32 bytes.
    const QString stored = QStringLiteral(
        "pbkdf2-sha256$1000$MDEyMzQ1Njc4OWFiY2RlZg==$FN/YRwbrqMjGd663C+f2ni5YBVGooq4Wv5xZfOeBEmg=");
    QCOMPARE(password::verify(QStringLiteral("密码"), stored), Verdict::Ok);
    QCOMPARE(password::verify(QStringLiteral("密"), stored), Verdict::Wrong);

    // Changing only the stored count must make verification fail, which shows verify derives with
    // the count it reads from the stored text.
    QString otherCount = stored;
    otherCount.replace(QStringLiteral("$1000$"), QStringLiteral("$1001$"));
    QCOMPARE(password::verify(QStringLiteral("密码"), otherCount), Verdict::Wrong);
}

void TestPassword::legacyForm_data()
{
    QTest::addColumn<QString>("plain");
    QTest::newRow("digits") << QStringLiteral("123456");
    QTest::newRow("mixed") << QStringLiteral("Admin!@#");
    QTest::newRow("one character") << QStringLiteral("z");
}

void TestPassword::legacyForm()
{
    QFETCH(QString, plain);
    // The legacy form must not be mistaken for a hash by isHashed.
    const QString stored = ShowStr(plain);
    QVERIFY(!password::isHashed(stored));

    // A match against the legacy form gives OkLegacy, a verdict distinct from Ok, while adding or
    // removing a character still gives Wrong.
    QCOMPARE(password::verify(plain, stored), Verdict::OkLegacy);
    QCOMPARE(password::verify(plain + QLatin1Char('0'), stored), Verdict::Wrong);
    QCOMPARE(password::verify(plain.chopped(1), stored), Verdict::Wrong);
    // A value stored in plain is not the scrambled form.
    QCOMPARE(password::verify(plain, plain), Verdict::Wrong);
    // The caller then stores a hash, which verifies as current.
    QCOMPARE(password::verify(plain, password::hash(plain)), Verdict::Ok);
}

void TestPassword::legacyNeedsKeySettings()
{
    const QString stored = ShowStr(QStringLiteral("123456"));
    // A default KeySettings clears the scramble data set in init.
    setKeySettings(KeySettings());
    // Without a scramble byte the "scrambled" form would be the password itself.
    QCOMPARE(password::verify(QStringLiteral("123456"), stored), Verdict::Wrong);
    QCOMPARE(password::verify(QStringLiteral("123456"), QStringLiteral("123456")), Verdict::Wrong);
    // Hashes do not depend on the key settings.
    QCOMPARE(password::verify(QStringLiteral("123456"), password::hash(QStringLiteral("123456"))),
             Verdict::Ok);
}

void TestPassword::emptyPassword_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<Verdict>("verdict");

    // An empty password is expected to match only an empty stored value, null or not, and never a
    // hash or a scrambled form. Hashing an empty password also yields an empty string.
    QTest::newRow("empty, empty") << QString() << QString() << Verdict::Ok;
    QTest::newRow("empty, null stored") << QStringLiteral("") << QString() << Verdict::Ok;
    QTest::newRow("typed, empty stored") << QStringLiteral("x") << QString() << Verdict::Wrong;
    QTest::newRow("blank, empty stored") << QStringLiteral(" ") << QString() << Verdict::Wrong;
    QTest::newRow("empty, hashed") << QString() << password::hash(QStringLiteral("x"))
                                   << Verdict::Wrong;
    QTest::newRow("empty, legacy") << QString() << ShowStr(QStringLiteral("x")) << Verdict::Wrong;
}

void TestPassword::emptyPassword()
{
    QFETCH(QString, plain);
    QFETCH(QString, stored);
    QFETCH(Verdict, verdict);
    QCOMPARE(password::verify(plain, stored), verdict);
    QVERIFY(password::hash(QString()).isEmpty());
}

void TestPassword::corruptedHashRejected_data()
{
    QTest::addColumn<QString>("stored");

    // Starts from one good hash and damages a single part at a time through with(), so each row
    // differs from a valid value in only one way.
    const QString good = password::hash(QStringLiteral("secret"));
    const QStringList p = good.split(QLatin1Char('$'));
    auto with = [&](int index, const QString& value) {
        QStringList q = p;
        q[index] = value;
        return q.join(QLatin1Char('$'));
    };

    QTest::newRow("prefix only") << QStringLiteral("pbkdf2-sha256$");
    QTest::newRow("part missing") << p.mid(0, 3).join(QLatin1Char('$'));
    QTest::newRow("extra part") << good + QStringLiteral("$x");
    QTest::newRow("count not a number") << with(1, QStringLiteral("6e4"));
    QTest::newRow("count zero") << with(1, QStringLiteral("0"));
    QTest::newRow("count negative") << with(1, QStringLiteral("-60000"));
    // Counts too large for a signed 32-bit int, here and in the next row, must be refused rather
    // than wrapped or run, as the timing check in corruptedHashRejected enforces.
    QTest::newRow("count huge") << with(1, QStringLiteral("4000000000"));
    QTest::newRow("count overflow") << with(1, QStringLiteral("99999999999999999999"));
    QTest::newRow("salt empty") << with(2, QString());
    QTest::newRow("salt not base64") << with(2, QStringLiteral("!!!!"));
    QTest::newRow("hash not base64") << with(3, p[3].left(10) + QStringLiteral("*") + p[3].mid(11));
    QTest::newRow("hash truncated") << with(3, p[3].left(20));
    QTest::newRow("hash of other length") << with(3, QStringLiteral("AAAA"));
    // Swapping the first character between A and B keeps the text valid base64 of the same length
    // while changing the decoded bytes.
    QTest::newRow("hash changed") << with(3, (p[3][0] == QLatin1Char('A') ? QStringLiteral("B")
                                                                          : QStringLiteral("A"))
                                                 + p[3].mid(1));
    QTest::newRow("salt changed") << with(2, (p[2][0] == QLatin1Char('A') ? QStringLiteral("B")
                                                                          : QStringLiteral("A"))
                                                 + p[2].mid(1));
}

void TestPassword::corruptedHashRejected()
{
    QFETCH(QString, stored);
    // Every damaged row still carries the hash prefix, so it is routed to the hash check and must
    // fail there rather than be treated as a legacy value.
    QVERIFY(password::isHashed(stored));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(password::verify(QStringLiteral("secret"), stored), Verdict::Wrong);
    // A damaged hash is not taken for the old scrambled form either.
    QCOMPARE(password::verify(ShowStr(stored), stored), Verdict::Wrong);
    // A damaged count must not stall the login.
    QVERIFY(timer.elapsed() < 5000);
}

QTEST_GUILESS_MAIN(TestPassword)
#include "tst_password.moc"
