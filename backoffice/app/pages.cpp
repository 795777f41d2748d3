// Every built page and dialog of the back office joins the navigation here (see navigation.h).
#include "backoffice/app/navigation.h"

#include "backoffice/app/globals.h"
#include "backoffice/app/mainform.h"
#include "backoffice/app/toolforms.h"
#include "backoffice/books/bookspages.h"
#include "backoffice/cloud/addservicessht.h"
#include "backoffice/cloud/wxyouhuiq.h"
#include "backoffice/goods/goodsbrwsheet.h"
#include "backoffice/goods/goodsinsheet.h"
#include "backoffice/goods/goodsquerysheet.h"
#include "backoffice/goods/goodsstate.h"
#include "backoffice/labels/labelforms.h"
#include "backoffice/members/memberaddsheet.h"
#include "backoffice/members/memberdialogs.h"
#include "backoffice/members/membersheet.h"
#include "backoffice/messaging/msgform.h"
#include "backoffice/messaging/smsform.h"
#include "backoffice/messaging/webchat.h"
#include "backoffice/payments/payhistory.h"
#include "backoffice/reports/statspages.h"
#include "backoffice/reports/statsworker.h"
#include "backoffice/reports/reportrun.h"
#include "backoffice/reports/saleanalysesheet.h"
#include "backoffice/staff/employeesheet.h"
#include "backoffice/settings/cuxiaosheet.h"
#include "backoffice/settings/settingsheet.h"
#include "backoffice/settings/wechatsettings.h"
#include "backoffice/stock/jinhuosheet.h"
#include "backoffice/stock/openers.h"
#include "backoffice/stock/pandianform.h"
#include "backoffice/stock/yidongsheet.h"
#include "backoffice/users/usersheets.h"
#include "backoffice/app/app.h"
#include "common/dbkeys.h"
#include "common/sms.h"
#include "platform/smskit.h"
#include "store/datamodule.h"

#include <QBoxLayout>

namespace tl::back {

namespace {

// The statistics pages of one main window share one worker with its own connection. Its page
// cache (64 MiB) holds two years of order lines and their indexes, so a second chart over them
// reads no page from disk again.
reports::StatsContext statsContext(TmainForm& main)
{
    // findChild searches all descendants of the main window, so the first statistics use creates
    // the worker parented to it and every later statistics page or sales report of that window
    // reuses it; Qt deletes the worker with the window.
    auto* worker = main.findChild<reports::StatsWorker*>();
    if (!worker)
        worker = new reports::StatsWorker(main.dm().dbPath(), currentKey(), 65536, &main);
    reports::StatsContext c;
    c.worker = worker;
    // The sign is copied once when the context is made, unlike the stock and member contexts whose
    // lambdas read it at each call; an empty program-wide sign falls back to ￥.
    c.currencySign = CurrencySign.isEmpty() ? QStringLiteral("￥") : CurrencySign;
    c.appPath = AppPath;
    // The shop id, by contrast, is read at each call, so a shop change after a restore reaches
    // pages already made.
    c.shopId = [] { return ShopId; };
    return c;
}

// The stock pages and dialogs read the program-wide state at each use.
stock::StockContext stockContext(TmainForm& main)
{
    stock::StockContext c;
    // Holds the data module's connection by address and captures the main window by reference, so
    // the window must outlive every page and dialog given this context.
    c.conn = &main.dm().ZConnection;
    c.appPath = AppPath;
    c.dbKey = [] { return currentKey(); };
    c.isOnline = [] { return IsOnline.load(); };
    c.shopId = [] { return ShopId; };
    c.fullRights = [] { return FullRights; };
    // The widget argument is ignored: the rights check and its warning go through the main window.
    c.requireFullRights = [&main](QWidget*) { return main.RequireFullRights(); };
    c.currencySign = [] { return CurrencySign.isEmpty() ? QStringLiteral("￥") : CurrencySign; };
    c.bindEnter = [&main](QWidget* w) { main.bindEnterMovesOn(w); };
    return c;
}

// The goods pages open the stock dialogs of the main window that made them.
void setStockDialogs(bo::GoodsState& state, TmainForm& main)
{
    // These closures go into the one static goods state, so they use the main window of the latest
    // goods page made; each call builds a fresh stock context.
    state.openPackSplit = [&main](QWidget* parent, qint64 id) { stock::OpenPackSplit(stockContext(main), parent, id); };
    state.openRestock = [&main](QWidget* parent, qint64 id) { return stock::OpenRestock(stockContext(main), parent, id); };
    state.openSalesHistory = [&main](QWidget* parent, qint64 id) { stock::OpenSalesHistory(stockContext(main), parent, id); };
    state.openSuppliers = [&main](QWidget* parent) { stock::OpenSuppliers(stockContext(main), parent); };
}

// The goods pages read the program-wide state again each time they are shown.
bo::GoodsState& goodsState()
{
    // One static state object is shared by all three goods pages. Its reload hook is reassigned on
    // each call before refresh, and copies the rights, online flag, shop id and sign (￥ when
    // empty) into it.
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
    // The SMS mode is worked out at each call from the configured mode and whether the outside kit
    // is available.
    c.smsMode = [] { return sms::effectiveMode(SmsMode, smskit::available()); };
    // Calls sendMsg without a done callback, so the member pages get no result text back.
    c.sendMsg = [&main](const QString& phone, const QString& text) { main.sendMsg(phone, text); };
    return c;
}

// Each goods factory points the shared state's stock dialogs at this main window before the page
// receives the state.
void registerGoods()
{
    registerPage(QStringLiteral("GoodsInsheet"), [](TmainForm& main) -> QWidget* {
        setStockDialogs(goodsState(), main);
        return new bo::GoodsInsheet(main.dm().ZConnection, goodsState());
    });
    registerPage(QStringLiteral("Goodsbrwsheet"), [](TmainForm& main) -> QWidget* {
        setStockDialogs(goodsState(), main);
        return new bo::Goodsbrwsheet(main.dm().ZConnection, goodsState());
    });
    registerPage(QStringLiteral("goodsquerysheet"), [](TmainForm& main) -> QWidget* {
        setStockDialogs(goodsState(), main);
        return new bo::goodsquerysheet(main.dm().ZConnection, goodsState());
    });
}

// "短信群发" through the outside kit (the main window opens it while the kit mode is in use).
void registerMessaging()
{
    // Modal: exec blocks until the dialog closes, and the dialog lives on the stack of this
    // lambda.
    registerDialog(QStringLiteral("TmsgForm"), [](TmainForm& main, const NavItem&) {
        messaging::MsgContext c;
        c.conn = &main.dm().ZConnection;
        c.appPath = AppPath;
        c.currencySign = CurrencySign.isEmpty() ? QStringLiteral("￥") : CurrencySign;
        // The login state lives in the program-wide SmsLoggedIn, read and set through these
        // lambdas, so it outlasts the dialog.
        c.loggedIn = [] { return SmsLoggedIn; };
        c.setLoggedIn = [](bool on) { SmsLoggedIn = on; };
        c.openPage = [&main](const QString& url) { main.openpage(url); };
        messaging::TmsgForm f(c, &main);
        f.exec();
    });
    // "短信业务": the cloud's template SMS, opened in place of the kit's dialog otherwise.
    registerDialog(QStringLiteral("TFrmSms"), [](TmainForm& main, const NavItem&) {
        // Every field but the connection is a lambda, so the dialog reads the online flag and shop
        // values at the moment it uses them.
        tl::messaging::SmsContext c;
        c.conn = &main.dm().ZConnection;
        c.isOnline = [] { return IsOnline.load(); };
        c.shopId = [] { return ShopId; };
        c.shopName = [] { return ShopName; };
        c.openPage = [&main](const QString& address) { main.openpage(address); };
        tl::messaging::TFrmSms f(c, &main);
        f.exec();
    });
}

// "条码打印" and "标签打印".
void registerLabels()
{
    // One sign lambda is copied into both runners; it reads CurrencySign at each open, falling
    // back to ￥.
    auto sign = [] { return CurrencySign.isEmpty() ? QStringLiteral("￥") : CurrencySign; };
    registerDialog(QStringLiteral("TbarcodeForm"), [sign](TmainForm& main, const NavItem&) {
        labels::TbarcodeForm f(main.dm().ZConnection, sign(), &main);
        f.exec();
    });
    registerDialog(QStringLiteral("TFrmBarcodePrt"), [sign](TmainForm& main, const NavItem&) {
        labels::TFrmBarcodePrt f(main.dm().ZConnection, sign(), &main);
        f.exec();
    });
}

// "进货管理", "库存异动" and "库存盘点".
void registerStock()
{
    // The shown hook can use static_cast because the page passed to it is the one made by this
    // entry's factory; pageShown runs on every showing, the first included.
    registerPage(
        QStringLiteral("jinhuoSheet"), [](TmainForm& main) -> QWidget* { return new stock::jinhuoSheet(stockContext(main)); },
        [](QWidget* page, const NavItem&) { static_cast<stock::jinhuoSheet*>(page)->pageShown(); });
    registerPage(
        QStringLiteral("yidongSheet"), [](TmainForm& main) -> QWidget* { return new stock::yidongSheet(stockContext(main)); },
        [](QWidget* page, const NavItem&) { static_cast<stock::yidongSheet*>(page)->pageShown(); });
    registerDialog(QStringLiteral("TblendForm"), [](TmainForm& main, const NavItem&) {
        // Modeless: made on the heap with the main window as parent, shown and raised, and the
        // runner returns at once; each click makes another window.
        auto* blend = new stock::TblendForm(stockContext(main), &main);
        blend->show();
        blend->raise();
    });
}

// The statistics pages share the one worker of statsContext, while member pages and dialogs each
// get a fresh member context.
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
    // One page object serves all eight analysis items; the shown hook turns to the item's subPage,
    // so 同比分析 shows inner page 2 and 利润分析 inner page 7.
    registerPage(
        QStringLiteral("SaleAnalyseSheet"),
        [](TmainForm& main) -> QWidget* { return new reports::SaleAnalyseSheet(statsContext(main)); },
        [](QWidget* page, const NavItem& item) { static_cast<reports::SaleAnalyseSheet*>(page)->showSubPage(item.subPage); });
    registerPage(QStringLiteral("memberaddSheet"), [](TmainForm& main) -> QWidget* {
        members::MemberEntryContext c;
        c.conn = &main.dm().ZConnection;
        c.isOnline = [] { return IsOnline.load(); };
        c.shopId = [] { return ShopId; };
        // The bulk end-date change builds the full member context only when it runs.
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
    registerDialog(QStringLiteral("TFrmWebChat"), [](TmainForm& main, const NavItem&) {
        tl::messaging::WebChatContext c;
        c.conn = &main.dm().ZConnection;
        c.isOnline = [] { return IsOnline.load(); };
        c.shopId = [] { return ShopId; };
        c.shopName = [] { return ShopName; };
        c.openPage = [&main](const QString& address) { main.openpage(address); };
        tl::messaging::TFrmWebChat f(c, &main);
        f.exec();
    });
}

// Staff, the two bookkeeping pages and the two dialogs of "正版服务".
void registerStaffBooksAndTools()
{
    // Reads CurrencySign at each call, ￥ when empty; shared by the staff context and both
    // bookkeeping contexts.
    auto currency = [] { return CurrencySign.isEmpty() ? QStringLiteral("￥") : CurrencySign; };
    registerPage(
        QStringLiteral("employeesheet"),
        [currency](TmainForm& main) -> QWidget* {
            staff::StaffContext c;
            c.conn = &main.dm().ZConnection;
            c.isOnline = [] { return IsOnline.load(); };
            c.shopId = [] { return ShopId; };
            c.currencySign = currency;
            return new staff::TemployeeSheet(c);
        },
        [](QWidget* page, const NavItem&) { static_cast<staff::TemployeeSheet*>(page)->employeesheetShow(); });
    // One context builder for both bookkeeping pages; each page gets its own context from it.
    auto books = [currency](TmainForm& main) {
        books::BooksContext c;
        c.conn = &main.dm().ZConnection;
        c.currencySign = currency;
        c.currentUser = [] { return CurrentUser; };
        return c;
    };
    registerPage(
        QStringLiteral("financesheet"), [books](TmainForm& main) -> QWidget* { return new books::TfinanceSheet(books(main)); },
        [](QWidget* page, const NavItem&) { static_cast<books::TfinanceSheet*>(page)->financesheetShow(); });
    registerPage(
        QStringLiteral("jizhangsheet"), [books](TmainForm& main) -> QWidget* { return new books::TjizhangSheet(books(main)); },
        [](QWidget* page, const NavItem&) { static_cast<books::TjizhangSheet*>(page)->jizhangsheetShow(); });
    // The about dialog gets the version string as it stands at the click.
    registerDialog(QStringLiteral("TaboutForm"), [](TmainForm& main, const NavItem&) {
        TaboutForm f(main.versionstr, &main);
        f.exec();
    });
    registerDialog(QStringLiteral("TtoolForm"), [](TmainForm& main, const NavItem&) {
        // Reads the version label's text at the click, so the label must already exist when this
        // runs; addresses from the dialog open through the main window.
        TtoolForm f(main.dm(), main.verLabel->text(), &main, [&main](const QString& a) { main.openpage(a); });
        f.exec();
    });
}

// "系统设置", "促销设置", "系统用户" and "销售导购".
void registerSettingsAndUsers()
{
    registerPage(
        QStringLiteral("settingSheet"),
        [](TmainForm& main) -> QWidget* {
            bo::SettingsContext c;
            c.dm = &main.dm();
            c.currentUser = [] { return CurrentUser; };
            // After a restore or an initialisation: the shop of the file now open is shown and used.
            c.reloadProgramValues = [&main] {
                // Order matters: the program-wide values are reloaded first, so refreshBanner and
                // followShopId then read the file now open.
                loadProgramValues(main.dm());
                main.refreshBanner();
                main.followShopId();
            };
            // Closes the connection of each statistics worker found under the main window, so no
            // worker keeps its own connection to the database file.
            c.closeOtherConnections = [&main] {
                for (auto* worker : main.findChildren<reports::StatsWorker*>())
                    worker->closeConnection();
            };
            c.bindEnter = [&main](QWidget* w) { main.bindEnterMovesOn(w); };
            c.openPage = [&main](const QString& address) { main.openpage(address); };
            c.isOnline = [] { return IsOnline.load(); };
            c.shopId = [] { return ShopId; };
            // The voucher dialog takes the online flag and shop id as values at the moment it
            // opens.
            c.openVouchers = [](QWidget* page) {
                cloudpages::TFrmWxYouhuiQ f(AppPath, IsOnline.load(), ShopId, page);
                f.exec();
            };
            return new bo::TsettingSheet(c);
        },
        [](QWidget* page, const NavItem&) {
            // Both show calls run on each showing, the settings part first, then the WeChat part.
            auto* sheet = static_cast<bo::TsettingSheet*>(page);
            sheet->settingSheetShow();
            sheet->weChatShow();
        });
    registerPage(
        QStringLiteral("cuxiaoSheet"),
        [](TmainForm& main) -> QWidget* {
            bo::PromotionsContext c;
            c.conn = &main.dm().ZConnection;
            c.fullRights = [] { return FullRights; };
            c.requireFullRights = [&main] { return main.RequireFullRights(); };
            c.currencySign = [] { return CurrencySign.isEmpty() ? QStringLiteral("￥") : CurrencySign; };
            return new bo::TcuxiaoSheet(c);
        },
        [](QWidget* page, const NavItem&) { static_cast<bo::TcuxiaoSheet*>(page)->cuxiaoSheetShow(); });
    registerPage(
        QStringLiteral("sellerSheet"),
        [](TmainForm& main) -> QWidget* {
            // The last argument lets the page have the data module reopen its seller data through
            // openSeller.
            return new bo::TsellerSheet(main.dm().ZConnection, [&main](QWidget* w) { main.bindEnterMovesOn(w); },
                                        [&main] { main.dm().openSeller(); });
        },
        [](QWidget* page, const NavItem&) { static_cast<bo::TsellerSheet*>(page)->sellerSheetShow(); });
    registerPage(
        QStringLiteral("SalesSheet"),
        [](TmainForm& main) -> QWidget* {
            auto* page = new bo::TSalesSheet(
                main.dm().ZConnection, [] { return CurrencySign.isEmpty() ? QStringLiteral("￥") : CurrencySign; },
                [&main](QWidget* w) { main.bindEnterMovesOn(w); });
            // Captures the page pointer and the main window; on each report statsContext finds or
            // makes the shared worker, so the sales record uses the same worker and sign rule as
            // the statistics pages.
            page->salesReport = [&main, page](QPushButton* button, qint64 id, const QDate& from, const QDate& to) {
                const reports::StatsContext c = statsContext(main);
                reports::ShowSalesRecord(c.worker, page, button, id, from, to, c.currencySign);
            };
            return page;
        },
        [](QWidget* page, const NavItem&) { static_cast<bo::TSalesSheet*>(page)->SalesSheetShow(); });
}

// "云服务  ": the cloud backup switch and the restore from the cloud backup.
void registerCloudServices()
{
    registerPage(
        QStringLiteral("AddServicesSht"),
        [](TmainForm& main) -> QWidget* {
            bo::CloudContext c;
            c.dm = &main.dm();
            c.isOnline = [] { return IsOnline.load(); };
            c.shopId = [] { return ShopId; };
            c.closeOtherConnections = [&main] {
                for (auto* worker : main.findChildren<reports::StatsWorker*>())
                    worker->closeConnection();
            };
            // Same order as on the settings page: values first, then the banner and the push
            // channel.
            c.reloadProgramValues = [&main] {
                loadProgramValues(main.dm());
                main.refreshBanner();
                main.followShopId();
            };
            auto* page = new bo::TAddServicesSht(c);
            // The shop's cloud account: its password and the admin site.
            bo::WeChatContext w;
            w.isOnline = [] { return IsOnline.load(); };
            w.shopId = [] { return ShopId; };
            w.appPath = [] { return AppPath; };
            w.openPage = [&main](const QString& address) { main.openpage(address); };
            // The page's layout must be a box layout. Inserting at count() - 1 puts the password
            // box before the last item: with three items it lands at index 2. On an empty layout
            // the index is -1 and QBoxLayout appends.
            auto* layout = static_cast<QBoxLayout*>(page->layout());
            layout->insertWidget(layout->count() - 1, new bo::TcloudPasswordBox(w, page));
            return page;
        },
        [](QWidget* page, const NavItem&) { static_cast<bo::TAddServicesSht*>(page)->AddServicesShtShow(); });
}

// "微信支付" and "支付宝付": the scan-payment histories.
void registerPayHistories()
{
    // Builds a fresh context for each open; the connection is taken by address from the data
    // module and the shop values are read at each call.
    auto context = [](TmainForm& main) {
        payments::PayHistoryContext c;
        c.conn = &main.dm().ZConnection;
        c.isOnline = [] { return IsOnline.load(); };
        c.shopId = [] { return ShopId; };
        c.shopName = [] { return ShopName; };
        c.openPage = [&main](const QString& address) { main.openpage(address); };
        return c;
    };
    registerDialog(QStringLiteral("TFrmWebChatPay"), [context](TmainForm& main, const NavItem&) {
        payments::TFrmWebChatPay f(context(main), &main);
        f.exec();
    });
    registerDialog(QStringLiteral("TFrmAliPay"), [context](TmainForm& main, const NavItem&) {
        payments::TFrmAliPay f(context(main), &main);
        f.exec();
    });
}

}  // namespace

void registerBuiltPages()
{
    // The function-local flag makes every call after the first return at once, so each target is
    // registered once per process.
    static bool done = false;
    if (done)
        return;
    done = true;
    // One line (or one call of an area's own registration function) per built page or dialog.
    registerGoods();
    // Order only matters for a target registered twice, where the later call wins; the functions
    // here name distinct targets.
    registerStock();
    registerLabels();
    registerStatsAndMembers();
    registerMessaging();
    registerStaffBooksAndTools();
    registerSettingsAndUsers();
    registerCloudServices();
    registerPayHistories();
}

}  // namespace tl::back
