/*
 * Drives the fake SMS kit library from a test through two files in this instance's temporary
 * folder. The constructor points the environment at the script and log, writes an empty script
 * and, if asked, configures the kit layer to load the fake library. script() rewrites the rules
 * the library reads at each call, and calls() parses the log it appends to. The destructor unloads
 * the kit.
 */
#include "tests/support/fakesmskit.h"
#include "tests/support/testpaths.h"

#include "common/textfile.h"
#include "platform/smskit.h"

#include <QFile>

namespace tl::test {

FakeSmsKit::FakeSmsKit(bool configure, int timeoutMs)
{
    // Set before configuring, so the library finds these files from its first call, and so does
    // any program the test starts.
    qputenv("TILLORA_FAKE_SMSKIT_SCRIPT", scriptPath().toLocal8Bit());
    qputenv("TILLORA_FAKE_SMSKIT_LOG", logPath().toLocal8Bit());
    // An empty script: with no rule, every call succeeds.
    script({});
    if (configure) {
        smskit::Config config;
        config.library = libraryPath();
        config.gateways = gateways();
        config.timeoutMs = timeoutMs;
        smskit::configure(config);
    }
}

FakeSmsKit::~FakeSmsKit()
{
    smskit::unload();
}

QString FakeSmsKit::libraryPath()
{
    return fakeSmsKitLibrary();
}

QString FakeSmsKit::partialLibraryPath()
{
    return fakeSmsKitPartialLibrary();
}

QStringList FakeSmsKit::gateways()
{
    return {QStringLiteral("gw1.test"), QStringLiteral("gw2.test"), QStringLiteral("gw3.test"), QStringLiteral("gw4.test")};
}

QString FakeSmsKit::value(const QString& text)
{
    const QByteArray bytes = textfile::toGbk(text);
    QString out;
    for (unsigned char c : bytes) {
        // Escapes the bytes that would break splitting a rule into words or key=value pairs, plus
        // every non-ASCII byte; for example a space becomes "%20".
        if (c <= ' ' || c >= 0x7f || c == '%' || c == '=')
            out += QStringLiteral("%%1").arg(int(c), 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(char(c));
    }
    return out;
}

void FakeSmsKit::script(const QStringList& rules)
{
    QFile f(scriptPath());
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(rules.join(QLatin1Char('\n')).toUtf8() + '\n');
}

QByteArray FakeSmsKit::rawLog() const
{
    QFile f(logPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void FakeSmsKit::clearLog()
{
    // The library counts earlier calls from this log to choose a rule, so removing it also
    // restarts each function at its first rule.
    QFile::remove(logPath());
}

QList<FakeSmsKit::Call> FakeSmsKit::calls() const
{
    QList<Call> out;
    for (const QByteArray& line : rawLog().split('\n')) {
        if (line.isEmpty())
            continue;
        // An "OVERLAP" line has no tab, so it becomes a call with no arguments.
        const QList<QByteArray> parts = line.split('\t');
        Call call;
        call.function = QString::fromLatin1(parts.first());
        for (int i = 1; i < parts.size(); ++i) {
            const QByteArray& p = parts.at(i);
            call.args << (p.startsWith("i:") ? p.mid(2) : QByteArray::fromHex(p));
        }
        out << call;
    }
    return out;
}

QList<FakeSmsKit::Call> FakeSmsKit::calls(const QString& function) const
{
    QList<Call> out;
    for (const Call& c : calls()) {
        if (c.function == function)
            out << c;
    }
    return out;
}

QStringList FakeSmsKit::functions() const
{
    QStringList out;
    for (const Call& c : calls())
        out << c.function;
    return out;
}

}  // namespace tl::test
