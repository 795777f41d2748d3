// Start-up of the back office: the data module, the splash with its online test, the wizard's
// call point, the login and the main window. Kept apart from main() so tests can start the back
// office in a temporary folder.
#pragma once

#include "store/datamodule.h"

#include <QString>
#include <memory>

namespace tl::back {

class TmainForm;

struct BackApp {
    std::unique_ptr<store::TDM> dm;
    std::unique_ptr<TmainForm> mainForm;
    BackApp();
    ~BackApp();
};

enum class StartResult { Started, DatabaseMissing, DatabaseError, LoginFailed };

struct StartOptions {
    bool splash = true;       // show the splash while the online test and the shop id run
    bool login = true;        // false: log in as the first user with full rights (benchmarks)
};

// Application name and the layout fonts; call after QApplication exists.
void setupBackOfficeApplication();

// The program-wide values the data module read at start (shop, branch, week, currency sign).
void loadProgramValues(const store::TDM& dm);

// DataModuleCreate with the progress window of a long start ("正在升级数据库…"): the work stays on
// this thread and the window appears once it has run `showAfterMs`; it is gone on return.
store::TDM::OpenResult openWithProgress(store::TDM& dm, QString* error, int showAfterMs = 300);

// Runs the start-up in `appPath`; every failure has already been shown through the message layer
// when this returns. On Started the main window is shown.
StartResult startBackOffice(const QString& appPath, BackApp& app, const StartOptions& options = {});

// The first-run wizard: shown when the shop has no name (or the product's) and the cloud answers.
void runWizard(BackApp& app);

}  // namespace tl::back
