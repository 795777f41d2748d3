// The sale screen's work behind a scan, without painting: the exact scan of a priced goods into a
// sale of 50 lines, the goods-number look-up, the fuzzy look-up of a short-name text, each beside
// the raw SQL that finds the same rows; and the recount of a 200-line sale (GoodsCount).
//
// Usage: bench_sale <program folder> [--runs N]
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "common/dbkeys.h"
#include "till/core/globals.h"
#include "till/sale/goodslookup.h"
#include "till/sale/pricing.h"
#include "till/sale/saleops.h"
#include "till/sale/salestate.h"
#include "till/core/shopstate.h"
#include "till/core/tdm.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace tl::bench;
using tl::till::TDM;

namespace {


// The till's page cache, so the raw figures read with the same cache as the data module.
void tillCache(RawDb& db)
{
    Stmt(db.handle(), "PRAGMA cache_size=32768").exec();
}

QString textOf(const Stmt& st, int col)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.handle(), col)));
}

// Goods ids of the first `n` priced goods on sale.
std::vector<qint64> pricedGoods(RawDb& db, int n)
{
    Stmt st(db.handle(), "select goods_id from goods where hide=0 and price>0 order by goods_id limit ?1");
    st.bind(1, n);
    std::vector<qint64> ids;
    while (st.step())
        ids.push_back(st.integer(0));
    if (int(ids.size()) < n)
        throw std::runtime_error("too few priced goods on sale in the database");
    return ids;
}

// Reads every row of a statement with one bound text.
int64_t readWith(RawDb& db, const char* sql, const QString& value)
{
    Stmt st(db.handle(), sql);
    st.bind(1, value);
    return st.drain();
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("cash"));

    const BenchArgs parsed = parseBenchArgs("bench_sale", app.arguments().mid(1));
    const QString folder = parsed.folder;
    const QString dbPath = parsed.dbPath;
    const int runs = parsed.runs;
    const QByteArray key = tl::currentKey();

    try {
        RawDb raw(dbPath, key);
        tillCache(raw);
        std::printf("bench_sale: %s (%lld goods), %d runs\n", qPrintable(dbPath),
                    qlonglong(raw.scalar("select count(*) from goods")), runs);

        // The goods the cases use, chosen from the file.
        const std::vector<qint64> listIds = pricedGoods(raw, 200);
        QString barcode;
        {
            Stmt st(raw.handle(), "select barcode from goods where hide=0 and price>0 and barcode<>'' "
                                  "and goods_id>?1 order by goods_id limit 1 offset 500");
            st.bind(1, int64_t(listIds.back()));
            if (!st.step())
                throw std::runtime_error("no priced goods on sale for the scan");
            barcode = textOf(st, 0);
        }
        QString goodsNo;
        {
            Stmt st(raw.handle(), "select goods_no from goods g where hide=0 and goods_no<>'' and not exists "
                                  "(select 1 from goods b where b.hide=0 and b.barcode=g.goods_no) "
                                  "order by goods_id limit 1 offset 1000");
            if (!st.step())
                throw std::runtime_error("no goods number that is not also a barcode");
            goodsNo = textOf(st, 0);
        }
        // Two upper-case letters of a real short name that no goods number or barcode contains.
        QString fuzzy;
        {
            fuzzy = shortNameOnlyText(raw, 3000);
        }

        tl::till::resetGlobals();
        auto dm = std::make_unique<TDM>(folder);
        QString error;
        if (dm->DataModuleCreate(&error) != TDM::OpenResult::Ok)
            throw std::runtime_error("the till cannot open the database: " + error.toStdString());
        tl::till::loadShopState(*dm);

        tl::till::SaleList list;
        tl::till::SaleState state;
        tl::till::SaleContext ctx{*dm, list, state};
        for (int i = 0; i < 50; ++i)
            tl::till::AddGoodsById(ctx, listIds[size_t(i)], 1);
        if (list.count() != 50)
            throw std::runtime_error("the 50-line sale could not be built");

        // 1. The scan of a goods not yet in the sale; the added line is taken out before the next run.
        printHeader("scan into a 50-line sale (no painting)");
        tl::till::SaleResult::Kind kind = tl::till::SaleResult::Nothing;
        const Timing scan = measureEach(
            runs,
            [&] {
                while (list.count() > 50)
                    tl::till::deleteLine(list, list.count() - 1);
            },
            [&] { kind = tl::till::enterGoodsCode(ctx, barcode).kind; });
        while (list.count() > 50)
            tl::till::deleteLine(list, list.count() - 1);
        if (kind != tl::till::SaleResult::Added)
            throw std::runtime_error("the scan did not add a line for " + barcode.toStdString());
        const Timing rawScan = measure(runs, [&] {
            readWith(raw, "select * from goods where hide=0 and barcode=?", barcode);
        });
        print("enterGoodsCode (barcode " + barcode.toStdString() + ")", scan, rawScan);

        // 2. A goods number: the barcode look-up misses first.
        printHeader("goods-number look-up");
        int hits = 0;
        const Timing exact = measure(runs, [&] { hits = tl::till::FindGoodsExact(*dm, goodsNo); });
        const Timing rawExact = measure(runs, [&] {
            readWith(raw, "select * from goods where hide=0 and goods_no=?", goodsNo);
        });
        print("FindGoodsExact (goods_no " + goodsNo.toStdString() + ")", exact, rawExact);
        std::printf("%-40s %d rows\n", "", hits);

        // 3. Fuzzy: the goods-number and barcode scans find nothing, the short-name scan finds the rows.
        printHeader("fuzzy look-up");
        const QString pattern = QStringLiteral("%") + fuzzy + QStringLiteral("%");
        const Timing like = measure(runs, [&] { hits = tl::till::FindGoodsLike(*dm, fuzzy); });
        const Timing rawLike = measure(runs, [&] {
            readWith(raw, "select * from goods where hide=0 and goods_no like ?", pattern);
            readWith(raw, "select * from goods where hide=0 and barcode like ?", pattern);
            readWith(raw, "select * from goods where hide=0 and shortname like ?", pattern);
        });
        print("FindGoodsLike (\"" + fuzzy.toStdString() + "\")", like, rawLike);
        std::printf("%-40s %d rows\n", "", hits);

        // 4. The recount after every change, on a 200-line sale.
        printHeader("recount of a 200-line sale");
        for (size_t i = 50; i < 200; ++i)
            tl::till::AddGoodsById(ctx, listIds[i], 1);
        if (list.count() != 200)
            throw std::runtime_error("the 200-line sale could not be built");
        const tl::till::PricingOptions opts = tl::till::PricingOptions::fromGlobals({});
        tl::till::FieldTexts fields;
        const Timing recount = measure(runs, [&] {
            if (!tl::till::pricing::GoodsCount(list, state, opts, fields))
                throw std::runtime_error("GoodsCount refused the sale");
        });
        std::vector<double> perLine;
        for (double t : recount.samples)
            perLine.push_back(t / list.count());
        print("GoodsCount (200 lines)", recount);
        print("  per line", Timing::of(perLine));
        dm.reset();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_sale: %s\n", e.what());
        return 1;
    }
    return 0;
}
