// The two label dialogs: "条码打印" (TbarcodeForm) prints sheets of labels on an ordinary
// printer through the print preview and keeps the queue; the wizard "标签打印" (TFrmBarcodePrt)
// prints one label a page on a label printer and then removes the printed rows from the queue.
#pragma once

#include "store/db.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace tl::ui { class FooterGrid; }
namespace tl::db { class RowsModel; }

namespace tl::labels {

class TbarcodeForm : public QDialog {
    Q_OBJECT
public:
    TbarcodeForm(db::Connection& conn, const QString& currencySign, QWidget* parent = nullptr);

    ui::FooterGrid* barcodeGrid;
    db::RowsModel* barcodeModel;
    QLineEdit* codeEdit;    // 条码：
    QLineEdit* nameEdit;    // 名称：
    QLineEdit* priceEdit;   // 价格：
    QLineEdit* countEdit;   // 增加条数：
    QPushButton* addBtn;    // 增加待打印条码
    QPushButton* delBtn;    // 删除选中
    QPushButton* clearBtn;  // 清空表格
    QRadioButton* layout1Rbtn;
    QRadioButton* layout2Rbtn;
    QRadioButton* layout3Rbtn;
    QPushButton* previewBtn; // 打印预览

    void FormShow();
    void addBtnClick();
    void delBtnClick();
    void clearBtnClick();
    void previewBtnClick();
    // The sheet layout chosen by the radio buttons (1, 2 or 3).
    int layoutNumber() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    db::Connection& m_conn;
    QString m_sign;
    void reopen();
};

class TFrmBarcodePrt : public QDialog {
    Q_OBJECT
public:
    TFrmBarcodePrt(db::Connection& conn, const QString& currencySign, QWidget* parent = nullptr);
    ~TFrmBarcodePrt() override;

    QStackedWidget* steps;
    // Step 1 "标签设计"
    QLineEdit* widthEdit;    // 宽度/mm：
    QLineEdit* heightEdit;   // 高度/mm：
    QFrame* previewFrame;    // the sample label, 3 pixels per millimetre
    QLabel* previewLbl;
    QPushButton* nextBtn;    // 下一步
    // Step 2 "标签内容设置"
    ui::FooterGrid* barcodeGrid;
    db::RowsModel* barcodeModel;
    QPushButton* delBtn;     // 删除选中
    QPushButton* clearBtn;   // 清空表格
    QLineEdit* codeEdit;     // 条码：
    QLineEdit* priceEdit;    // 价格：
    QLineEdit* nameEdit;     // 名称：
    QLineEdit* countEdit;    // 增加条数：
    QPushButton* addBtn;     // 增加待打印条码
    QComboBox* printerCbx;   // 选择打印机：
    QPushButton* printBtn;   // 打印

    void resizePreview();
    void nextBtnClick();
    void delBtnClick();
    void clearBtnClick();
    void addBtnClick();
    void printBtnClick();
    double labelWidth() const;
    double labelHeight() const;

private:
    db::Connection& m_conn;
    QString m_sign;
    void reopen();
};

}  // namespace tl::labels
