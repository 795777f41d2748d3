// The pages "系统用户" (sellerSheet) and "销售导购" (SalesSheet).
#pragma once

#include "store/db.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;

namespace tl::ui { class FooterGrid; }

namespace tl::bo {

class TsellerSheet : public QWidget {
    Q_OBJECT
public:
    // `bindEnter` makes Enter move the focus on in an editor; `refreshUsers` re-reads the data
    // module's standing user table after a change.
    TsellerSheet(db::Connection& conn, std::function<void(QWidget*)> bindEnter, std::function<void()> refreshUsers,
                 QWidget* parent = nullptr);

    void sellerSheetShow();
    void gridCellClick(int row);
    void addClick();
    void saveClick();
    void deleteClick();

    QLabel* sellerLbl = nullptr;
    QLineEdit* sellerEdit = nullptr;
    QLineEdit* passEdit = nullptr;
    QLineEdit* pass2Edit = nullptr;
    QComboBox* adminCbx = nullptr;
    QPushButton* addBtn = nullptr;
    QPushButton* saveBtn = nullptr;
    QPushButton* deleteBtn = nullptr;
    ui::FooterGrid* DBGridEh3 = nullptr;

private:
    db::Connection& m_conn;
    std::function<void()> m_refresh;
    QStandardItemModel* m_model = nullptr;
    qint64 m_rowid = -1;   // the row being edited; -1 while adding
    void load(qint64 selectRowid);
};

class TSalesSheet : public QWidget {
    Q_OBJECT
public:
    TSalesSheet(db::Connection& conn, std::function<QString()> currencySign, std::function<void(QWidget*)> bindEnter,
                QWidget* parent = nullptr);

    void SalesSheetShow();
    void gridCellClick(int row);
    void addClick();
    void saveClick();
    void deleteClick();
    // Reads the rows and this period's sales again.
    void load(qint64 selectSalesId = -1);

    QLabel* salesLbl = nullptr;
    QLineEdit* salesNoEdit = nullptr;
    QLineEdit* SalesNameEdit = nullptr;
    QDateEdit* salesMonth_from = nullptr;
    QDateEdit* salesMonth_to = nullptr;
    QPushButton* addBtn = nullptr;
    QPushButton* saveBtn = nullptr;
    QPushButton* deleteBtn = nullptr;
    QPushButton* reportBtn = nullptr;   // "查看销售记录"
    // Shows the printed sales record of a salesperson for a range (the button waits meanwhile);
    // the button stays disabled while it is not set.
    std::function<void(QPushButton* button, qint64 salesId, const QDate& from, const QDate& to)> salesReport;
    void reportBtnClick();
    ui::FooterGrid* DBGridEh6 = nullptr;

private:
    db::Connection& m_conn;
    std::function<QString()> m_sign;
    QStandardItemModel* m_model = nullptr;
    qint64 m_salesId = -1;
};

}  // namespace tl::bo
