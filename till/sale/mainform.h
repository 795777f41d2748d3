// The sale screen of the till: goods input, sale list, member and tender fields, toolbar and the
// three status panels. Its creation reads the shop's settings once (see FormCreate).
#pragma once

#include "till/sale/discountform.h"
#include "till/sale/pricing.h"
#include "till/sale/saleline.h"
#include "till/sale/saleops.h"
#include "till/sale/salestate.h"
#include "till/settings/tillsettings.h"
#include "till/payments/keptpayment.h"
#include "till/payments/scanpay.h"
#include "common/pushframe.h"

#include <functional>
#include <atomic>
#include <memory>
#include <optional>

#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QStringList>

class QAction;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;
class QToolButton;
class QTreeWidget;
class QWidget;

namespace tl::cloud { class CloudTask; }
namespace tl::push { class PushClient; }

namespace tl::till {

class TDM;

class TinputPriceForm;
class TbirthRemindForm;
struct MemberCard;
namespace suspend { struct SuspendedSale; }

class TmainForm : public QMainWindow, public PricingHost, public SaleFields {
    Q_OBJECT
public:
    explicit TmainForm(TDM& dm, QWidget* parent = nullptr);
    ~TmainForm() override;

    TDM& dm() const { return m_dm; }

    // Toolbar (left to right) and the print switch.
    QToolButton* helpBtn = nullptr;
    QToolButton* settingBtn = nullptr;
    QToolButton* queryBtn = nullptr;
    QToolButton* statBtn = nullptr;
    QToolButton* refundBtn = nullptr;
    QToolButton* cashboxBtn = nullptr;
    QToolButton* shiftBtn = nullptr;
    QToolButton* reprintBtn = nullptr;
    QToolButton* printSwitchBtn = nullptr;
    QAction* lockAction = nullptr;   // "锁屏ALT+L"

    QWidget* inputPanel = nullptr;
    QLineEdit* barcodeinputEdit = nullptr;
    QLabel* xinyuduImg = nullptr;
    QTreeWidget* ListView = nullptr;
    QTableView* listGrid = nullptr;

    QLabel* totalLabel = nullptr;
    QLabel* goodsCountLabel = nullptr;

    QLineEdit* cardNoEdit = nullptr;
    QPushButton* memberBtn = nullptr;
    QLineEdit* mnameEdit = nullptr;
    QLineEdit* addupEdit = nullptr;
    QLabel* addupLabel = nullptr;   // "积分："; its hint names the member key
    QLabel* mtypeLabel = nullptr;
    QLineEdit* mtypeEdit = nullptr;
    QLineEdit* disRateEdit = nullptr;
    QLineEdit* yuEEdit = nullptr;
    QWidget* telPanel = nullptr;
    QLineEdit* telEdit = nullptr;

    QLineEdit* receivemoneyEdit = nullptr;
    QLineEdit* kafuEdit = nullptr;
    QLineEdit* yinlianEdit = nullptr;
    QLabel* Label11 = nullptr;   // pay mode of the "other" amount
    QLineEdit* changeMoneyEdit = nullptr;
    QWidget* yhqPanel = nullptr;
    QLineEdit* yhqEdt = nullptr;
    QPushButton* dazheBtn = nullptr;   // "打折": the whole-order discount
    QPushButton* checkoutBtn = nullptr;

    QLabel* statusPanel1 = nullptr;
    QLabel* statusPanel2 = nullptr;
    QLabel* statusPanel3 = nullptr;

    QTimer* Timer1 = nullptr;   // status clock
    QTimer* Timer2 = nullptr;   // cloud backup
    QTimer* Timer3 = nullptr;   // adverts, first-run help and daily information

    // Sale screen state read by the other parts of the till.
    int AdNum = 0;
    QStringList AdList;
    QString xinyudu;           // sales badge name
    qint64 badgeOrders = 0;    // orders with a positive total, shown in the badge hint
    QString fujiastr;          // extra receipt text
    QPlainTextEdit* mubanMemo = nullptr;   // the receipt template (hidden)
    bool canexit = false;
    int sales_id = -1;
    int run = 0;
    // The values of "cash.ini" the sale screen works with (rounding as s4r5/round1/quzheng, the
    // background flag as showBg, maxform, com, bianju, paper, bigtitle, the scale keys, the SMS
    // keys); set by readIni.
    TillSettings settings;

    void FormCreate();
    // Reads "cash.ini" into `settings` and the running values and places the window as it was
    // last closed (maximised, or the stored size and position).
    void readIni();
    // The print switch shows whether receipts print (pressed) or not.
    void showPrintSwitch();
    void helpBtnClick();
    void settingBtnClick();
    void ResetSaleState();
    // F5: the salesperson of the sale in progress (sets sales_id, SalesName, SalesNo, status panel 3).
    void ShowSalesForm();
    // Timer1: a finished message in status panel 1 gives way to the clock.
    void Timer1Timer();
    // The start-up online check succeeded: the shop ranking, the push channel and the upload of
    // unsent orders start from here.
    void onOnline();

    // The sale in progress.
    SaleList Sale;
    SaleState State;
    QLineEdit* realmoneyEdit = nullptr;   // "实收:", the payable

    // Every key reaches the window first (the key map); false when no rule took it. `target` is
    // the control the key goes to.
    bool FormKeyDown(QKeyEvent* event, QObject* target = nullptr);
    // Keys typed into the goods input; true when the key was swallowed or handled.
    bool barcodeinputEditKeyPress(QKeyEvent* event);
    void barcodeinputEditEnter();
    // The focus left the goods input for another control of the sale screen.
    void barcodeinputEditExit();
    // "打折", the discount key and F6: the whole-order discount.
    void dazheBtnClick();
    // Quantity dialog for the selected line.
    void ShowGoodsNum();
    void deleteSelectedLine();
    // The phone app's cart: n of the goods with this id.
    void AddGoodsById(qint64 goodsId, int n);
    // Pick grid: the goods under the cursor goes into the sale.
    void listGridChoose();
    // F3 and the toolbar's "查询": the goods query window.
    void ShowGoodsQuery();
    // Goods just created by the quick entry go into the sale as a scanned goods would.
    void AddNewGoods(const GoodsRow& row);
    // Esc or leaving the pick grid: it hides, lets go of its rows, and the goods input has the focus.
    void hidePickGrid();

    // PricingHost
    SaleList& saleList() override { return Sale; }
    SaleState& saleState() override { return State; }
    SaleFields& saleFields() override { return *this; }
    PricingOptions pricingOptions() const override;
    void recount() override;
    void showLines() override;
    void clearGoodsInput() override;
    void focusCashField() override;
    QWidget* hostWindow() override { return this; }
    // SaleFields
    QString text(Field f) const override;
    void setText(Field f, const QString& text) override;

    // Tendering and checkout (till/checkout/checkoutscreen.cpp).
    QLabel* orderNoLabel = nullptr;   // "小票流水号：" + the number of the last checkout
    // Algorithm of the tender check: false when the tender is empty or short (the screen then
    // shows what a cashier needs); true when covered, with the change shown.
    bool CalcChange();
    // CalcChange; on failure the cash field takes the focus.
    bool CheckTender();
    // The checkout ("结算打印", Page Down).
    void printBtnClick();
    bool checkoutRunning() const { return m_checkingOut; }
    void ResetSaleScreen();
    // Scan payments and refunds (till/payments/payscreen.cpp).
    // Scan payment of the other amount when it is above 0 and its mode is a scan mode (the
    // amount is first rounded to fen and written back); false when the checkout must stop.
    bool ScanPayDispatch();
    // Collect the other amount by scan; false (after ScanPayFailed) when not paid.
    bool WxScanPay();
    bool AliScanPay();
    // The payment failed: status text, other amount "0", focus to the cash field.
    void ScanPayFailed(const QString& mode);
    // Refunds of a return paid by scan (amount in yuan); true when the money went back. A refund
    // books the payable as the other amount under its mode.
    bool WxScanRefund(double amount);
    bool AliScanRefund(double amount);
    // The checkout stored the sale: the kept payment has served.
    void SaleStored();
    // At start: a kept payment whose sale was not stored comes back on screen (or is settled).
    void RestoreKeptPayment();
    // The scan payment or refund kept for the sale on screen (a copy of "scanpay.json"); the
    // checkout stores the sale under its number and never collects again.
    std::optional<KeptPayment> kept;
    // True, with the status text "本单已扫码收款，请结账完成", while a scan payment or refund is
    // kept for the sale on screen: scans, edits, suspend, recall and returns wait until the
    // checkout stores the sale under the kept number.
    bool refuseWhilePaymentKept();
    // Members at the counter (till/members/memberscreen.cpp).
    // The member dialog with this card number (looked up at once when `autoQuery` and a number
    // is given) and a WeChat card to bind; modal. Afterwards the focus goes where the dialog says.
    void ShowCardInput(const QString& cardNo, const QString& bandWxCard, bool autoQuery);
    // Drops the member: clears the member edits and state; the lines are re-priced as for no member.
    void CleanCardEdt();
    // A bare member row for the card (and WeChat card), reported to the cloud; false when the
    // insert failed (the error was shown).
    bool AddMember(const QString& cardId, const QString& wxCardId);
    // A WeChat member row with its nickname and head picture; false when the insert failed.
    // A cloud answer the cashier's work waits for (the voucher check, the quick-entry code
    // search): the checkout waits for it too; Esc gives it up.
    QPointer<cloud::CloudTask> counterWait;
    bool AddWxMember(const QString& cardId, const QString& openId, const QString& nickName, const QString& headPic);
    // Fetches the head picture at `url` on a worker and stores it with the member when it comes.
    void fetchHeadPicture(const QString& cardId, const QString& url);
    // The WeChat member-card QR for the receipt: the picture file and its caption as fetched for
    // the sale's member; false and both empty when there is none (not fetched, or not answered yet).
    bool GetWxCardQrCode(QString& picture, QString& caption);
    // Fetches that QR on a worker when the sale's member is offered the WeChat card (online, the
    // service "打印微信会员卡" on), so the checkout prints it without waiting for the cloud.
    void fetchWxCardQrCode();
    // Attaches the member with the discount `disrate`: member edits and state, birthday, and the
    // sale re-priced.
    void attachMember(const MemberCard& member, int disrate);
    // Prints the member's data file on the receipt printer (unless printing is off).
    void printMemberInfo(const QString& path);
    // Leaving the member edit (or Enter in it).
    // `left`: the focus already moved away from the edit (a click or Tab), not Enter.
    void cardNoEditExit(bool left = false);
    // A card without a local row: bound or added as a WeChat card, else offered for sign-up.
    void unknownMemberCard(const QString& card, bool wxCard);
    // Suspended sales (till/suspend/suspendscreen.cpp).
    // F11: after the question "是否进行挂单操作？" the sale in progress is put aside.
    void SuspendKey();
    // Stores the sale as a suspended sale and resets the screen; false, with the sale still on
    // screen, when it could not be stored (the reason was shown).
    bool SuspendOrder();
    // F12: the recall window; refused while a sale is in progress.
    void ShowGuadan();
    // Takes a suspended sale up again: member (read again by its card), salesperson and lines.
    // False, with the screen unchanged, when a sale is in progress or the lines cannot be read.
    bool recallSuspended(const suspend::SuspendedSale& sale);

    // The cloud link (till/cloud/onlinescreen.cpp).
    QToolButton* ifonlinestatus = nullptr;   // "未联网", then "已联网"
    QLabel* topImage = nullptr;              // the shop's ranking, 32 x 32 at the top right
    QList<QPixmap> topImageList;             // ranking pictures, 0 the best
    QTimer* Timer5 = nullptr;                // the ranking again every 30 minutes
    push::PushClient* WSClient = nullptr;    // the push channel while online with a shop id
    // The online check succeeded: status, ranking, push channel and the batch upload.
    void GetOnlineMsg();
    void GetShopRank();
    void ShowShopRank(const QString& text);
    void QueryAdverts();
    // Once, 5 s after start: adverts, the first-run key help and the daily information.
    void Timer3Timer();
    // The daily information may come by itself: the sale screen is shown and active, its list and
    // goods input are empty, no dialog is open and the till is not ending.
    bool idleForDailyInfo() const;
    // A text frame from the push channel: checked, then queued for its action.
    void WSClientMessage(const QString& text);
    void PcWxMember(const push::WxMember& member);
    void AppAddGoods(const push::NewGoods& goods);
    void AppCheckGoods(const QList<push::StockRow>& rows);
    void AppCartGoods(const QList<push::CartRow>& rows);
    // Push actions wait while a checkout runs, a modal window other than the daily information is
    // open or a payment is kept.
    bool pushActionsWait() const;
    // Runs the queued push actions in arrival order while nothing makes them wait.
    void runPushActions();
    // SMS at the till (till/sms/smsscreen.cpp).
    // Sends the messages (number, text) through the kit on a worker, logging in on demand with
    // the account of `dx`; `done` gets, on the user-interface thread and only while `owner`
    // exists, whether the kit was logged in and the result text of each message sent. `busy`
    // shows the busy cursor meanwhile.
    void sendMsgs(QObject* owner, const QList<std::pair<QString, QString>>& messages,
                  std::function<void(bool loggedIn, const QStringList& results)> done, QWidget* busy = nullptr);
    // One message; `done` gets its result text (empty: nothing sent).
    void sendMsg(const QString& mobile, const QString& Msg, std::function<void(const QString&)> done = {});
    // The SMS mode decision while `newsms` is undecided.
    void CheckSmsBalance();
    // Logs the kit out when this run logged it in.
    void smsAtExit();
    // Daily information and statistics (till/stats/statsscreen.cpp).
    TbirthRemindForm* birthRemindForm = nullptr;
    QAction* helpAction = nullptr;
    QAction* birthAction = nullptr;
    QAction* queryAction = nullptr;
    QAction* tongjiAction = nullptr;
    // Creates the daily information window and the function menu's entries.
    void setupStats();
    // F2, the menu and Timer3: the daily information window, modal.
    void ShowBirthRemind();
    // F4 (`fromKey`), the menu and "统计": the view password when the shop wants it, then the
    // day statistics.
    void ShowTongji(bool fromKey);

signals:
    void wentOnline();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TDM& m_dm;
    bool m_cardExitRunning = false;   // Enter in the member edit is leaving it right now
    QString m_wxQrPicture, m_wxQrCaption;   // the fetched member-card QR, empty when none
    int m_wxQrFetch = 0;                     // the fetch whose answer counts
    void buildUi();
    void writeWindowPlacement();
    void startOnlineCheck();
    void setupSaleHandling();
    SaleContext saleContext();
    void showResult(const SaleResult& result);
    void showPickGrid(const GoodsSearch& search);
    void setupMemberHandling();
    bool memberEditEvent(QObject* watched, QEvent* event);
    void memberRecount();
    // The lines of a recalled sale into the sale list, recomputed (for no member when its member
    // could not come back).
    void qudan(const SaleList& lines, bool memberDropped);
    void selectLine(int index);
    // A line left the sale: the stock message of its goods no longer applies.
    void lineRemoved(const QString& goodsId);

    // Tender fields and checkout (till/checkout/checkoutscreen.cpp).
    void setupTender();
    bool tenderKeyPress(QObject* watched, QKeyEvent* event);
    void tenderFocusEvent(QObject* watched, QEvent* event);
    bool m_cashEnteredOnActivation = false;   // focusCashField while a dialog was in front
    void receivemoneyEditEnter();
    void kafuEditEnter();
    void yinlianEditEnter();
    void yinlianEditEntered();
    void kafuEditLeft();
    void yhqEdtEnter();
    void voucherAnswered(const QString& payableText, const QString& reply);
    // A wait of counterWait is out: the checkout waits for it (the status bar says so).
    bool waitingForCloud();
    bool m_checkingOut = false;
    // The order number a scan request of the sale on screen went out under: every retry of the
    // sale uses it until the sale is stored or abandoned.
    QString m_saleOrderNo;

    // Scan payments (till/payments/payscreen.cpp).
    bool scanPay(const QString& caption);
    bool settleScanPay(const QString& caption, const ScanReply& reply, bool pollAtOnce);
    bool markPaid(const QString& caption);
    bool scanRefund(const QString& caption, double amount);
    bool settleRefund(const QString& caption, RefundReply reply);
    bool keepPayment(const KeptPayment& record);
    void updateKept();
    void dropKept();
    KeptSale keptSale() const;
    void showKeptSale(const KeptSale& sale);

    // The cloud link (till/cloud/onlinescreen.cpp).
    void setupOnline();
    void closeOnline();
    // The sale screen closes for good: its timers stop, the cloud link closes and nothing of it
    // opens a window any more.
    void endWork();
    bool m_ended = false;
    QList<push::Frame> m_pushQueue;
    bool m_pushRunning = false;
    QTimer* m_pushRetry = nullptr;
    bool m_timer3Done = false;
    bool m_advertsAsked = false;
    std::shared_ptr<std::atomic<bool>> m_closing;

    QString m_listTotal;   // sum of the lines at their applied prices
    QString m_statusGoods; // goods id whose stock message status panel 1 shows
    std::unique_ptr<TinputPriceForm> m_priceForm;
};

}  // namespace tl::till
