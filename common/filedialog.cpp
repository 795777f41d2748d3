#include "common/filedialog.h"

#include <QDir>
#include <QFileDialog>

namespace tl::msg {

namespace {

FileHandler& handler()
{
    static FileHandler h;
    return h;
}

}  // namespace

void setFileHandler(FileHandler h) { handler() = std::move(h); }

QString chooseFile(QWidget* parent, const FileRequest& request)
{
    if (handler())
        return handler()(request);
    // A folder path alone is taken as folder; with a name the dialog opens in the folder with the
    // name filled in.
    const QString start = request.fileName.isEmpty() ? request.folder : QDir(request.folder).filePath(request.fileName);
    QFileDialog dialog(parent, request.caption, start, request.filter);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.selectedFilter.isEmpty())
        dialog.selectNameFilter(request.selectedFilter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Backups made by older versions end in ".nBak" or ".NBAK".
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace tl::msg
