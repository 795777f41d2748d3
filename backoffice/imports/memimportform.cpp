/*
 * Builds the member import dialog on top of the shared sheet-import dialog. The constructor gives
 * the base's tick boxes, column lists and buttons fixed names, adds the validity date, and
 * restores the column choices last saved in import.ini. options() gathers the widgets' state by
 * field index, and both the one-row test and the full-import job hand it to importMembers. A
 * passed test saves the choices back.
 */
#include "backoffice/imports/memimportform.h"

#include "common/inifile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tl::bo::imports {

namespace {

const QString kMemberOptSection = QStringLiteral("opt");

// Order matters: mapping row i becomes field i, which options() reads and the ini keys name
// through MemberField(i).
std::vector<SheetImportDialog::MappingRow> memberRows()
{
    return {{"会员卡号 对应表格第       列", "mid", true, 10, false},   // the card number is always used
            {"会员姓名 对应表格第       列", "mname", true, 10, true},
            {"会员电话 对应表格第       列", "mtel", true, 10, true},
            {"会员地址 对应表格第       列", "maddr", true, 10, true},
            {"会员邮箱 对应表格第       列", "mmail", true, 10, true},
            {"会员折扣 对应表格第       列", "mdis", true, 10, true},
            {"会员类型 对应表格第       列", "mtype", false, 10, true},
            {"备注信息 对应表格第       列", "mremark", false, 10, true},
            {"会员积分 对应表格第       列", "mjifen", false, 10, true}};
}

}  // namespace

TmemimportForm::TmemimportForm(db::Connection& conn, std::function<bool()> isOnline, std::function<QString()> shopId,
                               QWidget* parent)
    : SheetImportDialog(conn,
                        {QStringLiteral("批量录入"), QStringLiteral("会员导入数据测试成功"),
                         QStringLiteral("会员导入测试导入成功！"), QStringLiteral("会员批量导入操作完成！"),
                         QStringLiteral("导入会员")},
                        memberRows(), parent),
      m_isOnline(std::move(isOnline)), m_shopId(std::move(shopId))
{
    resize(900, 620);
    // The base built one tick box and one list per mapping row; copying them into the arrays lets
    // options() index them by MemberField.
    std::copy(m_fieldChk.begin(), m_fieldChk.end(), fieldChk.begin());
    std::copy(m_fieldCbx.begin(), m_fieldCbx.end(), fieldCbx.begin());
    intestBtn = m_testBtn;
    intestBtn->setObjectName(QStringLiteral("intestBtn"));
    batchInBtn = m_importBtn;
    batchInBtn->setObjectName(QStringLiteral("batchInBtn"));

    // The default validity is 730 days after the day the dialog opens.
    enddate = new QDateEdit(QDate::currentDate().addDays(730), this);
    enddate->setObjectName(QStringLiteral("enddate"));
    enddate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    enddate->setCalendarPopup(true);
    m_topRow->addWidget(new QLabel(QStringLiteral("有效日期:"), this));
    m_topRow->addWidget(enddate);

    IniFile ini(m_appPath + QStringLiteral("import.ini"));
    // Restores each list's text from the "opt" section, empty when a key is absent, so the last
    // tested mapping comes back.
    for (int f = 0; f < MemberFieldCount; ++f)
        fieldCbx[f]->setEditText(ini.readString(kMemberOptSection, memberFieldKey(MemberField(f)), QString()));
}

MemberImportOptions TmemimportForm::options() const
{
    MemberImportOptions o;
    // The card field counts as used whatever its tick box says.
    for (int f = 0; f < MemberFieldCount; ++f)
        o.fields[f] = {f == Card || fieldChk[f]->isChecked(), fieldCbx[f]->currentText()};
    o.enddate = enddate->date();
    return o;
}

QString TmemimportForm::mappingGap() const { return checkMemberMapping(options()); }

ImportRun TmemimportForm::runTest(db::Connection& conn, const QList<QStringList>& sheet, const ImportCallbacks& cb)
{
    // The true flag marks this as the one-row test; the full job passes false.
    return importMembers(conn, sheet, options(), true, cb);
}

void TmemimportForm::testPassed()
{
    IniFile ini(m_appPath + QStringLiteral("import.ini"));
    // Trimmed texts are stored, so a list typed as " 3 " is restored as "3".
    for (int f = 0; f < MemberFieldCount; ++f)
        ini.writeString(kMemberOptSection, memberFieldKey(MemberField(f)), fieldCbx[f]->currentText().trimmed());
}

SheetImportDialog::ImportJob TmemimportForm::importJob() const
{
    // Both callbacks are read here on the user-interface thread; an unset one counts as offline
    // and as an empty shop id.
    const bool online = m_isOnline && m_isOnline();
    const QString shopId = m_shopId ? m_shopId() : QString();
    // The options are captured by value, so the worker never reads the widgets.
    return [o = options(), online, shopId](db::Connection& conn, const QList<QStringList>& rows,
                                           const ImportCallbacks& cb) -> ImportRun {
        const MemberImportRun r = importMembers(conn, rows, o, false, cb);
        // The cloud hears of the members only once they are stored.
        if (r.ok && shopId != QLatin1String("utf8"))
            postImportedMembers(conn, r.cards, online, shopId.trimmed());
        return r;
    };
}

}  // namespace tl::bo::imports
