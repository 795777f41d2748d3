// Finding goods from the sale screen's goods input. Codes are bound as parameters, never put into
// the SQL text. Goods marked hidden are not on sale and only a scale code finds them.
#pragma once

#include <QString>
#include <QtGlobal>


namespace tl::db { class Query; }

namespace tl::till {

class GoodsTextIndex;
class TDM;

// Rows a look-up loads at once. A code may match tens of thousands of goods ("1"); the pick grid
// fetches further rows of the same statement only as it is scrolled.
inline constexpr int kGoodsPage = 200;

// The statement that found a look-up's rows: a select over `goods` with one parameter :code and
// no limit, whose rows come in rowid (goods id) order. The pick grid pages through it by goods id.
// For a fuzzy look-up, `index` and `column` name the in-memory copy of the searched column that
// may answer which rows a page holds while it is current (the rows are read from the table).
struct GoodsSearch {
    QString sql;
    QString code;
    const GoodsTextIndex* index = nullptr;
    QString text;
    int column = -1;
    bool isNull() const { return sql.isEmpty(); }
};

// The rows of the search with a goods id above `after` (0: from the first), at most `limit`, in
// goods id order, into q (on the connection the copy was read on). Throws db::DbError.
void openGoodsPage(db::Query& q, const GoodsSearch& search, qint64 after, int limit);

// Exact look-up of a code among the goods on sale: by barcode, and only when no goods has that
// barcode, by goods number. The first kGoodsPage rows are left in dm.goodsQuery (which feeds the
// pick grid) and the statement in *search; returns the number of rows loaded. Throws db::DbError.
int FindGoodsExact(TDM& dm, const QString& code, GoodsSearch* search = nullptr);

// Fuzzy look-up of the trimmed text among the goods on sale: goods numbers containing it; when
// none, barcodes containing it; when none, pinyin initials (`shortname`) containing it. Letters
// match regardless of case; "%" and "_" in the text match only themselves. The first kGoodsPage
// rows are left in dm.goodsQuery and the statement in *search; returns the number of rows loaded,
// 0 for an empty text. The in-memory copy of the searched columns (dm.goodsIndex) answers when it
// is current; the rows are the same either way. Throws db::DbError.
int FindGoodsLike(TDM& dm, const QString& text, GoodsSearch* search = nullptr);

// A goods on sale by id (a row chosen in the pick grid), into dm.ZQuery; true when found.
bool FindGoodsById(TDM& dm, qint64 goodsId);

// The goods whose barcode is the goods code decoded from a scale code, hidden goods included,
// into dm.ZQuery; true when found.
bool FindScaleGoods(TDM& dm, const QString& goodsCode);

// False when the fuzzy look-up's pattern for this text would exceed the engine's LIKE limit
// (the look-up would fail with the engine's own English error).
bool fitsLikePattern(const TDM& dm, const QString& text);

// "%text%" for a LIKE with ESCAPE '\': the wildcards and the escape character in the text
// stand for themselves.
QString likeContains(const QString& text);

}  // namespace tl::till
