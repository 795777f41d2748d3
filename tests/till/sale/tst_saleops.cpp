// Adding goods to the sale: new lines and their sub-items, repeated scans, goods without a
// price, stock messages, pushed quantities, scale codes, the goods input's look-up flow, and the
// quantity and price dialogs driven by keys.
#include "common/numbers.h"
#include "store/db.h"
#include "tests/support/keys.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "till/core/globals.h"
#include "till/sale/goodsnumform.h"
#include "till/sale/inputpriceform.h"
#include "till/sale/saleops.h"
#include "till/sale/salestate.h"
#include "till/core/tdm.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

using namespace tl;
using L = till::SaleLine;
using R = till::SaleResult;

namespace {

struct GoodsSpec {
    QString barcode{};
    QString goodsNo{};
    QString name = QStringLiteral("商品");
    double price = 0;
    double price2 = 0;
    double stock = 10;
    double costprice = 0;
    int ifdis = -1;
    int ifaddup = -1;
    int hide = 0;
    QString className{};
};

// Builds a scale layout with only the mode set and everything else left at its defaults. The rows
// use mode 1, where a scale code carries a weight, and mode 2, where it carries money.
till::ScaleLayout scaleLayout(int mode)
{
    till::ScaleLayout l;
    l.mode = mode;
    return l;
}

// Sends keys to whatever has the focus, as a cashier typing would.
using test::press;
using test::type;

}  // namespace

// Drives the sale operations directly through a SaleContext, without the sale screen. One database
// is opened for the whole run, and before each test init empties the goods, tejia and class tables
// and resets the globals, the list and the state.
class TestSaleOps : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    // Opened once in initTestCase over the program folder and shared by every test. Its ExecQuery
    // runs the setup statements and its goodsQuery holds the pick-grid rows.
    std::unique_ptr<till::TDM> dm;
    // The test owns the list and the state. ctx sees changes to both: setMember changes state
    // after ctx is built, and scans then price by it.
    till::SaleList list;
    till::SaleState state;
    // Rebuilt in every init, so an askPrice callback, scale layout or s4r5 set by one test does
    // not carry into the next.
    std::unique_ptr<till::SaleContext> ctx;

    // Runs one statement with named parameters on the data module's exec query.
    void exec(const QString& sql, const db::Params& params = {}) { db::ExecQuerySQL(dm->ExecQuery, sql, params); }

    // Inserts one goods row from the spec, leaving goods_id to the database. The spec's stock goes
    // into the amount column. The returned id is what AddGoodsById, AddPickedGoods and the GoodsId
    // sub-item are checked against.
    qint64 addGoods(const GoodsSpec& g)
    {
        exec("insert into goods(barcode,goods_no,name,price,price2,amount,costprice,ifdis,ifaddup,hide,class_name) "
             "values(:b,:n,:name,:p,:p2,:a,:c,:d,:u,:h,:cl)",
             {{":b", g.barcode}, {":n", g.goodsNo}, {":name", g.name}, {":p", g.price}, {":p2", g.price2},
              {":a", g.stock}, {":c", g.costprice}, {":d", g.ifdis}, {":u", g.ifaddup}, {":h", g.hide},
              {":cl", g.className}});
        return dm->ZConnection.lastInsertId();
    }

    // An empty rate means no member. Otherwise the rate string, such as "90", becomes the member's
    // discount rate.
    void setMember(const QString& rate)
    {
        state.ismember = !rate.isEmpty();
        state.disRate = rate;
    }

    // Goes through enterGoodsCode, the same path a code typed into the goods input takes, so the
    // result's kind, status and warning are what the screen would act on.
    R scan(const QString& code) { return till::enterGoodsCode(*ctx, code); }

private slots:
    // Everything after this needs a data module that opened with Ok; a failure here stops the
    // whole run.
    void initTestCase()
    {
        folder = std::make_unique<test::ProgramFolder>();
        dm = std::make_unique<till::TDM>(folder->path());
        QCOMPARE(dm->DataModuleCreate(), till::TDM::OpenResult::Ok);
    }
    // Released in reverse order of dependence: the context refers to the data module, and the data
    // module to the folder's files.
    void cleanupTestCase()
    {
        ctx.reset();
        dm.reset();
        folder.reset();
    }
    // resetGlobals comes first, so Setting and PointsRate changed by the previous test go back to
    // their defaults before the list, the state and the context are rebuilt.
    void init()
    {
        till::resetGlobals();
        exec("delete from goods");
        exec("delete from tejia");
        exec("delete from class");
        list.clear();
        state = till::SaleState{};
        ctx = std::make_unique<till::SaleContext>(till::SaleContext{*dm, list, state});
    }

    // Checks each sub-item of a new line in index order. The cost price keeps the stored "2.1"
    // while the cost amount has three decimals ("2.100"). The class row's add_rate of 10 fills the
    // slot that the second goods, whose class has no row, fills from PointsRate instead.
    void newLineTakesTheGoodsRow()
    {
        till::PointsRate = 5;
        exec("insert into class(class_name,add_rate) values('饮料',10)");
        const qint64 id = addGoods({.barcode = "6901", .name = "可乐", .price = 3.5, .costprice = 2.1,
                                    .ifaddup = 0, .className = "饮料"});
        const qint64 other = addGoods({.barcode = "6902", .price = 1, .className = "没有的类别"});

        const R r = scan("6901");
        QCOMPARE(r.kind, R::Added);
        QVERIFY(r.clearsInput());
        QCOMPARE(list.selected, 0);
        const L& line = list.at(0);
        QCOMPARE(line.caption, QString("6901"));
        const QStringList expected{"可乐", "3.50", "", "100", "1", "3.50", "2.1", "2.100", "-1", "0", "10",
                                   QString::number(id), "0"};
        for (int i = 0; i < L::SubItemCount; ++i)
            QCOMPARE(line[i], expected[i]);
        QCOMPARE(line.marker, L::Normal);

        // This goods names a class with no row in class, so its MoneyPerPoint falls back to
        // PointsRate (5).
        QCOMPARE(scan("6902").kind, R::Added);
        QCOMPARE(list.selected, 1);
        QCOMPARE(list.at(1)[L::MoneyPerPoint], QString("5"));   // category without a row
        QCOMPARE(list.at(1)[L::GoodsId], QString::number(other));
    }

    // The rows trace the new line's rate and amount. A member price (price2 8) replaces the price
    // outright: the rate still shows 90 but the amount is 8.00, not 7.20. The member-price column
    // shows price2 even without a member. A whole-shop 8.5 gives rate 85, which is smaller than a
    // member's 90 and wins. With discount on discount the two combine to 76 and 10 × 76% gives
    // 7.60. Goods with ifdis 0 stay at 100. A special price leaves the amount at retail and only
    // shows 6.00 with marker 2.
    void newLinePrice_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("price2");
        QTest::addColumn<int>("ifdis");
        QTest::addColumn<QString>("member");     // the member's rate; empty: no member
        QTest::addColumn<double>("allzhekou");   // whole-shop discount; 0: off
        QTest::addColumn<bool>("disdis");
        QTest::addColumn<double>("tprice");      // special price; 0: none
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("shownSpecial");
        QTest::addColumn<int>("marker");

        QTest::newRow("retail") << 4.5 << 0.0 << -1 << "" << 0.0 << false << 0.0 << "100" << "4.50" << "" << 0;
        QTest::newRow("member price") << 10.0 << 8.0 << -1 << "90" << 0.0 << false << 0.0 << "90" << "8.00" << "8.00" << 0;
        QTest::newRow("member price, no member") << 10.0 << 8.0 << -1 << "" << 0.0 << false << 0.0 << "100" << "10.00"
                                                 << "8.00" << 0;
        QTest::newRow("member rate") << 10.0 << 0.0 << -1 << "90" << 0.0 << false << 0.0 << "90" << "9.00" << "" << 0;
        QTest::newRow("member, goods without discount")
            << 10.0 << 0.0 << 0 << "90" << 0.0 << false << 0.0 << "100" << "10.00" << "" << 0;
        QTest::newRow("whole shop") << 10.0 << 0.0 << -1 << "" << 8.5 << false << 0.0 << "85" << "8.50" << "" << 0;
        QTest::newRow("whole shop, member: smaller rate")
            << 10.0 << 0.0 << -1 << "90" << 8.5 << false << 0.0 << "85" << "8.50" << "" << 0;
        QTest::newRow("whole shop, member, discount on discount")
            << 10.0 << 0.0 << -1 << "90" << 8.5 << true << 0.0 << "76" << "7.60" << "" << 0;
        QTest::newRow("whole shop, member, goods without discount")
            << 10.0 << 0.0 << 0 << "90" << 8.5 << false << 0.0 << "100" << "10.00" << "" << 0;
        QTest::newRow("special price") << 10.0 << 0.0 << -1 << "" << 0.0 << false << 6.0 << "100" << "10.00" << "6.00" << 2;
        QTest::newRow("special price, member price")
            << 10.0 << 8.0 << -1 << "90" << 0.0 << false << 6.0 << "90" << "8.00" << "6.00" << 2;
    }
    // alldiscount is switched on only when a whole-shop rate is given, and a tejia row is written
    // only for a positive special price. Each row therefore exercises one combination on a freshly
    // emptied table.
    void newLinePrice()
    {
        QFETCH(double, price);
        QFETCH(double, price2);
        QFETCH(int, ifdis);
        QFETCH(QString, member);
        QFETCH(double, allzhekou);
        QFETCH(bool, disdis);
        QFETCH(double, tprice);
        QFETCH(QString, rate);
        QFETCH(QString, amount);
        QFETCH(QString, shownSpecial);
        QFETCH(int, marker);

        setMember(member);
        till::Setting.alldiscount = allzhekou > 0;
        till::Setting.allzhekou = allzhekou;
        till::Setting.disdis = disdis;
        const qint64 id = addGoods({.barcode = "6901", .price = price, .price2 = price2, .ifdis = ifdis});
        if (tprice > 0)
            exec("insert into tejia(goods_id,tprice) values(:id,:p)", {{":id", id}, {":p", tprice}});

        QCOMPARE(scan("6901").kind, R::Added);
        const L& line = list.at(0);
        QCOMPARE(line[L::Rate], rate);
        QCOMPARE(line[L::Amount], amount);
        QCOMPARE(line[L::MemberPrice], shownSpecial);
        QCOMPARE(line[L::SpecialFlag], QString(tprice > 0 ? "-1" : "0"));
        QCOMPARE(int(line.marker), marker);
    }

    // The amount on the second scan keeps the line's rate: 3.99 × 2 at 85% is 6.783, shown as
    // 6.78, or 6.80 when s4r5 rounds to tenths. 0.35 twice gives 0.70 with rounding on, so an
    // amount already on a tenth is not moved. With a member price the amount is 8 × 2 = 16.00.
    void secondScanRaisesQuantity_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("price2");
        QTest::addColumn<QString>("member");
        QTest::addColumn<double>("allzhekou");
        QTest::addColumn<bool>("s4r5");
        QTest::addColumn<QString>("amount");

        QTest::newRow("retail") << 4.5 << 0.0 << "" << 0.0 << false << "9.00";
        QTest::newRow("member price") << 10.0 << 8.0 << "90" << 0.0 << false << "16.00";
        QTest::newRow("line rate kept") << 3.99 << 0.0 << "" << 8.5 << false << "6.78";
        QTest::newRow("line rate, rounded to tenths") << 3.99 << 0.0 << "" << 8.5 << true << "6.80";
        QTest::newRow("0.35 twice") << 0.35 << 0.0 << "" << 0.0 << true << "0.70";
    }
    // A different goods is scanned in between, so the raise must find the earlier line rather than
    // the last one, and the selection moves back to it. The cost amount becomes 1.25 × 2 = 2.50.
    void secondScanRaisesQuantity()
    {
        QFETCH(double, price);
        QFETCH(double, price2);
        QFETCH(QString, member);
        QFETCH(double, allzhekou);
        QFETCH(bool, s4r5);
        QFETCH(QString, amount);

        setMember(member);
        till::Setting.alldiscount = allzhekou > 0;
        till::Setting.allzhekou = allzhekou;
        ctx->s4r5 = s4r5;
        addGoods({.barcode = "6901", .price = price, .price2 = price2, .costprice = 1.25});
        addGoods({.barcode = "6902", .price = 1});

        QCOMPARE(scan("6901").kind, R::Added);
        QCOMPARE(scan("6902").kind, R::Added);
        const R r = scan("6901");
        QCOMPARE(r.kind, R::Raised);
        QCOMPARE(r.line, 0);
        QCOMPARE(list.selected, 0);
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.at(0)[L::Quantity], QString("2"));
        QCOMPARE(list.at(0)[L::Amount], amount);
        QCOMPARE(list.at(0)[L::CostAmount], QString("2.50"));
    }

    // askPrice returns an empty optional for a cancelled dialog. The scan then ends as Cancelled,
    // clears the input and adds nothing. A PriceEntry supplies both the price and the quantity.
    void goodsWithoutPriceAsks()
    {
        addGoods({.barcode = "6901", .name = "散装糖", .price = 0, .costprice = 1});
        int asked = 0;
        QString askedFor;
        std::optional<till::PriceEntry> answer;
        ctx->askPrice = [&](const QString& name) {
            ++asked;
            askedFor = name;
            return answer;
        };

        R r = scan("6901");
        QCOMPARE(askedFor, QString("散装糖"));   // the dialog names the goods it asks about
        QCOMPARE(r.kind, R::Cancelled);
        QVERIFY(r.clearsInput());
        QVERIFY(list.isEmpty());

        // Price 2.5 with quantity "3" gives an amount of 7.50 and a cost amount of 1 × 3 = 3.000.
        answer = till::PriceEntry{2.5, "3"};
        r = scan("6901");
        QCOMPARE(r.kind, R::Added);
        QCOMPARE(list.at(0)[L::Price], QString("2.50"));
        QCOMPARE(list.at(0)[L::Quantity], QString("3"));
        QCOMPARE(list.at(0)[L::Amount], QString("7.50"));
        QCOMPARE(list.at(0)[L::CostAmount], QString("3.000"));

        // The line has its price now: another scan raises it without asking.
        QCOMPARE(scan("6901").kind, R::Raised);
        // Two questions come from the first two scans only: once a line has a price, raising it
        // does not ask again (quantity 4, amount 4 × 2.50 = 10.00).
        QCOMPARE(asked, 2);
        QCOMPARE(list.at(0)[L::Quantity], QString("4"));
        QCOMPARE(list.at(0)[L::Amount], QString("10.00"));
    }

    // With zeromsg on, stock of 0 or below turns the status into a negative-stock notice and adds
    // a warning naming the stored stock. With zeromsg off, a negative stock is reported like any
    // other.
    void stockMessage_data()
    {
        QTest::addColumn<double>("stock");
        QTest::addColumn<bool>("zeromsg");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("warning");
        QTest::newRow("in stock") << 5.0 << true << "商品6901库存:5" << "";
        QTest::newRow("none left, warned") << 0.0 << true << "6901负库存！" << "提示：此商品库存为0,请及时补充库存";
        QTest::newRow("negative, warned") << -2.5 << true << "6901负库存！" << "提示：此商品库存为-2.5,请及时补充库存";
        QTest::newRow("negative, not warned") << -2.5 << false << "商品6901库存:-2.5" << "";
    }
    // Both scans expect the same status, so the stock reported is the stored one, not lowered by
    // the quantity already in the list.
    void stockMessage()
    {
        QFETCH(double, stock);
        QFETCH(bool, zeromsg);
        QFETCH(QString, status);
        QFETCH(QString, warning);
        till::Setting.zeromsg = zeromsg;
        addGoods({.barcode = "6901", .price = 1, .stock = stock});
        for (R::Kind kind : {R::Added, R::Raised}) {   // reported on every scan, sale never refused
            const R r = scan("6901");
            QCOMPARE(r.kind, kind);
            QCOMPARE(r.status, status);
            QCOMPARE(r.warning, warning);
        }
    }

    // Pushed quantities set the line rather than add to it, and they report no status or warning
    // even with zero stock and zeromsg on. A price-0 goods is added at 0.00 without calling
    // askPrice, and hidden goods are added by id. A zero quantity, id 0 or an id with no row
    // returns Nothing and leaves the list as it was.
    void addGoodsById()
    {
        till::Setting.zeromsg = true;
        const qint64 cola = addGoods({.barcode = "6901", .price = 4.5, .stock = 0, .costprice = 1});
        const qint64 free = addGoods({.barcode = "6902", .price = 0});
        const qint64 hidden = addGoods({.barcode = "6903", .price = 2, .hide = 1});
        int asked = 0;
        ctx->askPrice = [&](const QString&) {
            ++asked;
            return std::optional<till::PriceEntry>{};
        };

        R r = till::AddGoodsById(*ctx, cola, 3);
        QCOMPARE(r.kind, R::Added);
        QVERIFY(r.status.isEmpty());
        QVERIFY(r.warning.isEmpty());
        QCOMPARE(list.at(0)[L::Quantity], QString("3"));
        QCOMPARE(list.at(0)[L::Amount], QString("13.50"));

        // Already in the list: the quantity is set, not added.
        QCOMPARE(till::AddGoodsById(*ctx, cola, 2).kind, R::Raised);
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.at(0)[L::Quantity], QString("2"));
        QCOMPARE(list.at(0)[L::Amount], QString("9.00"));
        QCOMPARE(list.at(0)[L::CostAmount], QString("2.00"));

        QCOMPARE(till::AddGoodsById(*ctx, free, 1).kind, R::Added);   // no price dialog
        QCOMPARE(list.at(1)[L::Amount], QString("0.00"));
        QCOMPARE(till::AddGoodsById(*ctx, hidden, 1).kind, R::Added);
        QCOMPARE(asked, 0);

        QCOMPARE(till::AddGoodsById(*ctx, cola, 0).kind, R::Nothing);
        QCOMPARE(till::AddGoodsById(*ctx, 0, 1).kind, R::Nothing);
        QCOMPARE(till::AddGoodsById(*ctx, hidden + 100, 1).kind, R::Nothing);
        QCOMPARE(list.count(), 3);
        QCOMPARE(list.at(0)[L::Quantity], QString("2"));
    }

    // The lowercase "kl" finds the shortname "KL" only through the fuzzy look-up and still goes to
    // the pick grid. Two exact barcode hits are the only case here that leaves the code in the
    // input. Goods marked hidden are not found by a typed code.
    void lookupFlow_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("rows");     // rows for the pick grid
        QTest::addColumn<bool>("clears");
        QTest::newRow("one exact hit adds") << "6901" << int(R::Added) << 1 << true;
        QTest::newRow("goods number adds") << "A01" << int(R::Added) << 1 << true;
        QTest::newRow("two exact hits: pick grid") << "7002" << int(R::PickExact) << 2 << false;
        QTest::newRow("one fuzzy hit: pick grid") << "kl" << int(R::PickFuzzy) << 1 << true;
        QTest::newRow("unknown code") << "9999" << int(R::Unknown) << 0 << true;
        QTest::newRow("hidden goods unknown") << "8003" << int(R::Unknown) << 0 << true;
    }
    // The shortname update runs while only the first goods exists, so it touches that row alone.
    // The pick-grid row count is read from the data module's goodsQuery, which the look-up leaves
    // filled.
    void lookupFlow()
    {
        QFETCH(QString, code);
        QFETCH(int, kind);
        QFETCH(int, rows);
        QFETCH(bool, clears);
        addGoods({.barcode = "6901", .goodsNo = "A01", .price = 3});
        exec("update goods set shortname='KL'");
        addGoods({.barcode = "7002", .price = 3});
        addGoods({.barcode = "7002", .price = 4});
        addGoods({.barcode = "8003", .price = 3, .hide = 1});

        const R r = scan(code);
        QCOMPARE(int(r.kind), kind);
        QCOMPARE(r.clearsInput(), clears);
        QCOMPARE(list.count(), kind == R::Added ? 1 : 0);
        if (kind == R::PickExact || kind == R::PickFuzzy)
            QCOMPARE(dm->goodsQuery.rowCount(), rows);
        if (kind == R::Unknown)
            QCOMPARE(r.status, "未找到商品：" + code);
    }

    // Unlike AddGoodsById, a pick refuses a hidden goods even when given its id.
    void pickedGoodsAdded()
    {
        const qint64 id = addGoods({.barcode = "7002", .price = 4});
        const qint64 hidden = addGoods({.barcode = "7002", .price = 3, .hide = 1});
        QCOMPARE(till::AddPickedGoods(*ctx, hidden).kind, R::Nothing);
        QCOMPARE(till::AddPickedGoods(*ctx, id).kind, R::Added);
        QCOMPARE(list.at(0)[L::GoodsId], QString::number(id));
    }

    // From the code 2000123405678 the line takes goods 001234 and 5.670. By weight, 10 × 5.670 =
    // 56.70, with a cost of 2 × 5.670 = 11.34. A member price of 8 gives 45.36, and a member rate
    // of 90% gives 51.03. By money the amount is 5.67 and the quantity is 5.67 / 10 = 0.567, or
    // 5.67 / 8 ≈ 0.709 with the member price, with a cost of 1.13 or 1.42.
    void scaleCode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("price2");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("cost");

        QTest::newRow("weight") << 1 << 10.0 << 0.0 << "" << "2000123405678" << "5.670" << "56.70" << "100" << "11.34";
        QTest::newRow("weight, member price") << 1 << 10.0 << 8.0 << "90" << "2000123405678" << "5.670" << "45.36"
                                              << "90" << "11.34";
        QTest::newRow("weight, member rate") << 1 << 10.0 << 0.0 << "90" << "2000123405678" << "5.670" << "51.03"
                                             << "90" << "11.34";
        QTest::newRow("weight, member price unused") << 1 << 10.0 << 8.0 << "" << "2000123405678" << "5.670" << "56.70"
                                                     << "100" << "11.34";
        QTest::newRow("money") << 2 << 10.0 << 0.0 << "" << "2000123405678" << "0.567" << "5.67" << "100" << "1.13";
        QTest::newRow("money, member price") << 2 << 10.0 << 8.0 << "90" << "2000123405678" << "0.709" << "5.67"
                                             << "90" << "1.42";
    }
    // The caption is the goods' stored barcode, not the scanned code. The status shows the
    // GoodsSpec default stock of 10.
    void scaleCode()
    {
        QFETCH(int, mode);
        QFETCH(double, price);
        QFETCH(double, price2);
        QFETCH(QString, member);
        QFETCH(QString, code);
        QFETCH(QString, quantity);
        QFETCH(QString, amount);
        QFETCH(QString, rate);
        QFETCH(QString, cost);

        setMember(member);
        ctx->scale = scaleLayout(mode);
        const qint64 id = addGoods({.barcode = "001234", .name = "猪肉", .price = price, .price2 = price2,
                                    .costprice = 2});
        const R r = scan(code);
        QCOMPARE(r.kind, R::Added);
        QCOMPARE(r.status, QString("商品001234库存:10"));
        const L& line = list.at(0);
        QCOMPARE(line.caption, QString("001234"));
        QCOMPARE(line[L::Name], QString("猪肉"));
        QCOMPARE(line[L::Price], num::FormatFloat("0.00", price));
        QCOMPARE(line[L::Quantity], quantity);
        QCOMPARE(line[L::Amount], amount);
        QCOMPARE(line[L::Rate], rate);
        QCOMPARE(line[L::CostAmount], cost);
        QCOMPARE(line[L::GoodsId], QString::number(id));
    }

    // Each refusal clears the input and adds nothing. A money code cannot be turned into a
    // quantity when the unit price is 0.
    void scaleCodeRefused_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown goods code") << 1 << 10.0 << "2099999905678" << "未找到此编号的商品！";
        QTest::newRow("money code, price 0") << 2 << 0.0 << "2000123405678" << "此商品单价为0，无法按金额码计算数量！";
        QTest::newRow("weight 0") << 1 << 10.0 << "2000123400000" << "电子秤条码中的重量或金额为0！";
    }
    void scaleCodeRefused()
    {
        QFETCH(int, mode);
        QFETCH(double, price);
        QFETCH(QString, code);
        QFETCH(QString, error);
        ctx->scale = scaleLayout(mode);
        addGoods({.barcode = "001234", .price = price});
        const R r = scan(code);
        QCOMPARE(r.kind, R::Refused);
        QCOMPARE(r.error, error);
        QVERIFY(r.clearsInput());
        QVERIFY(list.isEmpty());
    }

    // A scale code finds goods that a typed code would treat as unknown because they are hidden.
    // Two scale codes of the same goods make two lines rather than raising one: 1.000 × 10 = 10.00
    // on the second.
    void scaleCodeAlwaysNewLineAndFindsHiddenGoods()
    {
        ctx->scale = scaleLayout(1);
        addGoods({.barcode = "001234", .price = 10, .hide = 1});
        QCOMPARE(scan("2000123405678").kind, R::Added);
        QCOMPARE(scan("2000123401000").kind, R::Added);
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.selected, 1);
        QCOMPARE(list.at(1)[L::Quantity], QString("1.000"));
        QCOMPARE(list.at(1)[L::Amount], QString("10.00"));
    }

    void codeWithTheFlagThatIsNoScaleCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("goods number") << "2005";
        QTest::newRow("letters at the weight") << "20001234AB678";
    }
    // Both codes share the scale code's start, but one is a goods number and the other has letters
    // where the weight would be. Each is looked up as an ordinary code and adds quantity 1.
    void codeWithTheFlagThatIsNoScaleCode()
    {
        QFETCH(QString, code);
        ctx->scale = scaleLayout(1);
        addGoods({.barcode = "001234", .price = 10});
        addGoods({.barcode = "6900000000001", .goodsNo = "2005", .name = "按件", .price = 3});
        addGoods({.barcode = "20001234AB678", .name = "按件", .price = 3});
        const R r = scan(code);
        QCOMPARE(r.kind, R::Added);
        QCOMPARE(list.at(0)[L::Name], QString("按件"));
        QCOMPARE(list.at(0)[L::Quantity], QString("1"));
    }

    // No way of adding or raising a line takes it beyond the amount cap (99,999,999.99), so the
    // payable and the stored order stay the exact sum of the lines; the line stays as it was.
    void lineAboveCapRefused_data()
    {
        // The cap is exceeded by 2 × 50,000,000, by 2 × 60,000,000 pushed onto a line, by a stored
        // 1e20 on the first scan, and by 20,000,000 × 5.670 weighed. By contrast, 10 × 5.670 fits.
        QTest::addColumn<double>("price");
        QTest::addColumn<QStringList>("steps");     // "scan", "push:<n>", "scale"
        QTest::addColumn<int>("refusedStep");       // -1: none refused
        QTest::addColumn<QStringList>("quantities");
        const double cap = 99999999.99;
        QTest::newRow("one at the cap") << cap << QStringList{"scan"} << -1 << QStringList{"1"};
        QTest::newRow("second scan") << cap << QStringList{"scan", "scan"} << 1 << QStringList{"1"};
        QTest::newRow("second scan of half the cap") << 50000000.0 << QStringList{"scan", "scan"} << 1 << QStringList{"1"};
        QTest::newRow("pushed onto a line") << 60000000.0 << QStringList{"scan", "push:2"} << 1 << QStringList{"1"};
        QTest::newRow("pushed as a new line") << 60000000.0 << QStringList{"push:2"} << 0 << QStringList{};
        QTest::newRow("stored price beyond the cap") << 1e20 << QStringList{"scan"} << 0 << QStringList{};
        QTest::newRow("weighed") << 20000000.0 << QStringList{"scale"} << 0 << QStringList{};
        QTest::newRow("weighed within") << 10.0 << QStringList{"scale"} << -1 << QStringList{"5.670"};
    }
    // Every step except the refused one must change the list. After all the steps, every line must
    // still pass lineFits, and the quantities must show that a refusal left an existing line at 1.
    void lineAboveCapRefused()
    {
        QFETCH(double, price);
        QFETCH(QStringList, steps);
        QFETCH(int, refusedStep);
        QFETCH(QStringList, quantities);
        ctx->scale = scaleLayout(1);
        const qint64 id = addGoods({.barcode = "001234", .price = price});
        for (int i = 0; i < steps.size(); ++i) {
            const QString& step = steps[i];
            R r;
            if (step == "scan")
                r = scan("001234");
            else if (step == "scale")
                r = scan("2000123405678");   // 5.670 of goods 001234
            else
                r = till::AddGoodsById(*ctx, id, step.section(':', 1).toInt());
            if (i == refusedStep) {
                QCOMPARE(r.kind, R::Refused);
                QCOMPARE(r.error, QString("一行商品的金额不能超过99,999,999.99，请修改价格或数量"));
            } else {
                QVERIFY(r.changed());
            }
        }
        QStringList shown;
        for (const L& line : list.lines) {
            shown << line[L::Quantity];
            QVERIFY(till::lineFits(line));
        }
        QCOMPARE(shown, quantities);
    }

    // Each row starts from a hand-built line "2 x 4.50". When a discounted amount is given, the
    // unit price comes from amount ÷ quantity: 7.65 / 2 × 3 = 11.475, shown as 11.48. Letters and
    // a second point are dropped while typing, so "1.2.3" becomes 1.23 (5.535 → 5.54, cost 1.476 →
    // 1.48). A lone "." shows a message and clears the field. Empty input keeps the dialog open
    // silently. 99,999,998 / 2 × 3 is past the cap.
    void quantityFromDialog_data()
    {
        QTest::addColumn<QString>("amount");   // of the line "2 x 4.50", cost price 1.2
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("newAmount");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("message");

        QTest::newRow("3 on 2 x 4.50") << "9.00" << "3" << true << "3" << "13.50" << "3.60" << "";
        QTest::newRow("keeps a discounted unit price") << "7.65" << "3" << true << "3" << "11.48" << "3.60" << "";
        QTest::newRow("fraction") << "9.00" << "1.5" << true << "1.5" << "6.75" << "1.80" << "";
        QTest::newRow("letters and minus not taken") << "9.00" << "x-3" << true << "3" << "13.50" << "3.60" << "";
        QTest::newRow("second point not taken") << "9.00" << "1.2.3" << true << "1.23" << "5.54" << "1.48" << "";
        QTest::newRow("not a number") << "9.00" << "." << false << "2" << "9.00" << "2.40"
                                      << "数量格式不对，请重新填写";
        QTest::newRow("empty") << "9.00" << "" << false << "2" << "9.00" << "2.40" << "";
        QTest::newRow("line past the cap") << "99999998.00" << "3" << false << "2" << "99999998.00" << "2.40"
                                           << "一行商品的金额不能超过99,999,999.99，请修改价格或数量";
    }
    // The dialog edits row 0 of the test's list in place. The recorder catches message boxes
    // instead of letting them block, and an accepted quantity closes the dialog.
    void quantityFromDialog()
    {
        QFETCH(QString, amount);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(QString, quantity);
        QFETCH(QString, newAmount);
        QFETCH(QString, cost);
        QFETCH(QString, message);

        L line;
        line.caption = "6901";
        line[L::Name] = "可乐";
        line[L::Price] = "4.50";
        line[L::Rate] = "100";
        line[L::Quantity] = "2";
        line[L::Amount] = amount;
        line[L::CostPrice] = "1.2";
        line[L::CostAmount] = "2.40";
        list.append(line);

        test::MessageRecorder messages;
        till::TgoodsNumForm form(list, 0);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(QApplication::focusWidget(), form.numEdit);
        QVERIFY(form.infoLabel->text().contains("商品：可乐"));
        type(typed);
        press(Qt::Key_Return);

        QCOMPARE(form.isVisible(), !accepted);
        QCOMPARE(form.result() == QDialog::Accepted, accepted);
        QCOMPARE(list.at(0)[L::Quantity], quantity);
        QCOMPARE(list.at(0)[L::Amount], newAmount);
        QCOMPARE(list.at(0)[L::CostAmount], cost);
        QCOMPARE(messages.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        if (!message.isEmpty())
            QVERIFY(form.numEdit->text().isEmpty());
    }

    // Esc after typing leaves the list untouched. Zero with OK deletes row 1, and the selection
    // stays at index 1, which is now 6903.
    void quantityDialogZeroDeletesEscKeeps()
    {
        for (const char* code : {"6901", "6902", "6903"}) {
            L line;
            line.caption = code;
            line[L::Quantity] = "1";
            line[L::Amount] = "1.00";
            list.append(line);
        }
        {
            till::TgoodsNumForm form(list, 1);
            form.show();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            type("1");
            press(Qt::Key_Escape);
            QCOMPARE(form.result(), int(QDialog::Rejected));
            QCOMPARE(list.count(), 3);
            QCOMPARE(list.at(1)[L::Quantity], QString("1"));
        }
        till::TgoodsNumForm form(list, 1);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        type("0");
        QTest::mouseClick(form.okBtn, Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(form.lineDeleted());
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.at(0).caption, QString("6901"));
        QCOMPARE(list.at(1).caption, QString("6903"));
        QCOMPARE(list.selected, 1);
    }

    // A quantity of 0 gives no unit price to derive from the amount, so it comes from price and
    // rate: 4.50 × 85% × 2 = 7.65, with a cost of 1 × 2 = 2.00.
    void lineQuantityFromZero()
    {
        L line;
        line[L::Price] = "4.50";
        line[L::Rate] = "85";
        line[L::Quantity] = "0";
        line[L::Amount] = "0.00";
        line[L::CostPrice] = "1";
        till::setLineQuantity(line, 2);
        QCOMPARE(line[L::Amount], QString("7.65"));
        QCOMPARE(line[L::CostAmount], QString("2.00"));
    }

    // Deleting the selected first row of three moves the selection to 1, the last row left. An
    // index past the end removes nothing.
    void deleteSelectsLastLine()
    {
        for (int i = 0; i < 3; ++i)
            list.append(L{});
        list.selected = 0;
        till::deleteLine(list, 0);
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.selected, 1);
        till::deleteLine(list, 5);
        QCOMPARE(list.count(), 2);
    }

    // Price, Enter, a quantity refused, another quantity, Enter, Enter on "确定". A price typed
    // without end stops below the cap with a message, and a quantity that takes the line beyond
    // the cap is refused until it fits.
    void priceDialogByKeys_data()
    {
        // The price typed as twenty nines stops at 99999999 with a message for each refused key
        // and shows 99999999.00 once left. A quantity of 2 then puts the line past the cap, and 1
        // fits.
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("priceShown");       // once left
        QTest::addColumn<QString>("priceMessage");     // for every refused key; empty: none
        QTest::addColumn<QString>("refusedQuantity");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QStringList>("line");         // price, quantity, amount
        QTest::newRow("quantity 0") << "2.5" << "2.50" << "" << "0" << "数量必须大于0，请重新填写" << "3"
                                    << QStringList{"2.50", "3", "7.50"};
        QTest::newRow("price and line past the cap")
            << "99999999999999999999" << "99999999.00" << "价格不能超过99,999,999.99" << "2"
            << "一行商品的金额不能超过99,999,999.99，请修改价格或数量" << "1"
            << QStringList{"99999999.00", "1", "99999999.00"};
    }
    // scan does not return until the price dialog closes, so the checks run from a zero-delay
    // timer inside the dialog's loop. The guard rejects the dialog on a failed check so that scan
    // returns. The dialog is placed at 150, 90 from the parent's frame corner.
    void priceDialogByKeys()
    {
        QFETCH(QString, price);
        QFETCH(QString, priceShown);
        QFETCH(QString, priceMessage);
        QFETCH(QString, refusedQuantity);
        QFETCH(QString, refusal);
        QFETCH(QString, quantity);
        QFETCH(QStringList, line);
        QWidget screen;
        screen.setGeometry(100, 100, 800, 500);
        screen.show();
        till::TinputPriceForm form(&screen);
        addGoods({.barcode = "6901", .price = 0});
        ctx->askPrice = [&](const QString& name) { return form.ask(name); };
        test::MessageRecorder messages;

        QTimer::singleShot(0, [&] {
            auto unblock = qScopeGuard([&] { form.reject(); });   // a failed check must not leave it open
            QVERIFY(QTest::qWaitForWindowActive(&form));
            QCOMPARE(form.pos(), screen.frameGeometry().topLeft() + QPoint(150, 90));
            QCOMPARE(QApplication::focusWidget(), form.priceEdit);
            type(price);
            for (const QString& t : messages.texts())
                QCOMPARE(t, priceMessage);
            QCOMPARE(messages.shown.isEmpty(), priceMessage.isEmpty());
            messages.shown.clear();
            press(Qt::Key_Return);
            QCOMPARE(form.priceEdit->text(), priceShown);
            QCOMPARE(QApplication::focusWidget(), form.numEdit);
            type(refusedQuantity);
            press(Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), form.okBtn);
            press(Qt::Key_Return);
            QVERIFY(form.isVisible());
            QCOMPARE(messages.texts(), QStringList{refusal});
            QCOMPARE(QApplication::focusWidget(), form.numEdit);
            type(quantity);
            press(Qt::Key_Return);
            press(Qt::Key_Return);
            unblock.dismiss();
        });
        // The dialog's price and quantity become the line, as read back from its price, quantity
        // and amount sub-items.
        QCOMPARE(scan("6901").kind, R::Added);
        QCOMPARE((QStringList{list.at(0)[L::Price], list.at(0)[L::Quantity], list.at(0)[L::Amount]}), line);

        // Reused: cleared again; Esc adds nothing.
        addGoods({.barcode = "6902", .price = 0});
        QTimer::singleShot(0, [&] {
            auto unblock = qScopeGuard([&] { form.reject(); });
            QVERIFY(QTest::qWaitForWindowActive(&form));
            QVERIFY(form.priceEdit->text().isEmpty());
            QCOMPARE(form.numEdit->text(), QString("1"));
            type("9");
            press(Qt::Key_Escape);
        });
        // The second ask reopens the same dialog with the price cleared and the quantity back at
        // 1. Esc then makes askPrice return nothing, so the scan is Cancelled and the list keeps
        // one line.
        QCOMPARE(scan("6902").kind, R::Cancelled);
        QCOMPARE(list.count(), 1);
    }
};

// QTEST_MAIN creates the application object that the dialog tests need in order to show windows
// and take focus.
QTEST_MAIN(TestSaleOps)
#include "tst_saleops.moc"
