// The dialog `TFrmWxYouhuiQ` "微信优惠券": creates WeChat vouchers in the cloud and pages through the
// shop's vouchers there, 100 a page; a row's QR code is shown when it is clicked. Every request
// runs on a worker (tl::cloud::RunTask); offline or without a shop id the buttons do nothing.
#pragma once

#include "common/jsonbody.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace tl::cloud { class CloudTask; }
namespace tl::ui { class QrPaintBox; }

namespace tl::cloudpages {

inline constexpr const char* kVoucherAddPath = "/wx/voucher/batch_add_voucher";
inline constexpr const char* kVoucherListPath = "/wx/voucher/query_voucher_list";
inline constexpr const char* kVoucherDetailPath = "/wx/voucher/query_voucher_detail";

struct VoucherRow {
    QString code, money, type, status, qrcode;
};

struct VoucherPage {
    bool ok = false;        // the reply said "true"
    int totalPage = 0;      // 0 when not a whole number
    int totalNumber = 0;
    QString totalPageText;  // as the cloud wrote it, for the page label
    QList<VoucherRow> rows;
};

// The count typed as a whole number; 0 when it is not one.
int VoucherCount(const QString& text);
// The bodies, keys in the cloud's order.
JsonBody VoucherAddBody(const QString& shopId, int number, const QString& faceValue, double minimumSpend);
JsonBody VoucherListBody(const QString& shopId, int page);
JsonBody VoucherDetailBody(const QString& shopId, const QString& code);
// A list reply read.
VoucherPage ParseVoucherPage(const QString& reply);

class TFrmWxYouhuiQ : public QDialog {
    Q_OBJECT
public:
    TFrmWxYouhuiQ(const QString& appPath, bool isOnline, const QString& shopId, QWidget* parent = nullptr);

    void addBtnClick();
    void SearchBtnClick();
    void nextpageBtnClick();
    void prevpageBtnClick();
    void ListViewClick();

    QLineEdit* countEdit;
    QComboBox* typeCbx;
    QLineEdit* useEdit;
    QPushButton* addBtn;
    ui::QrPaintBox* psBarcode1;
    QLabel* pageLabel;
    QPushButton* prevpageBtn;
    QPushButton* nextpageBtn;
    QLineEdit* codeEdit;
    QPushButton* SearchBtn;
    QTreeWidget* ListView;

    int page() const { return m_page; }
    int totalNumber() const { return m_totalNumber; }
    int totalPage() const { return m_totalPage; }

    QPointer<cloud::CloudTask> addTask;
    QPointer<cloud::CloudTask> listTask;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool usable() const { return m_isOnline && !m_shopId.isEmpty(); }
    // Asks for a page; on success it becomes the current page and is shown, then `after` runs.
    void requestPage(int page, const std::function<void()>& after);
    void fillPage(int page, const VoucherPage& reply);
    void pagingStates();

    bool m_isOnline;
    QString m_shopId;
    int m_page = 0;
    int m_totalNumber = 0;
    int m_totalPage = 0;
};

}  // namespace tl::cloudpages
