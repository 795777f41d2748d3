/*
 * Builds the member entry page as four tabs: single card entry, a numbered run of cards, Excel
 * import, and WeChat card entry. The single and WeChat tabs come from the same buildCardPage call,
 * which fills a CardControls struct. Those controls are then copied into named members and given
 * object names, and saveCard reads either struct and hands it to SaveOneMember. Card number,
 * month/day and discount are checked when focus moves from them to another control in this window,
 * through the application's focusChanged signal. Member types are loaded from table disrate when
 * the page is shown and on every tab change.
 */
#include "backoffice/members/memberaddsheet.h"

#include "backoffice/imports/memimportform.h"
#include "backoffice/members/memberentry.h"
#include "common/cloudpost.h"
#include "common/msgbox.h"
#include "store/db.h"

#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace tl::members {

namespace {

// Upper case as typed.
class UpperValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        // The validator accepts every input and only upper-cases the text in place, so typing
        // "a12" shows "A12".
        input = input.toUpper();
        return Acceptable;
    }
};

QLineEdit* lineEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QLineEdit* discountEdit(QWidget* parent, const char* name)
{
    auto* e = lineEdit(parent, name);
    e->setText(QStringLiteral("100"));
    e->setMaxLength(3);
    // Only up to three digits are allowed, and an empty text is allowed too; the range itself is
    // checked on leaving by discountExit.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,3}")), e));
    return e;
}

QComboBox* numberBox(QWidget* parent, const char* name, int last)
{
    auto* b = new QComboBox(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setEditable(true);
    // Typed numbers are not added as items; they live only in the edit text, which is what
    // saveCard reads.
    b->setInsertPolicy(QComboBox::NoInsert);
    for (int i = 1; i <= last; ++i)
        b->addItem(QString::number(i));
    // The box starts with nothing chosen and empty text, so an untouched birthday saves as empty
    // strings.
    b->setCurrentIndex(-1);
    b->setEditText(QString());
    return b;
}

QDateEdit* dateEdit(QWidget* parent, const char* name, const QDate& date)
{
    auto* e = new QDateEdit(date, parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    e->setCalendarPopup(true);
    return e;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption, bool checked)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(checked);
    return c;
}

QComboBox* typeBox(QWidget* parent, const char* name)
{
    auto* b = new QComboBox(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumWidth(120);
    return b;
}

} // namespace

// The children go after this destructor; their focus moving then must not reach a handler of
// a window that is half gone.
TmemberaddSheet::~TmemberaddSheet()
{
    // qApp is null once the application object has been destroyed, and the disconnect is skipped
    // then; otherwise only this receiver's focusChanged connections are removed.
    if (qApp)
        disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

TmemberaddSheet::TmemberaddSheet(const MemberEntryContext& context, QWidget* parent)
    : QWidget(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("memberaddSheet"));
    setProperty("caption", QStringLiteral("会员录入"));
    setProperty("helpFile", QStringLiteral("help/r.htm"));
    m_in_page = new QTabWidget(this);
    m_in_page->setObjectName(QStringLiteral("m_in_page"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_in_page);

    // The single tab's controls are built into m_single, then copied to the member names that the
    // rest of the class uses.
    singlePage = buildCardPage(m_single, QStringLiteral("卡编号"), QStringLiteral("m"));
    mNoEdit = m_single.cardEdit;
    mNameEdit = m_single.nameEdit;
    mTelEdit = m_single.telEdit;
    mAddrEdit = m_single.addrEdit;
    MmailEdit = m_single.mailEdit;
    mRemarkEdit = m_single.remarkEdit;
    yueCbx = m_single.monthCbx;
    riCbx = m_single.dayCbx;
    lunarChk = m_single.lunarChk;
    mdiccountEdit = m_single.discountEdit;
    mEndtime = m_single.endDate;
    mStatus = m_single.statusChk;
    mtypeCombox = m_single.typeCbx;
    bsSkinButton12 = m_single.saveBtn;
    // These names line up with the singles array below, in the same order; the loop further down
    // sets them, since buildCardPage gives every control an empty object name.
    const char* singleNames[] = {"mNoEdit", "mNameEdit", "mTelEdit", "mAddrEdit", "MmailEdit", "mRemarkEdit", "yueCbx",
                                 "riCbx", "lunarChk", "mdiccountEdit", "mEndtime", "mStatus", "mtypeCombox", "bsSkinButton12"};
    const char* wxNames[] = {"wxCardNoEdt", "wxNameEdt", "wxTelEdt", "wxAddrEdt", "wxMailEdt", "wxRemarkEdt", "wxYueCbx",
                             "wxRiCbx", "wxNongLiChk", "wxZheKouEdt", "wxYouXiaoDate", "wxStatusChk", "wxMTypeCbx", "wxmSaveBtn"};

    // 批量录入
    runPage = new QWidget;
    preEdit = lineEdit(runPage, "preEdit");
    preEdit->setText(QStringLiteral("A"));
    preEdit->setMaxLength(4);
    preEdit->setValidator(new UpperValidator(preEdit));
    weishuCbx = new QComboBox(runPage);
    weishuCbx->setObjectName(QStringLiteral("weishuCbx"));
    weishuCbx->addItems({QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")});
    weishuCbx->setCurrentIndex(1);
    Edit2 = lineEdit(runPage, "Edit2");
    Edit2->setText(QStringLiteral("1"));
    Edit3 = lineEdit(runPage, "Edit3");
    Edit3->setText(QStringLiteral("90"));
    exmpLbl = new QLabel(QStringLiteral("例：A0008"), runPage);
    exmpLbl->setObjectName(QStringLiteral("exmpLbl"));
    pdisEdit = discountEdit(runPage, "pdisEdit");
    premaik = lineEdit(runPage, "premaik");
    // The default end date is 730 days after the context's today, the same as on the card tabs.
    pendtime = dateEdit(runPage, "pendtime", m_ctx.today().addDays(730));
    pstatus = checkBox(runPage, "pstatus", QStringLiteral("有效"), true);
    mtypeCbx2 = typeBox(runPage, "mtypeCbx2");
    cardmakeBtn = new QPushButton(QStringLiteral("批量增加"), runPage);
    cardmakeBtn->setObjectName(QStringLiteral("cardmakeBtn"));
    bulkChangeBtn = new QPushButton(QStringLiteral("批量更改"), runPage);
    bulkChangeBtn->setToolTip(QStringLiteral("批量更改会员卡有效期"));
    // The button is enabled only when the context supplies a bulkEndDate callback; the lambda
    // checks for it again before calling.
    bulkChangeBtn->setEnabled(bool(m_ctx.bulkEndDate));
    connect(bulkChangeBtn, &QPushButton::clicked, this, [this] {
        if (m_ctx.bulkEndDate)
            m_ctx.bulkEndDate(this, pendtime->date());
    });
    auto* runForm = new QFormLayout;
    runForm->addRow(QStringLiteral("前缀:"), preEdit);
    runForm->addRow(QStringLiteral("编号位数:"), weishuCbx);
    runForm->addRow(QString(), exmpLbl);
    runForm->addRow(QStringLiteral("起始编号:"), Edit2);
    runForm->addRow(QStringLiteral("结束编号:"), Edit3);
    runForm->addRow(QStringLiteral("折扣:"), pdisEdit);
    runForm->addRow(QStringLiteral("类型:"), mtypeCbx2);
    runForm->addRow(QStringLiteral("有效日期:"), pendtime);
    runForm->addRow(QString(), pstatus);
    runForm->addRow(QStringLiteral("备注:"), premaik);
    auto* runButtons = new QHBoxLayout;
    runButtons->addWidget(cardmakeBtn);
    runButtons->addWidget(bulkChangeBtn);
    runButtons->addStretch();
    runForm->addRow(runButtons);
    auto* runOuter = new QHBoxLayout(runPage);
    runOuter->addLayout(runForm);
    runOuter->addStretch();

    // 批量导入
    importPage = new QWidget;
    importBtn = new QPushButton(QStringLiteral("从Excel导入"), importPage);
    importBtn->setObjectName(QStringLiteral("importBtn"));
    // The button is disabled when there is no connection, because the lambda dereferences
    // m_ctx.conn.
    importBtn->setEnabled(m_ctx.conn != nullptr);
    connect(importBtn, &QPushButton::clicked, this, [this] {
        // The import dialog runs modally on the stack and is destroyed when exec returns.
        bo::imports::TmemimportForm form(*m_ctx.conn, m_ctx.isOnline, m_ctx.shopId, this);
        form.exec();
    });
    auto* importLayout = new QVBoxLayout(importPage);
    importLayout->addWidget(importBtn, 0, Qt::AlignLeft | Qt::AlignTop);

    wxPage = buildCardPage(m_wx, QStringLiteral("微信会员卡号"), QStringLiteral("wx"));
    wxCardNoEdt = m_wx.cardEdit;
    wxNameEdt = m_wx.nameEdit;
    wxTelEdt = m_wx.telEdit;
    wxAddrEdt = m_wx.addrEdit;
    wxMailEdt = m_wx.mailEdit;
    wxRemarkEdt = m_wx.remarkEdit;
    wxYueCbx = m_wx.monthCbx;
    wxRiCbx = m_wx.dayCbx;
    wxNongLiChk = m_wx.lunarChk;
    wxZheKouEdt = m_wx.discountEdit;
    wxYouXiaoDate = m_wx.endDate;
    wxStatusChk = m_wx.statusChk;
    wxMTypeCbx = m_wx.typeCbx;
    wxmSaveBtn = m_wx.saveBtn;
    QObject* singles[] = {mNoEdit, mNameEdit, mTelEdit, mAddrEdit, MmailEdit, mRemarkEdit, yueCbx, riCbx, lunarChk,
                          mdiccountEdit, mEndtime, mStatus, mtypeCombox, bsSkinButton12};
    QObject* wxs[] = {wxCardNoEdt, wxNameEdt, wxTelEdt, wxAddrEdt, wxMailEdt, wxRemarkEdt, wxYueCbx, wxRiCbx, wxNongLiChk,
                      wxZheKouEdt, wxYouXiaoDate, wxStatusChk, wxMTypeCbx, wxmSaveBtn};
    // The count of 14 is the length of all four arrays; the arrays must keep the same order, or
    // controls get each other's names.
    for (int i = 0; i < 14; ++i) {
        singles[i]->setObjectName(QString::fromLatin1(singleNames[i]));
        wxs[i]->setObjectName(QString::fromLatin1(wxNames[i]));
    }

    m_in_page->addTab(singlePage, QStringLiteral("单张录入"));
    m_in_page->addTab(runPage, QStringLiteral("批量录入"));
    m_in_page->addTab(importPage, QStringLiteral("批量导入"));
    m_in_page->addTab(wxPage, QStringLiteral("微信会员卡录入"));

    connect(bsSkinButton12, &QPushButton::clicked, this, &TmemberaddSheet::bsSkinButton12Click);
    connect(wxmSaveBtn, &QPushButton::clicked, this, &TmemberaddSheet::wxmSaveBtnClick);
    connect(cardmakeBtn, &QPushButton::clicked, this, &TmemberaddSheet::cardmakeBtnClick);
    // A change to either the prefix or the digit count rebuilds the example label.
    connect(preEdit, &QLineEdit::textChanged, this, &TmemberaddSheet::weishuCbxChange);
    connect(weishuCbx, &QComboBox::currentIndexChanged, this, &TmemberaddSheet::weishuCbxChange);
    // Each type box fills only the discount edit of its own tab.
    connect(mtypeCombox, &QComboBox::currentIndexChanged, this, [this] { typeChosen(mtypeCombox, mdiccountEdit); });
    connect(wxMTypeCbx, &QComboBox::currentIndexChanged, this, [this] { typeChosen(wxMTypeCbx, wxZheKouEdt); });
    connect(mtypeCbx2, &QComboBox::currentIndexChanged, this, [this] { typeChosen(mtypeCbx2, pdisEdit); });
    // Every tab change reloads the types, so types added elsewhere show up without reopening the
    // page.
    connect(m_in_page, &QTabWidget::currentChanged, this, [this] { m_in_pageEnter(); });
    // The card check runs when the focus leaves a card edit for another control of the same
    // window, not when a dialog or another window takes it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // now is null when focus leaves the application, and belongs to another window when a
        // message box or dialog takes focus; no check runs in either case.
        if (!now || now->window() != window())
            return;
        if (old == mNoEdit || old == wxCardNoEdt)
            mNoEditExit(static_cast<QLineEdit*>(old));
        else if (old == yueCbx || old == wxYueCbx || (old && (old->parent() == yueCbx || old->parent() == wxYueCbx)))
            monthDayExit(old == yueCbx || old->parent() == yueCbx ? yueCbx : wxYueCbx, 12);
        else if (old == riCbx || old == wxRiCbx || (old && (old->parent() == riCbx || old->parent() == wxRiCbx)))
            monthDayExit(old == riCbx || old->parent() == riCbx ? riCbx : wxRiCbx, 31);
        else if (old == mdiccountEdit || old == wxZheKouEdt || old == pdisEdit)
            discountExit(static_cast<QLineEdit*>(old));
    });
    // Enter moves to the next control in every edit of the page; the month, day and discount
    // boxes also keep only digits and Backspace.
    for (QWidget* w : findChildren<QWidget*>())
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QDateEdit*>(w)
            || qobject_cast<QCheckBox*>(w))
            w->installEventFilter(this);
}

QWidget* TmemberaddSheet::buildCardPage(CardControls& c, const QString& cardCaption, const QString&)
{
    auto* page = new QWidget;
    c.cardEdit = new QLineEdit(page);
    // Card numbers are upper-cased as they are typed.
    c.cardEdit->setValidator(new UpperValidator(c.cardEdit));
    c.nameEdit = new QLineEdit(page);
    // Names are limited to six characters.
    c.nameEdit->setMaxLength(6);
    c.telEdit = new QLineEdit(page);
    c.addrEdit = new QLineEdit(page);
    c.mailEdit = new QLineEdit(page);
    c.remarkEdit = new QLineEdit(page);
    c.monthCbx = numberBox(page, "", 12);
    c.dayCbx = numberBox(page, "", 31);
    c.lunarChk = checkBox(page, "", QStringLiteral("农历"), false);
    c.discountEdit = discountEdit(page, "");
    c.endDate = dateEdit(page, "", m_ctx.today().addDays(730));
    c.statusChk = checkBox(page, "", QStringLiteral("有效"), true);
    c.typeCbx = typeBox(page, "");
    c.saveBtn = new QPushButton(QStringLiteral("录入保存"), page);

    auto* birthday = new QHBoxLayout;
    birthday->addWidget(c.monthCbx);
    birthday->addWidget(new QLabel(QStringLiteral("月"), page));
    birthday->addWidget(c.dayCbx);
    birthday->addWidget(new QLabel(QStringLiteral("日"), page));
    birthday->addWidget(c.lunarChk);
    birthday->addStretch();
    auto* form = new QFormLayout;
    form->addRow(cardCaption + u':', c.cardEdit);
    form->addRow(QStringLiteral("姓名:"), c.nameEdit);
    form->addRow(QStringLiteral("电话:"), c.telEdit);
    form->addRow(QStringLiteral("地址:"), c.addrEdit);
    form->addRow(QStringLiteral("邮箱:"), c.mailEdit);
    form->addRow(QStringLiteral("生日:"), birthday);
    form->addRow(QStringLiteral("卡类型:"), c.typeCbx);
    form->addRow(QStringLiteral("折扣:"), c.discountEdit);
    form->addRow(QStringLiteral("有效日期:"), c.endDate);
    form->addRow(QString(), c.statusChk);
    form->addRow(QStringLiteral("备注:"), c.remarkEdit);
    form->addRow(QString(), c.saveBtn);
    auto* outer = new QHBoxLayout(page);
    outer->addLayout(form);
    outer->addStretch();
    // Only the step from card number to name is set explicitly; the rest of the tab order follows
    // the order in which the widgets were created.
    setTabOrder(c.cardEdit, c.nameEdit);
    return page;
}

void TmemberaddSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events from the window system, such as restoring a minimised window, do not reset the
    // page; only a show from code does.
    if (!event->spontaneous())
        memberaddSheetShow();
}

void TmemberaddSheet::memberaddSheetShow()
{
    // When this changes the index, currentChanged also fires, so the types are loaded a second
    // time.
    m_in_page->setCurrentIndex(0);
    refillTypes();
    if (mNoEdit->isEnabled())
        mNoEdit->setFocus();
}

void TmemberaddSheet::m_in_pageEnter() { refillTypes(); }

void TmemberaddSheet::refillTypes()
{
    QStringList types;
    try {
        db::Query q(*m_ctx.conn, QStringLiteral("select mtype from disrate"));
        q.open();
        for (; !q.eof(); q.next())
            types << q.text(QStringLiteral("mtype"));
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取会员类型"), e));
        // On an error, every box keeps the list it already had.
        return;
    }
    // A refill keeps the chosen type and never touches a discount edit.
    for (QComboBox* box : {mtypeCombox, mtypeCbx2, wxMTypeCbx}) {
        // Blocking signals keeps the clear and refill from firing currentIndexChanged, which would
        // run typeChosen.
        QSignalBlocker block(box);
        const QString current = box->currentText();
        box->clear();
        box->addItems(types);
        // indexOf gives -1 when the previous type is no longer in disrate, which leaves the box
        // with no type chosen.
        box->setCurrentIndex(types.indexOf(current));
    }
}

void TmemberaddSheet::typeChosen(QComboBox* box, QLineEdit* discount)
{
    try {
        db::Query q(*m_ctx.conn, QStringLiteral("select mrate from disrate where mtype=:t"));
        q.bind(QStringLiteral("t"), box->currentText());
        q.open();
        // An unknown or empty type empties the discount edit; on leaving, discountExit ignores an
        // empty text, and saving then treats it as 100.
        discount->setText(q.isEmpty() ? QString() : q.text(QStringLiteral("mrate")));
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取会员类型"), e));
    }
}

void TmemberaddSheet::mNoEditExit(QLineEdit* edit)
{
    // An empty card number is not looked up; saving decides what to do with it.
    if (edit->text().trimmed().isEmpty())
        return;
    bool exists = false;
    try {
        exists = CardExists(*m_ctx.conn, edit->text());
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("检查会员卡号"), e));
        return;
    }
    if (exists) {
        msg::warning(this, QStringLiteral("此会员卡编号已存在！"));
        // The number is cleared and focus returned so the user types another one; moving focus
        // back goes through focusChanged again with a different old widget.
        edit->clear();
        edit->setFocus();
    }
}

// As in the member editor: 0 and above 100 are refused on leaving; an emptied field saves as 100.
void TmemberaddSheet::discountExit(QLineEdit* edit)
{
    const QString t = edit->text().trimmed();
    if (t.isEmpty())
        return;
    int discount = 100;
    if (!ParseDiscount(t, &discount)) {
        msg::warning(this, QString::fromUtf8(kBadDiscountText));
        edit->clear();
        edit->setFocus();
    }
}

void TmemberaddSheet::monthDayExit(QComboBox* box, int max)
{
    bool ok = false;
    const int v = box->currentText().toInt(&ok);
    // A value above the bound resets to the first item, so typing 45 in the day box leaves "1"; 0
    // and text that is not a number are kept.
    if (ok && v > max)
        box->setCurrentIndex(0);
}

bool TmemberaddSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Enter is consumed and focus moves along this page's focus chain instead.
        focusNextChild();
        return true;
    }
    const bool digitsOnly = watched == yueCbx || watched == riCbx || watched == wxYueCbx || watched == wxRiCbx;
    if (digitsOnly) {
        // Typed characters other than digits are dropped; Tab, Backspace, arrows and the other
        // keys that type nothing keep their use.
        const QString t = key->text();
        // A key counts as typed only when all its characters are printable; Backspace's text is a
        // control character, so it passes, while "a" is dropped and "5" gets through.
        const bool typed = !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar ch) { return ch.isPrint(); });
        if (typed && !std::all_of(t.begin(), t.end(), [](QChar ch) { return ch.isDigit(); }))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Both save buttons share saveCard and differ only in the controls struct they pass.
void TmemberaddSheet::bsSkinButton12Click() { saveCard(m_single); }
void TmemberaddSheet::wxmSaveBtnClick() { saveCard(m_wx); }

void TmemberaddSheet::saveCard(CardControls& c)
{
    MemberCard card;
    card.cardId = c.cardEdit->text();
    card.name = c.nameEdit->text();
    card.tel = c.telEdit->text();
    card.addr = c.addrEdit->text();
    card.email = c.mailEdit->text();
    card.remark = c.remarkEdit->text();
    card.mtype = c.typeCbx->currentText();
    card.month = c.monthCbx->currentText();
    card.day = c.dayCbx->currentText();
    card.discountText = c.discountEdit->text();
    card.endDate = c.endDate->date();
    card.lunar = c.lunarChk->isChecked();
    card.status = c.statusChk->isChecked();
    const SaveResult r = SaveOneMember(*m_ctx.conn, card, m_ctx.shopId());
    switch (r.outcome) {
    case SaveOutcome::EmptyCard:
        // No message is shown for this outcome; SaveOneMember reports it as EmptyCard.
        return;
    case SaveOutcome::Saved:
        cloud::PostDetached(m_ctx.isOnline(), m_ctx.shopId(), QString::fromLatin1(kAddOneMemberPath), r.body);
        msg::info(this, r.message);
        // Only the card, name, phone, address, mail and lunar fields are cleared; type, discount,
        // birthday, end date, status and remark stay for the next card.
        c.cardEdit->clear();
        c.nameEdit->clear();
        c.telEdit->clear();
        c.addrEdit->clear();
        c.mailEdit->clear();
        c.lunarChk->setChecked(false);
        c.cardEdit->setFocus();
        return;
    case SaveOutcome::Failed:
        msg::error(this, r.message);
        return;
    default:
        // Every other outcome is shown as a warning with SaveOneMember's own message.
        msg::warning(this, r.message);
        return;
    }
}

void TmemberaddSheet::weishuCbxChange()
{
    // n is the digit count minus the prefix length: the prefix "A" with 5 digits gives 4, so the
    // example reads like "A0007".
    const int n = weishuCbx->currentText().toInt() - int(preEdit->text().size());
    // The context's random function is used when it is set; otherwise bounded(1, 11) gives a
    // number from 1 to 10.
    const int number = m_ctx.random ? m_ctx.random(1, 10) : int(QRandomGenerator::global()->bounded(1, 11));
    // The number is padded with '0' to width n; when the prefix is as long as the digit count or
    // longer, n is 0 or less and the number prints unpadded.
    exmpLbl->setText(QStringLiteral("例:") + preEdit->text()
                     + QStringLiteral("%1").arg(number, n > 0 ? n : 0, 10, QLatin1Char('0')));
}

void TmemberaddSheet::cardmakeBtnClick()
{
    MemberRun run;
    run.prefix = preEdit->text();
    run.digitsText = weishuCbx->currentText();
    run.startText = Edit2->text();
    run.endText = Edit3->text();
    run.discountText = pdisEdit->text();
    run.remark = premaik->text();
    run.mtype = mtypeCbx2->currentText();
    run.endDate = pendtime->date();
    run.status = pstatus->isChecked();
    // MakeMemberRun parses all the text fields itself; the outcome chooses the kind of message
    // box.
    const RunResult r = MakeMemberRun(*m_ctx.conn, run, m_ctx.shopId());
    switch (r.outcome) {
    case RunOutcome::Made:
        // The result is posted only when the run was made; a failure or a warning sends nothing.
        cloud::PostDetached(m_ctx.isOnline(), m_ctx.shopId(), QString::fromLatin1(kAddMoreMemberPath), r.body);
        msg::info(this, r.message);
        return;
    case RunOutcome::Failed:
        msg::error(this, r.message);
        return;
    default:
        msg::warning(this, r.message);
        return;
    }
}

} // namespace tl::members
