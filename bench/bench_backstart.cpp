// Cold start of the back office to its shown main window on a program folder (offline, the
// login skipped: the first user with full rights), each run from a fresh connection with
// everything released in between; printed beside opening the keyed file with the C API and
// reading `setting` and `shop_info`, and broken down so a slow step shows.
//
// Usage: bench_backstart <program folder> [--runs N]
#include "backoffice/app/app.h"
#include "backoffice/app/globals.h"
#include "backoffice/app/loginform.h"
#include "backoffice/app/mainform.h"
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "common/dbkeys.h"
#include "store/datamodule.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace tl::bench;

namespace {

// The handler Qt had before, kept so that `quietHandler` can pass on every message it does not
// drop; it must be set before any message arrives.
QtMessageHandler defaultHandler = nullptr;
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Messages mentioning "propagateSizeHints" are dropped; every other message goes to the saved
    // handler.
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    defaultHandler(type, context, message);
}

// Destroys objects queued with `deleteLater` right away, so the release lap includes them and the
// next run starts without leftovers.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv)
{
    defaultHandler = qInstallMessageHandler(quietHandler);
    // Uses the offscreen platform so the benchmark runs without a display; a platform already set
    // in the environment takes precedence.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tl::back::setupBackOfficeApplication();

    const BenchArgs parsed = parseBenchArgs("bench_backstart", app.arguments().mid(1));
    const QString folder = parsed.folder;
    const QString dbPath = parsed.dbPath;
    const int runs = parsed.runs;
    const QByteArray key = tl::currentKey();

    try {
        {
            // The block scope closes the raw connection before any timing starts.
            RawDb db(dbPath, key);
            std::printf("bench_backstart: %s (%.1f MiB, %lld goods, %lld orders, %lld order lines), %d runs\n",
                        qPrintable(dbPath), double(QFileInfo(dbPath).size()) / (1024.0 * 1024.0),
                        qlonglong(db.scalar("select count(*) from goods")),
                        qlonglong(db.scalar("select count(*) from orderlist")),
                        qlonglong(db.scalar("select count(*) from order_detail")), runs);
        }

        Steps steps;
        std::vector<double> totals;
        // Each cold start clears the globals and builds a fresh data module and window. A failed
        // open or login throws, which ends the benchmark with exit code 1.
        auto coldStart = [&] {
            const auto begin = Clock::now();
            steps.start();
            tl::back::resetGlobals();
            auto dm = std::make_unique<tl::store::TDM>(folder);
            QString error;
            if (dm->DataModuleCreate(&error) != tl::store::TDM::OpenResult::Ok)
                throw std::runtime_error("the back office cannot open the database: " + error.toStdString());
            tl::back::loadProgramValues(*dm);
            steps.lap("open+upgrade (DataModuleCreate)");
            tl::back::SplashDone = true;   // offline: the splash's test answers at once
            tl::back::loginFirstAdministrator(*dm);
            if (!tl::back::LoginOk)
                throw std::runtime_error("no user with full rights");
            steps.lap("login skipped");
            auto form = std::make_unique<tl::back::TmainForm>(*dm);
            steps.lap("window construction");
            form->FormCreate();
            steps.lap("FormCreate (badge included)");
            form->show();
            QCoreApplication::processEvents();
            steps.lap("show and first paint");
            // The total stops at the first paint; tearing down is timed only as the "release" lap.
            totals.push_back(msSince(begin));
            form->autoexit = true;
            form.reset();
            dm.reset();
            flushDeletes();
            steps.lap("release");
        };
        // The first run is a warm-up: its steps are not recorded, and it is timed separately
        // because it includes Qt's one-time set-up. Its total is then cleared.
        steps.setRecording(false);
        const auto firstStart = Clock::now();
        coldStart();
        const double first = msSince(firstStart);
        totals.clear();
        steps.setRecording(true);
        for (int i = 0; i < runs; ++i)
            coldStart();
        const Timing total = Timing::of(totals);

        // The baseline opens the keyed file and reads both tables, repeated `runs` times.
        const Timing rawOpen = measure(runs, [&] {
            RawDb db(dbPath, key);
            db.readAll("select * from setting");
            db.readAll("select * from shop_info");
        });

        printHeader("back-office cold start to the main window");
        std::printf("%-40s %10.3f ms  (one run, with Qt's one-time set-up)\n", "first start in this process", first);
        print("cold start to main window", total, rawOpen);
        for (const std::string& step : steps.steps()) {
            // Only the open step is printed beside the raw baseline, since that is the work the
            // baseline repeats.
            if (step == "open+upgrade (DataModuleCreate)")
                print("  " + step, steps.timing(step), rawOpen);
            else
                print("  " + step, steps.timing(step));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_backstart: %s\n", e.what());
        return 1;
    }
    return 0;
}
