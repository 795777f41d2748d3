// "晒单": the shop owner writes a short boast about a sale; the cloud turns it into a web page,
// whose address the window shows as a QR code to scan with WeChat and share to WeChat Moments.
#pragma once

#include "common/cloudtask.h"
#include "common/jsonbody.h"

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tl::ui { class QrPaintBox; }

namespace tl::till {

// The memo's lines joined by "<br>" (a final line break adds no empty line).
QString ShareContent(const QString& memoText);

// The body of "/wx/share/set": the amount in the general number format.
JsonBody ShareBody(const QString& shopId, const QString& shopName, const QString& content, double price);

class TFrmShaiDan : public QDialog {
    Q_OBJECT
public:
    explicit TFrmShaiDan(QWidget* parent = nullptr);
    ~TFrmShaiDan() override;

    QLineEdit* moneyEdt = nullptr;         // 晒单金额
    QPlainTextEdit* contentEdt = nullptr;  // 晒单内容
    QPushButton* createBtn = nullptr;      // 生成页面
    ui::QrPaintBox* PaintBox1 = nullptr;   // the page's QR code, 180 x 180
    QLabel* hintLabel = nullptr;
    QImage QRCodeBitmap;                   // one pixel per module; null until a page was made

    // The amount field: shown as "0.00", read as money.
    void setMoney(double value);
    double money() const;

    // "生成页面": asks the cloud for the page when there is an amount, a text, the cloud and a
    // shop id; otherwise does nothing.
    void createBtnClick();
    // Shows the page's address as the QR code and the hint; an empty address changes nothing.
    void showShareCode(const QString& url);

private:
    QPointer<cloud::CloudTask> m_task;
};

}  // namespace tl::till
