// Finding goods from the sale screen's goods input. Codes are bound as parameters, never put into
// the SQL text. Goods marked hidden are not on sale and only a scale code finds them.
#pragma once

#include <QString>
#include <QtGlobal>

namespace tl::till {

class TDM;

// Exact look-up of a code among the goods on sale: by barcode, and only when no goods has that
// barcode, by goods number. The rows are left in dm.goodsQuery (which feeds the pick grid);
// returns their number. Throws db::DbError.
int FindGoodsExact(TDM& dm, const QString& code);

// Fuzzy look-up of the trimmed text among the goods on sale: goods numbers containing it; when
// none, barcodes containing it; when none, pinyin initials (`shortname`) containing it. Letters
// match regardless of case; "%" and "_" in the text match only themselves. The rows are left in
// dm.goodsQuery; returns their number, 0 for an empty text. Throws db::DbError.
int FindGoodsLike(TDM& dm, const QString& text);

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
