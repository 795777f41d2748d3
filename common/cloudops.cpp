/*
 * The cloud requests of the data module. Each one builds a JSON body and posts it through PostApi,
 * which returns empty text when ApiUrl finds no host. The reply text is tested first, and only
 * then are its fields read with ReplyFields. Results come back as plain structs for the caller to
 * store. No function keeps state between calls; each reads the current process-wide settings.
 */
#include "common/cloudops.h"

#include "common/cloudreply.h"
#include "common/cloudsettings.h"
#include "common/getandpost.h"

namespace tl::cloud {

namespace {

QDate parseDay(const QString& text)
{
    // The cloud writes "yyyy-MM-dd"; one-digit months and days are read as well.
    return QDate::fromString(text.trimmed(), QStringLiteral("yyyy-M-d"));
}

} // namespace

QString PostApi(const QString& path, const JsonBody& body)
{
    const QString url = ApiUrl(path);
    // With no API host no request is made, and the empty reply reads as failure to every caller.
    if (url.isEmpty())
        return {};
    return HttpPostText(url, body.toString());
}

bool CheckOnline(Program program)
{
    const QString url = ApiUrl(QStringLiteral("/common/shop/check_network"),
                               program == Program::BackOffice ? Scheme::Http : Scheme::Https);
    if (url.isEmpty())
        return false;
    return ReplySaysOnline(HttpGetText(url));
}

ShopIdCheck CheckShopID(Program program, bool isOnline, const QString& storedShopId)
{
    ShopIdCheck result;
    // A stored "utf8" is treated like no id, so that shop asks the cloud again.
    result.shopId = storedShopId == QLatin1String("utf8") ? QString() : storedShopId;
    // An id already stored ends the check with issued false and makes no request.
    if (!result.shopId.isEmpty())
        return result;
    if (program == Program::BackOffice && !isOnline)
        return result;
    const Settings s = settings();
    if (!s.hasApi() || s.shopIdPath.isEmpty())
        return result;

    // The edition code is sent under "ver".
    const QString reply = PostApi(s.shopIdPath, JsonBody().add(QStringLiteral("ver"), s.edition));
    if (!ReplySaysTrue(reply))
        return result;
    const ReplyFields fields(reply);
    const QString id = fields.str(QStringLiteral("id")).trimmed();
    const QDate from = parseDay(fields.str(QStringLiteral("from")));
    const QDate end = parseDay(fields.str(QStringLiteral("end")));
    // One ok() covers all three str reads, so a missing field refuses the whole issue. An id of
    // "utf8" is refused as well, because it is the marker for none.
    if (!fields.ok() || id.isEmpty() || id == QLatin1String("utf8") || !from.isValid() || !end.isValid())
        return result;
    result.shopId = id;
    result.issued = true;
    result.from = from;
    result.end = end;
    return result;
}

OssCredentials GetAuth(const QString& shopId)
{
    const QString reply = PostApi(QStringLiteral("/oss/sts/GetFederationToken"),
                                  JsonBody().add(QStringLiteral("shop_id"), shopId));
    // Without "FederatedUser" the credentials are empty and the reply is never parsed.
    if (!ReplyHasFederatedUser(reply))
        return {};
    const ReplyFields fields(reply);
    const ReplyFields credentials = fields.object(QStringLiteral("Credentials"));
    OssCredentials c;
    c.authId = credentials.str(QStringLiteral("AccessKeyId"));
    c.authKey = credentials.str(QStringLiteral("AccessKeySecret"));
    c.token = credentials.str(QStringLiteral("SecurityToken"));
    // A missing "Credentials" object fails the shared flag, and complete() rejects empty strings,
    // so partial credentials are never returned.
    if (!fields.ok() || !c.complete())
        return {};
    return c;
}

bool SendShopSms(const QString& shopId, const QString& mobile, const QString& templateId, const QString& parm)
{
    JsonBody body;
    body.add(QStringLiteral("shopid"), shopId)
        .add(QStringLiteral("tel"), mobile)
        .add(QStringLiteral("template_id"), templateId)
        .add(QStringLiteral("parm"), parm);
    return ReplySaysTrue(PostApi(QStringLiteral("/sms/shop/send"), body));
}

WxCardDetail QueryWxCardDetail(const QString& code)
{
    const QString reply = PostApi(QStringLiteral("/wx/card/query_card_detail"), JsonBody().add(QStringLiteral("code"), code));
    WxCardDetail d;
    // isWxCard is set only after the "true" test. The name reads are not checked with ok(), so
    // missing fields just stay empty.
    if (!ReplySaysTrue(reply))
        return d;
    d.isWxCard = true;
    const ReplyFields fields(reply);
    d.nickname = fields.str(QStringLiteral("nickname"));
    d.headimgurl = fields.str(QStringLiteral("headimgurl"));
    return d;
}

} // namespace tl::cloud
