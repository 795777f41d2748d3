/*
 * Keeps the cloud service switches as rows of `services` and connects them to their check boxes. A
 * fixed table gives each switch its write style. writeSwitch uses it to choose one REPLACE or an
 * update with an insert as fallback, and serviceIsOn reads the state back. switchClicked writes a
 * box's new state and ticks the box back if the write throws. The per-box handlers only fix the
 * service name, and the coupon one also toggles its settings button.
 */
#include "backoffice/cloud/cloudservices.h"

#include "common/cloudsettings.h"
#include "common/msgbox.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QWidget>

namespace tl::bo::cloudsvc {

const QList<ServiceSwitch>& serviceSwitches()
{
    // A function-local static built once, so the pointers findSwitch returns stay valid for the
    // whole program run.
    static const QList<ServiceSwitch> all = {
        {"微信会员", "WxMemberBtn", "开通微信会员关注", "WxMemberBtnClick", Write::Replace},
        {"微信订单", "WxOrderBtn", "开通微信订单通知", "WxOrderBtnClick", Write::Replace},
        {"微信日结", "WxServicesBtn", "开通微信日结通知", "WxServicesBtnClick", Write::Replace},
        {"微信优惠券", "WxYouhuiChk", "开通微信优惠券", "WxYouhuiChkClick", Write::Replace},
        {"打印微信会员卡", "PrtWxCardChk", "开通微信会员卡", "PrtWxCardChkClick", Write::Replace},
        {"微信支付", "wxPayCbx", "微信支付", "wxPayCbxClick", Write::UpdateOrInsert},
        {"支付宝支付", "aliPayCbx", "支付宝支付", "aliPayCbxClick", Write::UpdateOrInsert},
        {"微信转账", "wxTransferCbx", "店主个人微信转账", "wxTransferCbxClick", Write::UpdateOrInsert},
        {"支付宝转账", "aliTransferCbx", "店主个人支付宝转账", "aliTransferCbxClick", Write::UpdateOrInsert},
        {"云备份", "CloudBackUpCbx", "开通云备份功能", "CloudBackUpCbxClick", Write::UpdateOrInsert},
    };
    return all;
}

const ServiceSwitch* findSwitch(const QString& sername)
{
    // Linear search comparing the UTF-8 literal; a name not in the table gives nullptr.
    for (const ServiceSwitch& s : serviceSwitches())
        if (sername == QString::fromUtf8(s.sername))
            return &s;
    return nullptr;
}

QString serviceUrl()
{
    return cloud::settings().helpSite + QStringLiteral("/info/wx_bind.html");
}

void replaceService(db::Connection& conn, const QString& sername, bool on)
{
    db::Query q(conn, QStringLiteral("REPLACE INTO services(sername,isuse,url)\nvalues(?,?,?)"));
    // -1 for on, 0 for off. REPLACE rewrites the whole row, so the url is refreshed on every
    // click.
    q.bind(1, sername).bind(2, on ? -1 : 0).bind(3, serviceUrl());
    q.exec();
}

void updateOrInsertService(db::Connection& conn, const QString& sername, bool on)
{
    db::Query find(conn, QStringLiteral("select * from services where sername=?"));
    find.bind(1, sername);
    find.open();
    // An existing row only has isuse changed and keeps its stored url; only a new row gets
    // serviceUrl().
    if (!find.isEmpty()) {
        db::Query u(conn, QStringLiteral("update services set isuse=? where sername=?"));
        u.bind(1, on ? -1 : 0).bind(2, sername);
        u.exec();
        return;
    }
    db::Query i(conn, QStringLiteral("insert into services(sername,isuse,url) values(?,?,?)"));
    i.bind(1, sername).bind(2, on ? -1 : 0).bind(3, serviceUrl());
    i.exec();
}

void writeSwitch(db::Connection& conn, const QString& sername, bool on)
{
    const ServiceSwitch* s = findSwitch(sername);
    // A name missing from the table falls back to update-or-insert.
    if (s && s->write == Write::Replace)
        replaceService(conn, sername, on);
    else
        updateOrInsertService(conn, sername, on);
}

bool serviceIsOn(db::Connection& conn, const QString& sername)
{
    db::Query q(conn, QStringLiteral("select isuse from services where sername=?"));
    q.bind(1, sername);
    q.open();
    if (q.isEmpty())
        return false;
    bool ok = false;
    // Read as text and trimmed, so " -1" counts as on, while an empty or null value, or text such
    // as "true", fails the conversion and reads as off.
    const int v = q.value(0).toString().trimmed().toInt(&ok);
    return ok && v == -1;
}

bool switchClicked(QWidget* parent, db::Connection& conn, const QString& sername, QCheckBox* box)
{
    const bool on = box->isChecked();
    try {
        writeSwitch(conn, sername, on);
        return true;
    } catch (const db::DbError& e) {
        {
            const QSignalBlocker quiet(box);
            // Signals are blocked so the box goes back to its state before the click without
            // running this handler again.
            box->setChecked(!on);
        }
        msg::error(parent, db::failed(QStringLiteral("保存“%1”开关").arg(sername), e));
        return false;
    }
}

bool WxMemberBtnClick(QWidget* p, db::Connection& c, QCheckBox* b) { return switchClicked(p, c, QStringLiteral("微信会员"), b); }
bool WxOrderBtnClick(QWidget* p, db::Connection& c, QCheckBox* b) { return switchClicked(p, c, QStringLiteral("微信订单"), b); }
bool WxServicesBtnClick(QWidget* p, db::Connection& c, QCheckBox* b) { return switchClicked(p, c, QStringLiteral("微信日结"), b); }
bool PrtWxCardChkClick(QWidget* p, db::Connection& c, QCheckBox* b) { return switchClicked(p, c, QStringLiteral("打印微信会员卡"), b); }
bool wxPayCbxClick(QWidget* p, db::Connection& c, QCheckBox* b) { return switchClicked(p, c, QStringLiteral("微信支付"), b); }
bool aliPayCbxClick(QWidget* p, db::Connection& c, QCheckBox* b) { return switchClicked(p, c, QStringLiteral("支付宝支付"), b); }
bool wxTransferCbxClick(QWidget* p, db::Connection& c, QCheckBox* b) { return switchClicked(p, c, QStringLiteral("微信转账"), b); }
bool aliTransferCbxClick(QWidget* p, db::Connection& c, QCheckBox* b) { return switchClicked(p, c, QStringLiteral("支付宝转账"), b); }

// Visibility follows the box after switchClicked, so after a failed write the button matches the
// box's restored state, not the click.
bool WxYouhuiChkClick(QWidget* p, db::Connection& c, QCheckBox* b, QWidget* vouchersButton)
{
    const bool written = switchClicked(p, c, QStringLiteral("微信优惠券"), b);
    if (vouchersButton)
        vouchersButton->setVisible(b->isChecked());
    return written;
}

} // namespace tl::bo::cloudsvc
