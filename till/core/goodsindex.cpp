/*
 * Builds and searches the in-memory copy of the goods look-up columns. A Builder reads the visible
 * goods in rowid slices into one byte run per column, with ASCII letters lowered. It hands the
 * copy over only when the connection's stamp at the finish equals the one taken at its start.
 * match then scans one column's bytes with memmem, starting at the row after a given rowid.
 */
#include "till/core/goodsindex.h"

#include "store/db.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace tl::till {

namespace {

// Only the bytes A to Z change; the UTF-8 bytes of non-ASCII characters are all 0x80 or above, so
// they are kept as they are, as LIKE compares them.
void lowerAscii(QByteArray& s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
}

}  // namespace

GoodsIndexStamp goodsIndexStamp(db::Connection& conn)
{
    GoodsIndexStamp s;
    sqlite3* h = conn.handle();
    // Without an open handle both fields stay -1, and a dataVersion of -1 makes usable and finish
    // refuse the copy.
    if (!h)
        return s;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "PRAGMA data_version", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        s.dataVersion = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    // The own-change counter covers writes on this connection, which data_version does not report.
    s.ownChanges = sqlite3_total_changes(h);
    return s;
}

std::vector<qint64> GoodsTextIndex::match(Column column, const QString& text, qint64 after, qsizetype limit) const
{
    std::vector<qint64> out;
    QByteArray needle = text.toUtf8();
    if (needle.isEmpty() || !m_ready)
        return out;
    lowerAscii(needle);
    const Texts& t = m_cols[column];
    const char* base = t.bytes.constData();
    const qsizetype size = t.bytes.size();
    // Example: ids 5, 9, 12 and after 5 give first 1, so the scan begins at the text of rowid 9;
    // an after beyond the last id starts at the end and returns nothing.
    const size_t first = size_t(std::upper_bound(m_ids.begin(), m_ids.end(), after) - m_ids.begin());
    qsizetype pos = first < t.starts.size() ? t.starts[first] : size;
    while (pos < size && (limit < 0 || qsizetype(out.size()) < limit)) {
        const void* hit = memmem(base + pos, size_t(size - pos), needle.constData(), size_t(needle.size()));
        if (!hit)
            break;
        const qsizetype at = static_cast<const char*>(hit) - base;
        // The row holding the hit; texts are separated by 0 bytes, which no needle contains.
        const auto it = std::upper_bound(t.starts.begin(), t.starts.end(), at);
        // Example: starts 0, 4, 9 and a hit at 6: the first start above 6 is at index 2, so the
        // row is 1.
        const size_t row = size_t(it - t.starts.begin()) - 1;
        out.push_back(m_ids[row]);
        // Jumping to the next row's start reports each row at most once, however often the text
        // occurs in it.
        pos = row + 1 < t.starts.size() ? t.starts[row + 1] : size;
    }
    return out;
}

void GoodsTextIndex::clear()
{
    for (Texts& t : m_cols)
        t = {};
    m_ids.clear();
    m_stamp = {};
    m_ready = false;
}

GoodsTextIndex::Builder::Builder(db::Connection& conn)
    : m_conn(conn), m_stamp(goodsIndexStamp(conn)), m_next(std::make_unique<GoodsTextIndex>())
{
}

bool GoodsTextIndex::Builder::readSlice(int rows)
{
    sqlite3* h = m_conn.handle();
    if (!h)
        throw db::DbError(QStringLiteral("数据库未打开"), SQLITE_MISUSE);
    // The same filter as the look-ups; the column values in the text form LIKE compares.
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(h,
                                "select rowid,goods_no,barcode,shortname from goods "
                                "where rowid>?1 and hide=0 order by rowid limit ?2",
                                -1, &st, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(h));
        sqlite3_finalize(st);
        throw db::DbError(msg, rc);
    }
    sqlite3_bind_int64(st, 1, m_after);
    sqlite3_bind_int(st, 2, rows);
    int n = 0;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // The last rowid read is the lower bound of the next slice, so each slice goes on where
        // the previous one stopped.
        m_after = sqlite3_column_int64(st, 0);
        m_next->m_ids.push_back(m_after);
        for (int c = 0; c < 3; ++c) {
            Texts& t = m_next->m_cols[c];
            t.starts.push_back(t.bytes.size());
            // LIKE reads a text up to its first 0 byte; so does the copy.
            QByteArray v(reinterpret_cast<const char*>(sqlite3_column_text(st, c + 1)));
            lowerAscii(v);
            t.bytes += v;
            t.bytes += '\0';
        }
        ++n;
    }
    if (rc != SQLITE_DONE) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(h));
        sqlite3_finalize(st);
        throw db::DbError(msg, rc);
    }
    sqlite3_finalize(st);
    // A short slice means the table is done; when the row count is a multiple of `rows`, one more
    // call reads nothing and returns false.
    return n == rows;
}

bool GoodsTextIndex::Builder::finish(GoodsTextIndex& index)
{
    // A second finish finds m_next gone and returns false.
    if (!m_next || m_stamp.dataVersion < 0 || goodsIndexStamp(m_conn) != m_stamp)
        return false;
    m_next->m_stamp = m_stamp;
    m_next->m_ready = true;
    index = std::move(*m_next);
    m_next.reset();
    return true;
}

bool GoodsTextIndex::build(db::Connection& conn, GoodsTextIndex& index)
{
    Builder b(conn);
    while (b.readSlice(5000)) {
    }
    return b.finish(index);
}

}  // namespace tl::till
