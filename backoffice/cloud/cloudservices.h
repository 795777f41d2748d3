// The cloud service switches: one row of `services` per service (`sername` unique, `isuse` -1 on,
// 0 off, `url` the WeChat-binding information page). Nine boxes sit on the settings page, the
// cloud backup's on the page "云服务"; each writes its new state at once.
#pragma once

#include "store/db.h"

#include <QList>
#include <QString>

class QCheckBox;
class QWidget;

namespace tl::bo::cloudsvc {

enum class Write {
    Replace,         // the WeChat switches: one REPLACE of the whole row
    UpdateOrInsert,  // payment switches and the cloud backup: update the row, or insert it
};

struct ServiceSwitch {
    const char* sername;
    const char* control;   // the box's name on its page
    const char* caption;
    const char* handler;
    Write write;
};

// The ten switches, in the order of their pages.
const QList<ServiceSwitch>& serviceSwitches();
const ServiceSwitch* findSwitch(const QString& sername);

// help_site of "cloud.ini" + "/info/wx_bind.html".
QString serviceUrl();

void replaceService(db::Connection& conn, const QString& sername, bool on);
void updateOrInsertService(db::Connection& conn, const QString& sername, bool on);
// The switch's own write. Throws db::DbError.
void writeSwitch(db::Connection& conn, const QString& sername, bool on);
// `isuse` read as a whole number is -1 (no row, an empty value: off).
bool serviceIsOn(db::Connection& conn, const QString& sername);

// A box of a switch was clicked: its new state is written; a failed write is told (the database
// layer's reason) and the box is set back without a second click. True when written.
bool switchClicked(QWidget* parent, db::Connection& conn, const QString& sername, QCheckBox* box);

// The handlers of the settings page's nine boxes ("系统设置" / "高级设置" and "支付设置").
bool WxMemberBtnClick(QWidget* parent, db::Connection& conn, QCheckBox* box);
bool WxOrderBtnClick(QWidget* parent, db::Connection& conn, QCheckBox* box);
bool WxServicesBtnClick(QWidget* parent, db::Connection& conn, QCheckBox* box);
// Also shows the button "设置优惠券" while the box is ticked.
bool WxYouhuiChkClick(QWidget* parent, db::Connection& conn, QCheckBox* box, QWidget* vouchersButton);
bool PrtWxCardChkClick(QWidget* parent, db::Connection& conn, QCheckBox* box);
bool wxPayCbxClick(QWidget* parent, db::Connection& conn, QCheckBox* box);
bool aliPayCbxClick(QWidget* parent, db::Connection& conn, QCheckBox* box);
bool wxTransferCbxClick(QWidget* parent, db::Connection& conn, QCheckBox* box);
bool aliTransferCbxClick(QWidget* parent, db::Connection& conn, QCheckBox* box);

} // namespace tl::bo::cloudsvc
