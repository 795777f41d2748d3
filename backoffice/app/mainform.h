// The back office's main window: banner, navigation bar, the page stack with hidden tabs, the help
// panel and the web page. Pages and dialogs join through the navigation table (navigation.h).
#pragma once

#include "backoffice/app/navigation.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

class QLabel;
class QFrame;
class QSplitter;
class QStackedWidget;
class QTextBrowser;
class QTimer;
class QToolBox;
class QToolButton;

namespace tl::store { class TDM; }
namespace tl::cloud { class CloudTask; }
namespace tl::bo { class PushActions; }

namespace tl::back {

struct VersionCheck;

class TmainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TmainForm(store::TDM& dm, QWidget* parent = nullptr);
    ~TmainForm() override;

    store::TDM& dm() { return m_dm; }

    // Creation steps (caption, banner, version, help page, timers, badge, SMS mode).
    void FormCreate();
    // The caption and the banner's shop name from the program-wide values (after the file changed).
    void refreshBanner();
    // After the file changed (a restore, an initialisation): the push channel is the shop's of the
    // file now open, greeting with its id; none without an id.
    void followShopId();

    // True when the logged-in user has full back-office rights; otherwise warns and returns false.
    bool RequireFullRights();
    // Makes the help panel under the pages visible (nothing hides it again).
    void ShowHelpPanel();
    // Enter in a bound edit moves the focus to the next control in tab order.
    void barcodeinputEditKeyPress(QWidget* editor);
    // Binds the Enter-moves-on handler to an edit, combo box, check box or date edit.
    void bindEnterMovesOn(QWidget* editor);
    // The edits, number and date edits and combo boxes of the window get the layout font.
    void RestyleControls();
    // Opens an address in the system browser.
    void openpage(const QString& address);
    // Sends one SMS through the outside kit on a worker, logging in on demand with the account of
    // `dx` (empty account: nothing sent); `done` gets the result text while the window exists.
    void sendMsg(const QString& mobile, const QString& Msg, std::function<void(const QString&)> done = {});

    // Acts as a click on the item: gate, page or dialog, help page.
    void navigate(const NavItem& item);
    bool navigate(const QString& section, const QString& item);
    // The button of an item in the bar; nullptr when the bar has none (branded mode).
    QToolButton* itemButton(const QString& section, const QString& item) const;
    // The page made for a target (nullptr before its first use).
    QWidget* page(const QString& target) const { return m_pages.value(target); }
    QWidget* currentPage() const;

    // "在线升级" and a click on the update marker or the version label.
    void updateClick();
    // "打开收银台".
    void openTill();
    // "联系客服".
    void openService();
    // The profit badge of last month (as of `today`).
    void showProfitBadge(const QDate& today);

    QString versionstr;
    QString new_version;
    QString update_url;
    bool autoexit = false;

    QFrame* Panel1 = nullptr;
    QLabel* softnameLabel = nullptr;
    QLabel* verLabel = nullptr;
    QLabel* shopnameLbl = nullptr;
    QLabel* xinimg = nullptr;
    QLabel* updateimg = nullptr;
    QToolBox* ButtonsBar = nullptr;
    QSplitter* Splitter1 = nullptr;
    QStackedWidget* pages = nullptr;
    QWidget* buttomPanel = nullptr;
    QTextBrowser* helpbrowser = nullptr;
    QTextBrowser* browersheet = nullptr;   // the web page: a link to the home page or a local page
    QWidget* placeholderSheet = nullptr;   // shown for items whose page is not built yet
    QLabel* placeholderLabel = nullptr;
    QTimer* Timer2 = nullptr;   // one-shot version check
    QTimer* Timer3 = nullptr;   // idle wait before the shop-name upload
    QTimer* Timer4 = nullptr;   // one-shot shop statistics report
    QTimer* Timer5 = nullptr;   // one-shot greeting on the push channel, started by each connection
    // The push channel from the shop owner's phone (online with a shop id), else nullptr.
    bo::PushActions* WSClient = nullptr;

    // The online test at showing has answered (tests wait for it).
    bool homePageDecided() const { return m_homeDecided; }

signals:
    void versionChecked();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    store::TDM& m_dm;
    QHash<QString, QWidget*> m_pages;
    QHash<QString, QToolButton*> m_buttons;   // "section\nitem"
    bool m_branded = false;
    bool m_shownOnce = false;
    bool m_homeDecided = false;

    void buildUi();
    void buildBar();
    void loadHelp(const NavItem& item);
    void showPage(QWidget* page);
    void showPlaceholder(const NavItem& item);
    void openTarget(const NavItem& item);
    void Timer2Timer();
    void applyVersionCheck(bool available, const QString& version, const QString& url);
    // The answer to "在线升级": the updater, the browser or "已经是最新版本".
    void offerUpdate(const VersionCheck& v);
    QPointer<cloud::CloudTask> m_updateTask;
    void showHomePage(bool online);
    // Call points of later work: the shop-name upload, the statistics report, the push channel
    // and the SMS kit's mode check.
    void Timer3Timer();
    void Timer4Timer();
    void Timer5Timer();
    void startPushClient();
    void stopPushClient();
    void startSmsModeCheck();
};

}  // namespace tl::back
