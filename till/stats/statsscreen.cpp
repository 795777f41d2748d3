// The sale screen's daily information and day statistics: the function menu's entries, F2 and
// F4, the toolbar's "统计", the view password and the showing after start.
#include "common/msgbox.h"
#include "common/password.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/sale/mainform.h"
#include "till/stats/birthremindform.h"
#include "till/stats/tongjiform.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace tl::till {

namespace {

// The view password through the message layer's masked input; true when it may open.
bool viewPasswordOk(TmainForm& form, const QString& caption)
{
    // With needpsw off, every caller opens without being asked.
    if (!Shop.needpsw)
        return true;
    QString stored;
    try {
        // The stored password is read again at each check; a read error refuses entry after
        // showing the database message.
        db::Query q(form.dm().ZConnection, QStringLiteral("select viewpsw from shop_info limit 1"));
        q.open();
        stored = q.text(QStringLiteral("viewpsw"));
    } catch (const db::DbError& e) {
        msg::error(&form, QStringLiteral("读取查看密码失败：") + db::describe(e));
        return false;
    }
    QString typed;
    // The true argument masks the typed text; a cancelled input counts as a wrong password.
    if (!msg::input(&form, caption, QStringLiteral("密码：  "), typed, true)) {
        msg::error(&form, QStringLiteral("密码错误！"));
        return false;
    }
    switch (password::verify(typed, stored)) {
    case password::Verdict::Ok:
        return true;
    // A match against the older stored form still opens the window, and the stored value is
    // rewritten as password::hash of what was typed, matching the row by its old text.
    case password::Verdict::OkLegacy:
        try {
            // An old file may hold the password as a BLOB, which never equals a text parameter.
            db::Query u(form.dm().ZConnection,
                        QStringLiteral("update shop_info set viewpsw=:hash where CAST(viewpsw AS TEXT)=:old"));
            u.bind(QStringLiteral(":hash"), password::hash(typed));
            u.bind(QStringLiteral(":old"), stored);
            u.exec();
        } catch (const db::DbError&) {
            // Rehashed at the next successful entry.
        }
        return true;
    case password::Verdict::Wrong:
        break;
    }
    msg::error(&form, QStringLiteral("密码错误！"));
    return false;
}

}  // namespace

void TmainForm::setupStats()
{
    // Created once and kept; ShowBirthRemind creates it as well if setupStats has not run yet.
    if (!birthRemindForm)
        birthRemindForm = new TbirthRemindForm(*this);
    // Guarded by birthAction, so a second call adds no duplicate menu entries or connections.
    if (!birthAction) {
        // The entries join the menu that owns lockAction when there is one; otherwise a new 功能
        // menu is added to the menu bar.
        QMenu* functions = lockAction ? qobject_cast<QMenu*>(lockAction->parent()) : nullptr;
        if (!functions)
            functions = menuBar()->addMenu(QStringLiteral("功能"));
        // value(0) is null for an empty menu; insertActions then appends, and no separator is
        // added.
        QAction* first = functions->actions().value(0);
        helpAction = new QAction(QStringLiteral("帮助 F1"), functions);
        birthAction = new QAction(QStringLiteral("生日提醒 F2"), functions);
        queryAction = new QAction(QStringLiteral("商品查询 F3"), functions);
        tongjiAction = new QAction(QStringLiteral("日统计表 F4"), functions);
        functions->insertActions(first, {helpAction, birthAction, queryAction, tongjiAction});
        if (first)
            functions->insertSeparator(first);
        connect(helpAction, &QAction::triggered, this, &TmainForm::helpBtnClick);
        connect(birthAction, &QAction::triggered, this, &TmainForm::ShowBirthRemind);
        connect(queryAction, &QAction::triggered, this, &TmainForm::ShowGoodsQuery);
        connect(tongjiAction, &QAction::triggered, this, [this] { ShowTongji(false); });
        // The toolbar button is enabled and wired only here, together with the menu entries.
        statBtn->setEnabled(true);
        connect(statBtn, &QToolButton::clicked, this, [this] { ShowTongji(false); });
    }
}

void TmainForm::ShowBirthRemind()
{
    if (!birthRemindForm)
        birthRemindForm = new TbirthRemindForm(*this);
    // exec is modal, so a window that is already showing is not exec'd a second time.
    if (birthRemindForm->isVisible())
        return;
    birthRemindForm->exec();
}

void TmainForm::ShowTongji(bool fromKey)
{
    // fromKey changes only the trailing spaces of the caption; both paths check the same password.
    if (!viewPasswordOk(*this, fromKey ? QStringLiteral("请输入查看密码   ") : QStringLiteral("请输入查看密码  ")))
        return;
    // A fresh statistics window is made for each opening; its constructor runs the first query.
    TtongjiForm form(*this);
    form.exec();
}

}  // namespace tl::till
