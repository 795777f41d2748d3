// Codes the till does not know: the cloud's shared barcode library is asked for a name and the
// cashier can create the goods on the spot in the quick entry window; the new goods are stored,
// uploaded to the cloud and added to the sale.
#pragma once

#include "common/jsonbody.h"

#include <QDialog>
#include <QString>
#include <QtGlobal>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tl::till {

class TDM;
class TmainForm;

// The name the cloud's barcode library gives the code; nothing when offline, when the request
// fails or when the library does not know it (the reply lacks "true" or a name).
std::optional<QString> SearchCodeLibrary(const QString& code);
// The same without the online test, for a worker thread (no program-wide state read).
std::optional<QString> SearchCodeLibraryOnline(const QString& code);

// The values of a quick entry.
struct QuickGoods {
    QString barcode;
    QString name;
    double price = 0;
    double price2 = 0;
    QString amount;       // the stock as typed; 0 when not a number
    QString className;
    bool ifdis = true;
    bool ifaddup = true;
};

// Inserts the goods row (visible, dated now, short name from the name's pinyin initials) and
// returns its id. Throws db::DbError.
qint64 InsertQuickGoods(TDM& dm, const QuickGoods& goods);

// The upload body of a stored goods row: shopid, fendian "0", goods_id, then the row's values as
// text in the cloud's order. Throws db::DbError; empty when the row is gone.
JsonBody QuickGoodsBody(TDM& dm, const QString& shopId, qint64 goodsId);

// The unknown-code path of the goods input: a code the library knows opens the quick entry with
// its name; otherwise the cashier is asked whether to enter the goods now.
void UnknownCode(TmainForm& owner, const QString& code);

// Opens the quick entry modally with the code and name filled in.
void ShowQuickAddGoods(TmainForm& owner, const QString& code, const QString& name);

class TaddgoodsForm : public QDialog {
    Q_OBJECT
public:
    TaddgoodsForm(TmainForm& owner);
    ~TaddgoodsForm() override;

    QLineEdit* barcodeEdit = nullptr;    // "商品条码："
    QLineEdit* nameEdit = nullptr;       // "商品名称："
    QLineEdit* priceEdit = nullptr;      // "零售价："
    QLineEdit* price2Edit = nullptr;     // "会员价："
    QLineEdit* amountEdit = nullptr;     // "库存："
    QComboBox* classBox = nullptr;       // "类别："
    QCheckBox* ifdisCheck = nullptr;     // "允许打折"
    QCheckBox* ifaddupCheck = nullptr;   // "允许积分"
    QPushButton* addBtn = nullptr;       // "添 加"
    QLabel* statusLabel = nullptr;

    // "添 加": stores the goods, uploads them when online, adds them to the sale and closes.
    void addBtnClick();
    // The id of the goods stored by "添 加" (0 before).
    qint64 newGoodsId() const { return m_newId; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TmainForm& m_owner;
    qint64 m_newId = 0;
    void leaving(QWidget* w);
};

}  // namespace tl::till
