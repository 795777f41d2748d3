// File dialogs of both programs go through here, beside the message layer, so tests can answer
// them: a test installs a handler that records each request and returns the path it wants.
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

}  // namespace tl::msg
