/*
 * Runs the three-page first-run setup on a stacked widget: shop name and type, then the admin
 * password and the owner's phone, then a WeChat QR code. On page 2, a mismatch between the two
 * password fields is caught when the second field loses focus and again on Next. Next then writes
 * the admin password hash and the shop details in one transaction and sets the cloud password on a
 * background task. Page 3 is reached only after that succeeds, or when no cloud password address
 * is configured. Page 3 fetches the QR code's address, and Finish posts the shop details to the
 * cloud without waiting, then accepts.
 */
#include "backoffice/app/wizardform.h"

#include "backoffice/app/globals.h"
#include "backoffice/goods/inputfilters.h"
#include "common/cloudops.h"
#include "common/cloudpassword.h"
#include "common/cloudpost.h"
#include "common/cloudreply.h"
#include "common/cloudsettings.h"
#include "common/cloudtask.h"
#include "common/jsonbody.h"
#include "common/msgbox.h"
#include "common/password.h"
#include "common/qrbitmap.h"
#include "store/datamodule.h"

#include <QCryptographicHash>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

namespace tl::back {

QStringList wizardShopTypes()
{
    // The list order is the combo order, and index 0 is preselected.
    return {QStringLiteral("超市/便利店"), QStringLiteral("化妆品店"), QStringLiteral("妇婴用品店"), QStringLiteral("礼品店"),
            QStringLiteral("文化用品店"),  QStringLiteral("体育用品店"), QStringLiteral("书店"),     QStringLiteral("烟酒茶"),
            QStringLiteral("保健品"),      QStringLiteral("玩具店"),    QStringLiteral("土特产"),   QStringLiteral("电工电气"),
            QStringLiteral("电脑配件"),    QStringLiteral("水暖卫浴"),  QStringLiteral("五金电器"), QStringLiteral("水果生鲜"),
            QStringLiteral("甜品蛋糕"),    QStringLiteral("咖啡饮品店"), QStringLiteral("服装店"),  QStringLiteral("鞋店/箱包店"),
            QStringLiteral("药店"),        QStringLiteral("其他")};
}

QString cloudPasswordDigest(const QString& text) { return cloud::CloudPasswordDigest(text); }

namespace {

// The form layout comes back through the reference, so the caller can add rows to the group box,
// which takes all the page's stretch.
QWidget* pageWith(const QString& title, QWidget* parent, QFormLayout*& form)
{
    auto* page = new QWidget(parent);
    auto* lay = new QVBoxLayout(page);
    auto* box = new QGroupBox(title, page);
    form = new QFormLayout(box);
    lay->addWidget(box, 1);
    return page;
}

}  // namespace

TwizardForm::TwizardForm(store::TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("wizardForm"));
    setWindowTitle(QStringLiteral("初次使用，请先进行简短的三步设置"));
    // A fixed frame without system buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* lay = new QVBoxLayout(this);
    PageControl1 = new QStackedWidget(this);
    lay->addWidget(PageControl1);

    QFormLayout* f1 = nullptr;
    page1 = pageWith(QStringLiteral("店铺设置"), PageControl1, f1);
    shopidEdit = new QLineEdit(ShopId, page1);
    // The cloud-issued id is only displayed here and cannot be edited.
    shopidEdit->setMaxLength(36);
    shopidEdit->setReadOnly(true);
    shopidEdit->setEnabled(false);
    shopnameEdit = new QLineEdit(page1);
    shopnameEdit->setMaxLength(36);
    shopnameEdit->setFixedHeight(30);
    shoptypeCBX = new QComboBox(page1);
    shoptypeCBX->addItems(wizardShopTypes());
    shoptypeCBX->setCurrentIndex(0);
    next1Btn = new QPushButton(QStringLiteral("下一步"), page1);
    f1->addRow(QStringLiteral("店铺ID："), shopidEdit);
    f1->addRow(QStringLiteral("店铺名称："), shopnameEdit);
    f1->addRow(QStringLiteral("店铺类型："), shoptypeCBX);
    f1->addRow(next1Btn);
    PageControl1->addWidget(page1);

    QFormLayout* f2 = nullptr;
    page2 = pageWith(QStringLiteral("账户设置"), PageControl1, f2);
    passEdt = new QLineEdit(page2);
    passEdt->setEchoMode(QLineEdit::Password);
    pass2Edt = new QLineEdit(page2);
    pass2Edt->setEchoMode(QLineEdit::Password);
    phoneEdt = new QLineEdit(page2);
    next2Btn = new QPushButton(QStringLiteral("下一步"), page2);
    f2->addRow(QStringLiteral("设置管理员密码："), passEdt);
    f2->addRow(QStringLiteral("重输一次："), pass2Edt);
    f2->addRow(QStringLiteral("店主手机："), phoneEdt);
    f2->addRow(next2Btn);
    PageControl1->addWidget(page2);

    page3 = new QWidget(PageControl1);
    auto* l3 = new QVBoxLayout(page3);
    auto* box3 = new QGroupBox(QStringLiteral("微信绑定"), page3);
    auto* b3 = new QVBoxLayout(box3);
    psBarcode1 = new QLabel(box3);
    psBarcode1->setFixedSize(150, 150);
    psBarcode1->setAlignment(Qt::AlignCenter);
    psBarcode1->setStyleSheet(QStringLiteral("background: white;"));
    auto* hint = new QLabel(QStringLiteral("打开微信“扫一扫”,关注后即可接收订单、日结等通知"), box3);
    hint->setWordWrap(true);
    finishBtn = new QPushButton(QStringLiteral("完成"), box3);
    b3->addWidget(psBarcode1, 0, Qt::AlignHCenter);
    b3->addWidget(hint);
    b3->addWidget(finishBtn);
    l3->addWidget(box3);
    PageControl1->addWidget(page3);

    // With autoDefault off, pressing Enter in a field does not click one of these buttons.
    for (QPushButton* b : {next1Btn, next2Btn, finishBtn})
        b->setAutoDefault(false);
    for (QLineEdit* e : {passEdt, pass2Edt, phoneEdt})
        bo::enterMovesOn(e);
    // The filter watches pass2Edt losing focus, which triggers the mismatch check.
    pass2Edt->installEventFilter(this);
    connect(next1Btn, &QPushButton::clicked, this, &TwizardForm::next1BtnClick);
    connect(next2Btn, &QPushButton::clicked, this, &TwizardForm::next2BtnClick);
    connect(finishBtn, &QPushButton::clicked, this, &TwizardForm::finishBtnClick);

    PageControl1->setCurrentWidget(page1);
    setFixedSize(440, 320);
    shopnameEdit->setFocus();
}

void TwizardForm::next1BtnClick()
{
    PageControl1->setCurrentWidget(page2);
    passEdt->setFocus();
}

bool TwizardForm::eventFilter(QObject* watched, QEvent* event)
{
    // m_checking stops the warning box, which itself takes focus from pass2Edt, from starting a
    // second check.
    if (watched == pass2Edt && event->type() == QEvent::FocusOut && !m_checking && isVisible()) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus that moves because a window or popup became active is left out; only these reasons
        // count as the user leaving the field.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason ||
            reason == Qt::OtherFocusReason)
            QMetaObject::invokeMethod(this, [this] {
                if (isVisible() && PageControl1->currentWidget() == page2)
                    pass2EdtExit();
            }, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

bool TwizardForm::pass2EdtExit()
{
    // Two empty fields also match; emptiness is refused separately in next2BtnClick.
    if (pass2Edt->text() == passEdt->text())
        return true;
    m_checking = true;
    msg::warning(this, QStringLiteral("密码不一致，请返回重新输入"));
    // The second field is cleared and refocused so the user retypes only that one.
    pass2Edt->clear();
    pass2Edt->setFocus();
    m_checking = false;
    return false;
}

void TwizardForm::next2BtnClick()
{
    if (passEdt->text().isEmpty()) {
        msg::warning(this, QStringLiteral("密码不能为空!"));
        return;
    }
    if (!pass2EdtExit())
        return;
    const QString name = shopnameEdit->text();
    try {
        db::Transaction t(m_dm.ZConnection);
        db::Query q(m_dm.ZConnection);
        const int changed = db::ExecQuerySQL(q, QStringLiteral("update seller set pass=:pass where seller='admin'"),
                                             {{QStringLiteral(":pass"), password::hash(passEdt->text().trimmed())}});
        // With no "admin" row, the shop details are not written either, because the transaction is
        // never committed.
        if (changed == 0) {
            msg::error(this, QStringLiteral("未找到管理员账号“admin”，密码没有保存。"));
            return;   // rolled back
        }
        db::ExecQuerySQL(q, QStringLiteral("update shop_info set shop_name=:shopname,tel=:tel"),
                         {{QStringLiteral(":shopname"), name}, {QStringLiteral(":tel"), phoneEdt->text()}});
        t.commit();
        // The global name is changed only after the commit succeeds.
        ShopName = name;
        m_dm.openShopInfo();
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("保存管理员密码和店铺资料"), e));
        return;
    }

    // Without the cloud's password address there is nothing to set: the user is told, and the
    // wizard goes on instead of holding the shop on this page for good.
    if (!cloud::CloudPasswordConfigured()) {
        msg::info(this, QString::fromUtf8(cloud::kNoCloudPasswordPath));
        showPage3();
        return;
    }

    // The values are copied so the background call never touches the widgets.
    const QString password = pass2Edt->text();
    const QString shopId = ShopId;
    task = cloud::RunTask(
        this, [shopId, password] { return cloud::SetCloudPassword(shopId, password); },
        [this](const QString& reply) {
            // On failure the wizard stays on page 2, so Next can be pressed again.
            if (!cloud::ReplySaysTrue(reply)) {
                msg::Request r;
                r.icon = msg::Icon::Question;
                r.buttons = msg::Buttons::Ok;
                r.caption = QStringLiteral("提示");
                r.text = QStringLiteral("云服务密码修改失败!");
                msg::show(this, r);
                return;
            }
            showPage3();
        });
    task->disableWhileRunning({next2Btn, passEdt, pass2Edt, phoneEdt});
    task->showBusyOn(this);
}

void TwizardForm::showPage3()
{
    PageControl1->setCurrentWidget(page3);
    finishBtn->setFocus();
    // Page 3 is shown at once, and the label stays empty until the QR address arrives.
    JsonBody image;
    image.add(QStringLiteral("shopid"), ShopId);
    task = cloud::RunTask(
        this, [image] { return cloud::PostApi(QString::fromLatin1(kWxImagePath), image); },
        [this](const QString& answer) {
            // A failed reply passes an empty address, and showQr then clears the label.
            showQr(cloud::ReplySaysTrue(answer) ? cloud::ReplyFields(answer).str(QStringLiteral("url")) : QString());
        });
}

void TwizardForm::showQr(const QString& url)
{
    qrCode = MakeQrModules(url);
    // A null image, for whatever reason, clears the label instead of showing a stale code.
    if (qrCode.isNull()) {
        psBarcode1->clear();
        return;
    }
    // Fast, non-smoothing scaling keeps the module edges sharp, and the aspect ratio stays square
    // inside the 150 × 150 label.
    psBarcode1->setPixmap(QPixmap::fromImage(qrCode.scaled(psBarcode1->size(), Qt::KeepAspectRatio, Qt::FastTransformation)));
}

void TwizardForm::finishBtnClick()
{
    const QString name = shopnameEdit->text();
    // Without a shop id or with a blank name, nothing is sent, but the wizard still closes.
    if (!ShopId.isEmpty() && !name.trimmed().isEmpty()) {
        JsonBody body;
        body.add(QStringLiteral("shopid"), ShopId)
            .add(QStringLiteral("shopname"), name)
            .add(QStringLiteral("tel"), phoneEdt->text())
            .add(QStringLiteral("industry"), QStringLiteral("零售业"))
            .add(QStringLiteral("industry_type"), shoptypeCBX->currentText());
        // The post is detached, so the dialog closes without waiting for the cloud's answer.
        cloud::PostDetached(IsOnline, ShopId, QString::fromLatin1(kWxShopInfoPath), body);
    }
    accept();
}

}  // namespace tl::back
