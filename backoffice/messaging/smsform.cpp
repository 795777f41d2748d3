/*
 * Runs a two-tab SMS dialog: one tab lists local members whose phone looks like a mobile number,
 * the other takes a typed list of numbers and sends them one template chosen from a list fetched
 * from the cloud. The free functions turn cloud replies into templates and credit text, fill a
 * template's bracketed names for the preview and pack the send request. The dialog fetches the
 * credit on opening and after each send, reloads templates whenever the numbers tab is shown, and
 * refuses a send the stored remaining count cannot cover. Each cloud call goes through
 * cloud::RunTask with a request lambda and a reply lambda, and the widgets that started it are
 * disabled until it ends. Ticked members only become recipients once copied as lines into the
 * numbers tab.
 */
#include "backoffice/messaging/smsform.h"

#include "backoffice/messaging/dialogparts.h"
#include "common/cloudops.h"
#include "common/cloudreply.h"
#include "common/cloudsettings.h"
#include "common/cloudtask.h"
#include "common/footergrid.h"
#include "common/getandpost.h"
#include "common/msgbox.h"
#include "common/numbers.h"
#include "common/sms.h"
#include "store/db.h"
#include "store/tablemodel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace tl::messaging {

namespace {

// Default captions of the five parameter rows, restored on a row whenever the chosen template has
// fewer names than rows.
const char* const kRowCaptions[kSmsParamRows] = {"第一个[]", "第二个[]", "第三个[]", "第四个[]", "第五个[]"};
// Joins the five parameter values in the "parm" field; for example values "A" and "B" become
// "A|&|B|&||&||&|".
const QString kParmSeparator = QStringLiteral("|&|");

}  // namespace

// The lazy match keeps "[a] and [b]" as the two names a and b rather than one "a] and [b"; names
// come back in text order with duplicates kept, "[]" yields an empty name, and a pair may span
// lines because dot matches newlines.
QStringList placeholderNames(const QString& text)
{
    static const QRegularExpression bracketed(QStringLiteral("\\[(.*?)\\]"),
                                              QRegularExpression::DotMatchesEverythingOption);
    QStringList names;
    auto it = bracketed.globalMatch(text);
    while (it.hasNext()) {
        QString name = it.next().captured(0);
        name.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        names << name;
    }
    return names;
}

// A reply that does not say true gives an empty list, which callers take as "keep what is shown";
// each row's bracket names are stored comma-joined in VarParam for templateClick to split again.
QList<TMyList> parseTemplates(const QString& reply)
{
    QList<TMyList> out;
    if (!cloud::ReplySaysTrue(reply))
        return out;
    const cloud::ReplyFields fields(reply);
    for (const cloud::ReplyFields& row : fields.objects(QStringLiteral("rows"))) {
        TMyList t;
        t.ID = row.str(QStringLiteral("template_id"));
        t.Value = row.str(QStringLiteral("content"));
        t.VarParam = placeholderNames(t.Value).join(QLatin1Char(','));
        out << t;
    }
    return out;
}

// Works from the raw template text each time, so every placeholder of a name is replaced at once
// and an empty value leaves "[name]" visible; with names n and m, values "Li" and "" and text
// "Dear [n], [m]" the result is "Dear Li, [m]". Only the first five names are filled.
QString previewText(const QString& text, const QStringList& names, const QStringList& values)
{
    QString out = text;
    for (int i = 0; i < kSmsParamRows && i < names.size() && i < values.size(); ++i) {
        if (!values.at(i).isEmpty())
            out.replace(QLatin1Char('[') + names.at(i) + QLatin1Char(']'), values.at(i), Qt::CaseSensitive);
    }
    return out;
}

// Always yields exactly five slots: extra values are dropped and missing ones become empty, so the
// receiver can split on the separator by position.
QString smsParm(const QStringList& values)
{
    QStringList parts = values.mid(0, kSmsParamRows);
    while (parts.size() < kSmsParamRows)
        parts << QString();
    return parts.join(kParmSeparator);
}

// Numbers go as a JSON array under "tel", the template by id, and the parameters as the single
// separated string from smsParm.
JsonBody SmsSendBody(const QString& shopId, const QStringList& tels, const QString& templateId, const QString& parm)
{
    JsonBody body;
    body.add(QStringLiteral("shopid"), shopId)
        .addArray(QStringLiteral("tel"), tels)
        .add(QStringLiteral("template_id"), templateId)
        .add(QStringLiteral("parm"), parm);
    return body;
}

// Text shown before any credit reply arrives, with "xxx" where the figures will go.
QString SmsInfoText(const QString& shopId, const QString& shopName)
{
    return QStringLiteral("店铺ID:") + shopId + QStringLiteral("\n店铺名称:") + shopName +
           QStringLiteral("\n短信充值总金额:￥xxx\n短信剩余条数:xxx条\n短信已发送条数:xxx条");
}

// Returns an empty string for a reply that does not say true so the caller keeps its old text and
// count; otherwise the total is shown with two decimals ("12.5" shows as "12.50"), and *remain
// gets remain_number as an integer, or 0 when it is not one.
QString SmsCreditText(const QString& shopId, const QString& shopName, const QString& reply, int* remain)
{
    if (!cloud::ReplySaysTrue(reply))
        return {};
    const cloud::ReplyFields f(reply);
    const double total = num::StrToFloatDef(f.str(QStringLiteral("total_price")), 0);
    const QString left = f.str(QStringLiteral("remain_number"));
    if (remain) {
        bool ok = false;
        const int n = left.trimmed().toInt(&ok);
        *remain = ok ? n : 0;
    }
    return QStringLiteral("店铺ID:") + shopId + QStringLiteral("\n店铺名称:") + shopName + QStringLiteral("\n短信充值总金额:￥") +
           num::FormatFloat(QStringLiteral("#0.00"), total) + QStringLiteral("\n短信剩余条数:") + left +
           QStringLiteral("条\n短信已发送条数:") + f.str(QStringLiteral("send_number")) + QStringLiteral("条");
}

// Model over the member table keyed by aid; the points column is computed as addup minus exchange
// with nulls counted as 0, and column order fixes the indices the dialog formats.
db::KeyedTableModel* makeSmsMemberModel(db::Connection& conn, QObject* parent)
{
    auto* model = new db::KeyedTableModel(conn, QStringLiteral("member"), QStringLiteral("aid"),
                                          {{QStringLiteral("card_id"), QStringLiteral("卡号"), false},
                                           {QStringLiteral("name"), QStringLiteral("姓名"), false},
                                           {QStringLiteral("tel"), QStringLiteral("电话"), false},
                                           {QStringLiteral("ifnull(addup,0)-ifnull(exchange,0)"), QStringLiteral("积分"), false},
                                           {QStringLiteral("balance"), QStringLiteral("卡余额"), false},
                                           {QStringLiteral("birthday"), QStringLiteral("生日"), false},
                                           {QStringLiteral("mtype"), QStringLiteral("卡类型"), false},
                                           {QStringLiteral("discount"), QStringLiteral("折扣"), false},
                                           {QStringLiteral("buy_times"), QStringLiteral("消费次数"), false},
                                           {QStringLiteral("remark"), QStringLiteral("备注"), false}},
                                          parent);
    // Only rows with an 11-character phone starting with '1' and status -1 are listed, so every
    // ticked member has a mobile-shaped number.
    model->setFilter(QStringLiteral("substr(tel,1,1)='1' and length(tel)=11 and status=-1"));
    return model;
}

// Widgets and connections are set up before the opening steps at the end, so the credit reply and
// member loading already have their labels and handlers in place.
TFrmSms::TFrmSms(const SmsContext& context, QWidget* parent) : QDialog(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("FrmSms"));
    setWindowTitle(QStringLiteral("短信业务"));
    resize(900, 640);
    auto* lay = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    infoLabel = new QLabel;
    ReFreshBtn = dialogButton(QStringLiteral("刷新信息"));
    auto* info = new QVBoxLayout;
    info->addWidget(infoLabel);
    info->addWidget(ReFreshBtn, 0, Qt::AlignLeft);
    top->addLayout(info, 1);
    QGroupBox* reg = makeRegisterBox(QStringLiteral("短信功能首先需要给账号充值，只要账户有余额就可以发短信了。更多内容请访问："), 340, m_ctx.openPage, &rechargeBtn);
    top->addWidget(reg);
    lay->addLayout(top);

    PageControl1 = new QTabWidget;
    memberPage = new QWidget;
    auto* ml = new QVBoxLayout(memberPage);
    ListView1 = new ui::FooterGrid;
    // Parented to the dialog, so the model lives exactly as long as the grid showing it.
    members = makeSmsMemberModel(*m_ctx.conn, this);
    ListView1->setModel(members);
    ListView1->setRowCheckBoxes(true);
    // Column 3 is the computed points and column 4 the card balance, following the model's column
    // list.
    ListView1->setColumnFormat(3, {ui::ColumnKind::Number, 0, QString(), true});
    ListView1->setColumnFormat(4, {ui::ColumnKind::Money, 2, QStringLiteral("￥"), true});
    auto* mbar = new QHBoxLayout;
    selectAllChk = new QCheckBox(QStringLiteral("全选"));
    countLabel = new QLabel(QStringLiteral("共:0"));
    chooseBtn = dialogButton(QStringLiteral("发送短信"));
    mbar->addWidget(selectAllChk);
    mbar->addWidget(countLabel);
    mbar->addStretch();
    mbar->addWidget(chooseBtn);
    ml->addWidget(ListView1, 1);
    ml->addLayout(mbar);
    PageControl1->addTab(memberPage, QStringLiteral("会员群发"));

    numberPage = new QWidget;
    auto* nl = new QHBoxLayout(numberPage);
    auto* numbers = new QGroupBox(QStringLiteral("手机号"));
    auto* numLay = new QVBoxLayout(numbers);
    numberMemo = new QPlainTextEdit;
    numberCountLabel = new QLabel(QStringLiteral("共:0个手机号"));
    checkBtn = dialogButton(QStringLiteral("检查手机号"));
    numLay->addWidget(numberMemo, 1);
    numLay->addWidget(new QLabel(QStringLiteral("提示:一个手机号一行。")));
    numLay->addWidget(numberCountLabel);
    numLay->addWidget(checkBtn, 0, Qt::AlignLeft);
    auto* tplBox = new QGroupBox(QStringLiteral("短信模板"));
    auto* tplLay = new QVBoxLayout(tplBox);
    templateList = new QListWidget;
    templateList->setWordWrap(true);
    auto* tplHint = new QLabel(QStringLiteral("提示:必须选择一个模板.选择后在右边内容预览里可见详情"));
    tplHint->setWordWrap(true);
    tplLay->addWidget(templateList, 1);
    tplLay->addWidget(tplHint);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("替换所选模板中[]的值：")));
    auto* rows = new QGridLayout;
    // Five fixed rows; templateClick hides those beyond the chosen template's name count.
    for (int i = 0; i < kSmsParamRows; ++i) {
        paramLabels[i] = new QLabel(QString::fromUtf8(kRowCaptions[i]));
        paramEdits[i] = new QLineEdit;
        rows->addWidget(paramLabels[i], i, 0);
        rows->addWidget(paramEdits[i], i, 1);
    }
    right->addLayout(rows);
    right->addWidget(new QLabel(QStringLiteral("短信预览：")));
    previewMemo = new QPlainTextEdit;
    previewMemo->setReadOnly(true);
    right->addWidget(previewMemo, 1);
    previewBtn = dialogButton(QStringLiteral("短信内容预览"));
    sendBtn = dialogButton(QStringLiteral("发送短信"));
    auto* sendBar = new QHBoxLayout;
    sendBar->addStretch();
    sendBar->addWidget(previewBtn);
    sendBar->addWidget(sendBtn);
    right->addLayout(sendBar);
    nl->addWidget(numbers, 1);
    nl->addWidget(tplBox, 2);
    nl->addLayout(right, 2);
    PageControl1->addTab(numberPage, QStringLiteral("自定义号码"));
    lay->addWidget(PageControl1, 1);

    connect(ReFreshBtn, &QPushButton::clicked, this, &TFrmSms::ReFreshBtnClick);
    connect(selectAllChk, &QCheckBox::clicked, this, &TFrmSms::selectAllChkClick);
    // The count follows the grid's selected rows, which are the ticked members chooseBtnClick
    // copies.
    connect(ListView1->view()->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { showTicked(); });
    connect(chooseBtn, &QPushButton::clicked, this, &TFrmSms::chooseBtnClick);
    // Recounted on every edit with the same line split sendBtnClick uses, so the label matches
    // what would be sent.
    connect(numberMemo, &QPlainTextEdit::textChanged, this, [this] {
        numberCountLabel->setText(QStringLiteral("共:") + QString::number(sms::numberLines(numberMemo->toPlainText()).size()) +
                                  QStringLiteral("个手机号"));
    });
    connect(checkBtn, &QPushButton::clicked, this, &TFrmSms::checkBtnClick);
    connect(templateList, &QListWidget::itemSelectionChanged, this, &TFrmSms::templateClick);
    // Each parameter edit reruns the preview, so it stays current without pressing the preview
    // button.
    for (QLineEdit* e : paramEdits)
        connect(e, &QLineEdit::textChanged, this, [this] { previewBtnClick(); });
    connect(previewBtn, &QPushButton::clicked, this, &TFrmSms::previewBtnClick);
    connect(sendBtn, &QPushButton::clicked, this, &TFrmSms::sendBtnClick);
    // Templates are fetched again every time the numbers tab becomes current, including when
    // chooseBtnClick switches to it.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (PageControl1->currentWidget() == numberPage)
            loadTemplates();
    });

    // FormCreate.
    PageControl1->setCurrentWidget(memberPage);
    infoLabel->setText(SmsInfoText(m_ctx.shopId(), m_ctx.shopName()));
    // Zero until a credit reply succeeds, so any send is refused while the credit is unknown.
    SmsRemain = 0;
    // The first screen of members at once, the rest while the dialog stays usable.
    connect(members, &db::KeyedTableModel::loadingFailed, this,
            [this](const QString& reason) { msg::failed(this, QStringLiteral("读取会员"), reason); });
    // A failure of the first step is thrown here; later steps report through loadingFailed
    // instead.
    try {
        members->refreshInSteps();
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取会员"), e));
    }
    // Fetches the credit straight away so SmsRemain and the label are filled on opening.
    ReFreshBtnClick();
}

// Every cloud call checks this first and quietly does nothing when offline or without a shop id.
bool TFrmSms::usable() const { return m_ctx.isOnline() && !m_ctx.shopId().isEmpty(); }

// Escape goes through close() so the dialog shuts the same way as with its close button.
void TFrmSms::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Shop id and name are captured at request time, so the label names the shop the figures were
// asked for; a failed reply leaves both label and SmsRemain unchanged.
void TFrmSms::ReFreshBtnClick()
{
    if (!usable())
        return;
    JsonBody body;
    const QString shopId = m_ctx.shopId();
    const QString shopName = m_ctx.shopName();
    body.add(QStringLiteral("shopid"), shopId);
    creditTask = cloud::RunTask(
        this, [body] { return cloud::PostApi(QString::fromLatin1(kSmsRemainPath), body); },
        [this, shopId, shopName](const QString& reply) {
            int remain = 0;
            const QString text = SmsCreditText(shopId, shopName, reply, &remain);
            if (text.isEmpty())
                return;
            infoLabel->setText(text);
            SmsRemain = remain;
        });
    // Disabling the button prevents a second credit request while one is running.
    creditTask->disableWhileRunning({ReFreshBtn});
}

// The old list is cleared before the online check, so stale templates never remain selectable
// offline or after a failed fetch.
void TFrmSms::loadTemplates()
{
    m_templates.clear();
    templateList->clear();
    if (!usable())
        return;
    listTask = cloud::RunTask(
        this,
        [] {
            // The list is asked with an empty body.
            const QString url = cloud::ApiUrl(QString::fromLatin1(kSmsListsPath));
            return url.isEmpty() ? QString() : HttpPostText(url, QString());
        },
        [this](const QString& reply) {
            const QList<TMyList> found = parseTemplates(reply);
            if (found.isEmpty())
                return;
            m_templates.clear();
            templateList->clear();
            m_templates = found;
            for (const TMyList& t : m_templates)
                templateList->addItem(t.Value);
        });
    listTask->disableWhileRunning({templateList});
}

// Relies on list rows being added in the same order as m_templates; gives null when nothing is
// selected or the row is out of range.
const TMyList* TFrmSms::selectedTemplate() const
{
    const QList<QListWidgetItem*> chosen = templateList->selectedItems();
    const int row = chosen.isEmpty() ? -1 : templateList->row(chosen.first());
    if (row < 0 || row >= m_templates.size())
        return nullptr;
    return &m_templates.at(row);
}

QStringList TFrmSms::paramValues() const
{
    QStringList values;
    for (const QLineEdit* e : paramEdits)
        values << e->text();
    return values;
}

// Clears preview, values and names before looking at the selection, so deselecting leaves an empty
// form.
void TFrmSms::templateClick()
{
    previewMemo->clear();
    for (QLineEdit* e : paramEdits)
        e->clear();
    m_names.clear();
    const TMyList* t = selectedTemplate();
    if (!t)
        return;
    previewMemo->setPlainText(t->Value);
    if (!t->VarParam.isEmpty())
        m_names = t->VarParam.split(QLatin1Char(','));
    // More names than rows: the first five get a row, the rest stay in brackets.
    for (int i = 0; i < kSmsParamRows; ++i) {
        const bool used = i < m_names.size();
        paramLabels[i]->setVisible(used);
        paramEdits[i]->setVisible(used);
        // Shown rows get the name plus a full-width colon; hidden ones get their default caption
        // back for the next template.
        paramLabels[i]->setText(used ? m_names.at(i) + QStringLiteral("：") : QString::fromUtf8(kRowCaptions[i]));
    }
}

// An empty preview means no template text is shown yet, so there is nothing to fill.
void TFrmSms::previewBtnClick()
{
    if (previewMemo->toPlainText().isEmpty())
        return;
    const TMyList* t = selectedTemplate();
    if (!t)
        return;
    previewMemo->setPlainText(previewText(t->Value, m_names, paramValues()));
}

// The first bad line is selected from its start to its end and focused so it can be corrected at
// once.
void TFrmSms::checkBtnClick()
{
    const sms::NumberCheck c = sms::checkNumbers(numberMemo->toPlainText(), true);
    if (c.blank) {
        msg::warning(this, QStringLiteral("请输入手机号!"));
        return;
    }
    if (!c.ok()) {
        msg::warning(this, QStringLiteral("发现非法手机号:") + c.badText);
        QTextCursor cur(numberMemo->document()->findBlockByNumber(c.badLine));
        cur.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        numberMemo->setTextCursor(cur);
        numberMemo->setFocus();
        return;
    }
    msg::info(this, QStringLiteral("检查完成，所有手机号合法!"));
}

// Checks run in this order: numbers present, template chosen, enough credit, then online; for
// example 3 numbers with SmsRemain 2 are refused before any request is made.
void TFrmSms::sendBtnClick()
{
    // Blank lines are no numbers: never sent, never counted against the credit.
    const QStringList tels = sms::numberLines(numberMemo->toPlainText());
    if (tels.isEmpty())
        return;
    const TMyList* t = selectedTemplate();
    if (!t) {
        msg::warning(this, QStringLiteral("请选择一个短信模板!"));
        templateList->setFocus();
        return;
    }
    if (SmsRemain < tels.size()) {
        msg::warning(this, QStringLiteral("短信剩余条数不够!请检查!"));
        return;
    }
    if (!usable())
        return;
    // Values of hidden rows were cleared by templateClick, so they go out as empty slots.
    const JsonBody body = SmsSendBody(m_ctx.shopId(), tels, t->ID, smsParm(paramValues()));
    sendTask = cloud::RunTask(
        this, [body] { return cloud::PostApi(QString::fromLatin1(kSmsBatchSendPath), body); },
        [this](const QString& reply) {
            if (cloud::ReplySaysTrue(reply))
                msg::info(this, QStringLiteral("发送成功!"));
            else
                msg::error(this, QStringLiteral("发送失败!"));
            // Refreshing the credit after every reply, success or not, keeps SmsRemain current for
            // the next send.
            ReFreshBtnClick();
        });
    // Send, member copy and template choice stay disabled while the send runs, so the recipients
    // and template cannot change mid-request.
    sendTask->disableWhileRunning({sendBtn, chooseBtn, templateList});
    sendTask->showBusyOn(this);
}

void TFrmSms::showTicked()
{
    countLabel->setText(QStringLiteral("共:") + QString::number(ListView1->selectedRows().size()));
}

void TFrmSms::selectAllChkClick()
{
    // The count is refreshed only when tickAllMembers reports it changed the ticks.
    if (tickAllMembers(this, selectAllChk->isChecked(), *members, *ListView1))
        showTicked();
}

// A database error while reading phones aborts before the numbers list is touched; otherwise the
// list is replaced, not appended to, and the tab switch reloads the templates.
void TFrmSms::chooseBtnClick()
{
    QStringList tels;
    try {
        for (int row : ListView1->selectedRows())
            tels << members->value(row, QStringLiteral("tel")).toString();
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取会员"), e));
        return;
    }
    numberMemo->setPlainText(tels.join(QLatin1Char('\n')));
    PageControl1->setCurrentWidget(numberPage);
}

}  // namespace tl::messaging
