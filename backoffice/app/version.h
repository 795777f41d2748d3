// The version check against the cloud, the choice of a trustworthy download address and the
// start of the updater "Renewer" in the program folder.
#pragma once

#include <QString>
#include <functional>

namespace tl::back {

// "major.minor" of the project's version.
QString programVersion();

struct VersionCheck {
    bool available = false;   // the cloud announces a newer version with a usable address
    QString newVersion;
    QString updateUrl;
};

// Posts {"product": "Velmont", "version": version} to "/ver/version/query_version_number" when
// online. A reply holding "true" that is a JSON object with "version" and "download_url" announces
// an update, provided the address is https on the host of the download site or of the API; any
// other address counts as no update. Blocks for the request; runs on any thread.
VersionCheck CheckNewVersion(bool isOnline, const QString& version);

// True for an https address on the download site's host or the API's host.
bool trustedUpdateUrl(const QString& url);

// Starts `program` with `arguments` in `folder`, detached; false when it could not be started.
// Tests replace it to see what would be started.
using ProcessStarter = std::function<bool(const QString& program, const QStringList& arguments, const QString& folder)>;
void setProcessStarter(ProcessStarter starter);
bool startProcess(const QString& program, const QStringList& arguments, const QString& folder);

}  // namespace tl::back
