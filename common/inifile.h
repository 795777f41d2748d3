#pragma once

// INI settings files ("cash.ini", "import.ini") shared by the till and the back office.
//
// Section and key names are case-insensitive; a key keeps the spelling it has in the file.
// Lines the class does not understand, comments, other sections and other keys stay where they
// are when the file is written. The file is read in any encoding textfile::decode accepts and is
// written as UTF-8, replaced atomically.
//
// Both programs may write the same file: every write is a read-modify-write of the file's current
// content under an exclusive lock on "<file>.lock" beside it, which the writer removes when it is
// done (none is left behind); update() groups several writes into one such step. Reads see the file's current content: the parsed file is kept and read again
// only when the file changed on disk.
//
// An IniFile object belongs to one thread; several objects (in one or more threads or
// processes) may work on the same file at once. A write through a second object from inside
// update() waits for the lock the first one holds and fails after a few seconds.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>

struct stat;

namespace tl {

class IniFile {
public:
    explicit IniFile(const QString& path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    QString path() const { return m_path; }

    // A missing file, section or key gives the default. Values are read without the blanks
    // around them. readInteger and readFloat give the default for text that is not a number
    // (decimal integer in the int range; plain decimal with "." for floats); readBool is true
    // for any non-zero integer.
    QString readString(const QString& section, const QString& key, const QString& def) const;
    int readInteger(const QString& section, const QString& key, int def) const;
    bool readBool(const QString& section, const QString& key, bool def) const;
    double readFloat(const QString& section, const QString& key, double def) const;

    // The key names of a section in file order, as spelt in the file, each once.
    QStringList sectionKeys(const QString& section) const;

    // Each returns false when nothing could be written: the lock was not obtained within a few
    // seconds, the existing file could not be read, the new file could not be written, or a
    // name or value would break the file's lines (a line break anywhere, "=" or a leading ";"
    // or "[" in a key, "]" in a section name, an empty name). Booleans are written "1"/"0",
    // floats in the general number format.
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool writeBool(const QString& section, const QString& key, bool value);
    bool writeFloat(const QString& section, const QString& key, double value);
    bool deleteKey(const QString& section, const QString& key);

    // Runs fn under one lock on the file's current content; the writes and reads fn makes through
    // this object act on that content, which is saved once at the end (only when it changed).
    // False when the lock, the reading or the saving failed, or when a write inside was refused.
    bool update(const std::function<void(IniFile&)>& fn);

private:
    struct Content;
    struct Stamp {
        bool exists = false;
        quint64 dev = 0, ino = 0;
        qint64 size = 0, mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
        bool operator==(const Stamp&) const = default;
    };

    static Stamp stampOf(const struct stat& st);
    const Content* current() const;
    bool load(Content& content, Stamp& stamp, bool* settled) const;
    bool modify(const std::function<bool(Content&)>& change);
    bool save(const Content& content);

    QString m_path;
    mutable std::unique_ptr<Content> m_cache;
    mutable Stamp m_stamp;
    mutable bool m_cacheValid = false;
    mutable bool m_cacheSettled = false; // the file was last changed well before it was read
    Content* m_pending = nullptr; // the content being changed inside update()
    bool m_pendingFailed = false;
    bool m_pendingChanged = false;
};

} // namespace tl
