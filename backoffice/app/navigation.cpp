/*
 * Builds the navigation table once and answers lookups on it. It also keeps two registries keyed
 * by target name, one of page entries and one of dialog runners. The table and both registries are
 * function-local statics, made on first call and kept for the whole process. Lookups scan the
 * table in bar order and compare strings exactly. A target name can sit in both registries at
 * once, and unregisterTarget clears it from both.
 */
#include "backoffice/app/navigation.h"

#include <QHash>

namespace tl::back {

namespace {

// Converts the UTF-8 literals to QString and fills one row; subPage stays -1 unless an analysis
// row passes its index.
NavItem row(const char* section, const char* item, Gate gate, Opens opens, const char* target, const char* help,
            bool panel, int subPage = -1)
{
    NavItem n;
    n.section = QString::fromUtf8(section);
    n.item = QString::fromUtf8(item);
    n.gate = gate;
    n.opens = opens;
    n.target = QString::fromUtf8(target);
    n.helpPage = QString::fromUtf8(help);
    n.showPanel = panel;
    n.subPage = subPage;
    return n;
}

QList<NavItem> buildTable()
{
    // One-letter aliases keep each row on one line: O and F for the gate, P, D, W and A for what
    // the item opens.
    constexpr Gate O = Gate::None;
    constexpr Gate F = Gate::FullRights;
    constexpr Opens P = Opens::Page;
    constexpr Opens D = Opens::Dialog;
    constexpr Opens W = Opens::Window;
    constexpr Opens A = Opens::Action;
    QList<NavItem> t = {
        row("商品管理", "商品录入", O, P, "GoodsInsheet", "help/A.htm", true),
        row("商品管理", "商品浏览", O, P, "Goodsbrwsheet", "help/B.htm", true),
        row("商品管理", "商品查询", O, P, "goodsquerysheet", "help/N.htm", true),
        row("商品管理", "进货管理", F, P, "jinhuoSheet", "help/q.htm", true),
        row("商品管理", "库存异动", O, P, "yidongSheet", "help/p.htm", true),
        row("商品管理", "库存盘点", F, W, "TblendForm", "", false),
        row("商品管理", "条码打印", O, D, "TbarcodeForm", "help/C.htm", true),
        row("商品管理", "标签打印", O, D, "TFrmBarcodePrt", "", false),
        row("会员管理", "会员录入", O, P, "memberaddSheet", "help/r.htm", true),
        row("会员管理", "会员浏览", O, P, "memberSheet", "help/D.htm", true),
        row("会员管理", "积分兑换", O, D, "TjfForm", "help/E.htm", true),
        row("促销管理", "促销设置", F, P, "cuxiaoSheet", "", false),
        row("用户管理", "系统用户", F, P, "sellerSheet", "help/F.htm", true),
        row("用户管理", "销售导购", O, P, "SalesSheet", "help/O.htm", false),
        row("用户管理", "员工管理", F, P, "employeesheet", "", false),
        row("统计查询", "日汇总  ", F, P, "ritongjisheet", "help/G.htm", true),
        row("统计查询", "月汇总  ", F, P, "yuetongjiSheet", "help/H.htm", true),
        row("统计查询", "年统计  ", F, P, "niantongjiSheet", "help/I.htm", true),
        row("统计查询", "库存统计", F, P, "kucunSheet", "help/J.htm", true),
        row("统计查询", "财务支出", F, P, "financesheet", "", false),
        row("统计查询", "记账管理", F, P, "jizhangsheet", "", false),
    };
    // The eight analysis items share one page target and differ only by subPage and help file;
    // their captions keep the padding blanks because items are matched exactly.
    const char* analyses[] = {"量化分析  ", "时间段分析", "同比分析  ", "日环比分析",
                              "周环比分析", "月环比分析", "滞销分析  ", "利润分析  "};
    // For i = 2 the row is 同比分析 with help/Anaysle3.htm and subPage 2. The temporary UTF-8 bytes
    // live until the end of the statement, after row has copied them into QStrings.
    for (int i = 0; i < 8; ++i)
        t << row("业绩分析", analyses[i], F, P, "SaleAnalyseSheet",
                 QStringLiteral("help/Anaysle%1.htm").arg(i + 1).toUtf8().constData(), true, i);
    // Action rows name the main window's own work through the k-constants in place of a page or
    // dialog name.
    t << row("系统设置", "系统设置", F, P, "settingSheet", "help/K.htm", true)
      << row("系统设置", "在线升级", O, A, kActionUpdate, "", false)
      << row("正版服务", "联系客服", O, A, kActionService, "", false)
      << row("正版服务", "系统维护", O, D, "TtoolForm", "", false)
      << row("正版服务", "关于软件", O, D, "TaboutForm", "", false)
      << row("增值服务", "云服务  ", F, P, "AddServicesSht", "", false)
      // The SMS item opens the kit's dialog while the kit mode is in use, else the cloud SMS
      // dialog "TFrmSms" (the main window decides).
      << row("增值服务", "短信群发", F, D, "TmsgForm", "", false)
      << row("增值服务", "微信群发", F, D, "TFrmWebChat", "", false)
      << row("增值服务", "微信支付", F, D, "TFrmWebChatPay", "", false)
      << row("增值服务", "支付宝付", F, D, "TFrmAliPay", "", false)
      << row("前台收银", "打开收银台", O, A, kActionTill, "", false);
    return t;
}

// Created on the first call, so a registration works whatever the order of static start-up.
QHash<QString, PageEntry>& pages()
{
    static QHash<QString, PageEntry> p;
    return p;
}

QHash<QString, DialogRunner>& dialogs()
{
    static QHash<QString, DialogRunner> d;
    return d;
}

}  // namespace

const QList<NavItem>& navigationTable()
{
    // Built on the first call only; the returned reference, and pointers into it from findNavItem,
    // stay valid for the process.
    static const QList<NavItem> table = buildTable();
    return table;
}

// Keeps each section once, in order of first appearance, so the bar follows the table order.
QStringList navigationSections()
{
    QStringList s;
    for (const NavItem& n : navigationTable())
        if (!s.contains(n.section))
            s << n.section;
    return s;
}

// Linear scan with exact comparison: "日汇总" without its two trailing blanks finds nothing. The
// result points into the static table.
const NavItem* findNavItem(const QString& section, const QString& item)
{
    for (const NavItem& n : navigationTable())
        if (n.section == section && n.item == item)
            return &n;
    return nullptr;
}

void registerPage(const QString& target, PageFactory create, PageShown shown)
{
    // QHash::insert replaces an entry already stored under the same target, which gives the
    // later-registration-wins rule.
    pages().insert(target, PageEntry{std::move(create), std::move(shown)});
}

void registerDialog(const QString& target, DialogRunner run) { dialogs().insert(target, std::move(run)); }

// Removes the name from both registries; a name absent from one of them is ignored there.
void unregisterTarget(const QString& target)
{
    pages().remove(target);
    dialogs().remove(target);
}

// The pointer refers into the hash, so a later registration or removal may invalidate it; use it
// before registering again.
const PageEntry* registeredPage(const QString& target)
{
    auto it = pages().constFind(target);
    return it == pages().constEnd() ? nullptr : &it.value();
}

const DialogRunner* registeredDialog(const QString& target)
{
    auto it = dialogs().constFind(target);
    return it == dialogs().constEnd() ? nullptr : &it.value();
}

}  // namespace tl::back
