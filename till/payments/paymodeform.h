// The pay-mode dialog: the cashier picks how the "other" amount is paid (arrow keys and Enter,
// Esc cancels). The caller writes the chosen mode into the sale screen.
#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;
class QStatusBar;

namespace tl::till {

class TFrmPayMode : public QDialog {
    Q_OBJECT
public:
    // The entries in this order, each only when offered: "微信支付", "支付宝支付", "银联支付"
    // (always), "微信转账", "支付宝转账".
    explicit TFrmPayMode(const QStringList& modes, QWidget* parent = nullptr);

    // The modes of the services that are on.
    static QStringList offeredModes();

    QListWidget* ListView1 = nullptr;
    QPushButton* okBtn = nullptr;
    QPushButton* cancelBtn = nullptr;
    QStatusBar* StatusBar1 = nullptr;

    // "确定" with an entry selected; a list left without a selection counts as cancelled.
    bool confirmed() const { return m_confirmed; }
    QString selectedMode() const { return m_mode; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void confirm();
    bool m_confirmed = false;
    QString m_mode;
};

}  // namespace tl::till
