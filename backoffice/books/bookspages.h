// The back office's pages "财务支出" (`financesheet`, expenses) and "记账管理" (`jizhangsheet`,
// receivables) with their edit dialogs `TFrmFinanceEdt` and `TFrmJizhang`.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

#include <functional>

namespace tl::db { class Connection; class RowsModel; }
namespace tl::ui { class FooterGrid; }

namespace tl::books {

// Shared by the four classes below; each copies it into m_ctx. The defaults give a usable context
// even when a caller sets only conn: the sign "￥", an empty user name and the system date.
struct BooksContext {
    db::Connection* conn = nullptr;
    std::function<QString()> currencySign = [] { return QStringLiteral("￥"); };
    std::function<QString()> currentUser = [] { return QString(); };
    // The default reads the clock on each call, so two calls across midnight can give different
    // dates; a caller may supply a fixed date instead.
    std::function<QDate()> today = [] { return QDate::currentDate(); };
};

// The row a dialog edits (from the page's grid).
struct ExpenseRow {
    // 0 for a row not yet loaded; the dialogs carry the key being edited as text in Finance_Id or
    // JiZhang_ID.
    qint64 eid = 0;
    QString name, payfrom, handler, remark;
    double pay = 0;
};

// Edits one expense: the fields mirror ExpenseRow, with fromedt a choice list for payfrom.
class TFrmFinanceEdt : public QDialog {
    Q_OBJECT
public:
    TFrmFinanceEdt(const BooksContext& context, QWidget* parent = nullptr);

    QString Finance_Id;   // the `eid` edited; empty for a new expense
    ExpenseRow row;       // its values when Finance_Id is set

    QLineEdit* nameEdt;
    QLineEdit* moneyEdt;
    QLineEdit* userEdt;
    QComboBox* fromedt;
    QPlainTextEdit* remarkEdt;
    QPushButton* saveBtn;

    void saveBtnClick();

protected:
    // Overridden so the dialog can react each time it is shown, not only once at construction.
    void showEvent(QShowEvent* event) override;

private:
    // Held by value, so the caller's context object need not outlive the dialog.
    BooksContext m_ctx;
};

class TfinanceSheet : public QWidget {
    Q_OBJECT
public:
    explicit TfinanceSheet(const BooksContext& context, QWidget* parent = nullptr);

    QDateEdit* financeFromDate;
    QDateEdit* financeToDate;
    QPushButton* queryBtn;
    QPushButton* addBtn;
    QPushButton* deleteBtn;
    QPushButton* editBtn;
    ui::FooterGrid* financeGrid;

    // Page shown: this month up to today, then "查询".
    void financesheetShow();
    void queryBtnClick();
    void addBtnClick();
    void deleteBtnClick();
    void editBtnClick();

private:
    BooksContext m_ctx;
    // A pointer owned by the page, separate from the grid widget that displays rows.
    db::RowsModel* m_model;
    void showTotal();
    void editRow(int row);
};

class TFrmJizhang : public QDialog {
    Q_OBJECT
public:
    TFrmJizhang(const BooksContext& context, QWidget* parent = nullptr);

    QString JiZhang_ID;
    // Defaults: money 0 and not received, for an entry that has no stored values yet.
    struct Row {
        QString name, tel, detail, remark;
        double money = 0;
        bool received = false;
    } row;

    QLineEdit* nameEdt;
    QLineEdit* telEdt;
    QLineEdit* moneyEdt;
    QPlainTextEdit* detailEdt;
    QCheckBox* statusChk;
    QLineEdit* remarkEdt;
    QPushButton* saveBtn;

    void saveBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    BooksContext m_ctx;
};

// Same buttons as the expense page, but the rows are split over two tabbed grids, each with its
// own model.
class TjizhangSheet : public QWidget {
    Q_OBJECT
public:
    explicit TjizhangSheet(const BooksContext& context, QWidget* parent = nullptr);

    QDateEdit* jizhangFromDate;
    QDateEdit* jizhangToDate;
    QPushButton* queryBtn;
    QPushButton* addBtn;
    QPushButton* deleteBtn;
    QPushButton* editBtn;
    QTabWidget* jzPageContrl;
    ui::FooterGrid* jzGrid1;   // 未收款项
    ui::FooterGrid* jzGrid2;   // 已收款项

    void jizhangsheetShow();
    void queryBtnClick();
    void addBtnClick();
    void deleteBtnClick();
    void editBtnClick();
    ui::FooterGrid* currentGrid() const;

private:
    BooksContext m_ctx;
    db::RowsModel* m_open;
    db::RowsModel* m_received;
    // One routine serves both tabs: the grid, the model behind it and a status value are passed
    // in, so jzGrid1 with m_open and jzGrid2 with m_received can share it.
    void fill(ui::FooterGrid* grid, db::RowsModel* model, int status);
    void editRow(int row);
};

}  // namespace tl::books
