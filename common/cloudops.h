#pragma once

// Cloud operations of the data module shared by the till and the back office. All of them block
// for the length of their request (up to the transport's time-outs), may run on any thread and
// touch no database: what they learn is returned, and the caller stores it with its own
// connection on its own thread. Offline (no API host in "cloud.ini") they make no request.

#include "common/jsonbody.h"

#include <QDate>
#include <QString>

namespace tl::cloud {

enum class Program { BackOffice, Till };

// Posts the body to the API path over https; the reply text, empty on failure or offline.
QString PostApi(const QString& path, const JsonBody& body);

// The online test, "/common/shop/check_network": the back office asks over http://, the till
// over https://. True when the reply contains "1"; false at once when offline.
bool CheckOnline(Program program);

struct ShopIdCheck {
    QString shopId;      // the shop's id after the check ("utf8" stored means none: empty)
    bool issued = false; // the cloud just issued shopId: store it in shop_info.shopid
    QDate from;          // with issued: the service's first day, stored in setting.setupdate ("yyyy-MM-dd")
    QDate end;           // with issued: the service's last day
};

// Makes sure the shop has a cloud id. storedShopId is `shopid` of shop_info. When it is empty
// (or "utf8") the id is asked for at the shop-id path with the edition code; a reply that
// contains "true" and carries a non-empty `id` and the dates `from` and `end` ("yyyy-MM-dd")
// issues the id, anything else issues nothing. The back office asks only when isOnline; the
// till asks without an online test.
ShopIdCheck CheckShopID(Program program, bool isOnline, const QString& storedShopId);

// Temporary credentials of the object store. Never log them.
struct OssCredentials {
    QString authId;  // AccessKeyId
    QString authKey; // AccessKeySecret
    QString token;   // SecurityToken
    bool complete() const { return !authId.isEmpty() && !authKey.isEmpty() && !token.isEmpty(); }
};

// Asks "/oss/sts/GetFederationToken" with {"shop_id": shopId}. All three values when the reply
// contains "FederatedUser" and carries them, all empty otherwise. Tests no guard itself.
OssCredentials GetAuth(const QString& shopId);

// One template SMS through "/sms/shop/send"; `parm` holds the template's values joined by "|&|".
// True when the reply contains "true". Tests no guard itself.
bool SendShopSms(const QString& shopId, const QString& mobile, const QString& templateId, const QString& parm);

// The WeChat member-card test: POST "/wx/card/query_card_detail" with {"code": code}. A WeChat
// card when the reply contains "true"; its `nickname` and `headimgurl` then come with it (empty
// when missing). Tests no guard itself.
struct WxCardDetail {
    bool isWxCard = false;
    QString nickname;
    QString headimgurl;
};
WxCardDetail QueryWxCardDetail(const QString& code);

} // namespace tl::cloud
