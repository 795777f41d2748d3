/*
 * Reads "cloud.ini" into a Settings value and keeps one process-wide copy behind a mutex.
 * settings() hands out copies, so a reader on another thread never sees a half-written value.
 * ApiUrl and the transport's CA file both come from loadSettings; until it runs, every request
 * stays offline.
 */
#include "common/cloudsettings.h"

#include "common/getandpost.h"
#include "common/inifile.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace tl::cloud {

namespace {

std::mutex settingsMutex;
Settings currentSettings;

const QString section = QStringLiteral("cloud");

} // namespace

Settings Settings::load(const QString& iniPath)
{
    Settings s;
    // With no file the defaults stand: no API host, so the program is offline.
    if (!QFileInfo::exists(iniPath))
        return s;
    IniFile ini(iniPath);
    auto text = [&ini](const char* key) {
        return ini.readString(section, QString::fromLatin1(key), QString()).trimmed();
    };
    s.apiHost = text("api_host");
    s.apiHttpHost = text("api_http_host");
    s.pushHost = text("push_host");
    // A missing push_port keeps the default of 9502.
    s.pushPort = ini.readInteger(section, QStringLiteral("push_port"), s.pushPort);
    s.secondHost = text("second_host");
    s.ossEndpoint = text("oss_endpoint");
    s.adminSite = text("admin_site");
    s.helpSite = text("help_site");
    s.homePage = text("home_page");
    s.homePageOem = text("home_page_oem");
    s.downloadSite = text("download_site");
    // Pieces that are empty or hold only spaces are dropped, so "a; ;b" gives two gateways.
    for (const QString& gateway : text("sms_gateways").split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!gateway.trimmed().isEmpty())
            s.smsGateways << gateway.trimmed();
    }
    s.smsSite = text("sms_site");
    s.shopIdPath = text("shopid_path");
    s.cloudPasswordPath = text("cloudpwd_path");
    // This is the only value not trimmed, so it is sent exactly as written.
    s.cloudPasswordText = ini.readString(section, QStringLiteral("cloudpwd_text"), QString());
    s.edition = text("edition");
    const QString ca = text("ca_file");
    if (!ca.isEmpty())
        s.caFile = QFileInfo(ca).isAbsolute() ? ca : QFileInfo(iniPath).absoluteDir().filePath(ca);
    return s;
}

Settings settings()
{
    std::lock_guard lock(settingsMutex);
    return currentSettings;
}

void setSettings(const Settings& settings)
{
    std::lock_guard lock(settingsMutex);
    currentSettings = settings;
}

Settings loadSettings(const QString& programFolder)
{
    const Settings s = Settings::load(QDir(programFolder).filePath(QStringLiteral("cloud.ini")));
    setSettings(s);
    http::Options options = http::options();
    options.caFile = s.caFile;
    http::setOptions(options);
    return s;
}

QString ApiUrl(const QString& path, Scheme scheme)
{
    const Settings s = settings();
    if (!s.hasApi())
        return {};
    if (scheme == Scheme::Http)
        return QStringLiteral("http://") + (s.apiHttpHost.isEmpty() ? s.apiHost : s.apiHttpHost) + path;
    return QStringLiteral("https://") + s.apiHost + path;
}

} // namespace tl::cloud
