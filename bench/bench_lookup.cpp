// The goods look-ups behind an Enter at the till, each beside the raw SQL finding the same rows in
// the same run: the first fuzzy look-up after start (with the goods pages read while the login
// waits, and without), a fuzzy look-up that matches most goods, a later fuzzy look-up, and an
// unknown code (both exact look-ups and all three fuzzy scans miss).
//
// Usage: bench_lookup <program folder> [--runs N]
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "common/dbkeys.h"
#include "till/app/cachewarmer.h"
#include "till/app/globals.h"
#include "till/app/tdm.h"
#include "till/sale/goodslookup.h"

#include <QApplication>

#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace tl::bench;
using tl::till::TDM;

namespace {

const char* const kLike[] = {"select * from goods where hide=0 and goods_no like ?1 escape '\\'",
                             "select * from goods where hide=0 and barcode like ?1 escape '\\'",
                             "select * from goods where hide=0 and shortname like ?1 escape '\\'"};

// The fuzzy look-up's SQL on the raw connection: each statement in turn until one has rows.
int64_t rawLike(RawDb& db, const QString& text)
{
    const QByteArray pattern = tl::till::likeContains(text).toUtf8();
    for (const char* sql : kLike) {
        Stmt st(db.handle(), sql);
        st.bind(1, pattern);
        if (const int64_t n = st.drain())
            return n;
    }
    return 0;
}

// The unknown code on the raw connection: both exact statements, then the fuzzy ones.
int64_t rawUnknown(RawDb& db, const QString& code)
{
    for (const char* sql : {"select * from goods where hide=0 and barcode=?1", "select * from goods where hide=0 and goods_no=?1"}) {
        Stmt st(db.handle(), sql);
        st.bind(1, code);
        if (const int64_t n = st.drain())
            return n;
    }
    return rawLike(db, code);
}

std::unique_ptr<RawDb> freshRaw(const QString& path, bool warm)
{
    auto db = std::make_unique<RawDb>(path, tl::currentKey());
    Stmt(db->handle(), "PRAGMA cache_size=32768").exec();
    db->scalar("select count(*) from sqlite_master");   // key derivation and schema, untimed
    if (warm)
        db->readAll("select rowid,length(shortname) from goods");
    return db;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("cash"));
    const BenchArgs parsed = parseBenchArgs("bench_lookup", app.arguments().mid(1));
    const int runs = parsed.runs;

    try {
        // A short-name text of real goods that no goods number or barcode contains.
        QString fuzzy;
        {
            RawDb raw(parsed.dbPath, tl::currentKey());
            Stmt names(raw.handle(), "select shortname from goods where hide=0 and length(shortname)>=2 "
                                     "order by goods_id limit 200 offset 5000");
            Stmt other(raw.handle(), "select count(*) from goods where hide=0 and (goods_no like ?1 or barcode like ?1)");
            while (fuzzy.isEmpty() && names.step()) {
                const QString s = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(names.handle(), 0)));
                for (int i = 0; i + 1 < s.size() && fuzzy.isEmpty(); ++i) {
                    const QString two = s.mid(i, 2);
                    if (!(two[0].isUpper() && two[1].isUpper() && two[0].unicode() < 128 && two[1].unicode() < 128))
                        continue;
                    other.bind(1, QStringLiteral("%") + two + QStringLiteral("%"));
                    other.step();
                    const int64_t hits = other.integer(0);
                    other.reset();
                    if (hits == 0)
                        fuzzy = two;
                }
            }
            if (fuzzy.isEmpty())
                throw std::runtime_error("no short-name text that only short names contain");
            std::printf("bench_lookup: %s (%lld goods), %d runs; fuzzy text \"%s\"\n", qPrintable(parsed.dbPath),
                        qlonglong(raw.scalar("select count(*) from goods")), runs, qPrintable(fuzzy));
        }
        const QString many = QStringLiteral("1");
        const QString unknown = QStringLiteral("QZX9QZX9");

        std::unique_ptr<TDM> dm;
        std::unique_ptr<tl::till::CacheWarmer> warmer;
        std::unique_ptr<RawDb> raw;
        auto freshTill = [&](bool warm) {
            warmer.reset();
            dm.reset();
            tl::till::resetGlobals();
            dm = std::make_unique<TDM>(parsed.folder);
            QString error;
            if (dm->DataModuleCreate(&error) != TDM::OpenResult::Ok)
                throw std::runtime_error("the till cannot open the database: " + error.toStdString());
            if (warm) {   // what the idle login window leaves behind
                warmer = std::make_unique<tl::till::CacheWarmer>(*dm);
                warmer->start();
                warmer->finishPass();
                warmer->stop();
            }
        };
        int hits = 0;

        printHeader("first fuzzy look-up after start");
        const Timing firstWarm = measureEach(runs, [&] { freshTill(true); }, [&] { hits = tl::till::FindGoodsLike(*dm, fuzzy); });
        const Timing rawFirstWarm = measureEach(runs, [&] { raw = freshRaw(parsed.dbPath, true); }, [&] { rawLike(*raw, fuzzy); });
        print("after the login's warm-up", firstWarm, rawFirstWarm);
        const Timing firstCold = measureEach(runs, [&] { freshTill(false); }, [&] { tl::till::FindGoodsLike(*dm, fuzzy); });
        const Timing rawFirstCold = measureEach(runs, [&] { raw = freshRaw(parsed.dbPath, false); }, [&] { rawLike(*raw, fuzzy); });
        print("without warm-up (cold pages)", firstCold, rawFirstCold);
        std::printf("%-40s %d rows\n", "", hits);

        // The same connection from here on: later look-ups.
        freshTill(true);
        raw = freshRaw(parsed.dbPath, true);

        printHeader("fuzzy look-up matching most goods (\"1\")");
        int64_t rawHits = 0;
        const Timing manyT = measure(runs, [&] { hits = tl::till::FindGoodsLike(*dm, many); });
        const Timing rawMany = measure(runs, [&] { rawHits = rawLike(*raw, many); });
        print("FindGoodsLike(\"1\")", manyT, rawMany);
        std::printf("%-40s %d rows in the first result, %lld matching\n", "", hits, qlonglong(rawHits));

        printHeader("a later fuzzy look-up");
        const Timing later = measure(runs, [&] { hits = tl::till::FindGoodsLike(*dm, fuzzy); });
        const Timing rawLater = measure(runs, [&] { rawLike(*raw, fuzzy); });
        print("FindGoodsLike(\"" + fuzzy.toStdString() + "\")", later, rawLater);

        printHeader("an unknown code");
        const Timing unknownT = measure(runs, [&] {
            if (tl::till::FindGoodsExact(*dm, unknown) == 0)
                hits = tl::till::FindGoodsLike(*dm, unknown);
        });
        const Timing rawUnknownT = measure(runs, [&] { rawUnknown(*raw, unknown); });
        print("exact and fuzzy look-ups, no hit", unknownT, rawUnknownT);
        warmer.reset();
        dm.reset();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_lookup: %s\n", e.what());
        return 1;
    }
    return 0;
}
