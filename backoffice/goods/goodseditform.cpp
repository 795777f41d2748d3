/*
 * Builds and runs a modal dialog that edits one goods row. The constructor lays out the fields,
 * attaches their input rules, watches application-wide focus changes and fills the category list.
 * Showing the dialog from code reads the row named by goods_id into the fields, and saving writes
 * them back with one update statement. Stock and sold are compared with the texts that were
 * loaded, so they are written only when changed. The focus watcher refills the pinyin code when
 * the name is left and refuses to leave an empty quantity. The static edit helper wraps the whole
 * sequence and reports whether the row was saved.
 */
#include "backoffice/goods/goodseditform.h"

#include "backoffice/goods/goodsentry.h"
#include "backoffice/goods/inputfilters.h"
#include "common/msgbox.h"
#include "common/numbers.h"
#include "common/pinyin.h"

#include <QApplication>
#include <QShowEvent>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace tl::bo {

namespace {

}  // namespace

// The children go after this destructor; their focus moving then must not reach a handler of
// a window that is half gone.
TgoodsEditForm::~TgoodsEditForm()
{
    // The check matters because qApp is null once the application object is gone. Only the focus
    // connection is removed; every other connection stays until QObject teardown.
    if (qApp)
        disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

TgoodsEditForm::TgoodsEditForm(db::Connection& conn, QWidget* parent) : QDialog(parent), m_conn(conn)
{
    setObjectName(QStringLiteral("TgoodsEditForm"));
    setWindowTitle(QStringLiteral("商品编辑"));
    auto* form = new QFormLayout;
    // Each text row is a line edit parented to the dialog and added under its caption. The helper
    // returns it so the matching member can keep it.
    auto line = [&](const QString& caption) {
        auto* e = new QLineEdit(this);
        e->setMinimumWidth(240);   // a long name and a 13-digit code show whole
        form->addRow(caption, e);
        return e;
    };
    // The barcode is shown but never saved here. ClickFocus keeps Tab from landing on it.
    barcodeinputEdit = line(QStringLiteral("商品条码："));
    barcodeinputEdit->setReadOnly(true);
    barcodeinputEdit->setFocusPolicy(Qt::ClickFocus);
    nameEdit = line(QStringLiteral("商品名称："));
    costpriceEdit = line(QStringLiteral("商品进价："));
    priceEdit = line(QStringLiteral("零售价(*)："));
    price2Edit = line(QStringLiteral("会员价/批发价："));
    amountEdit = line(QStringLiteral("数量(*)："));
    soldEdit = line(QStringLiteral("已卖出："));
    classCbx = new QComboBox(this);
    form->addRow(QStringLiteral("商品类别："), classCbx);
    goodsNoEdit = line(QStringLiteral("商品货号："));
    sizeEdit = line(QStringLiteral("规格："));
    unitEdit = line(QStringLiteral("单位："));
    ShortName = line(QStringLiteral("拼音码："));
    remarkEdit = line(QStringLiteral("备注："));
    // Each yes/no pair sits in its own box and button group, so the two pairs do not exclude each
    // other. Yes starts checked until loadGoods sets the stored choice.
    auto radioPair = [&](const QString& caption, QRadioButton*& yes, QRadioButton*& no) {
        auto* box = new QWidget(this);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        yes = new QRadioButton(QStringLiteral("是"), box);
        no = new QRadioButton(QStringLiteral("否"), box);
        auto* group = new QButtonGroup(box);
        group->addButton(yes);
        group->addButton(no);
        yes->setChecked(true);
        h->addWidget(yes);
        h->addWidget(no);
        h->addStretch();
        form->addRow(caption, box);
    };
    radioPair(QStringLiteral("允许打折:"), ifdisYes, ifdisNo);
    radioPair(QStringLiteral("是否积分:"), ifaddupYes, ifaddupNo);
    saveBtn = new QPushButton(QStringLiteral("保存"), this);
    cancelBtn = new QPushButton(QStringLiteral("取消"), this);
    // With auto-default off, Enter in a field does not press Save or Cancel.
    saveBtn->setAutoDefault(false);
    cancelBtn->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveBtn);
    buttons->addWidget(cancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // The three price fields share one numeric input rule, bounded by kMaxMoney.
    for (QLineEdit* e : {costpriceEdit, priceEdit, price2Edit})
        numberField(e, {kMaxMoney, 2, false, true});
    // Stock and sold keep the text as typed (12.5 stays 12.5), within the count bound.
    for (QLineEdit* e : {amountEdit, soldEdit})
        numberField(e, {kMaxCount, 3, false, false, QStringLiteral("数量")});
    // These limits cap typing only; loadGoods may put longer stored texts in place.
    typingLimit(nameEdit, 16);
    typingLimit(amountEdit, 8);
    typingLimit(soldEdit, 20);
    typingLimit(sizeEdit, 20);
    typingLimit(unitEdit, 20);
    shortNameKeys(ShortName);
    enterOnly(classCbx);
    for (QLineEdit* e : {nameEdit, goodsNoEdit, sizeEdit, unitEdit, ShortName, remarkEdit})
        enterMovesOn(e);

    // The lambda drops saveBtnClick's result. A refused or failed save simply leaves the dialog
    // open.
    connect(saveBtn, &QPushButton::clicked, this, [this] { saveBtnClick(); });
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Leaving the name or the quantity is noticed only through this application-wide signal. The
    // destructor removes this connection again.
    connect(qApp, &QApplication::focusChanged, this, &TgoodsEditForm::focusMoved);
    // Categories are filled before the first show, so loadGoods can find the row's category by its
    // text.
    fillClasses();
}

// The form lives on the stack for the modal run. Accepted comes only from the accept() in
// saveBtnClick, so true means the update statement ran without error.
bool TgoodsEditForm::edit(db::Connection& conn, QWidget* parent, qint64 goodsId)
{
    TgoodsEditForm f(conn, parent);
    f.goods_id = QString::number(goodsId);
    return f.exec() == QDialog::Accepted;
}

void TgoodsEditForm::fillClasses()
{
    classCbx->clear();
    try {
        db::Query q(m_conn);
        // Categories are listed in class_id order. A read failure is reported and leaves the list
        // with whatever was added before it.
        db::OpenReadOnlySQL(q, QStringLiteral("select class_name from class order by class_id"));
        for (q.first(); !q.eof(); q.next())
            classCbx->addItem(q.text(QStringLiteral("class_name")));
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取商品分类"), e));
    }
    // No category is preselected. loadGoods picks the row's own, or leaves none when that category
    // is not in the list.
    classCbx->setCurrentIndex(-1);
}

void TgoodsEditForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show, such as restoring from minimized, keeps unsaved edits. A show from code,
    // as exec() does, reloads the row.
    if (!event->spontaneous())
        loadGoods();
}

void TgoodsEditForm::loadGoods()
{
    db::Query q(m_conn);
    try {
        db::OpenReadOnlySQL(q, QStringLiteral("select * from goods where goods_id=:id"),
                            {{QStringLiteral(":id"), goods_id.toLongLong()}});
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取商品"), e));
        return;
    }
    // An unknown goods_id leaves the fields exactly as the constructor built them.
    if (q.isEmpty())
        return;
    // setText loads texts longer than a field's typing limit whole.
    barcodeinputEdit->setText(q.text(QStringLiteral("barcode")));
    nameEdit->setText(q.text(QStringLiteral("name")));
    goodsNoEdit->setText(q.text(QStringLiteral("goods_no")));
    // The match is exact and case-sensitive. A category no longer in the list leaves the box at
    // index -1, and a save then writes its empty currentText as class_name.
    classCbx->setCurrentIndex(classCbx->findText(q.text(QStringLiteral("class_name")), Qt::MatchFixedString | Qt::MatchCaseSensitive));
    // Shown with two decimals; the stored value is saved back unchanged unless retyped.
    auto money = [&q](QLineEdit* e, const QString& field, int places) {
        if (q.isNull(field))
            e->clear();
        else
            setFieldNumber(e, places < 0 ? q.number(field) : num::RoundHalfAway(q.number(field), places));
    };
    money(priceEdit, QStringLiteral("price"), -1);
    money(price2Edit, QStringLiteral("price2"), -1);
    sizeEdit->setText(q.text(QStringLiteral("guige")));
    unitEdit->setText(q.text(QStringLiteral("unit")));
    // The stored texts are kept so saveBtnClick can tell whether the user changed sold or stock.
    m_loadedSold = num::StoredText(q.value(QStringLiteral("sold")));
    soldEdit->setText(m_loadedSold);
    remarkEdit->setText(q.text(QStringLiteral("remark")));
    m_loadedAmount = num::StoredText(q.value(QStringLiteral("amount")));
    amountEdit->setText(m_loadedAmount);
    ShortName->setText(q.text(QStringLiteral("shortname")));
    money(costpriceEdit, QStringLiteral("costprice"), 4);   // a cost is kept to four places
    (q.integer(QStringLiteral("ifdis")) == -1 ? ifdisYes : ifdisNo)->setChecked(true);
    (q.integer(QStringLiteral("ifaddup")) == -1 ? ifaddupYes : ifaddupNo)->setChecked(true);
}

void TgoodsEditForm::focusMoved(QWidget* from, QWidget* to)
{
    // Only a move to another control of this dialog counts as leaving a field; focus-out also
    // fires when a message box opens.
    if (!from || !to || to->window() != this || from->window() != this)
        return;
    // Leaving the name always regenerates the code from it, upper-cased, and overwrites anything
    // typed there by hand.
    if (from == nameEdit)
        ShortName->setText(PinyinInitials(nameEdit->text().trimmed()).toUpper());
    // A move to Cancel is let through, so the user can leave without a quantity. Any other move
    // away from an empty quantity warns and sends focus back.
    if (from == amountEdit && amountEdit->text().isEmpty() && to != cancelBtn) {
        msg::warning(this, QStringLiteral("未填写入库数量，请返回"));
        amountEdit->setFocus();
    }
}

bool TgoodsEditForm::saveBtnClick()
{
    double amount = 0;
    // parseAmount refuses empty text, a lone dot and anything but digits with one dot. So "12.5"
    // passes, while "-3" or "1e2" is refused and nothing is written.
    if (!GoodsEntry::parseAmount(amountEdit->text(), &amount)) {
        msg::warning(this, QStringLiteral("未填写入库数量，请返回"));
        amountEdit->setFocus();
        return false;
    }
    // Stock and sold are written only when changed here, so a sale booked meanwhile is kept.
    const bool amountChanged = amountEdit->text() != m_loadedAmount;
    const bool soldChanged = soldEdit->text() != m_loadedSold;
    // The statement is assembled so that amount and sold appear only when changed. Their
    // parameters are appended below under the same two conditions, which keeps placeholders and
    // values in step.
    QString sql = QStringLiteral("update goods set name=:name,costprice=:costprice,price=:price,price2=:price2,");
    if (amountChanged)
        sql += QStringLiteral("amount=:amount,");
    sql += QStringLiteral("class_name=:class_name,goods_no=:goods_no,in_date=:in_date,remark=:remark,guige=:guige,"
                          "unit=:unit,ifdis=:ifdis,ifaddup=:ifaddup,");
    if (soldChanged)
        sql += QStringLiteral("sold=:sold,");
    sql += QStringLiteral("hide=:hide,shortname=:shortname where goods_id=:goods_id");
    // Every save stamps in_date with the current date and time and writes hide as 0.
    db::Params p{
        {QStringLiteral(":name"), nameEdit->text()},
        {QStringLiteral(":costprice"), fieldNumber(costpriceEdit)},   // 0 stays 0: profit figures count it
        {QStringLiteral(":price"), fieldNumber(priceEdit)},
        {QStringLiteral(":price2"), fieldNumber(price2Edit)},
        {QStringLiteral(":class_name"), classCbx->currentText()},
        {QStringLiteral(":goods_no"), goodsNoEdit->text()},
        {QStringLiteral(":in_date"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
        {QStringLiteral(":remark"), remarkEdit->text()},
        {QStringLiteral(":guige"), sizeEdit->text()},
        {QStringLiteral(":unit"), unitEdit->text()},
        {QStringLiteral(":ifdis"), ifdisYes->isChecked() ? -1 : 0},
        {QStringLiteral(":ifaddup"), ifaddupYes->isChecked() ? -1 : 0},
        {QStringLiteral(":hide"), 0},
        {QStringLiteral(":shortname"), ShortName->text().trimmed()},
        {QStringLiteral(":goods_id"), goods_id.toLongLong()},
    };
    if (amountChanged)
        p.emplace_back(QStringLiteral(":amount"), amount);
    if (soldChanged) {
        double sold = 0;
        GoodsEntry::parseAmount(soldEdit->text(), &sold);
        p.emplace_back(QStringLiteral(":sold"), sold);
    }
    try {
        db::Query q(m_conn);
        db::ExecQuerySQL(q, sql, p);
    } catch (const db::DbError&) {
        // The dialog stays open, so the user can correct the fields and save again.
        msg::error(this, QStringLiteral("编辑商品信息发生错误"));
        return false;
    }
    // accept() is reached only after the update succeeded, which is what makes edit() return true.
    accept();
    return true;
}

}  // namespace tl::bo
