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

void openGoodsPage(db::Query& q, const GoodsSearch& search, int offset, int limit)
{
    db::OpenQuerySQL(q, search.sql + QStringLiteral(" limit :limit offset :offset"),
                     {{kCode, search.code}, {QStringLiteral(":limit"), limit}, {QStringLiteral(":offset"), offset}});
}

namespace {

// The first page of each statement in turn, until one finds goods.
int firstWithRows(TDM& dm, const QStringList& statements, const QString& code, GoodsSearch* search)
{
    int n = 0;
    for (const QString& sql : statements) {
        const GoodsSearch s{sql, code};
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
    return firstWithRows(dm, statements, likeContains(x), search);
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
