/*
 * Finds goods for the sale screen by running parameterised selects over `goods`, trying several
 * statements in a fixed order and stopping at the first that finds rows. Each look-up loads only
 * the first kGoodsPage rows into dm.goodsQuery and records the statement in a GoodsSearch, which
 * openGoodsPage reuses to read later pages by rowid. When dm.goodsIndex is current for the
 * connection, the fuzzy look-up asks it which rows match and reads that rowid range. Otherwise
 * each page is read with a rowid cursor and a limit.
 */
#include "till/sale/goodslookup.h"

#include "store/db.h"
#include "till/core/tdm.h"
#include "till/core/goodsindex.h"

#include <algorithm>

namespace tl::till {

namespace {

const QString kCode = QStringLiteral(":code");

int openGoods(db::Query& q, const QString& sql, const QString& value)
{
    db::OpenQuerySQL(q, sql, {{kCode, value}});
    return q.rowCount();
}

}  // namespace

QString likeContains(const QString& text)
{
    QString s;
    s.reserve(text.size() + 4);
    s += QLatin1Char('%');
    for (QChar c : text) {
        if (c == u'%' || c == u'_' || c == u'\\')
            s += QLatin1Char('\\');
        s += c;
    }
    s += QLatin1Char('%');
    return s;
}

bool fitsLikePattern(const TDM& dm, const QString& text)
{
    // The escaped pattern is measured in UTF-8 bytes, with both % signs and every backslash
    // counted: "a_b" gives "%a\_b%", 6 bytes.
    return likeContains(text.trimmed()).toUtf8().size() <= dm.ZConnection.likePatternLimit();
}

void openGoodsPage(db::Query& q, const GoodsSearch& search, qint64 after, int limit)
{
    // The copy is used only while its stamp matches the stamp read from this query's connection.
    if (search.index && search.index->usable(goodsIndexStamp(q.connection()))) {
        // The copy says which goods come next; the page reads exactly that rowid range, with the
        // statement's own condition, so it holds those rows and no others.
        const std::vector<qint64> ids =
            search.index->match(GoodsTextIndex::Column(search.column), search.text, after, limit);
        // An empty match gives lo=1 and hi=0, a range no rowid satisfies, so the page comes back
        // empty rather than unbounded.
        const qint64 lo = ids.empty() ? 1 : ids.front(), hi = ids.empty() ? 0 : ids.back();
        db::OpenQuerySQL(q, search.sql + QStringLiteral(" and rowid>=:lo and rowid<=:hi order by rowid"),
                         {{kCode, search.code}, {QStringLiteral(":lo"), lo}, {QStringLiteral(":hi"), hi}});
        return;
    }
    // Keyset paging: `after` is the last goods id already loaded, so the first call (0, 200) reads
    // ids from the start and the next continues after the 200th id.
    db::OpenQuerySQL(q, search.sql + QStringLiteral(" and rowid>:after order by rowid limit :limit"),
                     {{kCode, search.code}, {QStringLiteral(":after"), after}, {QStringLiteral(":limit"), limit}});
}

namespace {

// The first page of each statement in turn, until one finds goods.
int firstWithRows(TDM& dm, const QStringList& statements, const QString& code, GoodsSearch* search)
{
    // When no statement finds rows, n is the last count (0) and *search holds the last statement
    // tried; an empty list leaves *search untouched.
    int n = 0;
    for (const QString& sql : statements) {
        GoodsSearch s;
        s.sql = sql;
        s.code = code;
        openGoodsPage(dm.goodsQuery, s, 0, kGoodsPage);
        n = dm.goodsQuery.rowCount();
        if (search)
            *search = s;
        if (n > 0)
            break;
    }
    return n;
}

}  // namespace

int FindGoodsExact(TDM& dm, const QString& code, GoodsSearch* search)
{
    static const QStringList statements{QStringLiteral("select * from goods where hide=0 and barcode=:code"),
                                        QStringLiteral("select * from goods where hide=0 and goods_no=:code")};
    return firstWithRows(dm, statements, code, search);
}

int FindGoodsLike(TDM& dm, const QString& text, GoodsSearch* search)
{
    const QString x = text.trimmed();
    if (x.isEmpty())
        return 0;
    static const QStringList statements{
        QStringLiteral("select * from goods where hide=0 and goods_no like :code escape '\\'"),
        QStringLiteral("select * from goods where hide=0 and barcode like :code escape '\\'"),
        QStringLiteral("select * from goods where hide=0 and shortname like :code escape '\\'")};
    const QString pattern = likeContains(x);
    if (!x.contains(QChar(0)) && dm.goodsIndex.usable(goodsIndexStamp(dm.ZConnection))) {
        // Only shortname (c=2) is opened without first asking the copy, and its page is returned
        // even when empty.
        for (int c = 0; c < 3; ++c) {
            // The first statement with a hit is the one the SQL would settle on.
            if (c < 2 && dm.goodsIndex.match(GoodsTextIndex::Column(c), x, 0, 1).empty())
                continue;
            GoodsSearch s;
            s.sql = statements[c];
            s.code = pattern;
            s.index = &dm.goodsIndex;
            s.text = x;
            s.column = c;
            openGoodsPage(dm.goodsQuery, s, 0, kGoodsPage);
            if (search)
                *search = s;
            return dm.goodsQuery.rowCount();
        }
    }
    // A text containing a NUL character, or a copy that is not current, falls back to plain SQL
    // with the same escaped pattern.
    return firstWithRows(dm, statements, pattern, search);
}

bool FindGoodsById(TDM& dm, qint64 goodsId)
{
    db::OpenQuerySQL(dm.ZQuery, QStringLiteral("select * from goods where hide=0 and goods_id=:id"),
                     {{QStringLiteral(":id"), goodsId}});
    // The result stays in dm.ZQuery for the caller to read.
    return !dm.ZQuery.isEmpty();
}

bool FindScaleGoods(TDM& dm, const QString& goodsCode)
{
    // No hide=0 condition here, so hidden goods are found too.
    return openGoods(dm.ZQuery, QStringLiteral("select * from goods where barcode=:code"), goodsCode) > 0;
}

}  // namespace tl::till
