/*
 * Builds and sends the cloud-service password request. The password travels only as its digest,
 * next to the fixed text from the settings. SetCloudPassword reads the path at call time.
 */
#include "common/cloudpassword.h"

#include "common/cloudops.h"
#include "common/cloudsettings.h"

#include <QCryptographicHash>

namespace tl::cloud {

QString CloudPasswordDigest(const QString& password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

JsonBody CloudPasswordBody(const QString& shopId, const QString& password)
{
    JsonBody body;
    body.add(QStringLiteral("shopid"), shopId)
        .add(QStringLiteral("psw"), settings().cloudPasswordText)
        .add(QStringLiteral("pass"), CloudPasswordDigest(password))
        .add(QStringLiteral("fendian"), "0");
    return body;
}

bool CloudPasswordConfigured() { return !settings().cloudPasswordPath.isEmpty(); }

QString SetCloudPassword(const QString& shopId, const QString& password)
{
    const QString path = settings().cloudPasswordPath;
    // With no path no request is made, and the empty result reads as failure.
    if (path.isEmpty())
        return {};
    return PostApi(path, CloudPasswordBody(shopId, password));
}

} // namespace tl::cloud
