/*
 * Builds the sign-up form and fills the card-type list from the disrate table. On save it inserts
 * a member row and then, when online with a shop id, posts the same fields to the cloud. Choosing
 * a card type copies that type's rate into the discount field. Enter moves the focus through the
 * widgets in m_order. Leaving the card-number field checks that the number is not already taken.
 * All look-ups share the data module's tempQuery, and the insert uses its updateQuery.
 */
#include "till/members/memberaddform.h"

#include "common/cloudops.h"
#include "common/cloudpost.h"
#include "common/discountrule.h"
#include "common/jsonbody.h"
#include "common/msgbox.h"
#include "store/db.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>

namespace tl::till {

namespace {

// An editable combo box with a blank first item, which means no value, followed by 1 to last. The
// validator only lets in zero to two digits.
QComboBox* numberBox(int last, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    box->addItem(QString());
    for (int i = 1; i <= last; ++i)
        box->addItem(QString::number(i));
    static const QRegularExpression digits(QStringLiteral("^[0-9]{0,2}$"));
    box->lineEdit()->setValidator(new QRegularExpressionValidator(digits, box));
    box->setCurrentIndex(0);
    return box;
}

}  // namespace

TmemberaddForm::TmemberaddForm(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("会员录入"));
    auto* form = new QFormLayout(this);
    cardIdEdit = new QLineEdit(this);
    cardIdEdit->setMaxLength(20);
    // textEdited fires only on user edits, so the setText here does not fire it again. The cursor
    // is put back because setText moves it to the end.
    connect(cardIdEdit, &QLineEdit::textEdited, this, [this](const QString& t) {
        const int pos = cardIdEdit->cursorPosition();
        cardIdEdit->setText(t.toUpper());
        cardIdEdit->setCursorPosition(pos);
    });
    nameEdit = new QLineEdit(this);
    nameEdit->setMaxLength(20);
    telEdit = new QLineEdit(this);
    telEdit->setMaxLength(30);
    monthBox = numberBox(12, this);
    dayBox = numberBox(31, this);
    lunarCheck = new QCheckBox(QStringLiteral("农历"), this);
    auto* birthday = new QHBoxLayout;
    birthday->addWidget(monthBox);
    birthday->addWidget(new QLabel(QStringLiteral("月"), this));
    birthday->addWidget(dayBox);
    birthday->addWidget(new QLabel(QStringLiteral("日"), this));
    birthday->addWidget(lunarCheck);
    addrEdit = new QLineEdit(this);
    emailEdit = new QLineEdit(this);
    endDateEdit = new QDateEdit(QDate::currentDate().addDays(730), this);
    endDateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    endDateEdit->setCalendarPopup(true);
    mtypeBox = new QComboBox(this);
    discountEdit = new QLineEdit(QStringLiteral("100"), this);
    discountEdit->setMaxLength(3);
    remarkEdit = new QLineEdit(this);
    remarkEdit->setMaxLength(30);
    statusCheck = new QCheckBox(QStringLiteral("是"), this);
    statusCheck->setChecked(true);
    saveBtn = new QPushButton(QStringLiteral("录入保存"), this);
    saveBtn->setAutoDefault(false);

    form->addRow(QStringLiteral("卡编号:"), cardIdEdit);
    form->addRow(QStringLiteral("姓名:"), nameEdit);
    form->addRow(QStringLiteral("电话:"), telEdit);
    form->addRow(QStringLiteral("生日:"), birthday);
    form->addRow(QStringLiteral("地址:"), addrEdit);
    form->addRow(QStringLiteral("邮箱:"), emailEdit);
    form->addRow(QStringLiteral("有效日期:"), endDateEdit);
    form->addRow(QStringLiteral("卡类型:"), mtypeBox);
    form->addRow(QStringLiteral("折扣:"), discountEdit);
    form->addRow(QStringLiteral("备注:"), remarkEdit);
    form->addRow(QStringLiteral("是否有效:"), statusCheck);
    form->addRow(saveBtn);

    // The blank first item lets the card type stay unset. On a database error the message is shown
    // and the dialog still opens with whatever types were read.
    try {
        db::OpenQuerySQL(m_dm.tempQuery, QStringLiteral("select * from disrate"));
        mtypeBox->addItem(QString());
        for (m_dm.tempQuery.first(); !m_dm.tempQuery.eof(); m_dm.tempQuery.next())
            mtypeBox->addItem(m_dm.tempQuery.text(QStringLiteral("mtype")));
    } catch (const db::DbError& e) {
        msg::error(this, db::describe(e));
    }
    // activated fires only when the user picks an item, not when the code changes the index.
    connect(mtypeBox, &QComboBox::activated, this, [this] { mtypeBoxChange(); });
    // The dialog closes only after a save succeeds. Every failure keeps it open with the typed
    // values.
    connect(saveBtn, &QPushButton::clicked, this, [this] {
        if (saveBtnClick())
            accept();
    });

    // This is the Enter order used by eventFilter. saveBtn is last, so Enter on it is handled
    // separately.
    m_order = {cardIdEdit, nameEdit, telEdit, monthBox, dayBox, lunarCheck, addrEdit, emailEdit,
               endDateEdit, mtypeBox, discountEdit, remarkEdit, statusCheck, saveBtn};
    for (QWidget* w : m_order)
        w->installEventFilter(this);
    // An editable combo box's key presses go to its inner line edit, so that edit is filtered as
    // well. eventFilter maps it back to the box to find its place in m_order.
    monthBox->lineEdit()->installEventFilter(this);
    dayBox->lineEdit()->installEventFilter(this);
    cardIdEdit->setFocus();
}

// Looks up the chosen type's rate. A blank or unknown type finds no row and leaves the discount as
// typed. After a database error the focus stays where it is.
void TmemberaddForm::mtypeBoxChange()
{
    const QString type = mtypeBox->currentText();
    try {
        db::OpenQuerySQL(m_dm.tempQuery, QStringLiteral("select * from disrate where mtype=:mtype"),
                         {{QStringLiteral(":mtype"), type}});
        if (!m_dm.tempQuery.isEmpty())
            discountEdit->setText(m_dm.tempQuery.text(QStringLiteral("mrate")));
    } catch (const db::DbError& e) {
        msg::error(this, db::describe(e));
        return;
    }
    discountEdit->setFocus();
}

// An empty number is not checked. A number that exists is warned about, emptied and focused again.
// A database error shows the message and keeps the text.
void TmemberaddForm::cardIdEditExit()
{
    const QString card = cardIdEdit->text().trimmed();
    if (card.isEmpty())
        return;
    try {
        db::OpenQuerySQL(m_dm.tempQuery, QStringLiteral("select card_id from member where card_id=:card_id"),
                         {{QStringLiteral(":card_id"), card}});
        if (m_dm.tempQuery.isEmpty())
            return;
    } catch (const db::DbError& e) {
        msg::error(this, db::describe(e));
        return;
    }
    msg::warning(this, QStringLiteral("此会员卡编号已存在！"), QStringLiteral("提示"));
    cardIdEdit->clear();
    cardIdEdit->setFocus();
}

// An empty card number returns false with no message. The discount must parse before anything is
// written.
bool TmemberaddForm::saveBtnClick()
{
    const QString card = cardIdEdit->text().trimmed();
    if (card.isEmpty())
        return false;
    int discount = 100;
    if (!members::ParseDiscount(discountEdit->text(), &discount)) {
        msg::warning(this, QStringLiteral("折扣应在1到100之间"), QStringLiteral("提示"));
        discountEdit->setFocus();
        return false;
    }
    const QString month = monthBox->currentText().trimmed();
    const QString day = dayBox->currentText().trimmed();
    // The birthday is stored only when both month and day are present. toInt drops leading zeros,
    // so "03" and "7" become "3月7日", the form isBirthday compares against.
    const QString birthday = !month.isEmpty() && !day.isEmpty()
                                 ? QStringLiteral("%1月%2日").arg(month.toInt()).arg(day.toInt())
                                 : QString();
    // Both checkboxes are stored as -1 for checked and 0 for unchecked. isBirthday reads lunar -1
    // as a lunar birthday.
    const QString lunar = lunarCheck->isChecked() ? QStringLiteral("-1") : QStringLiteral("0");
    const QString status = statusCheck->isChecked() ? QStringLiteral("-1") : QStringLiteral("0");
    const QDate end = endDateEdit->date();
    try {
        db::ExecQuerySQL(
            m_dm.updateQuery,
            QStringLiteral("insert into member(card_id,fromdate,enddate,discount,name,tel,birthday,lunar,addr,email,remark,"
                           "mtype,exchange,status) values(:card_id,:fromdate,:enddate,:discount,:name,:tel,:birthday,"
                           ":lunar,:addr,:email,:remark,:mtype,:exchange,:status)"),
            {{QStringLiteral(":card_id"), card},
             {QStringLiteral(":fromdate"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))},
             {QStringLiteral(":enddate"), end.toString(QStringLiteral("yyyy-MM-dd"))},
             {QStringLiteral(":discount"), discount},
             {QStringLiteral(":name"), nameEdit->text()},
             {QStringLiteral(":tel"), telEdit->text()},
             {QStringLiteral(":birthday"), birthday},
             {QStringLiteral(":lunar"), lunar.toInt()},
             {QStringLiteral(":addr"), addrEdit->text()},
             {QStringLiteral(":email"), emailEdit->text()},
             {QStringLiteral(":remark"), remarkEdit->text()},
             {QStringLiteral(":mtype"), mtypeBox->currentText()},
             {QStringLiteral(":exchange"), 0},
             {QStringLiteral(":status"), status.toInt()}});
    } catch (const db::DbError&) {
        // A failed insert is followed by a look-up, to tell a card number that is already taken
        // from any other failure. If that look-up fails too, the general failure message is shown.
        bool taken = false;
        try {
            db::OpenQuerySQL(m_dm.tempQuery, QStringLiteral("select card_id from member where card_id=:card_id"),
                             {{QStringLiteral(":card_id"), card}});
            taken = !m_dm.tempQuery.isEmpty();
        } catch (const db::DbError&) {
        }
        msg::warning(this, taken ? QStringLiteral("此会员卡编号已存在！") : QStringLiteral("会员卡资料录入保存失败"),
                     QStringLiteral("提示"));
        return false;
    }
    // Offline, or with no shop id, only the local row is written. The cloud gets the end date with
    // " 00:00:00" appended, and the flags as the text "-1" or "0".
    if (IsOnline && !ShopId.isEmpty()) {
        JsonBody body;
        body.add(QStringLiteral("shopid"), ShopId)
            .add(QStringLiteral("card_id"), card)
            .add(QStringLiteral("name"), nameEdit->text().trimmed())
            .add(QStringLiteral("tel"), telEdit->text().trimmed())
            .add(QStringLiteral("email"), emailEdit->text().trimmed())
            .add(QStringLiteral("addr"), addrEdit->text().trimmed())
            .add(QStringLiteral("birthday"), birthday)
            .add(QStringLiteral("lunar"), lunar)
            .add(QStringLiteral("mtype"), mtypeBox->currentText().trimmed())
            .add(QStringLiteral("discount"), QString::number(discount))
            .add(QStringLiteral("enddate"), end.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"))
            .add(QStringLiteral("remark"), remarkEdit->text().trimmed())
            .add(QStringLiteral("status"), status);
        cloud::PostDetached(true, ShopId, QStringLiteral("/common/member/add_one_member"), body);   // the reply is not read
    }
    // Set only after the insert succeeds, so savedCardId stays empty after any failure.
    m_saved = card;
    msg::info(this, QStringLiteral("会员卡资料录入保存成功"));
    return true;
}

bool TmemberaddForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter on the save button clicks it instead of moving the focus.
            if (watched == saveBtn) {
                saveBtn->click();
                return true;
            }
            // Enter moves to the next field.
            QWidget* w = qobject_cast<QWidget*>(watched);
            if (w == monthBox->lineEdit())
                w = monthBox;
            else if (w == dayBox->lineEdit())
                w = dayBox;
            const int i = m_order.indexOf(w);
            // A widget not in m_order, or the last one, falls through to the default handling.
            if (i >= 0 && i + 1 < m_order.size()) {
                m_order[i + 1]->setFocus();
                return true;
            }
        }
    } else if (event->type() == QEvent::FocusOut && watched == cardIdEdit) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus lost to window deactivation or to a popup, such as the combo list or the date
        // calendar, does not count as leaving the field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            QTimer::singleShot(0, this, [this] {
                QWidget* now = QApplication::focusWidget();
                if (now && now != cardIdEdit && now->window() == this)
                    cardIdEditExit();
            });
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace tl::till
