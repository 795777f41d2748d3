// The salesperson of a sale (F5 on the sale screen): the cashier names the shop assistant who
// served the customer, by staff number or by name. The checkout credits the sale to that person.
#pragma once

#include <QDialog>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace tl::till {

class TDM;
class TmainForm;

struct SalesPerson {
    int id = -1;
    QString no;
    QString name;
};

// A row of `sales` by staff number, else by name; the text is used trimmed. Nothing for an empty
// text or when neither matches. Throws db::DbError.
std::optional<SalesPerson> findSalesPerson(TDM& dm, const QString& text);

class TsalesForm : public QDialog {
    Q_OBJECT
public:
    TsalesForm(TDM& dm, TmainForm& owner);
    ~TsalesForm() override;

    QComboBox* ComboBox1 = nullptr;   // "销售人员代码/姓名：", lists every name
    QLabel* Label2 = nullptr;         // "销售人员姓名：" and the name found
    QPushButton* Button1 = nullptr;   // "确认"

    bool query = false;               // the last look-up found someone
    SalesPerson found;

    // Enter in the drop-down: looks the text up.
    void ComboBox1Enter();

    // Esc, "确认" and the window's close all end here: the sale gets the person found, or none.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDM& m_dm;
    TmainForm& m_owner;
    bool m_applied = false;

    void FormClose();
};

}  // namespace tl::till
