/*
 * Builds and runs the WeChat parts of the settings page: the notice tab with its bound-account
 * list, the member-card QR box, and the cloud-password box, plus two blocking fetch helpers. Each
 * widget reads its inputs (shop id, openid, password) on the UI thread and hands a blocking
 * request to cloud::RunTask. It then updates only its own controls in the completion callback. The
 * QPointer task fields hold the latest task of each action. Each action that sends a request first
 * checks WeChatContext::usable(); the helpers are called here only from worker lambdas.
 */
#include "backoffice/settings/wechatsettings.h"

#include "common/cloudops.h"
#include "common/cloudpassword.h"
#include "common/cloudreply.h"
#include "common/cloudsettings.h"
#include "common/cloudtask.h"
#include "common/filedialog.h"
#include "common/livefile.h"
#include "common/formrow.h"
#include "common/headpic.h"
#include "common/jsonbody.h"
#include "common/msgbox.h"
#include "common/qrpaintbox.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tl::bo {

namespace {

// Item data role on column 0 that carries each bound account's openid; unbindBtnClick reads it
// from the chosen row and later uses it to find that row again.
constexpr int kOpenidRole = Qt::UserRole + 1;

// The {shopid} body every request here starts from; unbindBtnClick adds the openid to its own
// copy.
JsonBody shopBody(const QString& shopId)
{
    JsonBody body;
    body.add(QStringLiteral("shopid"), shopId);
    return body;
}

// What a QR box shows, written in Windows bitmap form whatever the file's extension.
bool savePicture(const QImage& picture, const QString& file)
{
    if (livefile::isLive(file))   // the save's rename would put the picture in the database's place
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // open, encode or commit leaves any earlier file as it was; the && chain stops at the first
    // failure and returns false.
    QSaveFile f(file);
    return f.open(QIODevice::WriteOnly) && picture.save(&f, "BMP") && f.commit();
}

}  // namespace

QString FetchShopUrl(const QString& path, const QString& shopId)
{
    // Any reply that does not say true gives an empty string, which both callers treat as "leave
    // the box and label as they are".
    const QString reply = cloud::PostApi(path, shopBody(shopId));
    return cloud::ReplySaysTrue(reply) ? cloud::ReplyFields(reply).str(QStringLiteral("url")) : QString();
}

BoundAccounts FetchBoundAccounts(const QString& shopId)
{
    BoundAccounts out;
    const QString reply = cloud::PostApi(QString::fromLatin1(kBoundListPath), shopBody(shopId));
    // Not true: ok and listed stay false and rows stays empty, which showList turns into
    // "该商店还未绑定微信!".
    if (!cloud::ReplySaysTrue(reply))
        return out;
    out.ok = true;
    // The test is only whether the reply holds any colon; once listed is set, showList clears the
    // view and refills it from rows, even when rows is empty.
    out.listed = reply.contains(QLatin1Char(':'));
    if (!out.listed)
        return out;
    for (const cloud::ReplyFields& r : cloud::ReplyFields(reply).objects(QStringLiteral("rows"))) {
        BoundAccount a;
        a.nickname = r.str(QStringLiteral("nickname"));
        a.sex = r.str(QStringLiteral("sex"));
        // The three parts are joined with no separator, so "中国", "广东" and "深圳" give "中国广东深圳".
        a.address = r.str(QStringLiteral("country")) + r.str(QStringLiteral("province")) + r.str(QStringLiteral("city"));
        a.openid = r.str(QStringLiteral("openid"));
        // A picture that cannot be fetched or decoded leaves this account without one.
        a.headBmp = HeadPictureBmp(r.str(QStringLiteral("headimgurl")));
        out.rows.append(a);
    }
    return out;
}

// ---- 微信设置 ----

TwxSettingsTab::TwxSettingsTab(const WeChatContext& context, QWidget* parent) : QWidget(parent), m_ctx(context)
{
    // QR box and caption on the left; the bound list and its two buttons on the right take the
    // stretch. No request starts here; pageShown starts them.
    auto* lay = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    PaintBox1 = new ui::QrPaintBox;
    PaintBox1->setObjectName(QStringLiteral("noticeQr"));
    PaintBox1->setFixedSize(180, 180);
    qrLabel = new QLabel;
    qrLabel->setWordWrap(true);
    left->addWidget(PaintBox1);
    left->addWidget(qrLabel);
    left->addStretch();
    auto* right = new QVBoxLayout;
    listLabel = new QLabel(QStringLiteral("已绑定微信列表："));
    ListView = new QTreeWidget;
    ListView->setObjectName(QStringLiteral("boundUsers"));
    ListView->setRootIsDecorated(false);
    ListView->setIconSize(QSize(32, 32));
    ListView->setHeaderLabels({QStringLiteral("头像"), QStringLiteral("昵称"), QStringLiteral("性别"), QStringLiteral("地址")});
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->header()->resizeSection(0, 60);
    ListView->header()->resizeSection(1, 160);
    refreshBtn = ui::plainButton(QStringLiteral("刷新"));
    unbindBtn = ui::plainButton(QStringLiteral("解除绑定"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(refreshBtn);
    buttons->addWidget(unbindBtn);
    right->addWidget(listLabel);
    right->addWidget(ListView, 1);
    right->addLayout(buttons);
    lay->addLayout(left);
    lay->addLayout(right, 1);
    connect(refreshBtn, &QPushButton::clicked, this, &TwxSettingsTab::refreshBtnClick);
    connect(unbindBtn, &QPushButton::clicked, this, &TwxSettingsTab::unbindBtnClick);
}

// Starts two independent requests: the notice QR URL here and the bound list through
// refreshBtnClick.
void TwxSettingsTab::pageShown()
{
    if (!m_ctx.usable())
        return;
    // The code of an earlier showing goes: under this label it would look like the new one.
    PaintBox1->clear();
    qrLabel->setText(QStringLiteral("正在下载店铺二维码,请稍后......"));
    const QString shopId = m_ctx.shopId();
    // The worker lambda gets the shop id by value and touches no widget; only the completion
    // callback uses this. An empty URL leaves the cleared box under the "正在下载" caption.
    qrTask = cloud::RunTask(
        this, [shopId] { return FetchShopUrl(QString::fromLatin1(kNoticeQrPath), shopId); },
        [this](const QString& url) {
            if (url.isEmpty())
                return;
            PaintBox1->setText(url);
            qrLabel->setText(QStringLiteral("打开微信“扫一扫”,\n关注后即可接收微信通知"));
        });
    // refreshBtnClick checks usable() again, which has just passed.
    refreshBtnClick();
}

// The list is cleared before the request so rows from an earlier showing never stand under the
// loading label.
void TwxSettingsTab::refreshBtnClick()
{
    if (!m_ctx.usable())
        return;
    listLabel->setText(QStringLiteral("正在下载绑定微信数据,请稍后......"));
    ListView->clear();
    requestList();
}

void TwxSettingsTab::requestList()
{
    const QString shopId = m_ctx.shopId();
    listTask = cloud::RunTask(this, [shopId] { return FetchBoundAccounts(shopId); },
                              [this](const BoundAccounts& accounts) { showList(accounts); });
    // Both buttons stay off while the list is fetched, so no unbind can target a row the refill is
    // about to replace.
    listTask->disableWhileRunning({refreshBtn, unbindBtn});
}

void TwxSettingsTab::showList(const BoundAccounts& accounts)
{
    if (!accounts.ok) {
        listLabel->setText(QStringLiteral("该商店还未绑定微信!"));
        return;
    }
    // A bare true reply leaves the loading label and the emptied list as refreshBtnClick set them.
    if (!accounts.listed)
        return;
    listLabel->setText(QStringLiteral("已绑定微信列表："));
    ListView->clear();
    for (const BoundAccount& a : accounts.rows) {
        // Column 0 has no text; it holds only the head icon and the openid role.
        auto* item = new QTreeWidgetItem(ListView, {QString(), a.nickname, a.sex, a.address});
        item->setData(0, kOpenidRole, a.openid);
        QPixmap head;
        // An empty or undecodable head picture leaves the row without an icon.
        if (!a.headBmp.isEmpty() && head.loadFromData(a.headBmp, "BMP"))
            item->setIcon(0, QIcon(head));
    }
}

void TwxSettingsTab::unbindBtnClick()
{
    QTreeWidgetItem* item = ListView->currentItem();
    // The current item must also be selected, so a row that merely has focus after being
    // deselected is not unbound.
    if (!m_ctx.usable() || !item || !item->isSelected())
        return;
    // The openid is copied now; the callback does not keep the item pointer, because the list may
    // be cleared and refilled by pageShown while the request runs.
    const QString openid = item->data(0, kOpenidRole).toString();
    JsonBody body = shopBody(m_ctx.shopId());
    body.add(QStringLiteral("openid"), openid);
    unbindTask = cloud::RunTask(
        this, [body] { return cloud::PostApi(QString::fromLatin1(kCancelBindPath), body); },
        [this, openid](const QString& reply) {
            if (!cloud::ReplySaysTrue(reply)) {
                msg::error(this, QStringLiteral("解除失败!"));
                return;
            }
            msg::info(this, QStringLiteral("解除成功!"));
            // The row is found again by openid and only the first match is removed; if it is gone,
            // nothing is removed, though the success box is still shown.
            for (int i = 0; i < ListView->topLevelItemCount(); ++i)
                if (ListView->topLevelItem(i)->data(0, kOpenidRole).toString() == openid) {
                    delete ListView->takeTopLevelItem(i);
                    break;
                }
        });
    unbindTask->disableWhileRunning({refreshBtn, unbindBtn});
}

// ---- member-card QR code ----

TmemberCardQr::TmemberCardQr(const WeChatContext& context, QWidget* parent) : QWidget(parent), m_ctx(context)
{
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    PaintBox2 = new ui::QrPaintBox;
    PaintBox2->setObjectName(QStringLiteral("zsqrcodeImg"));
    PaintBox2->setFixedSize(200, 200);
    qrLabel = new QLabel;
    qrLabel->setWordWrap(true);
    qrcodeBtn = ui::plainButton(QStringLiteral("生成店铺专属二维码"));
    // Starts disabled; only pageShown enables it, and only when no saved picture exists.
    qrcodeBtn->setEnabled(false);
    saveAsBtn = ui::plainButton(QStringLiteral("二维码另存为"));
    auto* side = new QVBoxLayout;
    side->addWidget(qrLabel);
    side->addWidget(qrcodeBtn, 0, Qt::AlignLeft);
    side->addWidget(saveAsBtn, 0, Qt::AlignLeft);
    side->addStretch();
    lay->addWidget(PaintBox2);
    lay->addLayout(side, 1);
    connect(qrcodeBtn, &QPushButton::clicked, this, &TmemberCardQr::qrcodeBtnClick);
    connect(saveAsBtn, &QPushButton::clicked, this, &TmemberCardQr::saveAsBtnClick);
}

QString TmemberCardQr::savedFile() const { return QDir(m_ctx.appPath()).filePath(QStringLiteral("zsqrcode.jpg")); }

void TmemberCardQr::pageShown()
{
    if (!m_ctx.usable())
        return;
    const QString file = savedFile();
    if (QFileInfo::exists(file)) {
        // The saved picture is what the box showed; drawn by the same rule it shows the same.
        PaintBox2->setModules(QImage(file));
    } else {
        // Enabled only while there is no saved file; qrcodeBtnClick turns it off again.
        qrcodeBtn->setEnabled(true);
    }
}

void TmemberCardQr::qrcodeBtnClick()
{
    if (!m_ctx.usable())
        return;
    // On an empty URL the callback returns early, so this text stays and the box is unchanged.
    qrLabel->setText(QStringLiteral("正在下载微信会员卡二维码,请稍后......"));
    // One request per showing of the page, whatever its answer.
    qrcodeBtn->setEnabled(false);
    const QString shopId = m_ctx.shopId();
    task = cloud::RunTask(
        this, [shopId] { return FetchShopUrl(QString::fromLatin1(kMemberQrPath), shopId); },
        [this](const QString& url) {
            if (url.isEmpty())
                return;
            PaintBox2->setText(url);
            qrLabel->setText(QStringLiteral("让顾客用微信扫此二维码即可领取会员卡\n消费时扫此二维码，即可进行前台刷会员卡操作"));
            // The drawn code is written to zsqrcode.jpg so the next pageShown loads it instead of
            // offering the button; a failed write is reported but the code stays on screen.
            if (!savePicture(PaintBox2->picture(), savedFile()))
                msg::error(this, QStringLiteral("二维码图片保存失败：") + QDir::toNativeSeparators(savedFile()));
        });
    task->showBusyOn(this);
}

void TmemberCardQr::saveAsBtnClick()
{
    // Works on whatever the box shows, whether loaded from zsqrcode.jpg or just fetched.
    if (PaintBox2->isEmpty()) {
        msg::info(this, QStringLiteral("还没有二维码，请先点击“生成店铺专属二维码”"));
        return;
    }
    msg::FileRequest r;
    r.save = true;
    r.caption = QStringLiteral("二维码另存为");
    r.folder = m_ctx.appPath();
    r.filter = QStringLiteral("JPEG (*.jpg);;bmp (*.bmp)");
    r.defaultSuffix = QStringLiteral("bmp");
    const QString file = msg::chooseFile(this, r);
    // An empty name means the dialog was cancelled.
    if (file.isEmpty())
        return;
    // savePicture refuses the live database file, so choosing it here ends in "保存失败".
    if (!savePicture(PaintBox2->picture(), file)) {
        msg::error(this, QStringLiteral("保存失败：") + QDir::toNativeSeparators(file));
        return;
    }
    msg::info(this, QStringLiteral("保存成功!"));
}

// ---- cloud-service password ----

TcloudPasswordBox::TcloudPasswordBox(const WeChatContext& context, QWidget* parent) : QWidget(parent), m_ctx(context)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    setPswBtn = ui::plainButton(QStringLiteral("设置云端服务密码"));
    adminBtn = ui::plainButton(QStringLiteral("登录云端后台"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(setPswBtn);
    buttons->addWidget(adminBtn);
    buttons->addStretch();
    pswPanel = new QGroupBox(QStringLiteral("云密码"));
    auto* form = new QVBoxLayout(pswPanel);
    pswEdit = new QLineEdit;
    psw2Edit = new QLineEdit;
    // Both edits accept at most 10 characters and are masked.
    for (QLineEdit* e : {pswEdit, psw2Edit}) {
        e->setMaxLength(10);
        e->setEchoMode(QLineEdit::Password);
    }
    okBtn = ui::plainButton(QStringLiteral("确定"));
    auto* r1 = new QHBoxLayout;
    r1->addWidget(new QLabel(QStringLiteral("输入密码")));
    r1->addWidget(pswEdit);
    auto* r2 = new QHBoxLayout;
    r2->addWidget(new QLabel(QStringLiteral("再次输入")));
    r2->addWidget(psw2Edit);
    form->addLayout(r1);
    form->addLayout(r2);
    form->addWidget(okBtn, 0, Qt::AlignRight);
    // The panel starts hidden; setPswBtnClick toggles it.
    pswPanel->setVisible(false);
    pswPanel->setMaximumWidth(320);
    lay->addLayout(buttons);
    lay->addWidget(pswPanel, 0, Qt::AlignLeft);
    connect(setPswBtn, &QPushButton::clicked, this, &TcloudPasswordBox::setPswBtnClick);
    connect(okBtn, &QPushButton::clicked, this, &TcloudPasswordBox::okBtnClick);
    connect(adminBtn, &QPushButton::clicked, this, &TcloudPasswordBox::adminBtnClick);
}

void TcloudPasswordBox::setPswBtnClick()
{
    // Each click flips visibility; focus goes to the first edit only when the panel has just
    // appeared.
    pswPanel->setVisible(!pswPanel->isVisible());
    if (pswPanel->isVisible())
        pswEdit->setFocus();
}

void TcloudPasswordBox::okBtnClick()
{
    if (!m_ctx.usable())
        return;
    // The match is checked first, so two empty edits pass it and are then stopped by the empty
    // check.
    if (pswEdit->text() != psw2Edit->text()) {
        msg::warning(this, QStringLiteral("密码不一致，请重新输入"));
        return;
    }
    // The shop's cloud account never gets an empty password.
    if (pswEdit->text().isEmpty()) {
        msg::warning(this, QStringLiteral("密码不能为空!"));
        pswEdit->setFocus();
        return;
    }
    if (!cloud::CloudPasswordConfigured()) {
        msg::warning(this, QString::fromUtf8(cloud::kNoCloudPasswordPath));
        return;
    }
    const QString shopId = m_ctx.shopId();
    const QString password = pswEdit->text();
    // The password is copied before the request. Only a true reply clears both edits and hides the
    // panel; any other reply returns silently and leaves them for another try.
    task = cloud::RunTask(
        this, [shopId, password] { return cloud::SetCloudPassword(shopId, password); },
        [this](const QString& reply) {
            if (!cloud::ReplySaysTrue(reply))
                return;
            msg::info(this, QStringLiteral("密码修改成功！"));
            pswEdit->clear();
            psw2Edit->clear();
            pswPanel->setVisible(false);
        });
    // The edits are locked too, so what was sent is what stays typed until the reply.
    task->disableWhileRunning({okBtn, pswEdit, psw2Edit});
}

void TcloudPasswordBox::adminBtnClick()
{
    // Not gated by usable(): the site comes from the cloud settings, and an empty site or an unset
    // openPage does nothing.
    const QString site = cloud::settings().adminSite;
    if (!site.isEmpty() && m_ctx.openPage)
        m_ctx.openPage(site);
}

}  // namespace tl::bo
