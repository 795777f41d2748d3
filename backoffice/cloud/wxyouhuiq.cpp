/*
 * Runs the WeChat voucher dialog, together with the request bodies it sends and the parsing of
 * list replies. Each button builds a JsonBody with the free functions and posts it through
 * cloud::RunTask. The reply is handed to a callback, while addTask or listTask keeps the running
 * task so its buttons are disabled and a busy mark shows. A list reply becomes a VoucherPage
 * through ParseVoucherPage, and fillPage turns it into rows that carry each voucher's QR text
 * under kQrRole. m_page, m_totalPage and m_totalNumber change only when a reply succeeds, and
 * pagingStates derives the paging buttons from them afterwards.
 */
#include "backoffice/cloud/wxyouhuiq.h"

#include "common/cloudops.h"
#include "common/cloudreply.h"
#include "common/cloudtask.h"
#include "common/formrow.h"
#include "common/msgbox.h"
#include "common/numberedit.h"
#include "common/numbers.h"
#include "common/qrpaintbox.h"

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tl::cloudpages {

namespace {

// The item data role of column 0 that holds a row's QR text, kept apart from the shown columns.
constexpr int kQrRole = Qt::UserRole + 1;

}  // namespace

int VoucherCount(const QString& text)
{
    bool ok = false;
    // Surrounding spaces are ignored, so " 12 " gives 12; empty or non-numeric text gives 0. A
    // negative number is returned as it is and refused by addBtnClick's check.
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

JsonBody VoucherAddBody(const QString& shopId, int number, const QString& faceValue, double minimumSpend)
{
    JsonBody body;
    // The face value is the combo box text as shown, sent as "type"; the minimum spend is sent as
    // "use".
    body.add(QStringLiteral("shopid"), shopId)
        .add(QStringLiteral("number"), QString::number(number))
        .add(QStringLiteral("type"), faceValue)
        .add(QStringLiteral("use"), num::FloatToStr(minimumSpend));
    return body;
}

JsonBody VoucherListBody(const QString& shopId, int page)
{
    JsonBody body;
    // The type and date fields go out as empty texts; the limit of 100 matches the 100 vouchers
    // shown on a page.
    body.add(QStringLiteral("shopid"), shopId)
        .add(QStringLiteral("type"), QString())
        .add(QStringLiteral("limit"), "100")
        .add(QStringLiteral("page"), QString::number(page))
        .add(QStringLiteral("datestart"), QString())
        .add(QStringLiteral("dateend"), QString());
    return body;
}

JsonBody VoucherDetailBody(const QString& shopId, const QString& code)
{
    JsonBody body;
    body.add(QStringLiteral("shopid"), shopId).add(QStringLiteral("code"), code);
    return body;
}

VoucherPage ParseVoucherPage(const QString& reply)
{
    VoucherPage page;
    // A reply that does not say true yields ok false, zero totals and no rows; callers then leave
    // the current page alone.
    if (!cloud::ReplySaysTrue(reply))
        return page;
    page.ok = true;
    const cloud::ReplyFields fields(reply);
    page.totalPageText = fields.str(QStringLiteral("total_page"));
    // A total that is not a whole number becomes 0, which keeps the next-page button disabled.
    page.totalPage = page.totalPageText.trimmed().toInt();
    page.totalNumber = fields.str(QStringLiteral("total_number")).trimmed().toInt();
    // Rows keep the cloud's order, each read into VoucherRow's fields code, money, type, status
    // and qrcode.
    for (const cloud::ReplyFields& r : fields.objects(QStringLiteral("rows")))
        page.rows.append({r.str(QStringLiteral("code")), r.str(QStringLiteral("money")), r.str(QStringLiteral("type")),
                          r.str(QStringLiteral("status")), r.str(QStringLiteral("qrcode"))});
    return page;
}

TFrmWxYouhuiQ::TFrmWxYouhuiQ(const QString& appPath, bool isOnline, const QString& shopId, QWidget* parent)
    : QDialog(parent), m_isOnline(isOnline), m_shopId(shopId)
{
    setObjectName(QStringLiteral("FrmWxYouhuiQ"));
    setWindowTitle(QStringLiteral("微信优惠券"));
    resize(760, 560);
    auto* lay = new QVBoxLayout(this);

    auto* addBox = new QGroupBox(QStringLiteral("新增优惠券"));
    auto* addLay = new QHBoxLayout(addBox);
    auto* form = new QFormLayout;
    countEdit = new QLineEdit;
    typeCbx = new QComboBox;
    // The face values offered; the chosen text is sent unchanged.
    typeCbx->addItems({"3", "5", "10", "15", "20", "30", "40", "50", "60", "80", "100"});
    typeCbx->setCurrentIndex(0);
    useEdit = new QLineEdit;
    useEdit->setAlignment(Qt::AlignRight);
    ui::limitNumber(useEdit, ui::NumberRule{});
    addBtn = ui::plainButton(QStringLiteral("新增"));
    form->addRow(QStringLiteral("新增优惠券数量："), countEdit);
    form->addRow(QStringLiteral("优惠券金额："), typeCbx);
    form->addRow(QStringLiteral("满多少使用："), useEdit);
    form->addRow(QString(), addBtn);
    psBarcode1 = new ui::QrPaintBox;
    psBarcode1->setFixedSize(140, 140);
    addLay->addLayout(form, 1);
    addLay->addWidget(psBarcode1);
    lay->addWidget(addBox);

    auto* listBox = new QGroupBox(QStringLiteral("优惠券信息"));
    auto* listLay = new QVBoxLayout(listBox);
    auto* bar = new QHBoxLayout;
    pageLabel = new QLabel(QStringLiteral("第1页"));
    prevpageBtn = ui::plainButton(QStringLiteral("上一页"));
    nextpageBtn = ui::plainButton(QStringLiteral("下一页"));
    codeEdit = new QLineEdit;
    SearchBtn = ui::plainButton(QStringLiteral("查询"));
    // Nothing to page through until a list has arrived.
    prevpageBtn->setEnabled(false);
    nextpageBtn->setEnabled(false);
    bar->addWidget(pageLabel);
    bar->addWidget(prevpageBtn);
    bar->addWidget(nextpageBtn);
    bar->addStretch();
    bar->addWidget(codeEdit);
    bar->addWidget(SearchBtn);
    listLay->addLayout(bar);
    ListView = new QTreeWidget;
    ListView->setRootIsDecorated(false);
    ListView->setHeaderLabels({QStringLiteral("优惠券"), QStringLiteral("号码"), QStringLiteral("满多少使用"),
                               QStringLiteral("金额"), QStringLiteral("使用状态")});
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->header()->setDefaultSectionSize(130);
    listLay->addWidget(ListView);
    lay->addWidget(listBox, 1);

    connect(addBtn, &QPushButton::clicked, this, &TFrmWxYouhuiQ::addBtnClick);
    connect(SearchBtn, &QPushButton::clicked, this, &TFrmWxYouhuiQ::SearchBtnClick);
    connect(nextpageBtn, &QPushButton::clicked, this, &TFrmWxYouhuiQ::nextpageBtnClick);
    connect(prevpageBtn, &QPushButton::clicked, this, &TFrmWxYouhuiQ::prevpageBtnClick);
    // The clicked item is not passed on: ListViewClick reads the current item instead.
    connect(ListView, &QTreeWidget::itemClicked, this, [this] { ListViewClick(); });

    // FormCreate: the folder of voucher pictures, and no QR code yet.
    QDir().mkpath(QDir(appPath).filePath(QStringLiteral("qrcode")));
    psBarcode1->clear();
}

void TFrmWxYouhuiQ::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the dialog here; every other key gets the dialog's usual handling.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFrmWxYouhuiQ::addBtnClick()
{
    const int number = VoucherCount(countEdit->text());
    // Nothing is sent unless the count is positive, a face value is chosen and the dialog is
    // online with a shop id. Invalid input is refused without a message.
    if (number <= 0 || typeCbx->currentIndex() < 0 || !usable())
        return;
    const JsonBody body = VoucherAddBody(m_shopId, number, typeCbx->currentText(),
                                         num::StrToFloatEx(useEdit->text(), QStringLiteral("￥")));
    // The body is captured by value, so the worker posts its own copy.
    addTask = cloud::RunTask(
        this, [body] { return cloud::PostApi(QString::fromLatin1(kVoucherAddPath), body); },
        [this](const QString& reply) {
            if (!cloud::ReplySaysTrue(reply)) {
                msg::error(this, QStringLiteral("新增失败!请检查!"));
                return;
            }
            // On success the QR text of the new batch is drawn in the picture box.
            psBarcode1->setText(cloud::ReplyFields(reply).str(QStringLiteral("qrcode")));
        });
    addTask->disableWhileRunning({addBtn});
    addTask->showBusyOn(this);
}

void TFrmWxYouhuiQ::requestPage(int page, const std::function<void()>& after)
{
    const JsonBody body = VoucherListBody(m_shopId, page);
    // The reply is parsed on the worker, so the callback receives a ready VoucherPage.
    listTask = cloud::RunTask(
        this, [body] { return ParseVoucherPage(cloud::PostApi(QString::fromLatin1(kVoucherListPath), body)); },
        [this, page, after](const VoucherPage& reply) {
            // A failed reply leaves the page number, the totals and the label as they were. The
            // list, however, was already cleared by the caller.
            if (reply.ok)
                fillPage(page, reply);
            // Runs after a failure too, so the paging buttons are re-derived either way.
            after();
        });
    listTask->disableWhileRunning({SearchBtn, prevpageBtn, nextpageBtn});
    listTask->showBusyOn(ListView);
}

void TFrmWxYouhuiQ::fillPage(int page, const VoucherPage& reply)
{
    m_page = page;
    // The page label, for example "第2页,共5页"; the total keeps the cloud's text as it was written.
    pageLabel->setText(QStringLiteral("第") + QString::number(page) + QStringLiteral("页,共") + reply.totalPageText +
                       QStringLiteral("页"));
    m_totalNumber = reply.totalNumber;
    m_totalPage = reply.totalPage;
    ListView->clear();
    int n = 0;
    for (const VoucherRow& r : reply.rows) {
        // The first column numbers rows from 1 on every page, so page 2 starts at 1 again.
        auto* item = new QTreeWidgetItem(ListView, {QString::number(++n), r.code, r.money, r.type, r.status});
        item->setData(0, kQrRole, r.qrcode);
    }
}

// The previous page exists above page 1, the next one below the last page.
void TFrmWxYouhuiQ::pagingStates()
{
    // Before any list has arrived m_page is 0, so both buttons stay off. An unreadable total of 0
    // also keeps the next button off.
    prevpageBtn->setEnabled(m_page > 1);
    nextpageBtn->setEnabled(m_page < m_totalPage);
}

void TFrmWxYouhuiQ::SearchBtnClick()
{
    if (!usable())
        return;
    // Cleared before asking, so a failed request leaves the list empty.
    ListView->clear();
    const QString code = codeEdit->text().trimmed();
    // With no code the whole list is asked for from page 1; with a code a single voucher is looked
    // up.
    if (code.isEmpty()) {
        requestPage(1, [this] { pagingStates(); });
        return;
    }
    const JsonBody body = VoucherDetailBody(m_shopId, code);
    listTask = cloud::RunTask(
        this, [body] { return cloud::PostApi(QString::fromLatin1(kVoucherDetailPath), body); },
        [this, code](const QString& reply) {
            if (!cloud::ReplySaysTrue(reply)) {
                // A failed look-up keeps the previous page state and only re-derives the buttons.
                pagingStates();
                return;
            }
            const cloud::ReplyFields f(reply);
            // A found voucher is shown as a list of one row on one page, with both paging buttons
            // off.
            m_page = 1;
            m_totalNumber = 1;
            m_totalPage = 1;
            pageLabel->setText(QStringLiteral("第1页,共") + f.str(QStringLiteral("total_page")) + QStringLiteral("页"));
            ListView->clear();
            // This row stores no QR text under kQrRole, so clicking it hands psBarcode1 an empty
            // text.
            new QTreeWidgetItem(ListView, {QStringLiteral("1"), code, f.str(QStringLiteral("money")),
                                           f.str(QStringLiteral("type")), f.str(QStringLiteral("status"))});
            prevpageBtn->setEnabled(false);
            nextpageBtn->setEnabled(false);
        });
    listTask->disableWhileRunning({SearchBtn, prevpageBtn, nextpageBtn});
    listTask->showBusyOn(ListView);
}

void TFrmWxYouhuiQ::nextpageBtnClick()
{
    if (!usable())
        return;
    ListView->clear();
    // No upper check here: the next button's enabled state is what keeps the request within
    // m_totalPage.
    requestPage(m_page + 1, [this] { pagingStates(); });
}

void TFrmWxYouhuiQ::prevpageBtnClick()
{
    // Refuses on page 1 and before any list has arrived.
    if (!usable() || m_page <= 1)
        return;
    ListView->clear();
    requestPage(m_page - 1, [this] { pagingStates(); });
}

void TFrmWxYouhuiQ::ListViewClick()
{
    QTreeWidgetItem* item = ListView->currentItem();
    // Only a current row that is also selected shows its QR code.
    if (!item || !item->isSelected())
        return;
    psBarcode1->setText(item->data(0, kQrRole).toString());
}

}  // namespace tl::cloudpages
