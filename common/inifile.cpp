#include "common/inifile.h"

#include "common/numbers.h"
#include "common/textfile.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace tl {

namespace {

// How long a write waits for the other program to finish its own write.
constexpr int kLockTimeoutMs = 3000;
// Seconds after its last change during which a file is read again at every read.
constexpr qint64 kSettleSeconds = 2;

struct Line {
    enum Kind { Other, Section, Key };
    QString text;    // the line as it stands in the file
    Kind kind = Other;
    QString name;    // section or key name as spelt in the file
    QString folded;  // case-folded name
    QString value;   // key lines: the value without surrounding blanks
    QString section; // key lines: case-folded name of the section they belong to
};

QString fold(const QString& s)
{
    return s.trimmed().toCaseFolded();
}

Line parseLine(const QString& text, const QString& currentSection, bool inSection)
{
    Line line;
    line.text = text;
    const QString t = text.trimmed();
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        if (close > 0) {
            line.kind = Line::Section;
            line.name = t.mid(1, close - 1).trimmed();
            line.folded = line.name.toCaseFolded();
        }
        return line;
    }
    if (!inSection || t.startsWith(u';'))
        return line;
    const qsizetype eq = t.indexOf(u'=');
    if (eq <= 0)
        return line;
    const QString key = t.left(eq).trimmed();
    if (key.isEmpty())
        return line;
    line.kind = Line::Key;
    line.name = key;
    line.folded = key.toCaseFolded();
    line.value = t.mid(eq + 1).trimmed();
    line.section = currentSection;
    return line;
}

Line makeKeyLine(const QString& key, const QString& value, const QString& sectionFolded)
{
    Line line;
    line.text = key + u'=' + value;
    line.kind = Line::Key;
    line.name = key;
    line.folded = key.toCaseFolded();
    line.value = value.trimmed();
    line.section = sectionFolded;
    return line;
}

bool hasLineBreak(const QString& s)
{
    return s.contains(u'\r') || s.contains(u'\n');
}

bool validSection(const QString& section)
{
    const QString s = section.trimmed();
    return !s.isEmpty() && !s.contains(u']') && !hasLineBreak(s);
}

bool validKey(const QString& key)
{
    const QString k = key.trimmed();
    return !k.isEmpty() && !k.contains(u'=') && !k.startsWith(u';') && !k.startsWith(u'[')
        && !hasLineBreak(k);
}

// Strict decimal integer in the int range, blanks around it allowed.
bool parseInt(const QString& text, int* out)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    if (i == t.size())
        return false;
    for (qsizetype j = i; j < t.size(); ++j) {
        if (t[j] < u'0' || t[j] > u'9')
            return false;
    }
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, 10);
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    *out = int(v);
    return true;
}

// An exclusive flock on "<file>.lock", released when the object goes away. flock locks belong to
// the open file description, so two objects of one process exclude each other as two processes do.
//
// The holder removes the lock file before it lets go, so none is left in the program folder. A
// waiter may then get the lock of the removed file, while a newcomer creates a new one: so a lock
// counts only when the name still leads to the file locked; otherwise it is taken again on what
// the name leads to now. The name is removed only by the holder of a lock that counts, while it
// still holds it: at any time at most one process holds the file the name leads to.
class FileLock {
public:
    explicit FileLock(const QString& path) : m_name(QFile::encodeName(path + QStringLiteral(".lock")))
    {
        QDeadlineTimer deadline(kLockTimeoutMs);
        for (;;) {
            m_fd = ::open(m_name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (m_fd < 0)
                return;
            for (;;) {
                if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                    m_locked = true;
                    break;
                }
                if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired())
                    return;
                QThread::msleep(2);
            }
            if (namesLockedFile())
                return;
            // The holder before removed it: try the file the name leads to now.
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
            m_fd = -1;
            m_locked = false;
            if (deadline.hasExpired())
                return;
        }
    }
    ~FileLock()
    {
        if (m_fd < 0)
            return;
        if (m_locked) {
            ::unlink(m_name.constData());
            ::flock(m_fd, LOCK_UN);
        }
        ::close(m_fd);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return m_locked; }

private:
    bool namesLockedFile() const
    {
        struct stat held {}, named {};
        return ::fstat(m_fd, &held) == 0 && ::stat(m_name.constData(), &named) == 0 && held.st_dev == named.st_dev &&
               held.st_ino == named.st_ino;
    }

    QByteArray m_name;
    int m_fd = -1;
    bool m_locked = false;
};

} // namespace

struct IniFile::Content {
    QList<Line> lines;
    QString eol = QStringLiteral("\n");

    void parse(const QString& text)
    {
        lines.clear();
        // Keep the file's own line break (the Windows versions wrote CR LF).
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'\n' || text[i] == u'\r') {
                eol = text.mid(i, 2) == QStringLiteral("\r\n") ? QStringLiteral("\r\n") : text.mid(i, 1);
                break;
            }
        }
        QString section;
        bool inSection = false;
        for (const QString& t : textfile::splitLines(text)) {
            Line line = parseLine(t, section, inSection);
            if (line.kind == Line::Section) {
                section = line.folded;
                inSection = true;
            }
            lines.append(std::move(line));
        }
    }

    QString serialize() const
    {
        QString out;
        for (const Line& l : lines) {
            out += l.text;
            out += eol;
        }
        return out;
    }

    qsizetype find(const QString& fs, const QString& fk) const
    {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const Line& l = lines[i];
            if (l.kind == Line::Key && l.section == fs && l.folded == fk)
                return i;
        }
        return -1;
    }

    // Returns whether the content changed.
    bool set(const QString& section, const QString& key, const QString& value)
    {
        const QString fs = fold(section);
        const QString fk = fold(key);
        const qsizetype at = find(fs, fk);
        if (at >= 0) {
            Line updated = makeKeyLine(lines[at].name, value, fs);
            bool changed = updated.text != lines[at].text;
            lines[at] = std::move(updated);
            // Later lines of the same key (another spelling, a repeated section) would come
            // back after a delete or confuse a reader: one line per key.
            for (qsizetype i = lines.size() - 1; i > at; --i) {
                if (lines[i].kind == Line::Key && lines[i].section == fs && lines[i].folded == fk) {
                    lines.removeAt(i);
                    changed = true;
                }
            }
            return changed;
        }
        // New key: after the last key of the first section of that name, else after its header.
        qsizetype insertAt = -1;
        bool inFirst = false;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const Line& l = lines[i];
            if (l.kind == Line::Section) {
                if (inFirst)
                    break;
                if (l.folded == fs) {
                    inFirst = true;
                    insertAt = i + 1;
                }
            } else if (inFirst && l.kind == Line::Key) {
                insertAt = i + 1;
            }
        }
        if (insertAt >= 0) {
            lines.insert(insertAt, makeKeyLine(key.trimmed(), value, fs));
            return true;
        }
        if (!lines.isEmpty() && !lines.last().text.trimmed().isEmpty())
            lines.append(parseLine(QString(), QString(), false));
        const QString header = u'[' + section.trimmed() + u']';
        lines.append(parseLine(header, QString(), false));
        lines.append(makeKeyLine(key.trimmed(), value, fs));
        return true;
    }

    bool remove(const QString& section, const QString& key)
    {
        const QString fs = fold(section);
        const QString fk = fold(key);
        bool changed = false;
        for (qsizetype i = lines.size() - 1; i >= 0; --i) {
            if (lines[i].kind == Line::Key && lines[i].section == fs && lines[i].folded == fk) {
                lines.removeAt(i);
                changed = true;
            }
        }
        return changed;
    }
};

IniFile::IniFile(const QString& path)
    : m_path(path), m_cache(std::make_unique<Content>())
{
}

IniFile::~IniFile() = default;

IniFile::Stamp IniFile::stampOf(const struct stat& st)
{
    Stamp s;
    s.exists = true;
    s.dev = quint64(st.st_dev);
    s.ino = quint64(st.st_ino);
    s.size = qint64(st.st_size);
    s.mtimeSec = st.st_mtim.tv_sec;
    s.mtimeNsec = st.st_mtim.tv_nsec;
    s.ctimeSec = st.st_ctim.tv_sec;
    s.ctimeNsec = st.st_ctim.tv_nsec;
    return s;
}

bool IniFile::load(Content& content, Stamp& stamp, bool* settled) const
{
    content = Content();
    stamp = Stamp();
    if (settled)
        *settled = false;
    struct timespec started {};
    ::clock_gettime(CLOCK_REALTIME, &started);
    const QByteArray name = QFile::encodeName(m_path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            return false;
        if (settled) // a missing file is an empty one; its creation will show in the stamp
            *settled = true;
        return true;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    QByteArray bytes;
    if (ok) {
        bytes.reserve(qsizetype(st.st_size));
        char buf[16384];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                bytes.append(buf, n);
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                ok = false;
                break;
            }
        }
    }
    ::close(fd);
    if (!ok)
        return false;
    stamp = stampOf(st);
    // File times have a coarse granularity (a clock tick, two seconds on some file systems): a
    // file changed again within the same tick keeps its times. Once the last change lies well
    // before the read began, any later change shows in the times, and the stamp can be trusted.
    if (settled)
        *settled = std::max(stamp.mtimeSec, stamp.ctimeSec) + kSettleSeconds < qint64(started.tv_sec);
    content.parse(textfile::decode(bytes));
    return true;
}

const IniFile::Content* IniFile::current() const
{
    if (m_pending)
        return m_pending;
    // A stat per read keeps a run of reads cheap: the file is read and parsed again only when
    // its stamp changed or its last change is too recent for the stamp to be trusted.
    Stamp now;
    struct stat st {};
    const QByteArray name = QFile::encodeName(m_path);
    if (::stat(name.constData(), &st) == 0) {
        now = stampOf(st);
    } else if (errno != ENOENT) {
        m_cacheValid = false;
        *m_cache = Content();
        return m_cache.get();
    }
    if (m_cacheValid && m_cacheSettled && now == m_stamp)
        return m_cache.get();
    m_cacheValid = load(*m_cache, m_stamp, &m_cacheSettled);
    return m_cache.get();
}

bool IniFile::save(const Content& content)
{
    return textfile::writeAtomic(m_path, content.serialize());
}

bool IniFile::modify(const std::function<bool(Content&)>& change)
{
    if (m_pending) {
        if (change(*m_pending))
            m_pendingChanged = true;
        return true;
    }
    FileLock lock(m_path);
    if (!lock.locked())
        return false;
    auto fresh = std::make_unique<Content>();
    Stamp stamp;
    // Never write over a file whose content could not be read: its other keys would be lost.
    bool settled = false;
    if (!load(*fresh, stamp, &settled)) {
        m_cacheValid = false;
        return false;
    }
    if (change(*fresh)) {
        if (!save(*fresh)) {
            m_cacheValid = false;
            return false;
        }
        m_cacheValid = false;
        return true;
    }
    m_cache = std::move(fresh);
    m_stamp = stamp;
    m_cacheSettled = settled;
    m_cacheValid = true;
    return true;
}

bool IniFile::update(const std::function<void(IniFile&)>& fn)
{
    if (m_pending) { // nested: already inside a locked step
        fn(*this);
        return !m_pendingFailed;
    }
    FileLock lock(m_path);
    if (!lock.locked())
        return false;
    Content content;
    Stamp stamp;
    bool settled = false;
    if (!load(content, stamp, &settled)) {
        m_cacheValid = false;
        return false;
    }
    m_pending = &content;
    m_pendingChanged = false;
    m_pendingFailed = false;
    try {
        fn(*this);
    } catch (...) {
        m_pending = nullptr;
        throw;
    }
    m_pending = nullptr;
    if (m_pendingChanged) {
        m_cacheValid = false;
        if (!save(content))
            return false;
    } else {
        *m_cache = std::move(content);
        m_stamp = stamp;
        m_cacheSettled = settled;
        m_cacheValid = true;
    }
    return !m_pendingFailed;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    const Content* c = current();
    const qsizetype at = c->find(fold(section), fold(key));
    return at >= 0 ? c->lines[at].value : def;
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    const Content* c = current();
    const qsizetype at = c->find(fold(section), fold(key));
    int v = def;
    if (at >= 0 && parseInt(c->lines[at].value, &v))
        return v;
    return def;
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::readFloat(const QString& section, const QString& key, double def) const
{
    const Content* c = current();
    const qsizetype at = c->find(fold(section), fold(key));
    if (at < 0)
        return def;
    return num::StrToFloatDef(c->lines[at].value, def);
}

QStringList IniFile::sectionKeys(const QString& section) const
{
    const Content* c = current();
    const QString fs = fold(section);
    QStringList keys;
    QStringList seen;
    for (const Line& l : c->lines) {
        if (l.kind == Line::Key && l.section == fs && !seen.contains(l.folded)) {
            seen.append(l.folded);
            keys.append(l.name);
        }
    }
    return keys;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    if (!validSection(section) || !validKey(key) || hasLineBreak(value)) {
        if (m_pending)
            m_pendingFailed = true;
        return false;
    }
    return modify([&](Content& c) { return c.set(section, key, value); });
}

bool IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::writeFloat(const QString& section, const QString& key, double value)
{
    return writeString(section, key, num::FloatToStr(value));
}

bool IniFile::deleteKey(const QString& section, const QString& key)
{
    return modify([&](Content& c) { return c.remove(section, key); });
}

} // namespace tl
