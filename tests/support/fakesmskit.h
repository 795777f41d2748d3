// The fake SMS kit library (tests/support/fakesmskit/) seen from a test: its script, its call log
// and the kit layer pointed at it. Each instance uses files of its own folder.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tl::test {

class FakeSmsKit {
public:
    struct Call {
        QString function;
        QList<QByteArray> args;   // strings as their bytes; integers as their decimal text
        QByteArray arg(int i) const { return i < args.size() ? args.at(i) : QByteArray(); }
    };

    // Points the environment at this fake's script and log and, with `configure`, loads the fake
    // into the kit layer with three gateways and the given time-out.
    explicit FakeSmsKit(bool configure = true, int timeoutMs = 30000);
    ~FakeSmsKit();

    static QString libraryPath();
    static QString partialLibraryPath();   // lacks SkLogout
    static QStringList gateways();         // "gw1.test", "gw2.test", "gw3.test", "gw4.test"

    // Replaces the script; each rule "<function> key=value ..." with the values given as text
    // (encoded here: GBK, percent-escaped).
    void script(const QStringList& rules);
    // One value of a rule as the fake expects it.
    static QString value(const QString& text);

    QList<Call> calls() const;
    QList<Call> calls(const QString& function) const;
    QStringList functions() const;   // the names in order, "OVERLAP" included
    QByteArray rawLog() const;
    void clearLog();

    QString scriptPath() const { return m_dir.filePath(QStringLiteral("script.txt")); }
    QString logPath() const { return m_dir.filePath(QStringLiteral("calls.log")); }

private:
    QTemporaryDir m_dir;
};

}  // namespace tl::test
