/*
 * Prepares and inspects a temporary program folder for one test. The constructor writes keys.ini
 * and newdb.ini from testKeys and testUsers and sets the process-wide key settings. When asked, it
 * also creates dat.db with the current key. The key getters set the test keys again before each
 * call, so a key always comes from them whatever settings were set in between. Other processes
 * touch the database: dbread runs queries and holds transactions, and cat reads the raw bytes of
 * dat.db.
 */
#include "tests/support/programfolder.h"
#include "tests/support/testpaths.h"

#include "common/textfile.h"
#include "tests/support/files.h"

#include <QFile>
#include <QProcess>

namespace tl::test {

KeySettings ProgramFolder::testKeys()
{
    return KeySettings::make(0x2B, QStringLiteral("Tk5!q"), QStringLiteral("TestKey#2024"),
                             QStringLiteral("test passphrase"), 0x5A);
}

store::NewDbSettings ProgramFolder::testUsers()
{
    store::NewDbSettings s;
    s.adminName = QStringLiteral("admin");
    s.adminPassword = QStringLiteral("adm1n");
    s.cashierName = QStringLiteral("小王");
    s.cashierPassword = QStringLiteral("321");
    s.valid = true;
    return s;
}

ProgramFolder::ProgramFolder(bool withDatabase)
{
    const KeySettings keys = testKeys();
    textfile::writeAtomic(file(QStringLiteral("keys.ini")), keys.toIni());
    const store::NewDbSettings u = testUsers();
    textfile::writeAtomic(file(QStringLiteral("newdb.ini")),
                          QStringLiteral("[newdb]\nadmin_name=%1\nadmin_password=%2\ncashier_name=%3\ncashier_password=%4\n")
                              .arg(u.adminName, u.adminPassword, u.cashierName, u.cashierPassword));
    setKeySettings(keys);
    // A till that has printed before: its first-run key help stays shut (tests of it remove this).
    textfile::writeAtomic(file(QStringLiteral("output.txt")), QString());
    if (withDatabase)
        makeDatabase(QStringLiteral("dat.db"), currentKey());
}

QByteArray ProgramFolder::legacyKey() const
{
    setKeySettings(testKeys());
    return tl::legacyKey();
}

QByteArray ProgramFolder::currentKey() const
{
    setKeySettings(testKeys());
    return tl::currentKey();
}

void ProgramFolder::makeDatabase(const QString& name, const QByteArray& key) const
{
    store::createFreshDatabase(file(name), key, testUsers());
}

QString ProgramFolder::readByOtherProgram(const QString& sql, const QStringList& values) const
{
    QProcess tool;
    tool.start(dbreadProgram(), QStringList{path(), sql} + values);
    // A timeout, a crash or a non-zero exit all give the fixed text "dbread failed" instead of
    // partial output.
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return QStringLiteral("dbread failed");
    // The trailing newline is trimmed, so a one-row result compares as a bare value.
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

HeldByOtherProgram::HeldByOtherProgram(const ProgramFolder& folder, const QString& script)
    : m_tool(std::make_unique<QProcess>())
{
    m_tool->start(dbreadProgram(), {QStringLiteral("--shell"), folder.path(), script});
    // held is true only when the tool's first line, arriving within a minute, is "ready"; a failed
    // start or any other output leaves it false.
    m_held = m_tool->waitForReadyRead(60000) && m_tool->readLine().trimmed() == "ready";
}

HeldByOtherProgram::~HeldByOtherProgram()
{
    // Closing the tool's input is what tells it to end; it is killed only if it has not finished
    // after 30 seconds.
    m_tool->closeWriteChannel();
    if (!m_tool->waitForFinished(30000))
        m_tool->kill();
}

bool HeldByOtherProgram::run(const QString& script)
{
    // Each script is sent as one line, and only an answer line of "ok" counts as success.
    m_tool->write(script.toUtf8() + '\n');
    return m_tool->waitForReadyRead(60000) && m_tool->readLine().trimmed() == "ok";
}

QByteArray ProgramFolder::readFile(const QString& name) const
{
    // The database and its side files are read by a child process: closing a descriptor of our
    // own would drop the SQLite locks this process holds on the file.
    if (name.startsWith(QLatin1String("dat.db"))) {
        QProcess cat;
        cat.start(QStringLiteral("cat"), {file(name)});
        if (!cat.waitForFinished(30000) || cat.exitStatus() != QProcess::NormalExit || cat.exitCode() != 0)
            return {};
        return cat.readAllStandardOutput();
    }
    // Files other than the database and its side files are read directly.
    return bytesOf(file(name));
}

}  // namespace tl::test
