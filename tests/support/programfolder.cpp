#include "tests/support/programfolder.h"

#include "common/textfile.h"
#include "tests/support/files.h"

#include <QFile>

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

QByteArray ProgramFolder::readFile(const QString& name) const
{
    return bytesOf(file(name));
}

}  // namespace tl::test
