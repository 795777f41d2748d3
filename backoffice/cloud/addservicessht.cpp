/*
 * Runs the "云服务" page: a box that turns the cloud backup service on or off and a button that
 * replaces the local database with the shop's cloud copy. AddServicesShtShow reads the stored
 * switch into the box and enables the button only when the service is on and no restore runs. A
 * restore first takes hold of the database file through store::DatabaseReplacement and then
 * downloads and checks the copy on a worker. Back on the page it swaps the files with every
 * connection closed, then reopens the data module, or puts the old file back. m_restoring blocks a
 * second restore until the completion handler clears it and redraws the page.
 */
#include "backoffice/cloud/addservicessht.h"

#include "backoffice/cloud/cloudrestore.h"
#include "backoffice/cloud/cloudservices.h"
#include "common/backupname.h"
#include "common/cloudtask.h"
#include "common/msgbox.h"
#include "store/backup.h"
#include "store/datamodule.h"
#include "store/replace.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <memory>

namespace tl::bo {

namespace {

// Also compared with the swap's refusal text below, so the same sentence is never shown twice.
const QString kBusy = QStringLiteral("数据库文件被占用!请检查!");
const QString kFailed = QStringLiteral("下载云备份失败!");

struct Prepared {
    bool ok = false;
    QString message;
};

} // namespace

TAddServicesSht::TAddServicesSht(const CloudContext& context, QWidget* parent)
    : QWidget(parent)
    , m_ctx(context)
{
    setObjectName(QStringLiteral("AddServicesSht"));
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("云备份"), this);
    auto* box = new QVBoxLayout(group);
    CloudBackUpCbx = new QCheckBox(QStringLiteral("开通云备份功能"), group);
    CloudBackUpCbx->setObjectName(QStringLiteral("CloudBackUpCbx"));
    auto* note = new QLabel(QStringLiteral("开通后，收银台每次启动约一分钟后把数据库备份到云端。"), group);
    note->setWordWrap(true);
    ReStoreDataBtn = new QPushButton(QStringLiteral("从云备份恢复数据库"), group);
    ReStoreDataBtn->setObjectName(QStringLiteral("ReStoreDataBtn"));
    ReStoreDataBtn->setEnabled(false);
    box->addWidget(CloudBackUpCbx);
    box->addWidget(note);
    box->addWidget(ReStoreDataBtn, 0, Qt::AlignLeft);
    outer->addWidget(group);
    outer->addStretch(1);
    connect(CloudBackUpCbx, &QCheckBox::clicked, this, &TAddServicesSht::CloudBackUpCbxClick);
    connect(ReStoreDataBtn, &QPushButton::clicked, this, &TAddServicesSht::ReStoreDataBtnClick);
}

void TAddServicesSht::AddServicesShtShow()
{
    bool on = false;
    // A failed read counts as off: the box is unticked and the button disabled instead of the page
    // reporting an error.
    try {
        on = cloudsvc::serviceIsOn(m_ctx.dm->ZConnection, QStringLiteral("云备份"));
    } catch (const db::DbError&) {
    }
    {
        // Signals are blocked while the box takes the stored state, so this is not seen as a
        // change made by the user.
        const QSignalBlocker quiet(CloudBackUpCbx);
        CloudBackUpCbx->setChecked(on);
    }
    // The button follows the box when the page is shown, not at each click.
    ReStoreDataBtn->setEnabled(on && !m_restoring);
}

void TAddServicesSht::CloudBackUpCbxClick()
{
    cloudsvc::switchClicked(this, m_ctx.dm->ZConnection, QStringLiteral("云备份"), CloudBackUpCbx);
}

void TAddServicesSht::reopen()
{
    QString error;
    // On failure the error is shown and the program-wide values are not reloaded from a module
    // that did not open.
    if (m_ctx.dm->DataModuleCreate(&error) != store::TDM::OpenResult::Ok) {
        msg::error(this, error);
        return;
    }
    if (m_ctx.reloadProgramValues)
        m_ctx.reloadProgramValues();
}

void TAddServicesSht::ReStoreDataBtnClick()
{
    // A click during a running restore does nothing; the task also disables the button while it
    // runs.
    if (m_restoring)
        return;
    store::TDM& dm = *m_ctx.dm;
    QString fendian;
    // The branch is optional: a failed read or a null value leaves fendian empty, and the object
    // name is built from the shop id alone.
    try {
        if (!dm.shopInfo.isOpen())
            dm.openShopInfo();
        if (!dm.shopInfo.isEmpty() && !dm.shopInfo.isNull(QStringLiteral("fendian")))
            fendian = dm.shopInfo.text(QStringLiteral("fendian"));
    } catch (const db::DbError&) {
    }
    const QString shopId = m_ctx.shopId ? m_ctx.shopId() : QString();
    // Returns silently, before the user is even asked, when no shop id is available.
    if (shopId.isEmpty())
        return;
    const QString objectName = cloud::BackupObjectName(shopId, fendian);
    if (!msg::ask(this, QStringLiteral("从云端恢复备份需要关闭前台,断开后台数据,确定要吗?")))
        return;

    auto replacement = std::make_shared<store::DatabaseReplacement>(dm.appPath());
    replacement->keptFile = dm.appPath() + QStringLiteral("dat.dbbak");
    replacement->refuseSideFiles = true;
    replacement->reached = m_ctx.reached;
    // Captures the object name by value because the check runs later, from prepare on the worker,
    // against the downloaded candidate's shop_info.
    replacement->checkCandidate = [objectName](db::Connection& c) { return cloudsvc::checkShopOf(c, objectName); };
    // A running till holds its lock: the file must not change under it.
    if (!replacement->begin()) {
        msg::info(this, kBusy);
        return;
    }
    store::removeLeftovers(dm.appPath(), true);
    const bool online = m_ctx.isOnline && m_ctx.isOnline();
    // What begin() took is released with end() here; each later outcome in the completion handler
    // also calls end().
    if (!online || objectName.isEmpty()) {
        replacement->end();
        msg::warning(this, kFailed);
        return;
    }
    m_restoring = true;
    const QString appPath = dm.appPath();
    // The first function is the worker's part and touches only copies and the shared replacement;
    // the second receives its Prepared result and does all work on the data module.
    auto* task = cloud::RunTask(
        this,
        [replacement, online, shopId, objectName, appPath] {
            Prepared p;
            const QString downloaded = cloudsvc::downloadBackup(online, shopId, objectName, appPath);
            if (downloaded.isEmpty())
                return p;
            p.ok = replacement->prepare(downloaded);
            p.message = replacement->message();
            // The download is removed whether or not prepare accepted it; p.message keeps
            // prepare's reason.
            QFile::remove(downloaded);
            return p;
        },
        [this, replacement](const Prepared& p) {
            store::TDM& dm = *m_ctx.dm;
            bool replaced = false;
            if (!p.ok) {
                replacement->end();
                msg::warning(this, kFailed);
            } else if (!replacement->swap([this, &dm] {
                           if (m_ctx.closeOtherConnections)
                               m_ctx.closeOtherConnections();
                           try {
                               dm.ZConnection.execScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
                           } catch (const db::DbError&) {
                           }
                           dm.DataModuleDestroy();
                       })) {
                // Which program holds the file, when the refusal names one.
                const QString why = replacement->message();
                replacement->end();
                reopen();
                // An empty reason, or one equal to kBusy, shows kBusy alone; otherwise kBusy, a
                // line break, then the reason.
                msg::info(this, why.isEmpty() || why == kBusy ? kBusy : kBusy + QLatin1Char('\n') + why);
            } else if (dm.DataModuleCreate() != store::TDM::OpenResult::Ok) {
                // The new file does not open here: the old one comes back.
                dm.DataModuleDestroy();
                replacement->swapBack();
                replacement->end();
                reopen();
                msg::warning(this, kFailed);
            } else {
                replacement->end();
                if (m_ctx.reloadProgramValues)
                    m_ctx.reloadProgramValues();
                replaced = true;
                msg::info(this, QStringLiteral("恢复备份成功!"));
            }
            // Cleared in every outcome before the redraw, so AddServicesShtShow can enable the
            // button again from the stored switch state.
            m_restoring = false;
            AddServicesShtShow();
            emit restoreFinished(replaced);
        });
    task->disableWhileRunning({ReStoreDataBtn, CloudBackUpCbx});
    task->showBusyOn(this);
}

} // namespace tl::bo
