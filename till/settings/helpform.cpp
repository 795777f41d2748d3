/*
 * Builds the key help dialog as a read-only two-column table of function and key, with a wrapped
 * tip underneath. Three rows take their key captions from "cash.ini" and add a fixed F-key
 * alternative; the dialog is sized so the whole table shows and is centred over its parent.
 */
#include "till/settings/helpform.h"

#include "common/inifile.h"
#include "common/windowflags.h"
#include "till/core/globals.h"
#include "till/settings/tillsettings.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tl::till {

ThelpForm::ThelpForm(QWidget* parent) : QDialog(parent, ui::dialogFlags())
{
    setWindowTitle(QStringLiteral("帮助"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // Each caption falls back to the matching default of a fresh TillSettings when the key is
    // missing from the file.
    const IniFile ini(iniPath(AppPath));
    const TillSettings def;
    const QString shuliang = ini.readString(kIniSection, QStringLiteral("shuliang"), def.shuliang);
    const QString dazhe = ini.readString(kIniSection, QStringLiteral("dazhe"), def.dazhe);
    const QString jifen = ini.readString(kIniSection, QStringLiteral("jifen"), def.jifen);

    const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("更改数量"), shuliang + QStringLiteral(" 或F7")},
        {QStringLiteral("整单折扣"), dazhe + QStringLiteral(" 或F6")},
        {QStringLiteral("会员积分"), jifen + QStringLiteral(" 或F8")},
        {QStringLiteral("删除商品"), QStringLiteral("Delete")},
        {QStringLiteral("销售挂单"), QStringLiteral("F11")},
        {QStringLiteral("销售取单"), QStringLiteral("F12")},
        {QStringLiteral("弹开钱箱"), QStringLiteral("Insert")},
        {QStringLiteral("打印小票"), QStringLiteral("PageDown")},
        {QStringLiteral("打开帮助"), QStringLiteral("F1")},
        {QStringLiteral("单品打折"), QStringLiteral("/")},
        {QStringLiteral("每日资讯"), QStringLiteral("F2")},
        {QStringLiteral("商品查询"), QStringLiteral("F3")},
        {QStringLiteral("日统计表"), QStringLiteral("F4")},
        {QStringLiteral("销售提成"), QStringLiteral("F5")},
        {QStringLiteral("窗口隐藏"), QStringLiteral("F9")},
    };

    keyGrid = new QTableWidget(int(rows.size()), 2, this);
    keyGrid->setHorizontalHeaderLabels({QStringLiteral("功能"), QStringLiteral("操作键/快捷键")});
    keyGrid->verticalHeader()->hide();
    keyGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    keyGrid->setSelectionMode(QAbstractItemView::NoSelection);
    // The grid takes neither focus nor selection, so key presses reach the dialog's keyPressEvent.
    keyGrid->setFocusPolicy(Qt::NoFocus);
    keyGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int r = 0; r < rows.size(); ++r) {
        keyGrid->setItem(r, 0, new QTableWidgetItem(rows[r].first));
        keyGrid->setItem(r, 1, new QTableWidgetItem(rows[r].second));
    }
    keyGrid->resizeRowsToContents();
    // Header height, both frame edges and every row are added up and set as the minimum, so all
    // rows show without a scroll bar.
    int gridHeight = keyGrid->horizontalHeader()->height() + 2 * keyGrid->frameWidth();
    for (int r = 0; r < keyGrid->rowCount(); ++r)
        gridHeight += keyGrid->rowHeight(r);
    keyGrid->setMinimumHeight(gridHeight);

    tipLabel = new QLabel(QStringLiteral("收银台操作提示：") +
                              QStringLiteral("使用键盘操作更快捷方便，在每一个操作步骤按下回车键可根据收银流程自动进入下一个操作步骤。"),
                          this);
    tipLabel->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(keyGrid);
    layout->addWidget(tipLabel);
    // The width is fixed at 420 and the height taken from the layout's size hint, which includes
    // that minimum grid height.
    setFixedSize(420, sizeHint().height());

    // Without a parent the dialog stays where the window system places it.
    if (parent)
        move(parent->geometry().center() - rect().center());
}

ThelpForm::~ThelpForm() = default;

void ThelpForm::keyPressEvent(QKeyEvent* event)
{
    // The dialog has no buttons, so Enter is turned into accept here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);   // Escape rejects
}

}  // namespace tl::till
