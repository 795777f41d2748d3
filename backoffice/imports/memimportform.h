// "批量录入" (`TmemimportForm`): the member import dialog of the member-entry page. Beside the
// shared import dialog's mapping it asks the cards' "有效日期:"; the member records go to the cloud
// only after the commit.
#pragma once

#include "backoffice/imports/memberimport.h"
#include "backoffice/imports/sheetimportdialog.h"

#include <array>

class QDateEdit;

namespace tl::bo::imports {

class TmemimportForm : public SheetImportDialog {
    Q_OBJECT
public:
    TmemimportForm(db::Connection& conn, std::function<bool()> isOnline, std::function<QString()> shopId,
                   QWidget* parent = nullptr);

    QDateEdit* enddate;        // "有效日期:"
    std::array<QCheckBox*, MemberFieldCount> fieldChk;
    std::array<QComboBox*, MemberFieldCount> fieldCbx;   // mid, mname, mtel, maddr, mmail, mdis, mtype, mremark, mjifen
    QPushButton* intestBtn;    // "导入1条测试"
    QPushButton* batchInBtn;   // "全部导入"

    void bsSkinButton1Click() { chooseFile(); }
    void intestBtnClick() { runTestClicked(); }
    void batchInBtnClick() { runImportClicked(); }

protected:
    QString mappingGap() const override;
    ImportRun runTest(db::Connection& conn, const QList<QStringList>& sheet, const ImportCallbacks& cb) override;
    ImportJob importJob() const override;
    void testPassed() override;

private:
    MemberImportOptions options() const;

    std::function<bool()> m_isOnline;
    std::function<QString()> m_shopId;
};

}  // namespace tl::bo::imports
