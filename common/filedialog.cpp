#include "common/filedialog.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QMimeDatabase>

namespace tl::msg {

namespace {

FileHandler& handler()
{
    static FileHandler h;
    return h;
}

// Icons and type names from the name and QFileInfo (stat) alone: no listed file is ever opened.
// Qt's default provider lets QMimeDatabase read every file whose name does not decide its type
// ("dat.db", "dat.db-wal", "dat.db-shm"), and closing that descriptor drops every POSIX lock this
// process holds on the file: the live database would lose SQLite's locks while a dialog merely
// shows its folder, and the next program to close it would delete the journal under us.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;

    QIcon icon(const QFileInfo& info) const override
    {
        if (info.isRoot())
            return icon(Drive);
        return icon(info.isDir() ? Folder : File);
    }

    QString type(const QFileInfo& info) const override
    {
        if (!info.isFile())   // drives, folders and links: named without reading anything
            return QFileIconProvider::type(info);
        const QMimeType mime = m_mimes.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }

private:
    QMimeDatabase m_mimes;
};

// Owned by its dialog and made after the dialog's model, so the model, deleted first, never calls
// a provider that is gone.
class IconProviderHolder : public QObject {
public:
    using QObject::QObject;
    NameOnlyIconProvider icons;
};

// The classes here have no meta-object of their own: they are found by their object names.
const QString kHolderName = QStringLiteral("tl_nameOnlyIcons");
const QString kGuardName = QStringLiteral("tl_fileDialogGuard");

void useNameOnlyIcons(QFileDialog& dialog)
{
    if (dialog.findChild<QObject*>(kHolderName, Qt::FindDirectChildrenOnly))
        return;
    auto* holder = new IconProviderHolder(&dialog);
    holder->setObjectName(kHolderName);
    dialog.setIconProvider(&holder->icons);
}

// Qt opens file dialogs of its own too (the print preview's PDF export, the print dialog's output
// file): each gets the provider as it is shown, before its event loop fills in the listing.
class DialogGuard : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QFileDialog*>(watched))
                useNameOnlyIcons(*dialog);
        return false;
    }
};

}  // namespace

void guardFileDialogs()
{
    auto* app = QCoreApplication::instance();
    if (!app || app->findChild<QObject*>(kGuardName, Qt::FindDirectChildrenOnly))
        return;
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    auto* guard = new DialogGuard(app);
    guard->setObjectName(kGuardName);
    app->installEventFilter(guard);
}

void setFileHandler(FileHandler h) { handler() = std::move(h); }

QString chooseFile(QWidget* parent, const FileRequest& request)
{
    if (handler())
        return handler()(request);
    guardFileDialogs();
    // Qt's own dialog, never the platform's: a native dialog in this process reads the files it
    // lists just the same. The dialog starts in the folder; its model fills in the entries' icons
    // and types from the event loop, so the provider set before exec() decides all of them (the
    // few it made meanwhile, for the folder's own path, are made again with it).
    QFileDialog dialog(parent, request.caption, request.folder, request.filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    useNameOnlyIcons(dialog);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.selectedFilter.isEmpty())
        dialog.selectNameFilter(request.selectedFilter);
    // Backups made by older versions end in ".nBak" or ".NBAK".
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    // The suggested name is selected once the provider is in place.
    if (!request.fileName.isEmpty())
        dialog.selectFile(QDir(request.folder).filePath(request.fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace tl::msg
