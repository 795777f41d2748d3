#pragma once

// Every address of the maker's cloud, read from "cloud.ini" (section [cloud]) in the program
// folder by both programs. With no API host the programs are offline: no cloud call is made and
// everything local works.
//
// Hosts are written without a scheme, optionally with a port ("api.example.com",
// "api.example.com:8443"); sites are whole addresses ("https://admin.example.com").

#include <QString>
#include <QStringList>

namespace tl::cloud {

struct Settings {
    QString apiHost;           // api_host: the API, reached over https://
    QString apiHttpHost;       // api_http_host: the API over http:// (the back office's online test); empty = api_host
    QString pushHost;          // push_host: the WebSocket push server
    int pushPort = 9502;       // push_port
    QString secondHost;        // second_host: plain-HTTP host of the member top-up report
    QString ossEndpoint;       // oss_endpoint: region endpoint of the object store
    QString adminSite;         // admin_site: the cloud administration site
    QString helpSite;          // help_site: the maker's web site (service, information and help pages)
    QString homePage;          // home_page: the cloud home page of the back office
    QString homePageOem;       // home_page_oem: its branded variant
    QString downloadSite;      // download_site: where the installer is downloaded
    QStringList smsGateways;   // sms_gateways: addresses of the SMS kit's gateways, separated by ";"
    QString smsSite;           // sms_site: web pages of the SMS kit's account
    QString shopIdPath;        // shopid_path: API path that issues a shop id (secret)
    QString cloudPasswordPath; // cloudpwd_path: API path that sets the cloud-service password (secret)
    QString cloudPasswordText; // cloudpwd_text: the fixed text sent with it (secret)
    QString edition;           // edition: the product's edition code sent when asking for a shop id
    QString caFile;            // ca_file: PEM file of trusted CAs instead of the system's (relative to the file's folder)

    bool hasApi() const { return !apiHost.isEmpty(); }

    // Reads the file; a missing file or key gives the defaults above (offline).
    static Settings load(const QString& iniPath);
};

// The process-wide settings (offline until set). Safe to read from any thread.
Settings settings();
void setSettings(const Settings& settings);

// Reads "cloud.ini" of the program folder, makes it the process-wide settings and lets the
// transport trust its CA file. Returns what it read.
Settings loadSettings(const QString& programFolder);

enum class Scheme { Https, Http };

// "https://" + api host + path (or "http://" + the plain-HTTP host); empty when offline.
QString ApiUrl(const QString& path, Scheme scheme = Scheme::Https);

} // namespace tl::cloud
