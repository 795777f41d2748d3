// The page "系统设置": seven tabs of shop-wide settings and the database maintenance. The saves
// and the maintenance are plain functions (settingsdata.h, maintenance.h); this page binds them
// to its controls. Backup, restore and initialisation run on a worker while the page is busy.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTabWidget;

namespace tl::store { class TDM; class DatabaseReplacement; }
namespace tl::ui { class FooterGrid; }

namespace tl::bo {

class TmemberCardQr;
struct WeChatContext;
class TwxSettingsTab;

struct SettingsContext {
    store::TDM* dm = nullptr;
    std::function<QString()> currentUser;
    // The program-wide state read again after the file was replaced or emptied.
    std::function<void()> reloadProgramValues;
    // Closes the program's other connections on "dat.db" (workers) before a restore.
    std::function<void()> closeOtherConnections;
    // Enter moves the focus on in these edits.
    std::function<void(QWidget*)> bindEnter;
    // Opens an address in the browser.
    std::function<void(const QString&)> openPage;
    // The cloud state of the WeChat tab and the member-card QR code.
    std::function<bool()> isOnline;
    std::function<QString()> shopId;
    // Opens the vouchers dialog ("设置优惠券").
    std::function<void(QWidget* page)> openVouchers;
};

class TsettingSheet : public QWidget {
    Q_OBJECT
public:
    explicit TsettingSheet(const SettingsContext& context, QWidget* parent = nullptr);
    ~TsettingSheet() override;

    void settingSheetShow();
    // The page was shown: the notice QR code, the bound accounts and the member-card QR code are
    // asked for (online), not again after each save.
    void weChatShow();

    // Handlers, named as the buttons of the page are known.
    void bsSkinButton3Click();       // basic "保 存"
    void bsSkinButton5Click();       // advanced "保 存"
    void bakupeveryCbxCloseUp();
    void runchkClick();
    void viewneedpswChkClick();
    void bsSkinSpeedButton10Click(); // "保存设置" of the steps
    void bsSkinButton2Click();       // scale "保 存"
    void bsSkinSpeedButton5Click();  // "手工备份数据库"
    void bsSkinSpeedButton6Click();  // "从备份中恢复数据库"
    void bsSkinSpeedButton4Click();  // "数据初始化"
    void bsSkinSpeedButton7Click();  // "开始数据初始化"
    void bsSkinSpeedButton8Click();  // "小票打印测试"
    void bsSkinButton6Click();       // "申请开通微信支付" / "申请开通支付宝支付"
    void openPrintFileClick();       // "打开打印文件"

    // True while a backup, restore or initialisation runs.
    bool busy() const { return m_busy; }

    QTabWidget* tabs = nullptr;
    // 基本设置
    QLineEdit* shopNameEdit = nullptr;
    QLineEdit* printTitleEdit = nullptr;
    QLineEdit* welcomeEdit = nullptr;
    QLineEdit* telEdit = nullptr;
    QPlainTextEdit* usertxt = nullptr;
    QPushButton* bsSkinButton3 = nullptr;
    TmemberCardQr* memberCardQr = nullptr;
    // 高级设置
    QComboBox* bakupeveryCbx = nullptr;
    QLineEdit* addRateEdit = nullptr;
    QCheckBox* zeromsgChk = nullptr;
    QLineEdit* lowWarningEdit = nullptr;
    QCheckBox* runchk = nullptr;
    QCheckBox* viewneedpswChk = nullptr;
    QLineEdit* ViewpswEdit = nullptr;
    QLabel* viewpswHint = nullptr;
    QLineEdit* currencyEdit = nullptr;
    QSpinBox* discountSpin = nullptr;
    QPushButton* bsSkinButton5 = nullptr;
    QList<QCheckBox*> serviceChecks;   // the cloud service switches of the page
    QPushButton* couponSetBtn = nullptr;
    // 微信设置
    TwxSettingsTab* wxTab = nullptr;
    // 支付设置
    QPushButton* wxPayApplyBtn = nullptr;
    QPushButton* aliPayApplyBtn = nullptr;
    // 会员卡设置
    ui::FooterGrid* mtypeGrid = nullptr;
    QCheckBox* discountPolicyChk = nullptr;
    QList<QLineEdit*> disEdits;
    QList<QLineEdit*> disrates;
    QPushButton* bsSkinSpeedButton10 = nullptr;
    // 其他设置
    QComboBox* dianzichengCbx = nullptr;
    QLineEdit* biaozhiEdit = nullptr;
    QSpinBox* shangpinSpin1 = nullptr;
    QSpinBox* shangpinSpin2 = nullptr;
    QSpinBox* zhengshuSpin1 = nullptr;
    QSpinBox* zhengshuSpin2 = nullptr;
    QSpinBox* xiaoshuSpin1 = nullptr;
    QSpinBox* xiaoshuSpin2 = nullptr;
    QPushButton* bsSkinButton2 = nullptr;
    ui::FooterGrid* classGrid = nullptr;
    // 功能选项
    QWidget* functionPage = nullptr;
    QPushButton* bsSkinSpeedButton5 = nullptr;
    QPushButton* bsSkinSpeedButton6 = nullptr;
    QPushButton* bsSkinSpeedButton4 = nullptr;
    QPushButton* bsSkinSpeedButton8 = nullptr;
    QPushButton* openPrintFileBtn = nullptr;
    QGroupBox* initGroup = nullptr;
    QList<QCheckBox*> initChecks;
    QPushButton* bsSkinSpeedButton7 = nullptr;

signals:
    // A backup, restore or initialisation has ended (tests wait for it).
    void maintenanceDone();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SettingsContext m_ctx;
    QStandardItemModel* m_mtypeModel = nullptr;
    QStandardItemModel* m_classModel = nullptr;
    std::shared_ptr<store::DatabaseReplacement> m_replacement;
    bool m_busy = false;
    bool m_loading = false;

    QString appPath() const;
    QByteArray key() const;
    void build();
    QWidget* buildBasic();
    QWidget* buildAdvanced();
    QWidget* buildWeChat();
    WeChatContext weChatContext() const;
    QWidget* buildPay();
    QCheckBox* serviceCheck(const QString& sername);
    QWidget* buildMember();
    QWidget* buildOther();
    QWidget* buildFunctions();
    void loadFields();
    void loadSteps();
    void loadGrids();
    void gridEdited(QStandardItemModel* model, const QString& table, const QString& key, const QStringList& fields,
                    int row, int column);
    void gridAdd(QStandardItemModel* model, const QString& table, const QString& insertSql);
    void gridDelete(ui::FooterGrid* grid, QStandardItemModel* model, const QString& table, const QString& key);
    void setBusy(bool busy);
    void afterFileChange();
};

}  // namespace tl::bo
