// Start-up of the till program: one till per program folder, the data module, the cashier, then
// the sale screen. Kept apart from main() so tests can start a till in a temporary folder.
#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace tl::platform { class InstanceLock; }

namespace tl::till {

class CacheWarmer;
class TDM;
class TmainForm;

struct TillApp {
    std::unique_ptr<platform::InstanceLock> lock;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<CacheWarmer> warmer;
    std::unique_ptr<TmainForm> mainForm;
    TillApp();
    ~TillApp();
};

enum class StartResult {
    Started,
    SecondInstance,
    FolderReadOnly,
    DatabaseMissing,
    DatabaseBusy,
    DatabaseError,
    LoginFailed,
};

// Application name and the fonts the screens were laid out with; call after QApplication exists.
void setupTillApplication();

// The cashier's login at start; true when someone logged in.
using LoginStep = std::function<bool(TDM&)>;

// Runs the start-up in `appPath`; every failure has already been shown to the user through the
// message layer when this returns. On Started the sale screen is shown. `login` replaces the login
// window (benchmarks sign in without a person); empty: the login window.
StartResult startTill(const QString& appPath, TillApp& app, const LoginStep& login = {});

// Runs the event loop of a started till until its sale screen closes for good, then ends it within
// two seconds: the sale screen goes first, so none of its timers or answers opens a window any
// more, and an order upload still out gets a short moment to be marked sent (the batch upload
// sends what stays unsent at the next start). Returns the event loop's code.
int runTill(TillApp& app);

}  // namespace tl::till
