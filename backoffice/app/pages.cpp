// Every built page and dialog of the back office joins the navigation here (see navigation.h).
#include "backoffice/app/navigation.h"

#include "backoffice/app/globals.h"
#include "backoffice/app/mainform.h"
#include "backoffice/goods/goodsbrwsheet.h"
#include "backoffice/goods/goodsinsheet.h"
#include "backoffice/goods/goodsquerysheet.h"
#include "backoffice/goods/goodsstate.h"
#include "backoffice/members/memberaddsheet.h"
#include "backoffice/members/memberdialogs.h"
#include "backoffice/members/membersheet.h"
#include "backoffice/reports/statspages.h"
#include "backoffice/reports/statsworker.h"
#include "common/dbkeys.h"
#include "store/datamodule.h"

namespace tl::back {

namespace {

// The statistics pages of one main window share one worker with its own connection.
reports::StatsContext statsContext(TmainForm& main)
{
    auto* worker = main.findChild<reports::StatsWorker*>();
    if (!worker)
        worker = new reports::StatsWorker(main.dm().dbPath(), currentKey(), 32768, &main);
    reports::StatsContext c;
    c.worker = worker;
    c.currencySign = CurrencySign.isEmpty() ? QStringLiteral("￥") : CurrencySign;
    c.appPath = AppPath;
    c.shopId = [] { return ShopId; };
    return c;
}

// The goods pages read the program-wide state again each time they are shown.
bo::GoodsState& goodsState()
{
    static bo::GoodsState state;
    state.reload = [](bo::GoodsState& g) {
        g.FullRights = FullRights;
        g.IsOnline = IsOnline.load();
        g.ShopId = ShopId;
        g.CurrencySign = CurrencySign.isEmpty() ? QStringLiteral("￥") : CurrencySign;
    };
    state.refresh();
    return state;
}

// The member pages and dialogs read the program-wide state at each use.
members::MemberContext memberContext(TmainForm& main)
{
    members::MemberContext c;
    c.conn = &main.dm().ZConnection;
    c.isOnline = [] { return IsOnline.load(); };
    c.shopId = [] { return ShopId; };
    c.shopName = [] { return ShopName; };
    c.currentUser = [] { return CurrentUser; };
    c.currencySign = [] { return CurrencySign.isEmpty() ? QStringLiteral("￥") : CurrencySign; };
    c.fullRights = [] { return FullRights; };
    c.requireFullRights = [&main](QWidget*) { return main.RequireFullRights(); };
    c.smsMode = [] { return SmsMode; };
    return c;
}

void registerGoods()
{
    registerPage(QStringLiteral("GoodsInsheet"), [](TmainForm& main) -> QWidget* {
        return new bo::GoodsInsheet(main.dm().ZConnection, goodsState());
    });
    registerPage(QStringLiteral("Goodsbrwsheet"), [](TmainForm& main) -> QWidget* {
        return new bo::Goodsbrwsheet(main.dm().ZConnection, goodsState());
    });
    registerPage(QStringLiteral("goodsquerysheet"), [](TmainForm& main) -> QWidget* {
        return new bo::goodsquerysheet(main.dm().ZConnection, goodsState());
    });
}

void registerStatsAndMembers()
{
    registerPage(QStringLiteral("ritongjisheet"),
                 [](TmainForm& main) -> QWidget* { return new reports::TritongjiSheet(statsContext(main)); });
    registerPage(QStringLiteral("yuetongjiSheet"),
                 [](TmainForm& main) -> QWidget* { return new reports::TyuetongjiSheet(statsContext(main)); });
    registerPage(QStringLiteral("niantongjiSheet"),
                 [](TmainForm& main) -> QWidget* { return new reports::TniantongjiSheet(statsContext(main)); });
    registerPage(QStringLiteral("kucunSheet"),
                 [](TmainForm& main) -> QWidget* { return new reports::TkucunSheet(statsContext(main)); });
    registerPage(QStringLiteral("memberaddSheet"), [](TmainForm& main) -> QWidget* {
        members::MemberEntryContext c;
        c.conn = &main.dm().ZConnection;
        c.isOnline = [] { return IsOnline.load(); };
        c.shopId = [] { return ShopId; };
        c.bulkEndDate = [&main](QWidget* page, const QDate& endDate) {
            members::bulkChangeEndDates(page, memberContext(main), endDate);
        };
        return new members::TmemberaddSheet(c);
    });
    registerPage(QStringLiteral("memberSheet"),
                 [](TmainForm& main) -> QWidget* { return new members::TmemberSheet(memberContext(main)); });
    registerDialog(QStringLiteral("TjfForm"), [](TmainForm& main, const NavItem&) {
        members::TjfForm f(memberContext(main), &main);
        f.exec();
    });
}

}  // namespace

void registerBuiltPages()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // One line (or one call of an area's own registration function) per built page or dialog.
    registerGoods();
    registerStatsAndMembers();
}

}  // namespace tl::back
