// Thin wrapper over the SQLCipher C API: a keyed connection, queries with bound parameters that
// fetch their rows on open, and a scoped transaction. Every statement binds its values; no caller
// builds SQL text from user input.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <stdexcept>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tl::db {

class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, int code = 0)
        : std::runtime_error(message.toStdString()), m_message(message), m_code(code) {}
    QString message() const { return m_message; }
    int code() const { return m_code; }
    // The primary result code (SQLITE_BUSY, SQLITE_NOTADB, ...), extended bits removed.
    int primaryCode() const { return m_code & 0xff; }
    // The file is locked by another connection (past the busy time-out).
    bool isBusy() const;

private:
    QString m_message;
    int m_code;
};

// What a database error means, in Chinese, for a message box: a sentence by result code, then in
// brackets the engine's text in Chinese (the table, column or file it names) or a trigger's own
// text; an engine text with no Chinese form goes to the log only. A text of this program (result
// code 0) stands alone.
QString describe(const DbError& error);
// The text of an error box for a database action that failed: "<action>失败：<reason>", the
// reason as describe() gives it.
QString failed(const QString& action, const DbError& error);

// The busy time-out every connection gets when it opens: 5000 ms, so the till and the back office
// wait for each other. Tests shorten it; it applies to connections opened afterwards.
void setBusyTimeout(int ms);
int busyTimeout();

// Tests that run as root cannot make a file read-only: a hook that may change the flags of every
// later open (e.g. to SQLITE_OPEN_READONLY for one path) simulates it. Empty: no change.
using OpenFlagsHook = int (*)(const QString& path, int flags);
void setOpenFlagsHook(OpenFlagsHook hook);

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the file (creating it only when `create`), applies the key (empty key: plain file),
    // and sets the busy time-out (busyTimeout()). Throws DbError. A wrong key is only noticed by the
    // first statement that reads the file; see probe(). A passphrase is turned into the file's
    // raw key once per process and salt: later connections skip SQLCipher's key derivation.
    void open(const QString& path, const QByteArray& key, bool create = false);
    void close() noexcept;
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }
    sqlite3* handle() const { return m_db; }

    // Runs one or more statements without parameters (schema text, pragmas). Throws DbError.
    void execScript(const QString& sql);
    // True when `sql` can be run and its rows read; used to tell whether the key fits the file.
    bool probe(const QString& sql) noexcept;

    qint64 lastInsertId() const;
    int changes() const;
    void setCacheSize(int pages);
    // Sets this connection's busy time-out (0: fail at once when the file is locked).
    void setBusyTimeout(int ms);
    // This connection's busy time-out: busyTimeout() at the open, or what setBusyTimeout set since.
    int connectionBusyTimeout() const { return m_busyMs; }
    // The longest LIKE pattern the engine accepts, in bytes of UTF-8.
    int likePatternLimit() const;
    // The journal mode ("wal", "delete", ...), lower case.
    QString journalMode();

    // What keeps this connection inside a read or a write: "transaction open" when it is out of
    // autocommit, then the SQL of each statement stepped but not reset (such a statement holds
    // its snapshot even after COMMIT). Empty when idle: the next read sees the file as it is now
    // and no checkpoint waits for this connection.
    QStringList leftOpen() const;
    bool idle() const { return leftOpen().isEmpty(); }
    // Ends what leftOpen() names: resets the busy statements and rolls back an open transaction.
    // Only for a connection whose statements nobody is reading (a worker between its tasks).
    void endLeftOpen() noexcept;

private:
    sqlite3* m_db = nullptr;
    QString m_path;
    int m_busyMs = 0;
};

// The current row of a statement during Query::scan, read column by column in place.
class RowReader {
public:
    bool isNull(int column) const;
    bool isBlob(int column) const;
    bool isReal(int column) const;        // stored as a floating-point number
    double number(int column) const;      // as SQLite converts it: NULL and non-numeric text give 0
    QByteArray bytes(int column) const;   // text (UTF-8) or blob as stored, no decoding
    QString text(int column) const;       // text decoded from UTF-8 in place; NULL gives ""
    QVariant value(int column) const;     // as Query::value would give it

private:
    explicit RowReader(sqlite3_stmt* st) : m_st(st) {}
    sqlite3_stmt* m_st;
    friend class Query;
};

// A statement and its result rows. open() runs a query and keeps all its rows in memory (so no
// read lock is held between calls); exec() runs a statement and returns the number of changed rows.
class Query {
public:
    explicit Query(Connection& conn, const QString& sql = {});
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Keeps the compiled statement from one run to the next (a loop running the same statement
    // many times); it is dropped by setSql(), keepPrepared(false) and the destructor. Only for
    // queries that do not outlive their connection's close: a kept statement holds it open.
    void keepPrepared(bool on = true);

    void setSql(const QString& sql);   // also clears parameters and rows
    QString sql() const { return m_sql; }
    Connection& connection() const { return m_conn; }

    // Parameters: by name (":name", written with or without the colon) or by position (1-based).
    Query& bind(const QString& name, const QVariant& value);
    Query& bind(int position, const QVariant& value);
    void clearBindings();

    void open();   // throws DbError
    // Runs the query and hands each row to `row` as it is read, keeping none (for aggregating
    // large results). Returns the number of rows; throws DbError.
    int scan(const std::function<void(const RowReader&)>& row);
    int exec();    // throws DbError
    void close();  // drops the rows

    bool isOpen() const { return m_open; }
    int rowCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    bool eof() const { return m_pos >= int(m_rows.size()); }
    void first() { m_pos = 0; }
    void next() { ++m_pos; }
    void seek(int row) { m_pos = row; }
    int at() const { return m_pos; }

    const QStringList& columns() const { return m_columns; }
    int columnIndex(const QString& name) const;   // exact match first, then case-insensitive; -1
    QVariant value(int column) const;              // of the current row; null when out of range
    QVariant value(const QString& column) const;
    QString text(const QString& column) const { return value(column).toString(); }
    double number(const QString& column) const;    // NULL or text that is no number: 0
    qint64 integer(const QString& column) const;
    bool isNull(const QString& column) const { return value(column).isNull(); }

private:
    Connection& m_conn;
    QString m_sql;
    std::vector<std::pair<QString, QVariant>> m_named;
    std::vector<std::pair<int, QVariant>> m_positional;
    QStringList m_columns;
    std::vector<std::vector<QVariant>> m_rows;
    int m_pos = 0;
    bool m_open = false;
    bool m_keep = false;
    sqlite3_stmt* m_stmt = nullptr;   // kept compiled statement (keepPrepared)
    sqlite3* m_stmtDb = nullptr;      // the handle it was compiled on
    void dropPrepared();

    int run(bool fetch, const std::function<void(const RowReader&)>* each = nullptr);
};

// Rolls back unless commit() was called.
class Transaction {
public:
    explicit Transaction(Connection& conn);
    ~Transaction();
    void commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Connection& m_conn;
    bool m_done = false;
};

// A read transaction (deferred BEGIN): the statements inside see one state of the file, and no
// write lock is taken. Ends at destruction; an end that fails is logged, as the snapshot it
// would keep shows old figures and holds back every checkpoint.
class ReadTransaction {
public:
    explicit ReadTransaction(Connection& conn);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    Connection& m_conn;
};

using Params = std::vector<std::pair<QString, QVariant>>;

// Query helpers of the data modules: close the query, replace its SQL text (dropping earlier
// parameters), bind the given parameters, then open or execute. Errors reach the caller as DbError.
void OpenQuerySQL(Query& q, const QString& sql, const Params& params = {});
int ExecQuerySQL(Query& q, const QString& sql, const Params& params = {});
void OpenReadOnlySQL(Query& q, const QString& sql, const Params& params = {});
int ExecReadOnlySQL(Query& q, const QString& sql, const Params& params = {});

// Runs a query and hands each row to `row` without keeping it (results too large to hold).
// Named parameters as above. Errors reach the caller as DbError.
void forEachRow(Connection& conn, const QString& sql, const Params& params,
                const std::function<void(const std::vector<QVariant>&)>& row);

// Column presence through PRAGMA table_info, names compared case-insensitively as SQLite compares
// them; the table name is checked to be a plain identifier.
bool columnExists(Connection& conn, const QString& table, const QString& column);
// Table, index, view or trigger presence in sqlite_master by bound name.
bool objectExists(Connection& conn, const QString& name);

}  // namespace tl::db
