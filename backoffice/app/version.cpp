/*
 * Gives the major.minor version string and asks the cloud whether a newer version exists. The
 * announced download address is accepted only if it is https, has no user info and its host equals
 * the download site's host or the API's host. Processes are started through a replaceable
 * function-local starter, which falls back to QProcess::startDetached while it is empty.
 */
#include "backoffice/app/version.h"

#include "common/cloudops.h"
#include "common/cloudreply.h"
#include "common/cloudsettings.h"
#include "store/schema.h"

#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace tl::back {

QString programVersion()
{
    return QStringLiteral("%1.%2").arg(TILLORA_VERSION_MAJOR).arg(TILLORA_VERSION_MINOR);
}

namespace {

QString hostOf(const QString& hostOrUrl)
{
    if (hostOrUrl.isEmpty())
        return {};
    // A bare host name gets an https prefix so QUrl parses it as a host rather than a path, and
    // the host is lower-cased for comparison.
    const QUrl u = hostOrUrl.contains(QStringLiteral("://")) ? QUrl(hostOrUrl) : QUrl(QStringLiteral("https://") + hostOrUrl);
    return u.host().toLower();
}

ProcessStarter& starter()
{
    static ProcessStarter s;
    return s;
}

}  // namespace

bool trustedUpdateUrl(const QString& url)
{
    const QUrl u(url, QUrl::StrictMode);
    // StrictMode refuses malformed text, and any address carrying user info is refused outright.
    if (!u.isValid() || u.scheme() != QLatin1String("https") || u.host().isEmpty() || !u.userInfo().isEmpty())
        return false;
    const QString host = u.host().toLower();
    const cloud::Settings s = cloud::settings();
    const QString download = hostOf(s.downloadSite);
    const QString api = hostOf(s.apiHost);
    // An empty setting never matches, so with neither host configured every address is refused.
    return (!download.isEmpty() && host == download) || (!api.isEmpty() && host == api);
}

VersionCheck CheckNewVersion(bool isOnline, const QString& version)
{
    VersionCheck result;
    if (!isOnline)
        return result;
    JsonBody body;
    body.add(QStringLiteral("product"), QString::fromLatin1(schema::kEdition)).add(QStringLiteral("version"), version);
    const QString reply = cloud::PostApi(QStringLiteral("/ver/version/query_version_number"), body);
    if (!cloud::ReplySaysTrue(reply))
        return result;
    const cloud::ReplyFields fields(reply);
    const QString newVersion = fields.str(QStringLiteral("version"));
    const QString url = fields.str(QStringLiteral("download_url")).trimmed();
    // ok() is checked after both reads, and a missing field or a refused address leaves available
    // false.
    if (!fields.ok() || !trustedUpdateUrl(url))
        return result;
    result.available = true;
    result.newVersion = newVersion;
    result.updateUrl = url;
    return result;
}

void setProcessStarter(ProcessStarter s) { starter() = std::move(s); }

bool startProcess(const QString& program, const QStringList& arguments, const QString& folder)
{
    // An empty starter falls through to a real detached start.
    if (starter())
        return starter()(program, arguments, folder);
    return QProcess::startDetached(program, arguments, folder);
}

}  // namespace tl::back
