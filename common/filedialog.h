// Every file dialog of both programs goes through here, beside the message layer, so tests can
// answer them: a test installs a handler that records each request and returns the path it wants.
//
// The real dialog never opens a file it lists (icons and types come from names alone): closing any
// descriptor of "dat.db" or its side files drops this process's SQLite locks on them.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace tl::msg {

struct FileRequest {
    bool save = false;      // a save dialog (else an open dialog)
    QString caption;
    QString folder;         // the folder it starts in
    QString fileName;       // the name it suggests in that folder (save dialogs); empty: none
    QString filter;         // Qt filter text, e.g. "备份文件 (*.nBAK)"
    QString selectedFilter; // the entry of `filter` chosen at start; empty: the first
    QString defaultSuffix;  // added to a typed name without one
    bool suffixRequired = false;   // save: defaultSuffix is added to any name not ending in it
};

// Returns the chosen path; empty when cancelled.
using FileHandler = std::function<QString(const FileRequest&)>;

// Installs a handler in place of the real dialogs; an empty handler restores them.
void setFileHandler(FileHandler handler);

// The real dialogs match the filter's patterns regardless of case ("x.NBAK" is listed).
// The live database and its side files are refused (common/livefile.h) while the dialog is open,
// before its overwrite question, and a path the handler returns is refused the same way: the
// result is then empty. A save dialog refuses a name with "*" or "?" (a pattern, not a file name).
QString chooseFile(QWidget* parent, const FileRequest& request);

// Gives the same name-only icons and the same refusals to the file dialogs Qt opens by itself (the
// print preview's PDF export, the print dialog's output file) and turns platform dialogs off. Both
// programs call it at their start; chooseFile() calls it too.
void guardFileDialogs();

}  // namespace tl::msg
