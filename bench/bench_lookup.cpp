// The goods look-ups behind an Enter at the till, each beside the raw SQL finding the same rows in
// the same run: the first fuzzy look-up after start (with the goods pages read while the login
// waits, and without), a fuzzy look-up that matches most goods, a later fuzzy look-up, and an
// unknown code (both exact look-ups and all three fuzzy scans miss); then the same Enters typed
// into the sale screen, timed from the key press to the repainted window.
//
// Usage: bench_lookup <program folder> [--runs N]
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "common/dbkeys.h"
#include "till/core/cachewarmer.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/sale/goodslookup.h"
#include "till/sale/mainform.h"
#include "common/msgbox.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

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

// The rows the pick grid shows first: the first page of the first statement with rows.
int64_t rawLikeFirstPage(RawDb& db, const QString& text)
{
    const QByteArray pattern = tl::till::likeContains(text).toUtf8();
    for (const char* sql : kLike) {
        Stmt st(db.handle(), (std::string(sql) + " limit 200").c_str());
        st.bind(1, pattern);
        if (const int64_t n = st.drain())
            return n;
    }
    return 0;
}

// Counts paint events of one window's widgets.
class PaintSpy : public QObject {
public:
    explicit PaintSpy(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~PaintSpy() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && o->isWidgetType() && static_cast<QWidget*>(o)->window() == m_window)
            ++paints;
        return false;
    }

private:
    QWidget* m_window;
};

// Enter in the goods input, until the window has repainted and no event is left.
void pressEnter(QLineEdit* edit, PaintSpy& spy)
{
    spy.paints = 0;
    QTest::keyClick(edit, Qt::Key_Return);
    const auto start = Clock::now();
    while (spy.paints == 0 && msSince(start) < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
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
            fuzzy = shortNameOnlyText(raw, 5000);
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
        const Timing rawManyPage = measure(runs, [&] { rawLikeFirstPage(*raw, many); });
        print("FindGoodsLike(\"1\")", manyT, rawManyPage);
        print("  (raw reading all matches)", manyT, rawMany);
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

        // The same through the sale screen: Enter in the goods input to the repainted window.
        {
            freshTill(true);
            tl::db::OpenQuerySQL(dm->ZQuery, QStringLiteral("select seller from seller where admin<2 order by rowid limit 1"));
            tl::till::CurrentUser = dm->ZQuery.text(QStringLiteral("seller"));
            tl::till::LoginOk = true;
            QString barcode;
            {
                tl::db::OpenQuerySQL(dm->ZQuery, QStringLiteral("select barcode from goods where hide=0 and price>0 and "
                                                                "barcode<>'' order by goods_id limit 1 offset 777"));
                barcode = dm->ZQuery.text(QStringLiteral("barcode"));
            }
            tl::msg::setHandler([](tl::msg::Request&) { return tl::msg::Answer::No; });
            tl::till::TmainForm form(*dm);
            form.FormCreate();
            form.resize(1366, 768);
            form.show();
            QCoreApplication::processEvents();
            QLineEdit* edit = form.barcodeinputEdit;
            PaintSpy spy(&form);
            auto typed = [&](const QString& text) {
                return [&, text] {
                    form.hidePickGrid();
                    form.ResetSaleScreen();
                    QCoreApplication::processEvents();
                    edit->setFocus();
                    edit->setText(text);
                    QCoreApplication::processEvents();
                };
            };
            auto enter = [&] { pressEnter(edit, spy); };
            printHeader("Enter in the sale screen to the repainted window");
            const Timing exactW = measureEach(runs, typed(barcode), enter);
            const Timing rawExact = measure(runs, [&] {
                Stmt st(raw->handle(), "select * from goods where hide=0 and barcode=?1");
                st.bind(1, barcode);
                st.drain();
            });
            print("a barcode, a line added", exactW, rawExact);
            print("fuzzy \"" + fuzzy.toStdString() + "\", the pick grid", measureEach(runs, typed(fuzzy), enter),
                  measure(runs, [&] { rawLikeFirstPage(*raw, fuzzy); }));
            print("fuzzy \"1\", the pick grid", measureEach(runs, typed(many), enter),
                  measure(runs, [&] { rawLikeFirstPage(*raw, many); }));
            print("unknown code, the question", measureEach(runs, typed(unknown), enter), rawUnknownT);
            tl::msg::setHandler({});
        }
        warmer.reset();
        dm.reset();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_lookup: %s\n", e.what());
        return 1;
    }
    return 0;
}
