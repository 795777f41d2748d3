/*
 * Builds the view-password prompt and the cash-box dialog and ties them to the cashbox functions.
 * cashboxBtnClick first calls checkViewPassword, which reads shop_info, runs TFrmPassWord when a
 * password is wanted and turns an old stored form into a hash. Only a true result opens
 * TcashmgrForm. The dialog reads today's Summary each time it is shown and after each save or
 * booking, fills its two lists and keeps the balance in jieyu. Bookings are checked against that
 * balance, and closing writes it back as the day's balance.
 */
#include "till/tray/cashmgrform.h"

#include "common/keys.h"
#include "common/msgbox.h"
#include "common/numberedit.h"
#include "common/numbers.h"
#include "common/password.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/sale/mainform.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tl::till {

namespace {

// The event type is checked first, so the static_cast only ever sees a real key press.
bool isEnterPress(const QEvent* event)
{
    return event->type() == QEvent::KeyPress && ui::isEnter(static_cast<const QKeyEvent*>(event));
}

// Makes one row per label with an empty amount column. fill() writes amounts by row index, so the
// order of the labels passed here must match the indexes it uses: four rows for inList, three for
// outList, with the sum row last.
QTreeWidget* summaryList(QWidget* parent, const QStringList& rows)
{
    auto* list = new QTreeWidget(parent);
    list->setColumnCount(2);
    list->setHeaderLabels({QStringLiteral("项目"), QStringLiteral("金额")});
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    for (const QString& r : rows) {
        auto* item = new QTreeWidgetItem(list, {r, QString()});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    list->setMinimumSize(240, 130);
    return list;
}

}  // namespace

TFrmPassWord::TFrmPassWord(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("密码输入"));
    setModal(true);
    password.clear();
    pswEdit = new QLineEdit(this);
    pswEdit->setEchoMode(QLineEdit::Password);
    okBtn = new QPushButton(QStringLiteral("确定"), this);
    cancelBtn = new QPushButton(QStringLiteral("取消"), this);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new QLabel(QStringLiteral("请输入查看密码："), this));
    outer->addWidget(pswEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okBtn);
    buttons->addWidget(cancelBtn);
    outer->addLayout(buttons);
    // Routes Enter in the edit to eventFilter before the dialog can see it.
    pswEdit->installEventFilter(this);
    connect(okBtn, &QPushButton::clicked, this, [this] {
        password = pswEdit->text();
        accept();
    });
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    pswEdit->setFocus();
}

bool TFrmPassWord::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == pswEdit && isEnterPress(event)) {
        okBtn->setFocus(Qt::TabFocusReason);   // Enter moves on; Enter on "确定" confirms
        // Consuming the key keeps it from reaching QDialog, whose Enter handling would otherwise
        // press a button while the text is still being typed.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

TcashmgrForm::TcashmgrForm(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("钱箱管理"));
    setModal(true);

    auto* inBox = new QGroupBox(QStringLiteral("现金进项"), this);
    // The sum rows show "合计:" with their amount.
    inList = summaryList(inBox, {QStringLiteral("收银现金"), QStringLiteral("会员充值"), QStringLiteral("欠款收回"), QString()});
    (new QVBoxLayout(inBox))->addWidget(inList);
    auto* outBox = new QGroupBox(QStringLiteral("现金出项"), this);
    outList = summaryList(outBox, {QStringLiteral("财务支出"), QStringLiteral("钱箱日结"), QString()});
    (new QVBoxLayout(outBox))->addWidget(outList);

    yesterdayEdit = new QLineEdit(this);
    yesterdayEdit->setReadOnly(true);
    chushiEdit = new QLineEdit(this);
    saveBtn = new QPushButton(QStringLiteral("保存"), this);
    jiezhangEdit = new QLineEdit(this);
    bookBtn = new QPushButton(QStringLiteral("确定"), this);
    closeBtn = new QPushButton(QStringLiteral("确定"), this);
    for (QLineEdit* e : {yesterdayEdit, chushiEdit, jiezhangEdit})
        e->setAlignment(Qt::AlignRight);
    for (QLineEdit* e : {chushiEdit, jiezhangEdit})
        ui::limitNumber(e, ui::NumberRule{});
    auto* note = new QLabel(QStringLiteral("*钱箱初始金额"), this);
    QPalette red = note->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    note->setPalette(red);

    auto* lists = new QHBoxLayout;
    lists->addWidget(inBox);
    lists->addWidget(outBox);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("昨日结余："), this), 0, 0);
    grid->addWidget(yesterdayEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("今日备用金："), this), 1, 0);
    grid->addWidget(chushiEdit, 1, 1);
    grid->addWidget(saveBtn, 1, 2);
    grid->addWidget(note, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("新增结账："), this), 2, 0);
    grid->addWidget(jiezhangEdit, 2, 1);
    grid->addWidget(bookBtn, 2, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(closeBtn);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(lists);
    outer->addLayout(grid);
    outer->addLayout(bottom);

    // Enter is handled by each field itself; no button is pressed by an Enter elsewhere.
    for (QPushButton* b : {saveBtn, bookBtn, closeBtn})
        b->setDefault(false);
    // The filter catches Enter on all five widgets. On yesterdayEdit and outList it is swallowed
    // and nothing happens.
    for (QObject* o : std::initializer_list<QObject*>{chushiEdit, jiezhangEdit, inList, yesterdayEdit, outList})
        o->installEventFilter(this);
    connect(saveBtn, &QPushButton::clicked, this, &TcashmgrForm::saveBtnClick);
    connect(bookBtn, &QPushButton::clicked, this, &TcashmgrForm::bookBtnClick);
    connect(closeBtn, &QPushButton::clicked, this, &TcashmgrForm::closeBtnClick);
}

void TcashmgrForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Reset before the read. If refresh fails, jieyu stays 0 instead of an old balance, so any
    // positive booking gets the confirmation question.
    jieyu = 0;
    refresh();
    jiezhangEdit->setFocus();
}

bool TcashmgrForm::eventFilter(QObject* watched, QEvent* event)
{
    // Each watched widget's Enter stops here. chushiEdit saves, jiezhangEdit books and inList
    // hands focus to the closing button.
    if (isEnterPress(event)) {
        if (watched == chushiEdit)
            saveBtnClick();
        else if (watched == jiezhangEdit)
            bookBtnClick();
        else if (watched == inList)
            closeBtn->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// On failure, fill() is skipped, so m_summary, jieyu and every field keep what they showed before.
bool TcashmgrForm::refresh()
{
    try {
        m_summary = cashbox::refresh(m_dm.ZConnection, QDate::currentDate());
    } catch (const db::DbError& e) {
        msg::error(this, QStringLiteral("读取钱箱数据失败：") + db::describe(e));
        return false;
    }
    fill();
    return true;
}

// Cents are shown in yuan: an opening of 1250 shows as "12.50". The balance is opening plus income
// minus outgoings. For example, 10000 opening, 35050 cash, 2000 expenses and 30000 taken out give
// 10000+35050-32000 = 13050, shown as ￥130.50.
void TcashmgrForm::fill()
{
    const cashbox::Summary& s = m_summary;
    if (s.yesterday)
        yesterdayEdit->setText(num::FormatFloat(QStringLiteral("0.00"), double(*s.yesterday) / 100.0));
    chushiEdit->setText(num::FormatFloat(QStringLiteral("0.00"), double(s.opening) / 100.0));
    const qint64 in[] = {s.cash, s.recharge, s.collected};
    for (int i = 0; i < 3; ++i)
        inList->topLevelItem(i)->setText(1, cashbox::money(in[i]));
    inList->topLevelItem(3)->setText(1, QStringLiteral("合计:") + cashbox::money(s.cashIn()));
    outList->topLevelItem(0)->setText(1, cashbox::money(s.expenses));
    outList->topLevelItem(1)->setText(1, cashbox::money(s.takenOut));
    outList->topLevelItem(2)->setText(1, QStringLiteral("合计:") + cashbox::money(s.cashOut()));
    jieyu = s.balance();
}

void TcashmgrForm::saveBtnClick()
{
    // There is no range check here: whatever amount the field converts to is stored. The refresh
    // that follows puts the stored value back into the field in "0.00" form.
    const qint64 cents = num::ToCents(StrToFloatEx(chushiEdit->text()));
    try {
        cashbox::saveOpening(m_dm.ZConnection, QDate::currentDate(), cents);
    } catch (const db::DbError& e) {
        msg::error(this, QStringLiteral("备用金保存失败：") + db::describe(e));
        return;
    }
    refresh();
}

void TcashmgrForm::bookBtnClick()
{
    const qint64 cents = num::ToCents(StrToFloatEx(jiezhangEdit->text()));
    // Zero or negative amounts are refused before any database work.
    if (cents <= 0) {
        // Also what a second Enter after a booking meets: the field was cleared.
        msg::warning(this, QStringLiteral("结账金额必须大于0"));
        jiezhangEdit->setFocus();
        jiezhangEdit->selectAll();
        return;
    }
    // jieyu is the balance of the last successful refresh. A booking larger than it goes ahead
    // only when the cashier confirms.
    if (cents > jieyu &&
        !msg::ask(this, QStringLiteral("钱箱里结余金额小于此次结账金额，确认要进行结账操作吗？"))) {
        jiezhangEdit->setFocus();
        return;
    }
    try {
        // A false result means no row took the amount. The field keeps its text so the booking can
        // be tried again.
        if (!cashbox::book(m_dm.ZConnection, QDate::currentDate(), cents)) {
            msg::error(this, QStringLiteral("结账未能记入钱箱，请重试"));
            jiezhangEdit->setFocus();
            return;
        }
    } catch (const db::DbError& e) {
        msg::error(this, QStringLiteral("结账保存失败：") + db::describe(e));
        jiezhangEdit->setFocus();
        return;
    }
    // Clearing the field first means refresh shows the new total taken out while the field stays
    // empty. Focus then moves to inList with a current row, so the next Enter moves on to the
    // closing button through eventFilter.
    jiezhangEdit->clear();
    refresh();
    inList->setFocus();
    if (!inList->currentItem())
        inList->setCurrentItem(inList->topLevelItem(0));
}

void TcashmgrForm::closeBtnClick()
{
    try {
        // The balance is written under the day the summary was read for, so a dialog left open
        // past midnight still writes to the day it shows. The current date is used only when no
        // summary was ever read. On failure the dialog stays open.
        cashbox::writeBalance(m_dm.ZConnection, m_summary.day.isValid() ? m_summary.day : QDate::currentDate(), jieyu);
    } catch (const db::DbError& e) {
        msg::error(this, QStringLiteral("钱箱结余保存失败：") + db::describe(e));
        return;
    }
    accept();
}

bool checkViewPassword(TDM& dm, QWidget* parent)
{
    QString stored;
    bool ask = false;
    try {
        db::OpenReadOnlySQL(dm.tempQuery, QStringLiteral("select needpsw,viewpsw from shop_info limit 1"));
        if (!dm.tempQuery.isEmpty()) {
            // Only a needpsw of "-1" turns the prompt on. With no shop_info row, ask stays false
            // and access is granted.
            ask = dm.tempQuery.text(QStringLiteral("needpsw")).trimmed() == QLatin1String("-1");
            stored = dm.tempQuery.text(QStringLiteral("viewpsw"));
        }
    } catch (const db::DbError& e) {
        msg::error(parent, QStringLiteral("读取查看密码失败：") + db::describe(e));
        return false;
    }
    // An empty stored password lets anyone in without the prompt.
    if (!ask || stored.isEmpty())
        return true;
    TFrmPassWord prompt(parent);
    // The dialog's result is not checked. A cancelled prompt leaves password empty, and that empty
    // text goes through verify like any typed text.
    prompt.exec();
    const QString typed = prompt.password;
    switch (password::verify(typed, stored)) {
    case password::Verdict::Wrong:
        msg::warning(parent, QStringLiteral("密码错误!"));
        return false;
    case password::Verdict::Ok:
        return true;
    case password::Verdict::OkLegacy:
        // The old scrambled form gives way to a hash now that the password is known; a failure
        // only postpones that. An old file may hold it as a BLOB, compared here as its text.
        try {
            // The WHERE clause changes only a row that still holds the old value. A failed update
            // is swallowed and access is still granted.
            db::ExecQuerySQL(dm.updateQuery,
                             QStringLiteral("update shop_info set viewpsw=:hash where CAST(viewpsw AS TEXT)=:old"),
                             {{QStringLiteral(":hash"), password::hash(typed)}, {QStringLiteral(":old"), stored}});
        } catch (const db::DbError&) {
        }
        return true;
    }
    // Reached only for a verdict not handled in the switch above.
    return false;
}

void cashboxBtnClick(TmainForm& form)
{
    // The password check runs before the dialog is built, so a refusal or a read failure opens
    // nothing.
    if (!checkViewPassword(form.dm(), &form))
        return;
    TcashmgrForm box(form.dm(), &form);
    box.exec();
}

}  // namespace tl::till
