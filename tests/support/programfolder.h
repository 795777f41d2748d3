// A temporary program folder for one test: its own key settings, maker settings and, on request,
// a fresh "dat.db" made by the same maker the run script uses.
#pragma once

#include "common/dbkeys.h"
#include "store/maker.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QProcess;

namespace tl::test {

class ProgramFolder {
public:
    // Keys of the test folder (not the shipped ones).
    static KeySettings testKeys();
    static store::NewDbSettings testUsers();

    explicit ProgramFolder(bool withDatabase = true);

    QString path() const { return m_dir.path() + QLatin1Char('/'); }
    QString file(const QString& name) const { return path() + name; }
    QString dbPath() const { return file(QStringLiteral("dat.db")); }

    QByteArray legacyKey() const;
    QByteArray currentKey() const;

    // Makes a fresh database under `name` in this folder, keyed with `key`.
    void makeDatabase(const QString& name, const QByteArray& key) const;
    QByteArray readFile(const QString& name) const;
    // What another program (a database tool) reads from "dat.db" with `sql`, `values` bound to
    // its "?" in order: it opens the file, runs the statement, prints the first column of every
    // row (one a line) and closes it. "dbread failed" when it could not.
    QString readByOtherProgram(const QString& sql, const QStringList& values = {}) const;

private:
    QTemporaryDir m_dir;
};

// Another program keeping "dat.db" of a folder open, as the sqlcipher shell does beside the
// running programs (the program "dbread"): it runs `script` (say "BEGIN IMMEDIATE; ...") and holds
// what that leaves open until run() gives it more, or until this object ends it.
class HeldByOtherProgram {
public:
    HeldByOtherProgram(const ProgramFolder& folder, const QString& script);
    ~HeldByOtherProgram();
    // It opened the file and ran the first script.
    bool held() const { return m_held; }
    // Runs one more script there ("COMMIT", "ROLLBACK"); true when it ran.
    bool run(const QString& script);

private:
    std::unique_ptr<QProcess> m_tool;
    bool m_held = false;
};

}  // namespace tl::test
