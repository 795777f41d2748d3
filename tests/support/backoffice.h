// Back-office test helpers: the shipped help pages and pictures in a test's program folder, and
// the back office started on such a folder as after a login.
#pragma once

#include "backoffice/app/app.h"
#include "backoffice/app/globals.h"
#include "backoffice/app/mainform.h"
#include "store/datamodule.h"
#include "tests/support/programfolder.h"
#include "tests/support/testpaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QToolBox>
#include <QToolButton>

#include <functional>

namespace tl::test {

// Copies the help pages of the source tree and the pictures the build painted into the program
// folder, as the set-up script lays out a real one.
inline void copyBackOfficeResources(const QString& programFolder)
{
    const struct {
        QString from;
        const char* sub;
    } dirs[] = {{sourcePath(QStringLiteral("resources/help")), "help"}, {buildPath(QStringLiteral("img")), "img"}};
    for (const auto& d : dirs) {
        const QString& from = d.from;
        const QString to = QDir(programFolder).filePath(QLatin1String(d.sub));
        QDir().mkpath(to);
        QDirIterator it(from, QDir::Files);
        while (it.hasNext()) {
            it.next();
            QFile::copy(it.filePath(), QDir(to).filePath(it.fileName()));
        }
    }
}

// The back office on a fresh program folder as after the login of "admin": the data module open,
// the program-wide values loaded and the main window made (not shown yet).
// The button of `item` in the navigation bar with its section opened first, as a user does;
// nullptr when the bar has no such item.
inline QToolButton* sectionItem(back::TmainForm& form, const QString& section, const QString& item)
{
    QToolButton* button = form.itemButton(section, item);
    if (!button)
        return nullptr;
    for (int i = 0; i < form.ButtonsBar->count(); ++i)
        if (form.ButtonsBar->itemText(i) == section)
            form.ButtonsBar->setCurrentIndex(i);
    return button;
}

struct BackOfficeAfterLogin {
    ProgramFolder folder;
    std::unique_ptr<store::TDM> dm;
    std::unique_ptr<back::TmainForm> form;

    // `beforeWindow` runs after the login's values are set and before the main window is made
    // (a test sets the shop id, the online state or rows of its own there).
    explicit BackOfficeAfterLogin(bool fullRights = true, const std::function<void(store::TDM&)>& beforeWindow = {})
    {
        copyBackOfficeResources(folder.path());
        back::resetGlobals();
        dm = std::make_unique<store::TDM>(folder.path());
        if (dm->DataModuleCreate() != store::TDM::OpenResult::Ok)
            qFatal("data module did not open");
        back::loadProgramValues(*dm);
        back::LoginOk = true;
        back::CurrentUser = QStringLiteral("admin");
        back::FullRights = fullRights;
        if (beforeWindow)
            beforeWindow(*dm);
        form = std::make_unique<back::TmainForm>(*dm);
        form->FormCreate();
    }
    ~BackOfficeAfterLogin()
    {
        form->autoexit = true;   // no closing question
        form.reset();
        dm.reset();
    }
};

}  // namespace tl::test
