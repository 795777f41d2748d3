// The SQLCipher C API with nothing of the program's data layer in between: what a benchmark's
// "raw" figure is measured with, and the fast insert path of the database generator.
#pragma once

#include <sqlite3.h>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tl::bench {

inline std::runtime_error sqlError(sqlite3* db, const char* what)
{
    return std::runtime_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no connection"));
}

// One prepared statement with positional parameters (1-based).
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr) != SQLITE_OK)
            throw sqlError(db, sql);
    }
    ~Stmt() { sqlite3_finalize(m_st); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int i, int64_t v) { return check(sqlite3_bind_int64(m_st, i, v)); }
    Stmt& bind(int i, int v) { return check(sqlite3_bind_int64(m_st, i, v)); }
    Stmt& bind(int i, double v) { return check(sqlite3_bind_double(m_st, i, v)); }
    Stmt& bind(int i, const QByteArray& utf8)
    {
        return check(sqlite3_bind_text(m_st, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
    }
    Stmt& bind(int i, const QString& s) { return bind(i, s.toUtf8()); }
    Stmt& bind(int i, const char* utf8) { return check(sqlite3_bind_text(m_st, i, utf8, -1, SQLITE_TRANSIENT)); }
    Stmt& bindNull(int i) { return check(sqlite3_bind_null(m_st, i)); }

    // Next row: true while there is one.
    bool step()
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw sqlError(m_db, "step");
        return false;
    }
    // Runs a statement that returns no rows and makes it ready for the next parameters.
    void exec()
    {
        while (step()) {
        }
        sqlite3_reset(m_st);
    }
    // Steps through every row; returns how many there were.
    int64_t drain()
    {
        int64_t n = 0;
        while (step())
            ++n;
        sqlite3_reset(m_st);
        return n;
    }
    void reset() { sqlite3_reset(m_st); }

    int64_t integer(int col) const { return sqlite3_column_int64(m_st, col); }
    double number(int col) const { return sqlite3_column_double(m_st, col); }
    sqlite3_stmt* handle() const { return m_st; }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_st = nullptr;

    Stmt& check(int rc)
    {
        if (rc != SQLITE_OK)
            throw sqlError(m_db, "bind");
        return *this;
    }
};

// A keyed file opened with sqlite3_open_v2 and sqlite3_key only (no busy time-out, no probe).
// The key derivation runs at the first statement that reads the file.
class RawDb {
public:
    RawDb(const QString& path, const QByteArray& key)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            const auto e = sqlError(m_db, "open");
            sqlite3_close(m_db);
            throw e;
        }
        if (!key.isEmpty() && sqlite3_key(m_db, key.constData(), int(key.size())) != SQLITE_OK) {
            const auto e = sqlError(m_db, "key");
            sqlite3_close(m_db);
            throw e;
        }
    }
    ~RawDb() { sqlite3_close(m_db); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    sqlite3* handle() const { return m_db; }

    // Reads every row of `sql`; returns the row count.
    int64_t readAll(const char* sql) { return Stmt(m_db, sql).drain(); }
    // First column of the first row (0 when there is none).
    int64_t scalar(const char* sql)
    {
        Stmt st(m_db, sql);
        return st.step() ? st.integer(0) : 0;
    }

private:
    sqlite3* m_db = nullptr;
};

// Two capital letters from the pinyin initials of real goods (starting at the given offset in goods
// id order) that no goods number or barcode contains: a fuzzy look-up of them is settled by its
// last statement, the initials. Throws when there is none.
inline QString shortNameOnlyText(RawDb& raw, int offset)
{
    Stmt names(raw.handle(), ("select shortname from goods where hide=0 and length(shortname)>=2 "
                              "order by goods_id limit 200 offset " + std::to_string(offset)).c_str());
    Stmt other(raw.handle(), "select count(*) from goods where hide=0 and (goods_no like ?1 or barcode like ?1)");
    while (names.step()) {
        const QString s = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(names.handle(), 0)));
        for (int i = 0; i + 1 < s.size(); ++i) {
            const QString two = s.mid(i, 2);
            if (!(two[0].isUpper() && two[1].isUpper() && two[0].unicode() < 128 && two[1].unicode() < 128))
                continue;
            other.bind(1, QStringLiteral("%") + two + QStringLiteral("%"));
            other.step();
            const int64_t hits = other.integer(0);
            other.reset();
            if (hits == 0)
                return two;
        }
    }
    throw std::runtime_error("no short-name text that only short names contain");
}

}  // namespace tl::bench
