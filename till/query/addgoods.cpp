/*
 * Handles barcodes the till has no goods for. UnknownCode asks the cloud code library on a worker,
 * or skips that offline, and opens TaddgoodsForm at once when a name came back or after the
 * cashier agrees. The form inserts a row through InsertQuickGoods and uploads a copy built by
 * QuickGoodsBody when online. It then reads the row back into the data module's goodsQuery and
 * hands it to the main form's AddNewGoods. tempQuery and goodsQuery are shared, so they hold
 * whatever this code opened last.
 */
#include "till/query/addgoods.h"

#include "common/cloudops.h"
#include "common/cloudpost.h"
#include "common/cloudtask.h"
#include "common/cloudreply.h"
#include "common/msgbox.h"
#include "common/numberedit.h"
#include "common/numbers.h"
#include "common/pinyin.h"
#include "store/db.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/sale/mainform.h"
#include "till/sale/saleops.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl::till {

namespace {

const QString kStatus = QStringLiteral("点击添加按钮即可添加商品信息到库存中");
const QString kZeroPrice = QStringLiteral("提示：商品零售价为0，无法正常收款");

// The same reading feeds both the zero-price warning and the stored prices.
double money(const QLineEdit* edit) { return num::StrToFloatEx(edit->text(), CurrencySign); }

}  // namespace

std::optional<QString> SearchCodeLibrary(const QString& code)
{
    if (!IsOnline)
        return std::nullopt;
    return SearchCodeLibraryOnline(code);
}

std::optional<QString> SearchCodeLibraryOnline(const QString& code)
{
    JsonBody body;
    body.add(QStringLiteral("barcode"), code);
    const QString reply = cloud::PostApi(QStringLiteral("/sh/code/search"), body);
    if (!cloud::ReplySaysTrue(reply))
        return std::nullopt;
    cloud::ReplyFields fields(reply);
    const QString name = fields.str(QStringLiteral("name")).trimmed();
    // A reply must pass ReplySaysTrue and also parse with a name. A name of only spaces counts as
    // unknown, so a returned name is never blank.
    if (!fields.ok() || name.isEmpty())
        return std::nullopt;
    return name;
}

qint64 InsertQuickGoods(TDM& dm, const QuickGoods& g)
{
    const QString name = g.name.trimmed();
    // The flags are stored as -1 for on and 0 for off, the values the goods query grid shows as
    // checked. A stock typed as "abc" is stored as 0.
    db::ExecQuerySQL(
        dm.ExecQuery,
        QStringLiteral("insert into goods(barcode,name,price,price2,amount,class_name,in_date,ifdis,ifaddup,hide,shortname)"
                       "values(:barcode,:name,:price,:price2,:amount,:class_name,datetime('now','localtime'),:ifdis,"
                       ":ifaddup,:hide,:shortname)"),
        {{QStringLiteral(":barcode"), g.barcode.trimmed()},
         {QStringLiteral(":name"), name},
         {QStringLiteral(":price"), g.price},
         {QStringLiteral(":price2"), g.price2},
         {QStringLiteral(":amount"), num::StrToFloatDef(g.amount.trimmed(), 0)},
         {QStringLiteral(":class_name"), g.className},
         {QStringLiteral(":ifdis"), g.ifdis ? -1 : 0},
         {QStringLiteral(":ifaddup"), g.ifaddup ? -1 : 0},
         {QStringLiteral(":hide"), 0},
         {QStringLiteral(":shortname"), PinyinInitials(name).toUpper()}});
    // The id is read from the connection right after the insert, so no other insert may come
    // between.
    return dm.ZConnection.lastInsertId();
}

JsonBody QuickGoodsBody(TDM& dm, const QString& shopId, qint64 goodsId)
{
    JsonBody body;
    // The row is read back instead of being built from the entry, so the upload carries the stored
    // values, such as the in_date the database set.
    db::OpenReadOnlySQL(dm.tempQuery, QStringLiteral("select * from goods where goods_id=:id"),
                        {{QStringLiteral(":id"), goodsId}});
    // An empty body tells addBtnClick to skip the upload.
    if (dm.tempQuery.isEmpty())
        return body;
    const db::Query& q = dm.tempQuery;
    body.add(QStringLiteral("shopid"), shopId).add(QStringLiteral("fendian"), "0").add(QStringLiteral("goods_id"), goodsId);
    for (const char* field : {"barcode", "goods_no", "name", "costprice", "price", "guige", "amount", "class_name",
                              "price2", "sold", "ifaddup", "ifdis", "in_date", "hide"})
        body.add(QString::fromLatin1(field), q.text(QString::fromLatin1(field)));
    return body;
}

namespace {

void offerQuickEntry(TmainForm& owner, const QString& code, const std::optional<QString>& name)
{
    // The online lookup returns only a nonblank name or nothing, so a present name opens the form
    // without the question.
    if (name) {
        ShowQuickAddGoods(owner, code, *name);
        return;
    }
    if (msg::ask(&owner, QStringLiteral("无此条码，是否现在启用快速录入？")))
        ShowQuickAddGoods(owner, code, QString());
}

}  // namespace

void UnknownCode(TmainForm& owner, const QString& code)
{
    // The code leaves the goods input first, on every path, including the early return below.
    owner.barcodeinputEdit->clear();
    if (!IsOnline) {
        offerQuickEntry(owner, code, std::nullopt);
        return;
    }
    // A code entered while a lookup is still running is dropped, not queued.
    if (owner.counterWait && owner.counterWait->isRunning())
        return;   // one wait at a time
    // The code library is asked on a worker: the goods input waits for the answer, Esc gives it up.
    TmainForm* form = &owner;
    // The callbacks run later, so they capture the form pointer and a copy of the code rather than
    // references to the arguments.
    owner.counterWait = cloud::RunTask(&owner, [code] { return SearchCodeLibraryOnline(code); },
                                         [form, code](const std::optional<QString>& name) {
                                             form->barcodeinputEdit->setFocus();
                                             form->statusPanel1->clear();
                                             offerQuickEntry(*form, code, name);
                                         });
    owner.counterWait->readOnlyWhileRunning({owner.barcodeinputEdit});   // the focus stays in the goods input
    owner.counterWait->showBusyOn(&owner);
    owner.statusPanel1->setText(QStringLiteral("正在查询条码库，按Esc取消"));
    // After Esc no quick entry is offered. The status text and focus are restored here instead of
    // in the reply callback.
    QObject::connect(owner.counterWait, &cloud::CloudTask::cancelled, &owner, [form] {
        form->statusPanel1->clear();
        form->barcodeinputEdit->setFocus();
    });
}

void ShowQuickAddGoods(TmainForm& owner, const QString& code, const QString& name)
{
    TaddgoodsForm form(owner);
    form.barcodeEdit->setText(code);
    form.nameEdit->setText(name);
    // exec blocks until the form closes. The goods input is cleared and refocused whether or not
    // goods were added.
    form.exec();
    owner.barcodeinputEdit->clear();
    owner.barcodeinputEdit->setFocus();
}

TaddgoodsForm::TaddgoodsForm(TmainForm& owner) : QDialog(&owner), m_owner(owner)
{
    setModal(true);
    setWindowTitle(QStringLiteral("快速录入商品"));

    barcodeEdit = new QLineEdit(this);
    nameEdit = new QLineEdit(this);
    priceEdit = new QLineEdit(this);
    price2Edit = new QLineEdit(this);
    ui::NumberRule priceRule;
    priceRule.negative = true;
    priceRule.what = QStringLiteral("价格");
    for (QLineEdit* e : {priceEdit, price2Edit}) {
        ui::limitNumber(e, priceRule);
        e->setAlignment(Qt::AlignRight);
    }
    // showEvent clears this starting "0"; leaving puts "0" back when the stock is left empty.
    amountEdit = new QLineEdit(QStringLiteral("0"), this);
    classBox = new QComboBox(this);
    classBox->setEditable(false);
    ifdisCheck = new QCheckBox(QStringLiteral("允许打折"), this);
    ifdisCheck->setChecked(true);
    ifaddupCheck = new QCheckBox(QStringLiteral("允许积分"), this);
    ifaddupCheck->setChecked(true);
    addBtn = new QPushButton(QStringLiteral("添 加"), this);
    // Not auto-default, so Enter on the button is handled by eventFilter, not by the dialog's
    // default-button logic.
    addBtn->setAutoDefault(false);
    statusLabel = new QLabel(kStatus, this);

    try {
        // Categories load only at construction. A failed read leaves the box empty, so currentText
        // is empty and the goods get an empty class_name.
        db::OpenReadOnlySQL(owner.dm().tempQuery, QStringLiteral("select class_name from class"));
        for (db::Query& q = owner.dm().tempQuery; !q.eof(); q.next())
            classBox->addItem(q.text(QStringLiteral("class_name")));
    } catch (const db::DbError&) {
        // Without categories the goods are stored without one.
    }

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("商品条码："), barcodeEdit);
    form->addRow(QStringLiteral("商品名称："), nameEdit);
    form->addRow(QStringLiteral("零售价："), priceEdit);
    form->addRow(QStringLiteral("会员价："), price2Edit);
    form->addRow(QStringLiteral("库存："), amountEdit);
    form->addRow(QStringLiteral("类别："), classBox);
    auto* checks = new QHBoxLayout;
    checks->addWidget(ifdisCheck);
    checks->addWidget(ifaddupCheck);
    checks->addStretch(1);
    checks->addWidget(addBtn);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addLayout(checks);
    outer->addWidget(statusLabel);

    QWidget* order[] = {barcodeEdit, nameEdit, priceEdit, price2Edit, amountEdit, classBox, ifdisCheck, ifaddupCheck, addBtn};
    // Links neighbours pairwise: nine widgets give eight setTabOrder calls, and i + 1 < size keeps
    // order[i + 1] in range.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    for (QWidget* w : order)
        w->installEventFilter(this);
    connect(addBtn, &QPushButton::clicked, this, [this] { addBtnClick(); });
}

TaddgoodsForm::~TaddgoodsForm() = default;

void TaddgoodsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The fields are cleared on each show, so earlier values never carry into a new entry. A
    // filled name, as from the code library, moves the focus straight to the price.
    priceEdit->clear();
    price2Edit->clear();
    amountEdit->clear();
    if (!nameEdit->text().trimmed().isEmpty()) {
        setWindowTitle(QStringLiteral("条码智能查询"));
        priceEdit->setFocus();
    } else {
        setWindowTitle(QStringLiteral("快速录入商品"));
        nameEdit->setFocus();
    }
}

bool TaddgoodsForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter)) {
            if (watched == addBtn) {
                addBtnClick();
                return true;
            }
            // Enter moves on to the next control, as Tab does.
            focusNextChild();
            // Returning true keeps every Enter away from the dialog itself.
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Focus loss is only observed. The event still goes on to the base filter.
        leaving(static_cast<QWidget*>(watched));
    }
    return QDialog::eventFilter(watched, event);
}

void TaddgoodsForm::leaving(QWidget* w)
{
    // A price of "0" or "0.00" gives zero cents and shows the warning; a nonzero cent amount
    // brings back the normal hint.
    if (w == amountEdit && amountEdit->text().trimmed().isEmpty())
        amountEdit->setText(QStringLiteral("0"));
    else if (w == priceEdit)
        statusLabel->setText(num::ToCents(money(priceEdit)) == 0 ? kZeroPrice : kStatus);
}

void TaddgoodsForm::addBtnClick()
{
    QuickGoods g;
    g.barcode = barcodeEdit->text();
    g.name = nameEdit->text();
    g.price = money(priceEdit);
    g.price2 = money(price2Edit);
    g.amount = amountEdit->text();
    g.className = classBox->currentText();
    g.ifdis = ifdisCheck->isChecked();
    g.ifaddup = ifaddupCheck->isChecked();
    TDM& dm = m_owner.dm();
    try {
        // On a database error the message is shown and the window stays open. m_newId keeps its
        // old value, and nothing is uploaded or added.
        m_newId = InsertQuickGoods(dm, g);
    } catch (const db::DbError& e) {
        msg::error(this, db::describe(e));
        return;
    }
    // A ShopId of "utf8" is handled like an empty one, and then nothing is uploaded.
    const QString shop = ShopId == QLatin1String("utf8") ? QString() : ShopId;
    if (IsOnline && !shop.isEmpty()) {
        try {
            const JsonBody body = QuickGoodsBody(dm, shop, m_newId);
            if (!body.isEmpty())
                cloud::PostDetached(true, shop, QStringLiteral("/common/goods/add_one_goods"), body);   // nobody reads the reply
        } catch (const db::DbError&) {
            // The goods stay in the local database only.
        }
    }
    try {
        // The stored row is reopened in the shared goodsQuery and turned into a GoodsRow. The
        // window is accepted before that row is handed to the main form.
        db::OpenQuerySQL(dm.goodsQuery, QStringLiteral("select * from goods where goods_id=:id"),
                         {{QStringLiteral(":id"), m_newId}});
        if (!dm.goodsQuery.isEmpty()) {
            const GoodsRow row = goodsRow(dm.goodsQuery);
            accept();
            m_owner.AddNewGoods(row);
            return;
        }
    } catch (const db::DbError& e) {
        // When the row cannot be read back, the goods stay stored but are not added to the sale,
        // and the window still closes below.
        msg::error(this, db::describe(e));
    }
    accept();
}

}  // namespace tl::till
