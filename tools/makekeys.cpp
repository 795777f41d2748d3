// Prints the [keys] section of keys.ini from plain values:
//   makekeys --scramble 19 --legacy abcde --current abcdefghijkl --passphrase text --seed 77
// The output goes to standard output; redirect it into resources/keys.ini.

#include "common/dbkeys.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

// Parses the option's value as an unsigned number and accepts it only within low to high
// inclusive. Text that is not a number, such as "-5", fails toUInt. A value out of range, such as
// "--scramble 0" against 1 to 127, also fails. Either way the message names the range and `out` is
// left as it was.
bool readByte(const QCommandLineParser& p, const QString& name, uint low, uint high, quint8* out)
{
    bool ok = false;
    const uint v = p.value(name).toUInt(&ok);
    if (!ok || v < low || v > high) {
        std::fprintf(stderr, "--%s must be a number from %u to %u\n", qPrintable(name), low, high);
        return false;
    }
    *out = quint8(v);
    return true;
}

} // namespace

// Each option is required, and every usage or value error ends with status 2. Output is written
// only after all values pass.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Prints the [keys] section of keys.ini for the given plain key values."));
    parser.addHelpOption();
    // Each option takes a value, the third field being the value's name, so giving the option
    // without text is already a parse error.
    const QList<QCommandLineOption> options = {
        {QStringLiteral("scramble"), QStringLiteral("Scramble byte of ShowStr (1..127)."), QStringLiteral("n")},
        {QStringLiteral("legacy"), QStringLiteral("Legacy key, 5 printable ASCII characters."), QStringLiteral("text")},
        {QStringLiteral("current"), QStringLiteral("Current key, 12 printable ASCII characters."), QStringLiteral("text")},
        {QStringLiteral("passphrase"), QStringLiteral("Passphrase of the DES key."), QStringLiteral("text")},
        {QStringLiteral("seed"), QStringLiteral("Seed of the hex-pair scrambler (0..255)."), QStringLiteral("n")},
    };
    parser.addOptions(options);
    // Errors and --help are handled inside process(), which exits the program on them, so the
    // checks below only run after a clean parse.
    parser.process(app);

    // Reports only the first missing option, in the order of the list above.
    for (const QCommandLineOption& o : options) {
        if (!parser.isSet(o)) {
            std::fprintf(stderr, "missing --%s\n", qPrintable(o.names().first()));
            return 2;
        }
    }
    quint8 scramble = 0;
    quint8 seed = 0;
    // The checks short-circuit: a bad --scramble returns before --seed is looked at.
    if (!readByte(parser, QStringLiteral("scramble"), 1, 127, &scramble)
        || !readByte(parser, QStringLiteral("seed"), 0, 255, &seed))
        return 2;

    // KeySettings::make checks the texts, and the message below states its conditions.
    const tl::KeySettings keys = tl::KeySettings::make(
        scramble, parser.value(QStringLiteral("legacy")), parser.value(QStringLiteral("current")),
        parser.value(QStringLiteral("passphrase")), seed);
    if (!keys.valid) {
        std::fprintf(stderr, "invalid values: the legacy key needs 5 and the current key 12 "
                             "printable ASCII characters, the passphrase must not be empty\n");
        return 2;
    }

    // The two header lines start with ";", which INI files treat as comments, so only toIni's text
    // is read back as the section.
    QTextStream out(stdout);
    out << "; Inputs of the database key derivation, made by tools/makekeys.\n"
        << "; Both programs read this file from their folder; changing it changes the keys.\n"
        << keys.toIni();
    return 0;
}
