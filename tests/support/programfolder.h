// A temporary program folder for one test: its own key settings, maker settings and, on request,
// a fresh "dat.db" made by the same maker the run script uses.
#pragma once

#include "common/dbkeys.h"
#include "store/maker.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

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

}  // namespace tl::test
