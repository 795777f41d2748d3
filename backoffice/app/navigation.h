// The back office's navigation is data: one table of section, item, gate, target, help page and
// panel rule, read by the main window to build its bar and to act on a click.
//
// A page or dialog joins the navigation by registering a factory for its target name (the name in
// the table) in registerBuiltPages() (backoffice/app/pages.cpp), for example:
//
//   registerPage(QStringLiteral("GoodsInsheet"),
//                [](TmainForm& main) -> QWidget* { return new GoodsInPage(main); });
//   registerDialog(QStringLiteral("TjfForm"),
//                  [](TmainForm& main, const NavItem&) { TjfForm f(main.dm(), &main); f.exec(); });
//
// A page is made on its first use, kept in the main window's page stack and shown again on later
// clicks; `shown` (optional) runs every time the page is shown (the analysis page picks its inner
// page by `NavItem::subPage`). An item whose target has no registration passes its gate, loads its
// help page and shows one placeholder page saying it is not available yet.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace tl::back {

class TmainForm;

enum class Gate { None, FullRights };
enum class Opens {
    Page,     // a page of the main window's page stack
    Dialog,   // a modal dialog (its help page is loaded before it opens)
    Window,   // a modeless window
    Action,   // the main window's own work (update, customer service, till)
};

struct NavItem {
    QString section;
    QString item;           // caption as shown, trailing blanks kept
    Gate gate = Gate::None;
    Opens opens = Opens::Page;
    QString target;         // page or dialog name, or the action's name
    int subPage = -1;       // inner page of the target, -1 none
    QString helpPage;       // relative to the program folder; empty: none
    bool showPanel = false; // also make the help panel visible
};

// Main-window actions named as targets.
inline constexpr const char* kActionUpdate = "update";
inline constexpr const char* kActionService = "kefu";
inline constexpr const char* kActionTill = "till";

// The whole table, in bar order.
const QList<NavItem>& navigationTable();
// The ten sections in bar order.
QStringList navigationSections();
// The row of an item; nullptr when there is none.
const NavItem* findNavItem(const QString& section, const QString& item);

using PageFactory = std::function<QWidget*(TmainForm&)>;
using PageShown = std::function<void(QWidget* page, const NavItem& item)>;
using DialogRunner = std::function<void(TmainForm&, const NavItem& item)>;

struct PageEntry {
    PageFactory create;
    PageShown shown;
};

// A later registration of the same target replaces the earlier one.
void registerPage(const QString& target, PageFactory create, PageShown shown = {});
void registerDialog(const QString& target, DialogRunner run);
// Removes the registration of a target (tests).
void unregisterTarget(const QString& target);
const PageEntry* registeredPage(const QString& target);
const DialogRunner* registeredDialog(const QString& target);

// Registers every page and dialog that is built; runs once per process (pages.cpp).
void registerBuiltPages();

}  // namespace tl::back
