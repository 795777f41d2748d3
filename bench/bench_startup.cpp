// Cold start of the till to its sale screen on a program folder: the data module opening and
// upgrading the file, the default cashier, the sale screen's construction, FormCreate and the
// first paint, each run from a fresh connection with everything released in between. Printed
// beside the raw cost of opening the keyed file with the C API and reading `setting` and
// `shop_info`, and broken down so a slow step shows.
//
// Usage: bench_startup <program folder> [--runs N]
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "common/dbkeys.h"
#include "store/schema.h"
#include "till/app/app.h"
#include "till/core/globals.h"
#include "till/sale/mainform.h"
#include "till/core/shopstate.h"
#include "till/core/tdm.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

using namespace tl::bench;
using tl::till::TDM;
using tl::till::TmainForm;

namespace {

// The login window needs a person; the benchmark signs in the shop's first cashier directly.
bool loginDefaultCashier(tl::till::TDM& dm)
{
    tl::db::OpenQuerySQL(dm.ZQuery, QStringLiteral("select seller from seller where admin<2 order by rowid limit 1"));
    if (dm.ZQuery.isEmpty())
        return false;
    tl::till::CurrentUser = dm.ZQuery.text(QStringLiteral("seller"));
    tl::till::LoginOk = true;
    return true;
}



// A data module opened the way the till opens it; throws when the file does not open.
std::unique_ptr<TDM> openTill(const QString& folder)
{
    tl::till::resetGlobals();
    auto dm = std::make_unique<TDM>(folder);
    QString error;
    if (dm->DataModuleCreate(&error) != TDM::OpenResult::Ok)
        throw std::runtime_error("the till cannot open the database: " + error.toStdString());
    if (!error.isEmpty())
        std::fprintf(stderr, "bench_startup: upgrade message: %s\n", qPrintable(error));
    return dm;
}

// The offscreen platform warns at every window shown that it cannot pass size hints on; those
// lines would bury the figures. Everything else goes to Qt's default handler.
QtMessageHandler defaultHandler = nullptr;
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    defaultHandler(type, context, message);
}

// Deletes what the closed windows left for the event loop.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv)
{
    defaultHandler = qInstallMessageHandler(quietHandler);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tl::till::setupTillApplication();   // the same name and fonts as the till program

    const BenchArgs parsed = parseBenchArgs("bench_startup", app.arguments().mid(1));
    const QString folder = parsed.folder;
    const QString dbPath = parsed.dbPath;
    const int runs = parsed.runs;
    const QByteArray key = tl::currentKey();
    const QByteArray legacy = tl::legacyKey();

    try {
        {
            RawDb db(dbPath, key);
            std::printf("bench_startup: %s (%.1f MiB, %lld goods, %lld orders, %lld order lines), %d runs\n",
                        qPrintable(dbPath), double(QFileInfo(dbPath).size()) / (1024.0 * 1024.0),
                        qlonglong(db.scalar("select count(*) from goods")),
                        qlonglong(db.scalar("select count(*) from orderlist")),
                        qlonglong(db.scalar("select count(*) from order_detail")), runs);
        }

        // The whole start, step by step. The first start in this process also pays for Qt's
        // one-time set-up (fonts, style, platform) and is shown apart.
        Steps steps;
        std::vector<double> totals;
        auto coldStart = [&] {
            const auto begin = Clock::now();
            steps.start();
            tl::till::resetGlobals();
            auto dm = std::make_unique<TDM>(folder);
            QString error;
            if (dm->DataModuleCreate(&error) != TDM::OpenResult::Ok)
                throw std::runtime_error("the till cannot open the database: " + error.toStdString());
            steps.lap("open+upgrade (DataModuleCreate)");
            if (!loginDefaultCashier(*dm))
                throw std::runtime_error("no default cashier in the database");
            steps.lap("default cashier");
            auto form = std::make_unique<TmainForm>(*dm);
            steps.lap("window construction");
            form->FormCreate();
            steps.lap("FormCreate");
            form->show();
            QCoreApplication::processEvents();
            steps.lap("show and first paint");
            totals.push_back(msSince(begin));
            form.reset();
            dm.reset();
            flushDeletes();
            steps.lap("release");
        };
        steps.setRecording(false);
        const auto firstStart = Clock::now();
        coldStart();
        const double first = msSince(firstStart);
        totals.clear();
        steps.setRecording(true);
        for (int i = 0; i < runs; ++i)
            coldStart();
        const Timing total = Timing::of(totals);

        const Timing rawOpen = measure(runs, [&] {
            RawDb db(dbPath, key);
            db.readAll("select * from setting");
            db.readAll("select * from shop_info");
        });

        printHeader("till cold start to the sale screen");
        std::printf("%-40s %10.3f ms  (one run, with Qt's one-time set-up)\n", "first start in this process", first);
        print("cold start to sale screen", total, rawOpen);
        for (const std::string& step : steps.steps()) {
            if (step == "open+upgrade (DataModuleCreate)")
                print("  " + step, steps.timing(step), rawOpen);
            else
                print("  " + step, steps.timing(step));
        }

        // The database work inside DataModuleCreate and FormCreate, each on a connection that has
        // just been opened (as at start), beside the raw SQL doing the same reads.
        printHeader("database steps of the start, each on a fresh connection");
        const Timing legacyProbe = measure(runs, [&] {
            RawDb db(dbPath, legacy);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db.handle(), "select tel from shop_info", -1, &st, nullptr) == SQLITE_OK)
                sqlite3_step(st);
            sqlite3_finalize(st);
        });
        print("raw: probe with the legacy key (fails)", legacyProbe);

        std::unique_ptr<TDM> dm;
        auto freshTill = [&] {
            dm.reset();
            dm = openTill(folder);
        };
        std::unique_ptr<RawDb> raw;
        auto freshRaw = [&] {
            raw.reset();
            raw = std::make_unique<RawDb>(dbPath, key);
            raw->scalar("select count(*) from sqlite_master");   // key derivation and schema, untimed
        };

        const Timing shop = measureEach(runs, freshTill, [&] { tl::till::loadShopState(*dm); });
        const Timing rawShop = measureEach(runs, freshRaw, [&] {
            raw->readAll("select * from shop_info");
            raw->readAll("select * from setting");
            Stmt st(raw->handle(), "select isuse from services where sername=?1");
            for (const QString& name : tl::schema::serviceNames()) {
                st.bind(1, name);
                st.drain();
            }
        });
        print("shop state (loadShopState)", shop, rawShop);

        qint64 orders = 0;
        const Timing badge = measureEach(runs, freshTill, [&] { orders = tl::till::positiveOrderCount(*dm); });
        const Timing rawBadge = measureEach(runs, freshRaw, [&] {
            raw->scalar("select count(*) as order_sum from orderlist where total_money>0");
        });
        print("badge count (positiveOrderCount)", badge, rawBadge);
        std::printf("%-40s %lld orders with a positive total: badge \"%s\"\n", "", qlonglong(orders),
                    qPrintable(tl::till::badgeName(orders)));

        const Timing badgeWarm = measure(runs, [&] { tl::till::positiveOrderCount(*dm); });
        print("badge count, pages already cached", badgeWarm);

        const Timing cashier = measureEach(runs, freshTill, [&] { loginDefaultCashier(*dm); });
        const Timing rawCashier = measureEach(runs, freshRaw, [&] {
            raw->readAll("select seller from seller where admin<2 order by rowid limit 1");
        });
        print("default cashier (loginDefaultCashier)", cashier, rawCashier);
        dm.reset();
        raw.reset();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_startup: %s\n", e.what());
        return 1;
    }
    return 0;
}
