// The scan-payment histories "微信支付管理" (`TFrmWebChatPay`) and "支付宝支付管理" (`TFrmAliPay`):
// the shop's scan-payment account in the cloud, the withdraw link, and the till's orders paid that
// way with both sums. The two dialogs are one class; a PayKind holds what differs between them.
//
// The orders are read a screen at a time (a busy shop has hundreds of thousands of them); the
// footers come from one aggregate over the same condition, in whole cents. The account is asked
// for on a worker; the dialog shows "￥xxx" until the answer arrives.
#pragma once

#include "common/jsonbody.h"
#include "store/tablemodel.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;

namespace tl::db { class Connection; }
namespace tl::cloud { class CloudTask; }
namespace tl::ui { class FooterGrid; }

namespace tl::payments {

inline constexpr const char* kBalanceQueryPath = "/wx/balance/query";

// What tells the WeChat Pay history from the Alipay one.
struct PayKind {
    QString caption;         // window caption
    QString column;          // amount column of orderlist
    QString gridTitle;       // grid title of that column
    QString historyTitle;    // caption of the history group
    QString withdrawCaption; // withdraw button
    QString totalLine;       // first amount line of the account text
    QString replyKey;        // key of that amount in the balance reply
};

const PayKind& WeChatPayKind();
const PayKind& AliPayKind();

// The yuan sign of these dialogs is fixed, whatever the shop's currency setting says.
inline const QString kYuan = QStringLiteral("￥");
// An amount the cloud has not told yet.
inline const QString kUnknownAmount = QStringLiteral("xxx");

struct AccountFigures {
    QString total = kUnknownAmount;     // paid this way
    QString receive = kUnknownAmount;   // withdrawn (both ways)
    QString balance = kUnknownAmount;   // left (both ways)
};

// The account label: shop id, shop name and the three amounts, one a line ("\r" between).
QString AccountText(const PayKind& kind, const QString& shopId, const QString& shopName, const AccountFigures& figures);

JsonBody BalanceQueryBody(const QString& shopId);

// The figures of a balance reply; false when the reply does not say "true" or lacks a figure.
bool ParseBalanceReply(const PayKind& kind, const QString& reply, AccountFigures* figures);

// The withdraw address: "/admin/" on the cloud's admin site; empty when no site is set.
QString WithdrawAddress();

// The condition on orderlist (alias t) of the orders paid this way.
QString PaidCondition(const PayKind& kind, const QString& alias = QString());

struct HistoryFooters {
    qint64 moneyCents = 0;   // sum of total_money
    qint64 paidCents = 0;    // sum of the amount column
};

// The sums of the listed orders, read in one statement; throws db::DbError. A text that is no
// number counts as 0.
HistoryFooters ReadHistoryFooters(db::Connection& conn, const PayKind& kind);

// Grid columns.
enum HistoryColumn { ColOrderId, ColCard, ColDate, ColMoney, ColPaid, ColSeller, ColSalesNo, ColCount };

// The orders paid this way with the salesperson's number, newest first; the order number, card
// and cashier titles sort when clicked, the others keep the order. Money cells are numbers (a
// text that is no number reads as 0), a null stays null.
class HistoryModel : public db::KeyedTableModel {
    Q_OBJECT
public:
    HistoryModel(db::Connection& conn, const PayKind& kind, QObject* parent = nullptr);

    static bool isSortable(int column);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // A read that fails keeps the rows and order shown and emits readFailed.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    void readFailed(const QString& reason);
};

struct PayHistoryContext {
    db::Connection* conn = nullptr;
    std::function<bool()> isOnline;
    std::function<QString()> shopId;
    std::function<QString()> shopName;
    std::function<void(const QString&)> openPage;
};

class TPayHistoryForm : public QDialog {
    Q_OBJECT
public:
    TPayHistoryForm(const PayKind& kind, const PayHistoryContext& ctx, QWidget* parent = nullptr);

    const PayKind& kind() const { return m_kind; }

    void FormCreate();
    // "刷新信息": asks the cloud for the account figures (online with a shop id only).
    void ReFreshBtnClick();
    // The withdraw button and the link: the admin site in the browser.
    void tixianBtnClick();
    // Reads the orders and the footers again.
    void openHistory();

    QLabel* infoLabel;
    QPushButton* ReFreshBtn;
    QPushButton* withdrawBtn;
    QLabel* linkLabel;
    ui::FooterGrid* DBGridEh1;
    HistoryModel* ZQuery1;

    QPointer<cloud::CloudTask> refreshTask;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showFigures(const AccountFigures& figures);
    void keepSortMark();

    PayKind m_kind;
    PayHistoryContext m_ctx;
};

class TFrmWebChatPay : public TPayHistoryForm {
    Q_OBJECT
public:
    explicit TFrmWebChatPay(const PayHistoryContext& ctx, QWidget* parent = nullptr)
        : TPayHistoryForm(WeChatPayKind(), ctx, parent)
    {
    }
    void bsSkinButton1Click() { tixianBtnClick(); }
};

class TFrmAliPay : public TPayHistoryForm {
    Q_OBJECT
public:
    explicit TFrmAliPay(const PayHistoryContext& ctx, QWidget* parent = nullptr) : TPayHistoryForm(AliPayKind(), ctx, parent) {}
};

}  // namespace tl::payments
