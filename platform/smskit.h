// The outside SMS kit: a shared library with six C functions (SkInit, SkQueryAccu, SkMultiSend,
// SkCheckContent, SkModifyPwd, SkLogout) taking zero-terminated GBK strings. The caller names its
// file, gateways and time-out (common/sms.h reads them from "cloud.ini"); without a file, with a
// missing function or without gateways the kit is unavailable and nothing is ever called.
//
// What the layer promises:
// - one lock serialises every call of the process: never two kit calls at once;
// - each call runs on a helper thread and waits at most the kit time-out (default 30 s); a call
//   that does not return in time counts as failed (Failed), and while it hangs every later call
//   fails at once;
// - texts go in and out as QStrings (GBK on the wire); the layer sizes the buffers and clamps the
//   lengths the kit reports to them;
// - the account password is handed to the kit only: never logged, never returned.
#pragma once

#include <QString>
#include <QStringList>

#include <mutex>

namespace tl::smskit {

// Result of a call that failed in the layer (unavailable, timed out, hanging).
constexpr int Failed = -1;

struct Config {
    QString library;        // absolute path of the library; empty: none
    QStringList gateways;   // gateway addresses without port
    int timeoutMs = 30000;
};

// Loads the library with these settings (tl::sms::kitConfig reads them from "cloud.ini"). Replaces
// what was loaded before (tests). Returns whether the kit is available.
bool configure(const Config& config);
// Unloads the library; the kit is unavailable afterwards.
void unload();
bool available();
// Why the kit is unavailable (for the log; no secrets), empty when available.
QString unavailableReason();

// The gateway lists handed to SkInit: each address + ":9900", joined by ";". The dialog's
// automatic login passes the first three gateways, every other login only the first.
QString gatewayList(int count);
inline QString firstGateway() { return gatewayList(1); }
inline QString threeGateways() { return gatewayList(3); }

// A hold on the kit's lock for several calls in a row (the balance check logs in, asks and logs
// out without another caller in between). The calls below take the lock themselves unless they
// are given a hold of the same thread.
class Hold {
public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
private:
    std::unique_lock<std::recursive_mutex> m_lock;
};

// SkInit(gateways, user, pass, 0, "", 0, "", ""): 0 logged in.
int init(const QString& gateways, const QString& user, const QString& pass);
// SkQueryAccu: the value the kit filled; `unfilled` (-1) when it left the integer alone or failed.
int queryAccu(int unfilled = -1);

struct SendResult {
    int code = Failed;
    QString sent;     // the success buffer's first reported bytes, as text
    QString failed;   // the failure buffer's
};
// SkMultiSend(101, "", "", numbers, text, ...), both buffers `bufferSize` bytes, zero-filled.
SendResult multiSend(const QString& numbers, const QString& text, int bufferSize);
// SkCheckContent(text, buffer of 1 KiB): 0 allowed, -1 no connection, else refused with the message.
int checkContent(const QString& text, QString* message = nullptr);
int modifyPwd(const QString& newPassword);
int logout();

// True while the last successful SkInit of this process was not followed by SkLogout.
bool loggedIn();

}  // namespace tl::smskit
