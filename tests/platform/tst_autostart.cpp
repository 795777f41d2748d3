// The autostart entry: written with the till's path quoted as the freedesktop desktop-entry rules
// ask (a blank, a quote, a backslash, a dollar, a percent), removed by the same switch, and a
// folder that cannot be written reported as a failure.
#include "platform/autostart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tl;

class TestAutostart : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;

private slots:
    // Runs before every slot, so each writes its entry below its own temporary folder and the
    // override in unwritableFolder is undone for the next slot.
    void init() { qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8()); }

    void entry_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "/opt/shop/cash" << "Exec=\"/opt/shop/cash\"" << "Path=/opt/shop";
        QTest::newRow("a blank") << "/opt/my shop/cash" << "Exec=\"/opt/my shop/cash\"" << "Path=/opt/my shop";
        // Inside the quoted Exec argument a quote, backquote, dollar or backslash gets a
        // backslash, then every backslash is doubled again by the file's string escaping; a quote
        // thus shows as two backslashes and the quote, a backslash as four, while Path gets only
        // the doubling of backslashes.
        QTest::newRow("a quote") << "/opt/a\"b/cash" << "Exec=\"/opt/a\\\\\"b/cash\"" << "Path=/opt/a\"b";
        QTest::newRow("dollar and backquote") << "/opt/$x`y/cash" << "Exec=\"/opt/\\\\$x\\\\`y/cash\"" << "Path=/opt/$x`y";
        QTest::newRow("a backslash") << "/opt/a\\b/cash" << "Exec=\"/opt/a\\\\\\\\b/cash\"" << "Path=/opt/a\\\\b";
        // A percent sign is doubled in Exec only; Path keeps it as is.
        QTest::newRow("a percent sign") << "/opt/100%/cash" << "Exec=\"/opt/100%%/cash\"" << "Path=/opt/100%";
        QTest::newRow("Chinese folder") << "/opt/收银/cash" << "Exec=\"/opt/收银/cash\"" << "Path=/opt/收银";
    }

    void entry()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QFETCH(QString, path);
        QVERIFY(platform::SetAutoRun(QStringLiteral("cash register"), program));
        // The blank in the name becomes a hyphen in the file name.
        const QString file = m_config.filePath(QStringLiteral("autostart/cash-register.desktop"));
        QCOMPARE(platform::autostartEntryPath(QStringLiteral("cash register")), file);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), QStringLiteral("[Desktop Entry]"));
        QVERIFY(lines.contains(QStringLiteral("Type=Application")));
        QVERIFY2(lines.contains(exec), qPrintable(lines.join(" | ")));
        QVERIFY2(lines.contains(path), qPrintable(lines.join(" | ")));
        QVERIFY(platform::HasAutoRun(QStringLiteral("cash register")));
        // Off removes it; off again is no failure.
        QVERIFY(platform::RemoveAutoRun(QStringLiteral("cash register")));
        QVERIFY(!QFile::exists(file));
        // Removing an entry that no longer exists still counts as success.
        QVERIFY(platform::RemoveAutoRun(QStringLiteral("cash register")));
        QVERIFY(QDir(m_config.filePath("autostart")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void unwritableFolder()
    {
        // A file where the autostart folder belongs: nothing can be written there.
        QTemporaryDir blocked;
        // A plain file takes the folder's name, so the autostart folder cannot be created.
        QFile f(blocked.filePath("autostart"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        qputenv("XDG_CONFIG_HOME", blocked.path().toUtf8());
        QVERIFY(!platform::SetAutoRun(QStringLiteral("cash register"), QStringLiteral("/opt/shop/cash")));
        QVERIFY(!platform::HasAutoRun(QStringLiteral("cash register")));
    }

    void lineBreakInPathRefused()
    {
        // A line break would start a new key line in the entry file, so SetAutoRun must refuse the
        // path and leave no entry.
        QVERIFY(!platform::SetAutoRun(QStringLiteral("cash register"), QStringLiteral("/opt/a\nExec=evil/cash")));
        QVERIFY(!platform::HasAutoRun(QStringLiteral("cash register")));
    }
};

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
