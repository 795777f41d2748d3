// The checkout with a slow cloud on the large database: a 20-line cash sale stored by the sale
// screen's printBtnClick while the cloud answers the order upload only after 8 s, then the next
// customer's first goods added, beside the raw transaction doing the same storing; the same with
// a cloud that never answers; and, for comparison, the data path that waits for the upload
// (storeOrder), as every checkout did before. The cloud is the tests' fake on 127.0.0.1.
//
// Usage: bench_slowcloud <program folder> [--runs N]
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "common/cloudtask.h"
#include "common/dbkeys.h"
#include "tests/support/fakecloud.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/checkout/saveorder.h"
#include "till/sale/mainform.h"

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace tl::bench;
using tl::till::TDM;
using tl::till::TmainForm;

namespace {

std::vector<qint64> pricedGoods(RawDb& db, int n)
{
    Stmt st(db.handle(), "select goods_id from goods where hide=0 and price>0 order by goods_id limit ?1 offset 5000");
    st.bind(1, n);
    std::vector<qint64> ids;
    while (st.step())
        ids.push_back(st.integer(0));
    if (int(ids.size()) < n)
        throw std::runtime_error("too few priced goods on sale in the database");
    return ids;
}

void fillSale(TmainForm& form, const std::vector<qint64>& ids, int lines)
{
    form.ResetSaleScreen();
    for (int i = 0; i < lines; ++i)
        form.AddGoodsById(ids[size_t(i)], 1);
    if (form.Sale.count() != lines)
        throw std::runtime_error("the sale could not be built");
    form.receivemoneyEdit->setText(QStringLiteral("9999999"));
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("cash"));
    const BenchArgs parsed = parseBenchArgs("bench_slowcloud", app.arguments().mid(1));
    const int runs = parsed.runs;
    constexpr int kLines = 20;
    constexpr int kUploadDelayMs = 8000;

    try {
        RawDb raw(parsed.dbPath, tl::currentKey());
        Stmt(raw.handle(), "PRAGMA cache_size=32768").exec();
        std::printf("bench_slowcloud: %s (%lld orders), %d runs, upload answered after %d ms\n", qPrintable(parsed.dbPath),
                    qlonglong(raw.scalar("select count(*) from orderlist")), runs, kUploadDelayMs);
        const std::vector<qint64> ids = pricedGoods(raw, kLines + 1);

        tl::test::FakeCloud cloud;
        if (!cloud.startTls())
            throw std::runtime_error("the fake cloud did not start");
        cloud.on(QStringLiteral("/common/order/add"), {.body = "true", .delayMs = kUploadDelayMs});
        cloud.on(QStringLiteral("/common/shop/check_network"), "1");   // the start-up online test keeps the till online

        tl::till::resetGlobals();
        tl::till::AppPath = parsed.folder;
        auto dm = std::make_unique<TDM>(parsed.folder);
        QString error;
        if (dm->DataModuleCreate(&error) != TDM::OpenResult::Ok)
            throw std::runtime_error("the till cannot open the database: " + error.toStdString());
        tl::till::CurrentUser = QStringLiteral("bench");
        auto form = std::make_unique<TmainForm>(*dm);
        form->FormCreate();
        tl::till::PrintOff = true;
        tl::till::IsOnline = true;
        tl::till::ShopId = QStringLiteral("bench");

        // The raw storing: one order row and 20 lines (the trigger moves the stock), one transaction.
        qint64 rawNo = 0;
        const Timing rawTx = measure(runs, [&] {
            Stmt(raw.handle(), "BEGIN IMMEDIATE").exec();
            const QByteArray no = QByteArray::number(90000000000LL + ++rawNo);
            Stmt o(raw.handle(), "insert into orderlist(order_id,card_id,total_cost,total_money,seller,sales_id,order_date,"
                                 "yinlian,cash,send,weixin,zhifb,wxtransfer,alitransfer) "
                                 "values(?1,'',10,20,'bench',-1,?2,0,20,0,0,0,0,0)");
            o.bind(1, no).bind(2, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
            o.exec();
            Stmt d(raw.handle(), "insert into order_detail(order_id,barcode,amount,subtotal,goods_id) values(?1,'x',1,1,?2)");
            for (int i = 0; i < kLines; ++i) {
                d.bind(1, no).bind(2, int64_t(ids[size_t(i)]));
                d.exec();
                d.reset();
            }
            Stmt(raw.handle(), "COMMIT").exec();
        });

        printHeader("checkout of a 20-line cash sale, then the next customer's first goods");
        const qint64 firstUpload = cloud.requests(QStringLiteral("/common/order/add")).size();
        const qlonglong unsentBefore = raw.scalar("select count(*) from orderlist where send=0");
        const Timing late = measureEach(runs, [&] { fillSale(*form, ids, kLines); }, [&] {
            form->printBtnClick();
            if (!form->Sale.isEmpty())
                throw std::runtime_error("printBtnClick did not store the sale");
            form->AddGoodsById(ids[kLines], 1);
        });
        print("upload answered after 8 s", late, rawTx);
        // Every order is marked sent once its reply came.
        if (!tl::cloud::WaitForTasks(kUploadDelayMs * 3))
            throw std::runtime_error("the uploads did not end");
        const qlonglong uploads = cloud.requests(QStringLiteral("/common/order/add")).size() - firstUpload;
        std::printf("  uploads sent: %lld, orders of them left unsent: %lld\n", uploads,
                    qlonglong(raw.scalar("select count(*) from orderlist where send=0")) - unsentBefore);

        cloud.on(QStringLiteral("/common/order/add"), {.body = "true", .delayMs = 600000});
        const Timing mute = measureEach(runs, [&] { fillSale(*form, ids, kLines); }, [&] {
            form->printBtnClick();
            form->AddGoodsById(ids[kLines], 1);
        });
        print("cloud never answers", mute, rawTx);

        // Before: the checkout's data path waited for the upload (three runs: each takes the delay).
        cloud.on(QStringLiteral("/common/order/add"), {.body = "true", .delayMs = kUploadDelayMs});
        tl::till::OrderData order;
        order.seller = QStringLiteral("bench");
        order.totalMoney = 20;
        fillSale(*form, ids, kLines);
        order.lines = tl::till::orderLines(form->Sale);
        form->ResetSaleScreen();
        qint64 waitNo = 0;
        const Timing waiting = measure(3, [&] {
            order.orderId = QString::number(70000000000LL + ++waitNo);
            order.orderDate = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            if (!tl::till::storeOrder(dm->ZConnection, order, true, tl::till::ShopId).save.ok())
                throw std::runtime_error("storeOrder failed");
        }, 0);
        print("storing that waits for the upload (before)", waiting, rawTx);
        cloud.stop();   // cuts the mute replies short
        tl::cloud::WaitForTasks(70000);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_slowcloud: %s\n", e.what());
        return 1;
    }
    return 0;
}
