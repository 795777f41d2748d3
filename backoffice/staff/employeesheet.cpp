/*
 * Runs the staff page and its three modal dialogs: employee data with WeChat binding, absence
 * registration and WeChat notice. TemployeeSheet shows employees and absences in two tabs through
 * RowsModel queries on the context's connection. It opens each dialog with exec and mostly reloads
 * the affected list afterwards. Database writes go through the staff data functions, and a DbError
 * is caught and shown as "<action>失败" instead of leaving the handler. Cloud steps (register,
 * binding query, unbind, batch notice) run only online with a shop id, on cloud::RunTask, and
 * their replies are applied in callbacks. Offline, employees are still saved and deleted locally.
 */
#include "backoffice/staff/employeesheet.h"

#include "backoffice/goods/inputfilters.h"
#include "backoffice/staff/staffdata.h"
#include "common/cloudops.h"
#include "common/cloudreply.h"
#include "common/cloudtask.h"
#include "common/footergrid.h"
#include "common/headpic.h"
#include "common/msgbox.h"
#include "common/numberedit.h"
#include "common/numbers.h"
#include "common/qrbitmap.h"
#include "common/windowflags.h"
#include "store/db.h"
#include "store/rowsmodel.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tl::staff {

namespace {

// A right-aligned edit limited by the default NumberRule; used for the three pay fields.
QLineEdit* moneyEdit(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    ui::limitNumber(e, ui::NumberRule{});
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return e;
}

// Text that cannot be read falls back to the default 0, so an empty pay field saves as 0.
double moneyOf(const QLineEdit* e) { return num::StrToFloatDef(e->text().trimmed(), 0); }
// Two decimals, e.g. 1500 gives "1500.00"; showEvent uses it to refill the pay edits.
QString moneyText(double v) { return num::FormatFloat(QStringLiteral("0.00"), v); }

// Dates in yyyy-MM-dd with a calendar popup, used by the absence dialog and the absence range.
QDateEdit* dateEdit(QWidget* parent)
{
    auto* e = new QDateEdit(parent);
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    e->setCalendarPopup(true);
    return e;
}

// Creates the button and adds it to the row in one step; the caller keeps the pointer to connect
// it.
QPushButton* button(const QString& text, QWidget* parent, QHBoxLayout* row)
{
    auto* b = new QPushButton(text, parent);
    row->addWidget(b);
    return b;
}

// An error box that names what failed: "<action>失败：<reason>".
void tellDbError(QWidget* parent, const QString& action, const db::DbError& e)
{
    msg::error(parent, db::failed(action, e));
}

// First caption of the bind page; nextBtnClick and showQrCode replace it.
const QString kScanText = QStringLiteral("打开微信，扫一扫\n在微信里面点击绑定后\n再来这里点击保存");

}  // namespace

// ---------------------------------------------------------------- QR box

void QrBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The white fill comes first, so an empty box still paints as a white square.
    p.fillRect(rect(), Qt::white);
    if (picture.isNull())
        return;
    // Scaled by the narrower side; each side of the drawn picture truncated to whole pixels.
    const double scale = width() < height() ? double(width()) / picture.width() : double(height()) / picture.height();
    const int w = int(picture.width() * scale);
    const int h = int(picture.height() * scale);
    p.drawImage(QRect(0, 0, w, h), picture);
}

// ---------------------------------------------------------------- employee dialog

TFrmEmployee::TFrmEmployee(const StaffContext& context, QWidget* parent) : QDialog(parent), m_ctx(context)
{
    // Two pages in a stack: 下一步 saves the data and moves to the bind page, and 保存 there finishes.
    setObjectName(QStringLiteral("FrmEmployee"));
    setWindowTitle(QStringLiteral("员工信息"));
    setWindowFlags(ui::dialogFlags());
    auto* outer = new QVBoxLayout(this);
    pages = new QStackedWidget(this);
    outer->addWidget(pages);

    dataPage = new QWidget(pages);
    auto* form = new QFormLayout(dataPage);
    ghEdt = new QLineEdit(dataPage);
    nameEdt = new QLineEdit(dataPage);
    telEdt = new QLineEdit(dataPage);
    addrEdt = new QLineEdit(dataPage);
    idEdt = new QLineEdit(dataPage);
    jobEdt = new QLineEdit(dataPage);
    baseMoneyEdt = moneyEdit(dataPage);
    totalbounsEdt = moneyEdit(dataPage);
    otherbounsEdt = moneyEdit(dataPage);
    remarkEdt = new QPlainTextEdit(dataPage);
    // Tab leaves the remark box rather than inserting a tab; the box is not in the Enter loop
    // below, so Enter still adds lines.
    remarkEdt->setTabChangesFocus(true);
    remarkEdt->setFixedHeight(56);
    nextBtn = new QPushButton(QStringLiteral("下一步"), dataPage);
    // With autoDefault off, a focused button does not become the default, so Enter in a field does
    // not press it.
    nextBtn->setAutoDefault(false);
    form->addRow(QStringLiteral("工号："), ghEdt);
    form->addRow(QStringLiteral("姓名："), nameEdt);
    form->addRow(QStringLiteral("电话："), telEdt);
    form->addRow(QStringLiteral("住址："), addrEdt);
    form->addRow(QStringLiteral("身份证："), idEdt);
    form->addRow(QStringLiteral("职位："), jobEdt);
    form->addRow(QStringLiteral("基本薪资："), baseMoneyEdt);
    form->addRow(QStringLiteral("全勤奖金："), totalbounsEdt);
    form->addRow(QStringLiteral("其他奖金："), otherbounsEdt);
    form->addRow(QStringLiteral("备注："), remarkEdt);
    form->addRow(nextBtn);
    for (QLineEdit* e : {ghEdt, nameEdt, telEdt, addrEdt, idEdt, jobEdt, baseMoneyEdt, totalbounsEdt, otherbounsEdt})
        bo::enterMovesOn(e);
    pages->addWidget(dataPage);

    bindPage = new QWidget(pages);
    auto* bind = new QVBoxLayout(bindPage);
    qrBox = new QrBox(bindPage);
    qrBox->setFixedSize(200, 200);
    Label12 = new QLabel(kScanText, bindPage);
    Label12->setAlignment(Qt::AlignCenter);
    saveBtn = new QPushButton(QStringLiteral("保存"), bindPage);
    saveBtn->setAutoDefault(false);
    bind->addWidget(qrBox, 0, Qt::AlignHCenter);
    bind->addWidget(Label12);
    bind->addWidget(saveBtn);
    pages->addWidget(bindPage);

    connect(nextBtn, &QPushButton::clicked, this, &TFrmEmployee::nextBtnClick);
    connect(saveBtn, &QPushButton::clicked, this, &TFrmEmployee::saveBtnClick);
    resize(360, 460);
}

void TFrmEmployee::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Fills only on the first show, so showing the dialog again does not overwrite what was typed.
    if (m_filled)
        return;
    m_filled = true;
    pages->setCurrentWidget(dataPage);
    // Employee_ID and row are set by the caller before exec; an empty id starts a blank form.
    if (!Employee_ID.isEmpty()) {
        ghEdt->setText(row.workid);
        nameEdt->setText(row.name);
        telEdt->setText(row.tel);
        addrEdt->setText(row.addr);
        idEdt->setText(row.idcard);
        jobEdt->setText(row.job);
        baseMoneyEdt->setText(moneyText(row.basepay));
        totalbounsEdt->setText(moneyText(row.totalbonus));
        otherbounsEdt->setText(moneyText(row.otherbonus));
        remarkEdt->setPlainText(row.remark);
    }
    ghEdt->setFocus();
}

void TFrmEmployee::nextBtnClick()
{
    Employee e;
    e.workid = ghEdt->text();
    e.name = nameEdt->text();
    e.tel = telEdt->text();
    e.addr = addrEdt->text();
    e.idcard = idEdt->text();
    e.job = jobEdt->text();
    e.remark = remarkEdt->toPlainText();
    e.basepay = moneyOf(baseMoneyEdt);
    e.totalbonus = moneyOf(totalbounsEdt);
    e.otherbonus = moneyOf(otherbounsEdt);
    // One date for both the saved row and the registration body, so they cannot differ around
    // midnight.
    const QDate today = m_ctx.today();
    qint64 id = 0;
    // An empty Employee_ID gives toLongLong 0, which is passed for a new employee; on an error the
    // dialog stays on the data page.
    try {
        id = saveEmployee(*m_ctx.conn, e, Employee_ID.toLongLong(), today);
    } catch (const db::DbError& err) {
        tellDbError(this, QStringLiteral("保存员工"), err);
        return;
    }
    // The returned id is kept; saveBtnClick uses it for the binding query and write.
    Employee_ID = QString::number(id);
    const QString shopId = m_ctx.shopId();
    // Offline or without a shop id, the bind page shows only the scan text with an empty box, and
    // 保存 just closes.
    if (m_ctx.isOnline() && !shopId.isEmpty()) {
        Label12->setText(QStringLiteral("正在下载员工绑定二维码,请稍后......"));
        const JsonBody body = registerBody(shopId, id, e, today);
        task = cloud::RunTask(
            this, [body] { return cloud::PostApi(QString::fromLatin1(kAddStaffPath), body); },
            [this](const QString& reply) {
                // An empty URL leaves the box empty and says to reopen the window.
                const QString url = bindingUrl(reply);
                if (url.isEmpty())
                    Label12->setText(QStringLiteral("员工绑定二维码下载失败，\n请检查网络后重新打开本窗口再试。"));
                else
                    showQrCode(url);
            });
        task->disableWhileRunning({saveBtn});
        task->showBusyOn(this);
    }
    // The page switches at once, without waiting for the reply; the disabled 保存 and the busy
    // display cover the wait.
    pages->setCurrentWidget(bindPage);
    saveBtn->setFocus();
}

void TFrmEmployee::showQrCode(const QString& url)
{
    if (url.isEmpty())
        return;
    // The modules are kept in QRCodeBitmap and handed to the box; update() repaints it with the
    // new picture.
    QRCodeBitmap = MakeQrModules(url);
    qrBox->picture = QRCodeBitmap;
    qrBox->update();
    Label12->setText(QStringLiteral("打开微信，扫一扫\n员工绑定微信后可以收到\n店主发送的微信通知"));
}

void TFrmEmployee::saveBtnClick()
{
    const QString shopId = m_ctx.shopId();
    // Offline there is nothing to query: the employee row was already written by nextBtnClick.
    if (!m_ctx.isOnline() || shopId.isEmpty()) {
        msg::info(this, QStringLiteral("保存成功!"));
        accept();
        return;
    }
    // Carries the worker's result to the UI thread; pictureFailed is set only when a URL was given
    // and the download came back empty, as against there being no URL at all.
    struct Answer {
        Binding binding;
        QByteArray picture;
        bool pictureFailed = false;
    };
    const qint64 id = Employee_ID.toLongLong();
    const JsonBody body = staffBody(shopId, id);
    // The reply and the head picture are fetched on the worker before anything is written.
    task = cloud::RunTask(
        this,
        [body] {
            Answer a;
            a.binding = readBinding(cloud::PostApi(QString::fromLatin1(kQueryStaffPath), body));
            // The head picture is fetched only for a good reply with a non-blank URL.
            if (a.binding.ok && !a.binding.headimgurl.trimmed().isEmpty()) {
                a.picture = HeadPictureBmp(a.binding.headimgurl);
                a.pictureFailed = a.picture.isEmpty();
            }
            return a;
        },
        [this, id](const Answer& a) {
            if (!a.binding.ok) {
                msg::error(this, QStringLiteral("读取员工微信绑定信息失败，请检查网络后重试。"));
                return;
            }
            // A non-positive id has no row to write to, so the write is skipped.
            if (id > 0) {
                try {
                    // Written even when openid is empty, which stores the unbound state.
                    storeBinding(*m_ctx.conn, id, a.binding.openid, a.binding.nickname, a.picture);
                } catch (const db::DbError& err) {
                    tellDbError(this, QStringLiteral("保存员工"), err);
                    return;
                }
            }
            // The warning comes after the write, so the binding without a picture is already
            // stored.
            if (a.pictureFailed)
                msg::warning(this, QStringLiteral("微信头像下载失败，已保存绑定信息（无头像）。"));
            // The dialog closes only once an openid came back, so an employee who has not scanned
            // yet can scan and press 保存 again.
            if (!a.binding.openid.isEmpty()) {
                msg::info(this, QStringLiteral("保存成功!"));
                accept();
            }
        });
    task->disableWhileRunning({saveBtn});
    task->showBusyOn(this);
}

// ---------------------------------------------------------------- absence dialog

TFrmWorkBookInfo::TFrmWorkBookInfo(const StaffContext& context, QWidget* parent) : QDialog(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("FrmWorkBookInfo"));
    setWindowTitle(QStringLiteral("缺勤登记"));
    setWindowFlags(ui::dialogFlags());
    auto* form = new QFormLayout(this);
    nameEdt = new QLineEdit(this);
    idEdt = new QLineEdit(this);
    // Filled only by the name lookup, never typed.
    idEdt->setEnabled(false);
    inDate = dateEdit(this);
    timeedit = new QComboBox(this);
    // The shift box is editable, so any shift text can be typed; the reason box accepts only its
    // four items.
    timeedit->setEditable(true);
    timeedit->addItems({QStringLiteral("上午班"), QStringLiteral("下午班"), QStringLiteral("晚班"), QStringLiteral("全天")});
    reasonEdt = new QComboBox(this);
    reasonEdt->addItems({QStringLiteral("病假"), QStringLiteral("事假"), QStringLiteral("旷工"), QStringLiteral("其他")});
    remarkEdt = new QPlainTextEdit(this);
    remarkEdt->setTabChangesFocus(true);
    remarkEdt->setFixedHeight(56);
    saveBtn = new QPushButton(QStringLiteral("保存"), this);
    saveBtn->setAutoDefault(false);
    form->addRow(QStringLiteral("姓名："), nameEdt);
    form->addRow(QStringLiteral("身份证："), idEdt);
    form->addRow(QStringLiteral("缺勤日期："), inDate);
    form->addRow(QStringLiteral("时间段："), timeedit);
    form->addRow(QStringLiteral("缺勤事由："), reasonEdt);
    form->addRow(QStringLiteral("备注："), remarkEdt);
    form->addRow(saveBtn);
    for (QWidget* w : {static_cast<QWidget*>(nameEdt), static_cast<QWidget*>(inDate), static_cast<QWidget*>(timeedit),
                       static_cast<QWidget*>(reasonEdt)})
        bo::enterMovesOn(w);
    // The filter watches the name edit for leaving focus and starts the lookup.
    nameEdt->installEventFilter(this);
    connect(saveBtn, &QPushButton::clicked, this, &TFrmWorkBookInfo::saveBtnClick);
    resize(340, 320);
}

void TFrmWorkBookInfo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Each show resets the date to today; a stored valid day then overrides it.
    inDate->setDate(m_ctx.today());
    if (!WorkBook_ID.isEmpty()) {
        nameEdt->setText(row.name);
        idEdt->setText(row.idcard);
        if (row.day.isValid())
            inDate->setDate(row.day);
        timeedit->setCurrentText(row.shift);
        // A stored reason not in the list leaves the box on its current item.
        const int r = reasonEdt->findText(row.reason);
        if (r >= 0)
            reasonEdt->setCurrentIndex(r);
        remarkEdt->setPlainText(row.remark);
    }
    // With an employee already known (editing from the list), the name is locked and focus starts
    // at the date.
    nameEdt->setEnabled(Emp_ID.isEmpty());
    (nameEdt->isEnabled() ? static_cast<QWidget*>(nameEdt) : inDate)->setFocus();
}

bool TFrmWorkBookInfo::eventFilter(QObject* watched, QEvent* event)
{
    // m_checking stops a second lookup while one is showing its error box or moving focus.
    if (watched == nameEdt && event->type() == QEvent::FocusOut && !m_checking && isVisible()) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Leaving for another control of this dialog (not a pop-up, another window or the close).
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason ||
            reason == Qt::OtherFocusReason) {
            // Queued so the lookup runs after the focus change completes; the re-check of
            // isVisible and isEnabled skips it if the dialog closed or the edit was locked
            // meanwhile.
            QMetaObject::invokeMethod(this, [this] {
                if (isVisible() && nameEdt->isEnabled())
                    nameEdtExit();
            }, Qt::QueuedConnection);
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TFrmWorkBookInfo::nameEdtExit()
{
    // m_checking is reset on each of the three return paths.
    m_checking = true;
    FoundEmployee f;
    try {
        f = findEmployee(*m_ctx.conn, nameEdt->text());
    } catch (const db::DbError& e) {
        tellDbError(this, QStringLiteral("查找员工"), e);
        m_checking = false;
        return false;
    }
    // A failed lookup clears Emp_ID, the id card and the name together, so no stale employee
    // survives a wrong name.
    if (!f.found) {
        Emp_ID.clear();
        idEdt->clear();
        msg::error(this, QStringLiteral("未找到该员工信息,请核查!"));
        nameEdt->clear();
        nameEdt->setFocus();
        m_checking = false;
        return false;
    }
    idEdt->setText(f.idcard);
    Emp_ID = QString::number(f.eid);
    m_checking = false;
    return true;
}

void TFrmWorkBookInfo::saveBtnClick()
{
    // A name typed in the edit is resolved again, so an absence never lands without its employee.
    if ((nameEdt->isEnabled() || Emp_ID.isEmpty()) && !nameEdtExit())
        return;
    Absence a;
    a.empId = Emp_ID;
    a.day = inDate->date();
    a.shift = timeedit->currentText();
    a.reason = reasonEdt->currentText();
    a.remark = remarkEdt->toPlainText();
    try {
        // WorkBook_ID 0 for a new record; the returned id is kept, so a second save updates that
        // record.
        const qint64 id = saveAbsence(*m_ctx.conn, a, WorkBook_ID.toLongLong());
        WorkBook_ID = QString::number(id);
    } catch (const db::DbError& e) {
        tellDbError(this, QStringLiteral("保存考勤记录"), e);
        return;
    }
    msg::info(this, QStringLiteral("保存成功!"));
    accept();
}

// ---------------------------------------------------------------- notice dialog

TFrmEmployeeNotice::TFrmEmployeeNotice(const StaffContext& context, QWidget* parent) : QDialog(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("FrmEmployeeNotice"));
    setWindowTitle(QStringLiteral("员工微信通知"));
    setWindowFlags(ui::dialogFlags());
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("通知内容："), this));
    wxNoticeMemo = new QPlainTextEdit(this);
    // The memo's text is sent as typed, empty or not.
    wxNoticeMemo->setFixedHeight(90);
    lay->addWidget(wxNoticeMemo);
    lay->addWidget(new QLabel(QStringLiteral("通知对象："), this));
    wxListView = new QTreeWidget(this);
    wxListView->setRootIsDecorated(false);
    wxListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    wxListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    wxListView->setIconSize(QSize(32, 32));
    wxListView->setHeaderLabels({QStringLiteral("头像"), QStringLiteral("姓名"), QStringLiteral("电话"), QStringLiteral("地址")});
    lay->addWidget(wxListView, 1);
    sendBtn = new QPushButton(QStringLiteral("发送"), this);
    sendBtn->setAutoDefault(false);
    lay->addWidget(sendBtn);
    connect(sendBtn, &QPushButton::clicked, this, &TFrmEmployeeNotice::sendBtnClick);
    resize(480, 420);
}

void TFrmEmployeeNotice::addEmployee(const QByteArray& headBmp, const QString& name, const QString& tel,
                                     const QString& addr, const QString& openid, const QString& eid)
{
    // Each row gets an icon: the head bitmap when it decodes, otherwise a white 32 x 32 square, so
    // rows line up with or without a picture.
    auto* item = new QTreeWidgetItem(wxListView);
    QImage picture;
    if (!headBmp.isEmpty())
        picture.loadFromData(headBmp, "BMP");
    if (picture.isNull()) {
        picture = QImage(32, 32, QImage::Format_RGB32);
        picture.fill(Qt::white);
    }
    item->setIcon(0, QIcon(QPixmap::fromImage(picture)));
    item->setText(1, name);
    item->setText(2, tel);
    item->setText(3, addr);
    // openid and eid ride on column 0; sendBtnClick reads them back.
    item->setData(0, kOpenIdRole, openid);
    item->setData(0, kEidRole, eid);
}

void TFrmEmployeeNotice::keyPressEvent(QKeyEvent* event)
{
    // Delete removes the current row only while the list has focus; other keys, and Delete
    // elsewhere, go to QDialog. delete on a null item does nothing.
    if (event->key() == Qt::Key_Delete && wxListView->hasFocus()) {
        delete wxListView->currentItem();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFrmEmployeeNotice::sendBtnClick()
{
    const QString shopId = m_ctx.shopId();
    // Offline or without a shop id the click does nothing and shows no message.
    if (!m_ctx.isOnline() || shopId.isEmpty())
        return;
    QStringList ids;
    for (int i = 0; i < wxListView->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = wxListView->topLevelItem(i);
        // Only rows with an openid are sent, by eid, in list order; after deleting every row the
        // request still goes out with no ids.
        if (!item->data(0, kOpenIdRole).toString().isEmpty())
            ids << item->data(0, kEidRole).toString();
    }
    const JsonBody body = noticeBody(shopId, ids, wxNoticeMemo->toPlainText());
    task = cloud::RunTask(
        this, [body] { return cloud::PostApi(QString::fromLatin1(kBatchSendPath), body); },
        [this](const QString& reply) {
            if (cloud::ReplySaysTrue(reply))
                msg::info(this, QStringLiteral("微信通知成功!"));
            else
                msg::error(this, QStringLiteral("微信通知失败!"));
        });
    task->disableWhileRunning({sendBtn});
    task->showBusyOn(this);
}

// ---------------------------------------------------------------- staff page

TemployeeSheet::TemployeeSheet(const StaffContext& context, QWidget* parent) : QWidget(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("employeesheet"));
    auto* lay = new QVBoxLayout(this);
    employeePage = new QTabWidget(this);
    employeePage->setObjectName(QStringLiteral("employeePage"));
    lay->addWidget(employeePage);

    // The employee tab: buttons over a grid with a tick box per row and a right-click menu.
    employeeTab = new QWidget(employeePage);
    auto* el = new QVBoxLayout(employeeTab);
    auto* eb = new QHBoxLayout;
    empAddBtn = button(QStringLiteral("新增"), employeeTab, eb);
    empDeleteBtn = button(QStringLiteral("删除"), employeeTab, eb);
    empEditBtn = button(QStringLiteral("编辑"), employeeTab, eb);
    eb->addStretch(1);
    el->addLayout(eb);
    employeeGrid = new ui::FooterGrid(employeeTab);
    employeeGrid->setObjectName(QStringLiteral("employeeGrid"));
    m_employees = new db::RowsModel({{QStringLiteral("workid"), QStringLiteral("工号")},
                                     {QStringLiteral("name"), QStringLiteral("姓名")},
                                     {QStringLiteral("tel"), QStringLiteral("电话")},
                                     {QStringLiteral("addr"), QStringLiteral("住址")},
                                     {QStringLiteral("wxnickname"), QStringLiteral("微信昵称")},
                                     {QStringLiteral("idcard"), QStringLiteral("身份证")},
                                     {QStringLiteral("indate"), QStringLiteral("入职日期")},
                                     {QStringLiteral("job"), QStringLiteral("职位")},
                                     {QStringLiteral("basepay"), QStringLiteral("基本薪资")},
                                     {QStringLiteral("totalbonus"), QStringLiteral("全勤奖金")},
                                     {QStringLiteral("otherbonus"), QStringLiteral("其他奖金")},
                                     {QStringLiteral("remark"), QStringLiteral("备注")}},
                                    this);
    employeeGrid->setModel(m_employees);
    ui::ColumnFormat moneyFormat;
    moneyFormat.kind = ui::ColumnKind::Money;
    moneyFormat.prefix = m_ctx.currencySign();
    moneyFormat.nullAsZero = true;
    // Columns 8, 9 and 10 are basepay, totalbonus and otherbonus in the list above, counted from
    // 0; adding or moving a column before them means changing these numbers.
    for (int c : {8, 9, 10})
        employeeGrid->setColumnFormat(c, moneyFormat);
    employeeGrid->setRowCheckBoxes(true);
    el->addWidget(employeeGrid, 1);
    employeePop = new QMenu(this);
    noticeAction = employeePop->addAction(QStringLiteral("微信通知"));
    absencesAction = employeePop->addAction(QStringLiteral("缺勤查询"));
    registerAction = employeePop->addAction(QStringLiteral("缺勤登记"));
    employeeGrid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(employeeGrid->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { employeePop->popup(employeeGrid->view()->viewport()->mapToGlobal(at)); });
    employeePage->addTab(employeeTab, QStringLiteral("员工信息"));

    workbookTab = new QWidget(employeePage);
    auto* wl = new QVBoxLayout(workbookTab);
    auto* wb = new QHBoxLayout;
    wb->addWidget(new QLabel(QStringLiteral("缺勤日期："), workbookTab));
    workbookFromDate = dateEdit(workbookTab);
    workbookToDate = dateEdit(workbookTab);
    wb->addWidget(workbookFromDate);
    wb->addWidget(new QLabel(QStringLiteral("至"), workbookTab));
    wb->addWidget(workbookToDate);
    workQueryBtn = button(QStringLiteral("查询"), workbookTab, wb);
    workAddBtn = button(QStringLiteral("新增"), workbookTab, wb);
    workDeleteBtn = button(QStringLiteral("删除"), workbookTab, wb);
    workEditBtn = button(QStringLiteral("编辑"), workbookTab, wb);
    wb->addStretch(1);
    wl->addLayout(wb);
    DBGridEh7 = new ui::FooterGrid(workbookTab);
    DBGridEh7->setObjectName(QStringLiteral("DBGridEh7"));
    m_work = new db::RowsModel({{QStringLiteral("name"), QStringLiteral("姓名")},
                                {QStringLiteral("tel"), QStringLiteral("电话")},
                                {QStringLiteral("bookdate"), QStringLiteral("缺勤日期")},
                                {QStringLiteral("booktime"), QStringLiteral("时间段")},
                                {QStringLiteral("reason"), QStringLiteral("缺勤事由")},
                                {QStringLiteral("remark"), QStringLiteral("备注")}},
                               this);
    DBGridEh7->setModel(m_work);
    wl->addWidget(DBGridEh7, 1);
    employeePage->addTab(workbookTab, QStringLiteral("缺勤登记"));

    connect(empAddBtn, &QPushButton::clicked, this, &TemployeeSheet::empAddClick);
    connect(empEditBtn, &QPushButton::clicked, this, &TemployeeSheet::empEditClick);
    connect(empDeleteBtn, &QPushButton::clicked, this, &TemployeeSheet::empDeleteClick);
    connect(employeeGrid, &ui::FooterGrid::rowDoubleClicked, this, &TemployeeSheet::editEmployee);
    connect(noticeAction, &QAction::triggered, this, &TemployeeSheet::noticeClick);
    connect(absencesAction, &QAction::triggered, this, &TemployeeSheet::absencesClick);
    connect(registerAction, &QAction::triggered, this, &TemployeeSheet::registerClick);
    connect(workQueryBtn, &QPushButton::clicked, this, &TemployeeSheet::workQueryClick);
    connect(workAddBtn, &QPushButton::clicked, this, &TemployeeSheet::workAddClick);
    connect(workEditBtn, &QPushButton::clicked, this, &TemployeeSheet::workEditClick);
    connect(workDeleteBtn, &QPushButton::clicked, this, &TemployeeSheet::workDeleteClick);
    connect(DBGridEh7, &ui::FooterGrid::rowDoubleClicked, this, &TemployeeSheet::editAbsence);
    // Each tab change reloads that tab: index 0 rereads all employees, any other index resets the
    // range to this month and queries it.
    connect(employeePage, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 0)
            employeeTabShow();
        else
            workbookTabShow();
    });
}

void TemployeeSheet::employeesheetShow()
{
    // setCurrentIndex reloads through currentChanged; when the index is already 0 no signal fires,
    // so the list is reloaded directly. Either way it loads once.
    if (employeePage->currentIndex() != 0)
        employeePage->setCurrentIndex(0);   // shows the list
    else
        employeeTabShow();
}

void TemployeeSheet::employeeTabShow()
{
    try {
        db::Query q(*m_ctx.conn);
        db::OpenQuerySQL(q, QStringLiteral("select * from employee order by eid"));
        // On an error the model keeps the rows it had.
        m_employees->setRows(q);
    } catch (const db::DbError& e) {
        tellDbError(this, QStringLiteral("读取员工"), e);
    }
}

// In the order the owner ticked them: the notice lists and sends them so.
QList<int> TemployeeSheet::tickedRows() const { return employeeGrid->selectedRowsInTickOrder(); }

void TemployeeSheet::empAddClick()
{
    TFrmEmployee dlg(m_ctx, this);
    dlg.exec();
    // Reloaded whatever the dialog's result, since 下一步 may already have written the row.
    employeeTabShow();
}

void TemployeeSheet::empEditClick() { editEmployee(employeeGrid->currentRow()); }

void TemployeeSheet::editEmployee(int r)
{
    // Guards the edit button too, where currentRow is -1 with no row chosen.
    if (r < 0 || r >= m_employees->rowCount())
        return;
    TFrmEmployee dlg(m_ctx, this);
    dlg.Employee_ID = m_employees->value(r, QStringLiteral("eid")).toString();
    auto text = [this, r](const char* f) { return m_employees->value(r, QString::fromLatin1(f)).toString(); };
    auto number = [this, r](const char* f) { return m_employees->value(r, QString::fromLatin1(f)).toDouble(); };
    // Filled in the order of row's members: the seven text fields, then the three pay values.
    dlg.row = {text("workid"), text("name"), text("tel"), text("addr"), text("idcard"), text("job"), text("remark"),
               number("basepay"), number("totalbonus"), number("otherbonus")};
    dlg.exec();
    employeeTabShow();
}

void TemployeeSheet::empDeleteClick()
{
    const int r = employeeGrid->currentRow();
    if (r < 0 || r >= m_employees->rowCount())
        return;
    if (!msg::ask(this, QStringLiteral("确定删除该条数据吗？")))
        return;
    const qint64 eid = m_employees->value(r, QStringLiteral("eid")).toLongLong();
    const QString shopId = m_ctx.shopId();
    // Offline the row is deleted locally without any cloud call.
    if (!m_ctx.isOnline() || shopId.isEmpty()) {
        removeEmployee(eid);
        return;
    }
    // Unbound at the cloud first; only then is the row deleted.
    const JsonBody body = staffBody(shopId, eid);
    task = cloud::RunTask(
        this, [body] { return cloud::PostApi(QString::fromLatin1(kCancelBindPath), body); },
        [this, eid](const QString& reply) {
            if (cloud::ReplySaysTrue(reply))
                removeEmployee(eid);
            else
                msg::error(this, QStringLiteral("解除员工微信绑定失败，该员工未删除，请检查网络后重试。"));
        });
    // All three buttons stay off until the unbind reply, so the row cannot be edited or deleted
    // twice meanwhile.
    task->disableWhileRunning({empDeleteBtn, empAddBtn, empEditBtn});
    task->showBusyOn(this);
}

void TemployeeSheet::removeEmployee(qint64 eid)
{
    try {
        deleteEmployee(*m_ctx.conn, eid);
    } catch (const db::DbError& e) {
        tellDbError(this, QStringLiteral("删除员工"), e);
        return;
    }
    // The list is reloaded only after a successful delete.
    employeeTabShow();
}

void TemployeeSheet::noticeClick()
{
    const QList<int> rows = tickedRows();
    if (rows.isEmpty())
        return;
    TFrmEmployeeNotice dlg(m_ctx, this);
    for (int r : rows) {
        // Employees without an openid are left out; the dialog still opens, possibly empty, when
        // none had one.
        const QString openid = m_employees->value(r, QStringLiteral("wxopenid")).toString();
        if (openid.isEmpty())
            continue;
        dlg.addEmployee(m_employees->value(r, QStringLiteral("wxheadpic")).toByteArray(),
                        m_employees->value(r, QStringLiteral("name")).toString(),
                        m_employees->value(r, QStringLiteral("tel")).toString(),
                        m_employees->value(r, QStringLiteral("addr")).toString(), openid,
                        m_employees->value(r, QStringLiteral("eid")).toString());
    }
    dlg.exec();
}

void TemployeeSheet::absencesClick()
{
    // The ticked ids are read before switching tabs, because the switch itself runs this month's
    // query.
    QList<qint64> ids;
    for (int r : tickedRows())
        ids << m_employees->value(r, QStringLiteral("eid")).toLongLong();
    if (employeePage->currentIndex() != 1)
        employeePage->setCurrentIndex(1);   // this month's absences
    else
        workbookTabShow();
    // With nothing ticked, this month's absences stay shown.
    if (ids.isEmpty())
        return;
    try {
        db::Query q(*m_ctx.conn);
        // Replaces the month's rows with all absences of the ticked employees.
        openAbsencesOf(q, ids);
        m_work->setRows(q);
    } catch (const db::DbError& e) {
        tellDbError(this, QStringLiteral("读取缺勤记录"), e);
    }
}

void TemployeeSheet::registerClick()
{
    TFrmWorkBookInfo dlg(m_ctx, this);
    const int r = employeeGrid->currentRow();
    if (r >= 0 && r < m_employees->rowCount())
        dlg.nameEdt->setText(m_employees->value(r, QStringLiteral("name")).toString());
    dlg.exec();
}

void TemployeeSheet::workbookTabShow()
{
    const QDate today = m_ctx.today();
    // E.g. on the 17th of a month: from the 1st to the 17th.
    workbookFromDate->setDate(QDate(today.year(), today.month(), 1));
    workbookToDate->setDate(today);
    workQueryClick();
}

void TemployeeSheet::workQueryClick()
{
    try {
        db::Query q(*m_ctx.conn);
        // Uses the range as shown, so a range changed by hand is kept.
        openAbsences(q, workbookFromDate->date(), workbookToDate->date());
        m_work->setRows(q);
    } catch (const db::DbError& e) {
        tellDbError(this, QStringLiteral("查询考勤记录"), e);
    }
}

void TemployeeSheet::workAddClick()
{
    TFrmWorkBookInfo dlg(m_ctx, this);
    dlg.exec();
    workQueryClick();
}

void TemployeeSheet::workEditClick() { editAbsence(DBGridEh7->currentRow()); }

void TemployeeSheet::editAbsence(int r)
{
    if (r < 0 || r >= m_work->rowCount())
        return;
    TFrmWorkBookInfo dlg(m_ctx, this);
    // In absence rows, eid is the record's own id and empid is the employee's.
    dlg.WorkBook_ID = m_work->value(r, QStringLiteral("eid")).toString();
    dlg.Emp_ID = m_work->value(r, QStringLiteral("empid")).toString();
    auto text = [this, r](const char* f) { return m_work->value(r, QString::fromLatin1(f)).toString(); };
    // Only the first ten characters are parsed, so a value with a time part still reads; an
    // unreadable one gives an invalid date, which showEvent ignores, keeping today.
    dlg.row = {text("name"), text("idcard"), text("booktime"), text("reason"), text("remark"),
               QDate::fromString(text("bookdate").left(10), QStringLiteral("yyyy-MM-dd"))};
    dlg.exec();
    workQueryClick();
}

void TemployeeSheet::workDeleteClick()
{
    const int r = DBGridEh7->currentRow();
    if (r < 0 || r >= m_work->rowCount())
        return;
    if (!msg::ask(this, QStringLiteral("确定删除该条数据吗？")))
        return;
    try {
        // Deletes by the absence record's own eid, then requeries the current range.
        deleteAbsence(*m_ctx.conn, m_work->value(r, QStringLiteral("eid")).toLongLong());
    } catch (const db::DbError& e) {
        tellDbError(this, QStringLiteral("删除考勤记录"), e);
        return;
    }
    workQueryClick();
}

}  // namespace tl::staff
