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
};

// Returns the chosen path; empty when cancelled.
using FileHandler = std::function<QString(const FileRequest&)>;

// Installs a handler in place of the real dialogs; an empty handler restores them.
void setFileHandler(FileHandler handler);

// The real dialogs match the filter's patterns regardless of case ("x.NBAK" is listed).
QString chooseFile(QWidget* parent, const FileRequest& request);

// Gives the same name-only icons to the file dialogs Qt opens by itself (the print preview's PDF
// export, the print dialog's output file) and turns platform dialogs off. Both programs call it at
// their start; chooseFile() calls it too.
void guardFileDialogs();

}  // namespace tl::msg
