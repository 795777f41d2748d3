/*
 * Wraps the SQLCipher C API for the rest of the program. Connection opens and keys a file; Query
 * compiles a statement, binds its named and positional values, and then copies every row into
 * memory (open), streams rows to a callback (scan) or returns the change count (exec). Transaction
 * and ReadTransaction bracket work between BEGIN and COMMIT or ROLLBACK. A passphrase is turned
 * into a raw hex key once per salt and kept in a mutex-guarded process-wide cache, so later opens
 * skip SQLCipher's derivation. Failures surface as DbError with the engine's text and result code,
 * which describe() turns into a Chinese sentence for a message box and logs what it cannot
 * translate.
 */
#include "store/db.h"

#include "common/msgbox.h"

#include <sqlite3.h>

#include <QRegularExpression>

#include <nettle/pbkdf2.h>

#include <atomic>
#include <map>
#include <mutex>

namespace tl::db {

namespace {

// Formats the handle's latest engine message, prefixed by `context` and ": " when one is given; a
// null handle yields "no connection".
QString lastError(sqlite3* db, const QString& context)
{
    const char* msg = db ? sqlite3_errmsg(db) : "no connection";
    return context.isEmpty() ? QString::fromUtf8(msg) : context + ": " + QString::fromUtf8(msg);
}

// SQLCipher derives the page key from a passphrase (PBKDF2-HMAC-SHA1, 64000 rounds, with the
// 16-byte salt that opens the file) at every connection's first read: tens of milliseconds each.
// The process derives it once per salt and passphrase and opens every later connection with the
// raw key "x'…'", which SQLCipher uses as it is.
constexpr int kKdfRounds = 64000;
// The salt is the file's first 16 bytes; the derived key is 32 bytes, later written as 64 hex
// digits.
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;

// Held only for the cache lookup and the insert, never across the slow derivation.
std::mutex g_rawKeysMutex;
// Every salt is exactly 16 bytes, so salt + passphrase cannot collide between two different pairs.
// Entries are never removed.
std::map<QByteArray, QByteArray> g_rawKeys;   // salt + passphrase -> raw key text

// The salt of the file an open connection `db` is on: its first 16 bytes, read through the
// connection's own file handle. Empty when the file has none yet (new, empty, or a plain SQLite
// file).
//
// The live file is opened only by SQLite while any connection of the process is open. POSIX
// record locks belong to the process: closing *any* other descriptor of "dat.db" (a QFile that
// reads the salt, a file copy, a checksum) drops every SQLite lock the process holds on it, and
// the next program that closes its last connection then deletes "dat.db-wal" under this one,
// whose later commits are lost. So the salt is read with SQLite's own descriptor, never a second
// one.
QByteArray saltOf(sqlite3* db)
{
    // SQLITE_FCNTL_FILE_POINTER hands back the sqlite3_file SQLite itself opened for "main"; a
    // null file or one without methods yields no salt.
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return {};
    char buf[kSaltBytes];
    if (file->pMethods->xRead(file, buf, kSaltBytes, 0) != SQLITE_OK)   // a short read: no salt yet
        return {};
    const QByteArray salt(buf, kSaltBytes);
    // A plain SQLite file begins with its header text; only its 15 printable characters are
    // compared, and such a file has no salt.
    if (salt.startsWith("SQLite format 3"))
        return {};
    return salt;
}

// The raw key text for `passphrase` on the file `db` is open on; empty when the file has no salt
// yet or the key is a raw key already.
QByteArray rawKeyFor(sqlite3* db, const QByteArray& passphrase)
{
    // A key already written as x'…', in either case, goes to SQLCipher unchanged, with nothing
    // derived.
    if (passphrase.startsWith("x'") || passphrase.startsWith("X'"))
        return {};
    const QByteArray salt = saltOf(db);
    // No salt to derive from: the caller then passes the passphrase as given, and SQLCipher
    // derives it itself.
    if (salt.size() != kSaltBytes)
        return {};
    const QByteArray cacheKey = salt + passphrase;
    {
        // On a hit, the cached text is returned and PBKDF2 is skipped.
        const std::lock_guard<std::mutex> lock(g_rawKeysMutex);
        const auto found = g_rawKeys.find(cacheKey);
        if (found != g_rawKeys.end())
            return found->second;
    }
    uint8_t key[kKeyBytes];
    // Runs outside the lock, so 64000 rounds do not block other opens. Two threads that miss
    // together both derive the same key, and emplace keeps whichever entry came first, since it
    // never overwrites.
    pbkdf2_hmac_sha1(size_t(passphrase.size()), reinterpret_cast<const uint8_t*>(passphrase.constData()), kKdfRounds,
                     size_t(salt.size()), reinterpret_cast<const uint8_t*>(salt.constData()), kKeyBytes, key);
    // Example: key bytes 01 ab … become x'01ab…', 67 characters: x, quote, 64 lowercase hex
    // digits, quote.
    const QByteArray raw = "x'" + QByteArray(reinterpret_cast<const char*>(key), kKeyBytes).toHex() + "'";
    const std::lock_guard<std::mutex> lock(g_rawKeysMutex);
    g_rawKeys.emplace(cacheKey, raw);
    return raw;
}

bool isPlainIdentifier(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// Picks SQLite's storage type from the QVariant's type id. SQLITE_TRANSIENT makes SQLite copy the
// bytes, which is needed because `b` and `u` are destroyed at the end of their case.
void bindValue(sqlite3* db, sqlite3_stmt* st, int idx, const QVariant& v)
{
    int rc = SQLITE_OK;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(st, idx);
    } else {
        switch (v.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(st, idx, v.toBool() ? -1 : 0);   // yes/no columns hold -1 and 0
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            // Every listed integer type widens to 64 bits.
            rc = sqlite3_bind_int64(st, idx, v.toLongLong());
            break;
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(st, idx, qint64(v.toULongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(st, idx, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob(st, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // Any other type binds as the UTF-8 of its toString() text.
            const QByteArray u = v.toString().toUtf8();
            rc = sqlite3_bind_text(st, idx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        throw DbError(lastError(db, QStringLiteral("bind")), rc);
}

QVariant columnValue(sqlite3_stmt* st, int i)
{
    // Goes by the type stored in this row, not by the declared column type. Text and blobs are
    // read with their byte length, so embedded NULs are kept; NULL gives an invalid QVariant.
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                          sqlite3_column_bytes(st, i)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)),
                                   sqlite3_column_bytes(st, i)));
    default:
        return QVariant();
    }
}

// Process-wide defaults, read once per open; being atomic, they can be set and read from different
// threads.
std::atomic<int> g_busyTimeout{5000};
std::atomic<OpenFlagsHook> g_openHook{nullptr};

}  // namespace

bool DbError::isBusy() const
{
    const int c = primaryCode();
    // Compares the primary code, so extended codes such as SQLITE_BUSY_SNAPSHOT count as busy too.
    return c == SQLITE_BUSY || c == SQLITE_LOCKED;
}

namespace {

// The engine's English text in Chinese, naming the table, column or file it names; empty when it
// only restates the result code or is not known (the box then holds the sentence of the code).
QString engineTextInChinese(QString text)
{
    // Built once on first use; rules are tried in order and the first match wins.
    static const std::vector<std::pair<QRegularExpression, QString>> rules = [] {
        std::vector<std::pair<QRegularExpression, QString>> r;
        auto add = [&r](const char* pattern, const char* chinese) {
            r.emplace_back(QRegularExpression(QString::fromUtf8(pattern)), QString::fromUtf8(chinese));
        };
        add("no such table: (\\S+)", "数据表 %1 不存在");
        add("no such column: (\\S+)", "字段 %1 不存在");
        add("no such member column: (\\S+)", "会员表没有字段 %1");
        add("table (\\S+) has no column named (\\S+)", "数据表 %1 没有字段 %2");
        add("duplicate column name: (\\S+)", "字段 %1 已存在");
        add("Cannot add a column to a view", "不能给视图添加字段");
        // The non-capturing group keeps %1 bound to the object's name, not its kind.
        add("(?:table|index|trigger|view) (\\S+) already exists", "%1 已存在");
        add("UNIQUE constraint failed: (.+)", "与已有的记录重复（%1）");
        add("NOT NULL constraint failed: (.+)", "%1 不能为空");
        add("CHECK constraint failed: (.+)", "不符合 %1 的检查条件");
        add("FOREIGN KEY constraint failed", "关联的记录不存在");
        add("near \"(.*)\": syntax error", "SQL 语句在“%1”处有错误");
        add("copy exists: (.+)", "文件 %1 已存在");
        add("refusing to overwrite (.+)", "文件 %1 已存在，没有覆盖");
        add("database maker settings incomplete", "新数据库的设置文件 newdb.ini 不完整");
        add("bad table name: (.+)", "数据表名 %1 不正确");
        add("database not open", "数据库没有打开");
        add("interrupted", "操作被中止");
        add("out of memory", "内存不足");
        add("too many SQL variables", "一次查询的条件太多");
        add("string or blob too big", "数据太长");
        return r;
    }();
    // "open <path>: …" and "bind: …" name the step before the engine's text.
    QString file;
    if (text.startsWith(QLatin1String("open "))) {
        const qsizetype colon = text.lastIndexOf(QLatin1String(": "));
        // For "open /data/dat.db: unable to open database file", the text between "open " and the
        // last ": " becomes `file`, and the rest is matched against the rules. lastIndexOf keeps a
        // path that contains ": " whole; colon > 5 requires a non-empty path.
        if (colon > 5) {
            file = text.mid(5, colon - 5);
            text = text.mid(colon + 2);
        }
    } else if (text.startsWith(QLatin1String("bind: "))) {
        text = text.mid(6);
    }
    for (const auto& [re, chinese] : rules) {
        const QRegularExpressionMatch m = re.match(text);
        if (!m.hasMatch())
            continue;
        QString out = chinese;
        // Each arg() fills the lowest remaining %n: "table items has no column named qty" puts
        // items into %1 and then qty into %2.
        for (int i = 1; i <= m.lastCapturedIndex(); ++i)
            out = out.arg(m.captured(i));
        return out;
    }
    // No rule matched: an open error still names its file, and anything else gives empty, so
    // describe() logs the English text.
    return file.isEmpty() ? QString() : QStringLiteral("文件 ") + file;
}

bool isEngineConstraint(const QString& text)
{
    // Every engine constraint text contains this phrase; describe() treats any other
    // SQLITE_CONSTRAINT text as a trigger's own.
    return text.contains(QLatin1String("constraint failed"));
}

}  // namespace

QString describe(const DbError& error)
{
    const QString detail = error.message().trimmed();
    QString what;
    switch (error.primaryCode()) {
    case 0:
        // With code 0, `what` stays empty and the detail alone becomes the message.
        break;   // our own texts: they say what failed themselves
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        what = QStringLiteral("数据库正被其他程序使用，请稍后再试");
        break;
    case SQLITE_READONLY:
        what = QStringLiteral("数据库文件只读，无法写入");
        break;
    case SQLITE_NOTADB:
        what = QStringLiteral("文件不是数据库，或密钥不符");
        break;
    case SQLITE_CORRUPT:
        what = QStringLiteral("数据库文件已损坏");
        break;
    case SQLITE_CANTOPEN:
        what = QStringLiteral("无法打开数据库文件");
        break;
    case SQLITE_IOERR:
        what = QStringLiteral("读写数据库文件出错");
        break;
    case SQLITE_FULL:
        what = QStringLiteral("磁盘已满，无法写入数据库");
        break;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        what = QStringLiteral("没有访问数据库文件的权限");
        break;
    case SQLITE_CONSTRAINT:
        // A constraint of the engine, or a trigger that refused the change with a text of its own.
        what = isEngineConstraint(detail) ? QStringLiteral("数据不符合数据库的约束，没有保存")
                                          : QStringLiteral("数据库的触发器拒绝了这次修改");
        break;
    case SQLITE_INTERRUPT:
        what = QStringLiteral("数据库操作被中止");
        break;
    default:
        what = QStringLiteral("数据库错误");
        break;
    }
    // A damaged file says so once: the engine's report on its broken pages helps only whoever
    // repairs the file, and goes to the log.
    if (error.primaryCode() == SQLITE_CORRUPT) {
        // Logged only when the engine added something beyond the fixed sentence.
        if (!detail.isEmpty() && detail != what)
            qWarning("database error %d: %s", error.code(), qPrintable(detail));
        return what;
    }
    // Texts of this program that are Chinese already, and the text a trigger refused a change
    // with (written by whoever made the trigger: it says why), stay as they are.
    const bool triggerText = error.primaryCode() == SQLITE_CONSTRAINT && !isEngineConstraint(detail);
    QString chinese = msg::hasChinese(detail) || triggerText ? detail : engineTextInChinese(detail);
    // For whoever looks after the computer; the engine's bare sentence of the code ("database is
    // locked", logged on every try of a checkout waiting for the file) tells nothing more.
    if (chinese.isEmpty() && !detail.isEmpty() && (what.isEmpty() || detail != QLatin1String(sqlite3_errstr(error.primaryCode()))))
        qWarning("database error %d: %s", error.code(), qPrintable(detail));
    if (what.isEmpty())
        return chinese.isEmpty() ? QStringLiteral("数据库错误") : chinese;
    if (chinese.startsWith(what))   // a text of ours that names the code's sentence itself
        return chinese;
    // Example: SQLITE_CONSTRAINT with "UNIQUE constraint failed: items.code" gives
    // 数据不符合数据库的约束，没有保存（与已有的记录重复（items.code））.
    return chinese.isEmpty() ? what : what + QStringLiteral("（") + chinese + QStringLiteral("）");
}

QString failed(const QString& action, const DbError& error) { return msg::failedText(action, describe(error)); }

void setBusyTimeout(int ms) { g_busyTimeout = ms; }
int busyTimeout() { return g_busyTimeout; }
void setOpenFlagsHook(OpenFlagsHook hook) { g_openHook = hook; }

Connection::~Connection() { close(); }

void Connection::open(const QString& path, const QByteArray& key, bool create)
{
    // Reopening an open object first releases its previous handle.
    close();
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (const OpenFlagsHook hook = g_openHook)
        flags = hook(path, flags);
    sqlite3* db = nullptr;
    // The open usually leaves a handle even when it fails, so its message is read before
    // sqlite3_close. Closing a null handle does nothing.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString err = lastError(db, QStringLiteral("open ") + path);
        sqlite3_close(db);
        throw DbError(err, rc);
    }
    if (!key.isEmpty()) {
        // Needs the open handle, because the salt is read through SQLite's own descriptor; an
        // empty result means the key is passed as given.
        const QByteArray raw = rawKeyFor(db, key);
        const QByteArray& given = raw.isEmpty() ? key : raw;
        const int krc = sqlite3_key(db, given.constData(), int(given.size()));
        if (krc != SQLITE_OK) {
            const QString err = lastError(db, QStringLiteral("key"));
            sqlite3_close(db);
            throw DbError(err, krc);
        }
    }
    // Copied so that connectionBusyTimeout can report it; later global changes affect only later
    // opens.
    m_busyMs = g_busyTimeout;
    sqlite3_busy_timeout(db, m_busyMs);
    m_db = db;
    m_path = path;
}

void Connection::close() noexcept
{
    if (m_db) {
        // sqlite3_close_v2 defers the real close while statements remain, for example one a Query
        // keeps prepared, so m_db is always cleared here.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void Connection::execScript(const QString& sql)
{
    if (!m_db)
        throw DbError(QStringLiteral("database not open"));
    char* err = nullptr;
    // Runs each ;-separated statement in turn and stops at the first error; statements before it
    // stay applied unless a transaction is open. `err` must be released with sqlite3_free.
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : lastError(m_db, {});
        sqlite3_free(err);
        throw DbError(msg, rc);
    }
}

bool Connection::probe(const QString& sql) noexcept
{
    try {
        // open() reads the whole result, so a probe should be a small query; any DbError, not only
        // a key mismatch, gives false.
        Query q(*this, sql);
        q.open();
        return true;
    } catch (const DbError&) {
        return false;
    }
}

// Both return 0 on a closed connection.
qint64 Connection::lastInsertId() const { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }
int Connection::changes() const { return m_db ? sqlite3_changes(m_db) : 0; }

void Connection::setCacheSize(int pages)
{
    // A negative page count is read by SQLite as a size in KiB instead.
    execScript(QStringLiteral("PRAGMA cache_size=%1").arg(pages));
}

void Connection::setBusyTimeout(int ms)
{
    // Ignored when closed; m_busyMs then keeps its old value.
    if (!m_db)
        return;
    sqlite3_busy_timeout(m_db, ms);
    m_busyMs = ms;
}

int Connection::likePatternLimit() const
{
    // An argument of -1 reads the limit without changing it; a closed connection reports 50000.
    return m_db ? sqlite3_limit(m_db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1) : 50000;
}

QString Connection::journalMode()
{
    Query q(*this, QStringLiteral("PRAGMA journal_mode"));
    q.open();
    return q.value(0).toString().toLower();
}

QStringList Connection::leftOpen() const
{
    QStringList open;
    if (!m_db)
        return open;
    // Zero while a BEGIN is open.
    if (!sqlite3_get_autocommit(m_db))
        open << QStringLiteral("transaction open");
    // Walks every prepared statement of the handle, including those kept by Query objects; busy
    // means stepped but neither finished nor reset.
    for (sqlite3_stmt* st = sqlite3_next_stmt(m_db, nullptr); st; st = sqlite3_next_stmt(m_db, st))
        if (sqlite3_stmt_busy(st))
            open << QString::fromUtf8(sqlite3_sql(st));
    return open;
}

void Connection::endLeftOpen() noexcept
{
    if (!m_db)
        return;
    for (sqlite3_stmt* st = sqlite3_next_stmt(m_db, nullptr); st; st = sqlite3_next_stmt(m_db, st))
        if (sqlite3_stmt_busy(st))
            sqlite3_reset(st);
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

Query::Query(Connection& conn, const QString& sql) : m_conn(conn), m_sql(sql) {}

Query::~Query() { dropPrepared(); }

void Query::keepPrepared(bool on)
{
    m_keep = on;
    // Turning reuse off finalizes the kept statement at once.
    if (!on)
        dropPrepared();
}

void Query::dropPrepared()
{
    // Finalizing a null statement does nothing, so this is safe to call repeatedly.
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_stmtDb = nullptr;
}

void Query::setSql(const QString& sql)
{
    // The statement is dropped first, because it was compiled from the old text; parameters are
    // cleared too.
    dropPrepared();
    close();
    m_sql = sql;
    clearBindings();
}

Query& Query::bind(const QString& name, const QVariant& value)
{
    // Stored with the colon, so "id" and ":id" share one slot; binding a name again replaces its
    // value.
    const QString key = name.startsWith(u':') ? name : QStringLiteral(":") + name;
    for (auto& p : m_named)
        if (p.first == key) {
            p.second = value;
            return *this;
        }
    m_named.emplace_back(key, value);
    return *this;
}

Query& Query::bind(int position, const QVariant& value)
{
    // Binding a position again replaces its value rather than adding a second one.
    for (auto& p : m_positional)
        if (p.first == position) {
            p.second = value;
            return *this;
        }
    m_positional.emplace_back(position, value);
    return *this;
}

void Query::clearBindings()
{
    m_named.clear();
    m_positional.clear();
}

void Query::open() { run(true); }
int Query::exec() { return run(false); }

void Query::close()
{
    // Drops only the cached result; the kept statement and the parameters stay.
    m_rows.clear();
    m_columns.clear();
    m_pos = 0;
    m_open = false;
}

// Reads m_st directly, so a RowReader is valid only inside the scan callback, while the statement
// sits on that row.
bool RowReader::isNull(int column) const { return sqlite3_column_type(m_st, column) == SQLITE_NULL; }
bool RowReader::isBlob(int column) const { return sqlite3_column_type(m_st, column) == SQLITE_BLOB; }
bool RowReader::isReal(int column) const { return sqlite3_column_type(m_st, column) == SQLITE_FLOAT; }
double RowReader::number(int column) const { return sqlite3_column_double(m_st, column); }

QByteArray RowReader::bytes(int column) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_st, column));
    return QByteArray(data, sqlite3_column_bytes(m_st, column));
}

QString RowReader::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_st, column));
    // sqlite3_column_text gives null for NULL, which becomes an empty QString.
    return data ? QString::fromUtf8(data, sqlite3_column_bytes(m_st, column)) : QString();
}

QVariant RowReader::value(int column) const { return columnValue(m_st, column); }

// Runs with fetch off: nothing is stored, and the row count comes from `seen`.
int Query::scan(const std::function<void(const RowReader&)>& row) { return run(false, &row); }

int Query::run(bool fetch, const std::function<void(const RowReader&)>* each)
{
    // An earlier result is dropped first, so a throw leaves the query empty and closed.
    close();
    sqlite3* db = m_conn.handle();
    if (!db)
        throw DbError(QStringLiteral("database not open"));
    sqlite3_stmt* st = nullptr;
    int rc = SQLITE_OK;
    // A kept statement is reused only on the very handle it was compiled on.
    if (m_keep && m_stmt && m_stmtDb == db) {
        st = m_stmt;
        // Old values are cleared, so a parameter not bound this run is NULL instead of keeping its
        // last value.
        sqlite3_clear_bindings(st);
    } else {
        dropPrepared();
        const QByteArray sql = m_sql.toUtf8();
        // Only the first statement of m_sql is compiled; any text after it is ignored.
        rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
        if (rc != SQLITE_OK || !st) {
            const QString err = lastError(db, {});
            sqlite3_finalize(st);
            // Text holding only whitespace or comments compiles to no statement and counts as zero
            // rows or changes.
            if (rc == SQLITE_OK)   // empty statement
                return 0;
            throw DbError(err, rc);
        }
        if (m_keep) {
            m_stmt = st;
            m_stmtDb = db;
        }
    }
    // A kept statement is reset (no lock stays held), any other one finalized.
    struct Finalizer {
        sqlite3_stmt* s;
        bool keep;
        ~Finalizer()
        {
            if (keep)
                sqlite3_reset(s);
            else
                sqlite3_finalize(s);
        }
    } fin{st, st == m_stmt};

    for (const auto& [name, value] : m_named) {
        const int idx = sqlite3_bind_parameter_index(st, name.toUtf8().constData());
        // Names the statement lacks are skipped silently, so one parameter list can serve several
        // statements; a placeholder left unbound runs as NULL.
        if (idx > 0)
            bindValue(db, st, idx, value);
    }
    for (const auto& [pos, value] : m_positional)
        if (pos >= 1 && pos <= sqlite3_bind_parameter_count(st))
            bindValue(db, st, pos, value);

    const int ncol = sqlite3_column_count(st);
    if (fetch)
        for (int i = 0; i < ncol; ++i)
            m_columns << QString::fromUtf8(sqlite3_column_name(st, i));

    int seen = 0;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        ++seen;
        // The callback sees the row before it is copied (open) or instead of being copied (scan).
        if (each)
            (*each)(RowReader(st));
        if (!fetch)
            continue;
        std::vector<QVariant> row;
        row.reserve(ncol);
        for (int i = 0; i < ncol; ++i)
            row.push_back(columnValue(st, i));
        m_rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        const QString err = lastError(db, {});
        // Rows read before the error are discarded as well.
        m_rows.clear();
        m_columns.clear();
        throw DbError(err, rc);
    }
    // Set only after a complete read, and only for open(); exec and scan leave it false.
    m_open = fetch;
    m_pos = 0;
    if (each)
        return seen;
    // Example: exec of an UPDATE touching 3 rows returns 3, open of a 10-row SELECT returns 10,
    // and scan returns the rows it saw.
    return fetch ? int(m_rows.size()) : sqlite3_changes(db);
}

int Query::columnIndex(const QString& name) const
{
    const int exact = int(m_columns.indexOf(name));
    if (exact >= 0)
        return exact;
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant Query::value(int column) const
{
    // Past the last row, for example after next() at the end, every column reads as null.
    if (m_pos < 0 || m_pos >= int(m_rows.size()) || column < 0 || column >= int(m_rows[m_pos].size()))
        return QVariant();
    return m_rows[m_pos][column];
}

QVariant Query::value(const QString& column) const { return value(columnIndex(column)); }

double Query::number(const QString& column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return 0;
    bool ok = false;
    // Text is trimmed first, so " 12.5 " gives 12.5, while "12abc" fails and gives 0.
    const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    return ok ? d : 0;
}

qint64 Query::integer(const QString& column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return 0;
    bool ok = false;
    if (v.typeId() == QMetaType::Double)
        return qint64(v.toDouble());
    const qint64 i = v.typeId() == QMetaType::QString ? v.toString().trimmed().toLongLong(&ok) : v.toLongLong(&ok);
    return ok ? i : 0;
}

// BEGIN IMMEDIATE takes the write lock at once, so a locked file fails here, after the busy
// time-out, rather than at the first write midway through.
Transaction::Transaction(Connection& conn) : m_conn(conn) { m_conn.execScript(QStringLiteral("BEGIN IMMEDIATE")); }

Transaction::~Transaction()
{
    if (!m_done) {
        try {
            // Errors are swallowed because a destructor must not throw; an earlier failure may
            // already have ended the transaction.
            m_conn.execScript(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
    }
}

// Deferred: the snapshot starts at the first read inside.
ReadTransaction::ReadTransaction(Connection& conn) : m_conn(conn) { m_conn.execScript(QStringLiteral("BEGIN")); }

ReadTransaction::~ReadTransaction()
{
    sqlite3* db = m_conn.handle();
    // An error inside may have rolled the transaction back already: then there is nothing to end.
    if (!db || sqlite3_get_autocommit(db))
        return;
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
        return;
    qWarning("read transaction: COMMIT failed (%d: %s)", sqlite3_extended_errcode(db), sqlite3_errmsg(db));
    // Tried only if the failed COMMIT left the transaction open.
    if (!sqlite3_get_autocommit(db) && sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK)
        qWarning("read transaction: ROLLBACK failed, the read stays open (%d: %s)", sqlite3_extended_errcode(db),
                 sqlite3_errmsg(db));
}

void Transaction::commit()
{
    m_conn.execScript(QStringLiteral("COMMIT"));
    // Set only after COMMIT succeeds: if COMMIT throws, the destructor still rolls back.
    m_done = true;
}

void OpenQuerySQL(Query& q, const QString& sql, const Params& params)
{
    // setSql clears the old parameters before the new ones are bound.
    q.setSql(sql);
    for (const auto& [name, value] : params)
        q.bind(name, value);
    q.open();
}

int ExecQuerySQL(Query& q, const QString& sql, const Params& params)
{
    q.setSql(sql);
    for (const auto& [name, value] : params)
        q.bind(name, value);
    return q.exec();
}

// Forward to the same helpers.
void OpenReadOnlySQL(Query& q, const QString& sql, const Params& params) { OpenQuerySQL(q, sql, params); }
int ExecReadOnlySQL(Query& q, const QString& sql, const Params& params) { return ExecQuerySQL(q, sql, params); }

bool columnExists(Connection& conn, const QString& table, const QString& column)
{
    if (!isPlainIdentifier(table))
        throw DbError(QStringLiteral("bad table name: ") + table);
    // The table name is spliced into the text, hence the check above.
    Query q(conn, QStringLiteral("PRAGMA table_info(%1)").arg(table));
    q.open();
    // A missing table gives zero rows, so the answer is false rather than an error.
    for (q.first(); !q.eof(); q.next())
        if (q.text(QStringLiteral("name")).compare(column, Qt::CaseInsensitive) == 0)   // as SQLite compares names
            return true;
    return false;
}

bool objectExists(Connection& conn, const QString& name)
{
    // The = comparison is case-sensitive, unlike columnExists.
    Query q(conn, QStringLiteral("select 1 from sqlite_master where name=:n"));
    q.bind(QStringLiteral(":n"), name);
    q.open();
    return !q.isEmpty();
}

// Compiles its own statement on every call, and hands the callback one vector reused for every
// row: values are overwritten by the next row, so the callback must copy what it keeps.
void forEachRow(Connection& conn, const QString& sql, const Params& params,
                const std::function<void(const std::vector<QVariant>&)>& row)
{
    sqlite3* db = conn.handle();
    if (!db)
        throw DbError(QStringLiteral("database not open"));
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, nullptr);
    if (rc != SQLITE_OK || !st) {
        const QString err = lastError(db, {});
        sqlite3_finalize(st);
        if (rc == SQLITE_OK)
            return;
        throw DbError(err, rc);
    }
    struct Finalizer {
        sqlite3_stmt* s;
        ~Finalizer() { sqlite3_finalize(s); }
    } fin{st};
    for (const auto& [name, value] : params) {
        // Names get a leading colon, as in Query::bind.
        const QString n = name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name;
        const int idx = sqlite3_bind_parameter_index(st, n.toUtf8().constData());
        if (idx > 0)
            bindValue(db, st, idx, value);
    }
    const int ncol = sqlite3_column_count(st);
    std::vector<QVariant> values(static_cast<size_t>(ncol));
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int i = 0; i < ncol; ++i)
            values[size_t(i)] = columnValue(st, i);
        row(values);
    }
    if (rc != SQLITE_DONE)
        throw DbError(lastError(db, {}), rc);
}

}  // namespace tl::db
