// A compact in-memory copy of the three columns the fuzzy goods look-up searches (goods number,
// barcode, pinyin initials) of the goods on sale, so a look-up that would scan the whole goods
// table three times with LIKE is a search in memory.
//
// The copy is only used while the file is as it was when the copy was made: it carries a stamp
// (PRAGMA data_version, which moves when another connection commits, and the connection's own
// change counter) and a look-up whose stamp differs goes to the SQL instead. Matching follows
// SQLite's LIKE on '%text%' with every wildcard escaped: a substring test in which ASCII letters
// match regardless of case and every other character only itself; NULL matches nothing. Rows come
// in rowid order, the order of the table scan behind the SQL.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace tl::db { class Connection; }

namespace tl::till {

struct GoodsIndexStamp {
    qint64 dataVersion = -1;
    qint64 ownChanges = -1;
    bool operator==(const GoodsIndexStamp&) const = default;
};

// The stamp of the connection now; dataVersion -1 when it cannot be read. Throws nothing.
GoodsIndexStamp goodsIndexStamp(db::Connection& conn);

class GoodsTextIndex {
public:
    enum Column { GoodsNo = 0, Barcode = 1, ShortName = 2 };

    // Rowids, ascending, of the goods after rowid `after` whose column contains `text`, at most
    // `limit` of them (all when negative); empty for an empty text.
    std::vector<qint64> match(Column column, const QString& text, qint64 after = 0, qsizetype limit = -1) const;

    bool usable(const GoodsIndexStamp& now) const { return m_ready && now.dataVersion >= 0 && now == m_stamp; }
    void clear();
    qsizetype rows() const { return qsizetype(m_ids.size()); }

    // Building in slices, so the idle UI thread can do it between events: begin, then readSlice
    // until it returns false, then finish with the stamp taken at the begin. The copy is used
    // only when the stamp is still the connection's at the finish (no write in between).
    class Builder {
    public:
        explicit Builder(db::Connection& conn);
        // Reads up to `rows` further goods; false when the table is done. Throws db::DbError.
        bool readSlice(int rows);
        // Hands the copy to `index` when the file did not change since the begin; false otherwise.
        bool finish(GoodsTextIndex& index);

    private:
        db::Connection& m_conn;
        GoodsIndexStamp m_stamp;
        qint64 m_after = 0;
        std::unique_ptr<GoodsTextIndex> m_next;
    };

    // The whole copy at once (tests and benchmarks).
    static bool build(db::Connection& conn, GoodsTextIndex& index);

private:
    // Per column: the ASCII-lowered UTF-8 text of every row, each followed by a 0 byte, and where
    // each row's text starts.
    struct Texts {
        QByteArray bytes;
        std::vector<qsizetype> starts;
    };
    Texts m_cols[3];
    std::vector<qint64> m_ids;
    GoodsIndexStamp m_stamp;
    bool m_ready = false;
};

}  // namespace tl::till
