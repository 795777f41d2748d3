#include "till/sale/goodslookup.h"

#include "store/db.h"
#include "till/app/tdm.h"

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
    return likeContains(text.trimmed()).toUtf8().size() <= dm.ZConnection.likePatternLimit();
}

int FindGoodsExact(TDM& dm, const QString& code)
{
    if (int n = openGoods(dm.goodsQuery, QStringLiteral("select * from goods where hide=0 and barcode=:code"), code))
        return n;
    return openGoods(dm.goodsQuery, QStringLiteral("select * from goods where hide=0 and goods_no=:code"), code);
}

int FindGoodsLike(TDM& dm, const QString& text)
{
    const QString x = text.trimmed();
    if (x.isEmpty())
        return 0;
    const QString pattern = likeContains(x);
    static const char* const columns[] = {"goods_no", "barcode", "shortname"};
    int n = 0;
    for (const char* column : columns) {
        n = openGoods(dm.goodsQuery,
                      QStringLiteral("select * from goods where hide=0 and %1 like :code escape '\\'")
                          .arg(QLatin1String(column)),
                      pattern);
        if (n > 0)
            break;
    }
    return n;
}

bool FindGoodsById(TDM& dm, qint64 goodsId)
{
    db::OpenQuerySQL(dm.ZQuery, QStringLiteral("select * from goods where hide=0 and goods_id=:id"),
                     {{QStringLiteral(":id"), goodsId}});
    return !dm.ZQuery.isEmpty();
}

bool FindScaleGoods(TDM& dm, const QString& goodsCode)
{
    return openGoods(dm.ZQuery, QStringLiteral("select * from goods where barcode=:code"), goodsCode) > 0;
}

}  // namespace tl::till
