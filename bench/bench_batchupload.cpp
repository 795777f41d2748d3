// The batch upload of unsent orders on the large database: the 5,000 first unsent orders sent to
// the fake cloud in requests of 500 and marked, per order, beside the raw read of those rows (the
// plain SELECT through the C API); the steps of one run (reading the list, each request, each
// mark). Also the time GetOnlineMsg takes on the user-interface thread.
//
// Usage: bench_batchupload <program folder> [--runs N]
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "common/cloudsettings.h"
#include "common/cloudtask.h"
#include "common/dbkeys.h"
#include "tests/support/fakecloud.h"
#include "tests/support/fakepush.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/cloud/batchupload.h"
#include "till/cloud/onlinescreen.h"
#include "till/sale/mainform.h"

#include <QApplication>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace tl::bench;
using tl::till::TDM;
using tl::till::TmainForm;

int main(int argc, char** argv)
{
    // The offscreen platform is chosen only when QT_QPA_PLATFORM is not set, so the till's form
    // can be built without a display while an explicit choice still wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("cash"));
    const BenchArgs parsed = parseBenchArgs("bench_batchupload", app.arguments().mid(1));
    const int runs = parsed.runs;

    try {
        RawDb raw(parsed.dbPath, tl::currentKey());
        // An order counts as unsent when send is null or 0. The raw read and the batchrows table
        // use the same test, so all three see the same rows.
        const qlonglong unsent = raw.scalar("select count(*) from orderlist where ifnull(send,0)=0");
        std::printf("bench_batchupload: %s (%lld orders, %lld unsent), %d runs\n", qPrintable(parsed.dbPath),
                    qlonglong(raw.scalar("select count(*) from orderlist")), unsent, runs);
        // Each batch run must mark exactly 5000 orders (checked after the upload), so a database
        // with fewer unsent orders is refused before any work is done.
        if (unsent < 5000)
            throw std::runtime_error("fewer than 5000 unsent orders");
        // The rows the batch sends, put back to unsent before every run.
        Stmt(raw.handle(), "create temp table batchrows as select rowid as r from orderlist where ifnull(send,0)=0 "
                           "order by rowid limit 5000").exec();
        // Puts send back to 0 only on the 5000 rowids captured in temp.batchrows, so every run of
        // the batch starts from the same unsent rows. The temp table exists only on raw's
        // connection.
        const auto resetRows = [&] {
            Stmt(raw.handle(), "update orderlist set send=0 where rowid in (select r from temp.batchrows)").exec();
        };

        // The baseline reads the first 5000 unsent rows with the plain C API. It runs before any
        // batch has marked rows, and it throws if fewer come back.
        const Timing rawRead = measure(runs, [&] {
            if (raw.readAll("select * from orderlist where ifnull(send,0)=0 limit 5000") != 5000)
                throw std::runtime_error("the raw read found fewer rows");
        });

        // The fake cloud is started with TLS. Answering "true" on batch_add makes each request of
        // the batch count as accepted, so its orders get marked.
        tl::test::FakeCloud cloud;
        if (!cloud.startTls())
            throw std::runtime_error("the fake cloud did not start");
        cloud.on(QStringLiteral("/common/order/batch_add"), "true");
        const tl::till::DbLocation where{parsed.dbPath, tl::currentKey()};
        // stop is never set, so the upload is never asked to end early.
        std::atomic<bool> stop{false};

        // The steps of each run, from the hook between request and mark.
        std::mutex stepMutex;
        // steps and last are shared by the hook and the run body, and both touch them only under
        // stepMutex.
        std::vector<std::pair<std::string, double>> steps;
        Clock::time_point last;
        // Each hook call records its point and request number, for example "replied 3", with the
        // milliseconds since the previous call. Before the first call, last is the start set just
        // before the upload, so "replied 1" also covers reading the list.
        tl::till::online::setBatchPointHook([&](const char* point, int request) {
            std::lock_guard lock(stepMutex);
            const auto now = Clock::now();
            steps.emplace_back(std::string(point) + " " + std::to_string(request),
                               std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        });
        std::map<std::string, std::vector<double>> stepSamples;
        // The first lambda prepares a run: it resets the rows and clears steps. The second lambda
        // is the run itself.
        const Timing batch = measureEach(runs, [&] {
            resetRows();
            std::lock_guard lock(stepMutex);
            steps.clear();
        }, [&] {
            last = Clock::now();
            const tl::till::online::BatchResult r = tl::till::online::UploadUnsentOrders(where, QStringLiteral("bench"), stop);
            // 5000 orders in requests of 500 means 10 requests. Any other count throws and ends
            // the bench.
            if (r.marked != 5000 || r.requests != 10)
                throw std::runtime_error("the batch did not send and mark 5000 orders");
            std::lock_guard lock(stepMutex);
            // Each step's time is appended under its name, so every name gathers one sample per
            // run.
            for (const auto& [name, ms] : steps)
                stepSamples[name].push_back(ms);
        });
        // The hook is cleared so later batch work, such as the worker started by GetOnlineMsg,
        // adds nothing to steps.
        tl::till::online::setBatchPointHook({});
        resetRows();

        printHeader("batch upload of 5,000 unsent orders (10 requests of 500) to the fake cloud");
        print("whole batch", batch, rawRead);
        // Per-order figures divide the medians by 5000. When the raw median is 0, the ratio is
        // printed as 0.0 instead of dividing by zero.
        std::printf("  per order: %.4f ms (raw read per order %.4f ms, ratio %.2f)\n", batch.median / 5000,
                    rawRead.median / 5000, rawRead.median > 0 ? batch.median / rawRead.median : 0.0);
        std::printf("  steps (median ms since the step before; \"replied\" includes reading the list for request 1):\n");
        for (int i = 1; i <= 10; ++i)
            for (const char* point : {"replied", "marked"}) {
                const std::string name = std::string(point) + " " + std::to_string(i);
                // operator[] creates an empty sample list for a name the hook never reported, so
                // every expected step still gets a line.
                std::printf("    %-12s %8.2f\n", name.c_str(), Timing::of(stepSamples[name]).median);
            }
        {
            // A connection of its own times readUnsentOrders alone, away from the till's data
            // module.
            tl::db::Connection conn;
            conn.open(where.path, where.key);
            const Timing read = measure(runs, [&] { tl::till::online::readUnsentOrders(conn, 5000); });
            print("reading the list (readUnsentOrders)", read, rawRead);
        }

        // GetOnlineMsg on the user-interface thread: status, ranking task, push client, batch
        // worker. The cloud refuses the batch so the workers only read.
        cloud.on(QStringLiteral("/common/order/batch_add"), "false");
        // A fake push server, with the cloud settings pointed at its host and port, gives
        // GetOnlineMsg's push client somewhere to connect.
        tl::test::FakePush push;
        push.start();
        tl::cloud::Settings s = tl::cloud::settings();
        s.pushHost = push.host();
        s.pushPort = push.port();
        tl::cloud::setSettings(s);
        // Globals are reset before AppPath and the user fields are set, so nothing left from
        // earlier code leaks into the till.
        tl::till::resetGlobals();
        tl::till::AppPath = parsed.folder;
        auto dm = std::make_unique<TDM>(parsed.folder);
        QString error;
        if (dm->DataModuleCreate(&error) != TDM::OpenResult::Ok)
            throw std::runtime_error("the till cannot open the database: " + error.toStdString());
        tl::till::CurrentUser = QStringLiteral("bench");
        tl::till::IsOnline = true;
        tl::till::ShopId = QStringLiteral("bench");
        std::vector<double> samples;
        // Each run builds a new form and times only GetOnlineMsg. WaitForTasks lets the background
        // tasks end before the next run, so runs do not overlap.
        for (int i = 0; i < runs; ++i) {
            TmainForm form(*dm);
            const auto start = Clock::now();
            form.GetOnlineMsg();
            samples.push_back(msSince(start));
            tl::cloud::WaitForTasks(60000);
        }
        printHeader("GetOnlineMsg on the user-interface thread");
        print("GetOnlineMsg", Timing::of(samples));
        tl::cloud::WaitForTasks(60000);
        // The rows are put back to unsent, so the file ends as the first runs found it.
        resetRows();
    } catch (const std::exception& e) {
        // Any failure prints its message and exits with status 1.
        std::fprintf(stderr, "bench_batchupload: %s\n", e.what());
        return 1;
    }
    return 0;
}
