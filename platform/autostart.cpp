/*
 * Builds and manages an XDG autostart entry. The folder comes from XDG_CONFIG_HOME or the home
 * folder, and the entry file from the name. SetAutoRun writes the keys, with values escaped for
 * the desktop-entry format, through QSaveFile, while RemoveAutoRun and HasAutoRun only look at the
 * same derived path.
 */
#include "platform/autostart.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace tl::platform {

QString autostartFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is treated as if it were unset.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir(base).absolutePath() + QStringLiteral("/autostart");
}

QString autostartEntryPath(const QString& name)
{
    QString file = name;
    // Spaces and slashes become dashes so the name stays a single file name; names differing only
    // there, such as "a b" and "a-b", share one entry.
    file.replace(QLatin1Char(' '), QLatin1Char('-'));
    file.replace(QLatin1Char('/'), QLatin1Char('-'));
    return autostartFolder() + QLatin1Char('/') + file + QStringLiteral(".desktop");
}

QString quoteExecArgument(const QString& program)
{
    QString inner;
    // For /opt/a$b the loop gives /opt/a\$b, quoting gives "/opt/a\$b", and the doubling below
    // writes "/opt/a\\$b" into the file.
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            inner += QLatin1Char('\\');
        inner += c;
    }
    // A literal percent sign is written twice in an Exec line.
    inner.replace(QLatin1Char('%'), QStringLiteral("%%"));
    QString quoted = QLatin1Char('"') + inner + QLatin1Char('"');
    // The value is itself a string of the entry file, whose escape character is the backslash.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return quoted;
}

namespace {

// A line break would end the value: the entry's own escape for it.
QString entryValue(const QString& s)
{
    QString v = s;
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    v.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    v.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    v.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return v;
}

}  // namespace

bool SetAutoRun(const QString& name, const QString& program)
{
    // quoteExecArgument leaves line breaks as they are, which would split the Exec line, so such a
    // path is refused before the folder is even created.
    if (program.contains(QLatin1Char('\n')) || program.contains(QLatin1Char('\r')))
        return false;
    const QFileInfo exe(program);
    if (!QDir().mkpath(autostartFolder()))
        return false;
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=") + entryValue(name) + QLatin1Char('\n');
    // absoluteFilePath resolves a relative program path against the current folder at the time of
    // this call.
    text += QStringLiteral("Exec=") + quoteExecArgument(exe.absoluteFilePath()) + QLatin1Char('\n');
    text += QStringLiteral("Path=") + entryValue(exe.absolutePath()) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    QSaveFile f(autostartEntryPath(name));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

bool RemoveAutoRun(const QString& name)
{
    const QString path = autostartEntryPath(name);
    // A missing entry counts as removed, so a second call also returns true.
    if (!QFileInfo::exists(path))
        return true;
    return QFile::remove(path);
}

bool HasAutoRun(const QString& name) { return QFileInfo::exists(autostartEntryPath(name)); }

}  // namespace tl::platform
