// The checkout of a 20-line sale on the large database: the sale screen's printBtnClick (printing
// off, offline, no member) beside the raw transaction doing the same storing (BEGIN IMMEDIATE,
// the order row, 20 lines through the stock trigger, COMMIT), then the steps of the checkout one
// by one (order number, SaveOrder, reset). Every run stores a new order in the file.
//
// Usage: bench_checkout <program folder> [--runs N]
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "common/dbkeys.h"
#include "till/core/globals.h"
#include "till/core/shopstate.h"
#include "till/core/tdm.h"
#include "till/checkout/orderno.h"
#include "till/checkout/saveorder.h"
#include "till/sale/mainform.h"
#include "till/settings/tillsettings.h"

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
    // Takes n visible goods with a positive price, skipping the first 5000 by goods_id. Throws
    // when fewer than n remain.
    Stmt st(db.handle(), "select goods_id from goods where hide=0 and price>0 order by goods_id limit ?1 offset 5000");
    st.bind(1, n);
    std::vector<qint64> ids;
    while (st.step())
        ids.push_back(st.integer(0));
    if (int(ids.size()) < n)
        throw std::runtime_error("too few priced goods on sale in the database");
    return ids;
}

// Each good is added once with quantity 1. The sale must hold one line per id, or the build counts
// as failed. A very large received amount covers any total.
void fillSale(TmainForm& form, const std::vector<qint64>& ids)
{
    for (qint64 id : ids)
        form.AddGoodsById(id, 1);
    if (form.Sale.count() != int(ids.size()))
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
    const BenchArgs parsed = parseBenchArgs("bench_checkout", app.arguments().mid(1));
    const int runs = parsed.runs;
    constexpr int kLines = 20;

    try {
        RawDb raw(parsed.dbPath, tl::currentKey());
        Stmt(raw.handle(), "PRAGMA cache_size=32768").exec();
        std::printf("bench_checkout: %s (%lld orders, %lld lines), %d runs\n", qPrintable(parsed.dbPath),
                    qlonglong(raw.scalar("select count(*) from orderlist")),
                    qlonglong(raw.scalar("select count(*) from order_detail")), runs);
        const std::vector<qint64> ids = pricedGoods(raw, kLines);

        tl::till::resetGlobals();
        tl::till::AppPath = parsed.folder;
        auto dm = std::make_unique<TDM>(parsed.folder);
        QString error;
        if (dm->DataModuleCreate(&error) != TDM::OpenResult::Ok)
            throw std::runtime_error("the till cannot open the database: " + error.toStdString());
        tl::till::CurrentUser = QStringLiteral("bench");
        // FormCreate runs first. PrintOff and IsOnline are set after it, so printBtnClick neither
        // prints nor goes online.
        auto form = std::make_unique<TmainForm>(*dm);
        form->FormCreate();
        tl::till::PrintOff = true;
        tl::till::IsOnline = false;

        printHeader("checkout of a 20-line sale (printing off, offline, no member)");
        const qlonglong before = raw.scalar("select count(*) from orderlist");
        // fillSale refills the sale before each timed printBtnClick, because each checkout empties
        // it.
        const Timing checkout = measureEach(runs, [&] { fillSale(*form, ids); }, [&] { form->printBtnClick(); });
        // The check expects runs + 1 new orders, one per call of printBtnClick that measureEach
        // makes. It also requires the sale to be empty afterwards.
        if (raw.scalar("select count(*) from orderlist") != before + runs + 1 || !form->Sale.isEmpty())
            throw std::runtime_error("printBtnClick did not store every sale");

        // The raw storing: one order row and 20 lines (the trigger moves the stock), one transaction.
        qint64 rawNo = 0;
        const Timing rawTx = measure(runs, [&] {
            Stmt(raw.handle(), "BEGIN IMMEDIATE").exec();
            // Raw order ids count up from 90000000001, a range apart from SaveOrder's 80000000001
            // and up, so the two timings never collide.
            const QByteArray no = QByteArray::number(90000000000LL + ++rawNo);
            Stmt o(raw.handle(), "insert into orderlist(order_id,card_id,total_cost,total_money,seller,sales_id,order_date,"
                                 "yinlian,cash,send,weixin,zhifb,wxtransfer,alitransfer) "
                                 "values(?1,'',10,20,'bench',-1,?2,0,20,0,0,0,0,0)");
            o.bind(1, no).bind(2, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
            o.exec();
            // One prepared statement serves all 20 lines. reset after each exec lets it be bound
            // and run again.
            Stmt d(raw.handle(), "insert into order_detail(order_id,barcode,amount,subtotal,goods_id) values(?1,'x',1,1,?2)");
            for (qint64 id : ids) {
                d.bind(1, no).bind(2, int64_t(id));
                d.exec();
                d.reset();
            }
            Stmt(raw.handle(), "COMMIT").exec();
        });
        print("printBtnClick, 20 lines", checkout, rawTx);

        // The steps, each on its own.
        printHeader("steps");
        // The sale is built once and kept, for CalcChange and for the lines handed to SaveOrder.
        fillSale(*form, ids);
        const Timing tender = measure(runs, [&] { form->CalcChange(); });
        print("CalcChange", tender);
        QString number;
        const Timing orderNo = measure(runs, [&] {
            number = tl::till::NewOrderNo(dm->ZConnection, parsed.folder);
        });
        print("NewOrderNo", orderNo);
        tl::till::OrderData order;
        order.seller = QStringLiteral("bench");
        order.orderDate = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        order.totalMoney = 20;
        order.lines = tl::till::orderLines(form->Sale);
        qint64 saveNo = 0;
        const Timing save = measure(runs, [&] {
            // Each run saves under a new id, and a failed save throws.
            order.orderId = QString::number(80000000000LL + ++saveNo);
            if (!tl::till::SaveOrder(dm->ZConnection, order).ok())
                throw std::runtime_error("SaveOrder failed");
        });
        print("SaveOrder (20 lines, split-pack checks)", save, rawTx);
        // The sale is refilled before each timed ResetSaleScreen, because the reset empties it.
        const Timing reset = measureEach(runs, [&] { fillSale(*form, ids); }, [&] { form->ResetSaleScreen(); });
        print("ResetSaleScreen", reset);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_checkout: %s\n", e.what());
        return 1;
    }
    return 0;
}
