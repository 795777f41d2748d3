#include "common/filedialog.h"

#include "common/livefile.h"
#include "common/msgbox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLineEdit>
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

const QString kAcceptGuardName = QStringLiteral("tl_acceptGuard");
const char* const kRequiredSuffix = "tl_requiredSuffix";

QString withSuffix(const QString& path, const QString& suffix)
{
    if (path.isEmpty() || suffix.isEmpty() || path.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
        return path;
    return path + QLatin1Char('.') + suffix;
}

// Whether what the dialog would take now must be refused; the user is told why and the dialog stays
// open. A save dialog that requires its suffix first gets it added to the typed name, so that Qt's
// overwrite question and the result name the file that will be written.
bool refusesChoice(QFileDialog& dialog)
{
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (dialog.acceptMode() == QFileDialog::AcceptSave && edit) {
        const QString typed = edit->text();
        if (typed.contains(QLatin1Char('*')) || typed.contains(QLatin1Char('?'))) {
            msg::warning(&dialog, QStringLiteral("文件名不能含有“*”或“?”，请输入要保存的文件名"));
            return true;
        }
        const QString suffix = dialog.property(kRequiredSuffix).toString();
        const QStringList files = dialog.selectedFiles();
        if (!suffix.isEmpty() && files.size() == 1 && !QFileInfo(files.first()).isDir()) {
            const QString wanted = withSuffix(files.first(), suffix);
            if (wanted != files.first()) {
                if (auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView")))
                    list->clearSelection();
                edit->setText(wanted);
            }
        }
    }
    for (const QString& file : dialog.selectedFiles())
        if (livefile::refuse(&dialog, file))
            return true;
    return false;
}

// Every way a file dialog accepts (its button, Enter in the name box, activating a listed file)
// passes refusesChoice() first: the slots Qt connected are replaced by checked ones.
void guardAccept(QFileDialog& dialog)
{
    if (dialog.findChild<QObject*>(kAcceptGuardName, Qt::FindDirectChildrenOnly))
        return;
    (new QObject(&dialog))->setObjectName(kAcceptGuardName);
    QFileDialog* d = &dialog;
    const auto checkedAccept = [d] {
        if (!refusesChoice(*d))
            static_cast<QDialog*>(d)->accept();   // public in QDialog, Qt's checks in QFileDialog
    };
    if (auto* box = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
        if (QObject::disconnect(box, SIGNAL(accepted()), d, SLOT(accept())))
            QObject::connect(box, &QDialogButtonBox::accepted, d, checkedAccept);
    if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        if (QObject::disconnect(edit, SIGNAL(returnPressed()), d, SLOT(accept())))
            QObject::connect(edit, &QLineEdit::returnPressed, d, checkedAccept);
    for (const QString& name : {QStringLiteral("listView"), QStringLiteral("treeView")}) {
        auto* view = d->findChild<QAbstractItemView*>(name);
        if (!view || !QObject::disconnect(view, SIGNAL(activated(QModelIndex)), d, SLOT(_q_enterDirectory(QModelIndex))))
            continue;
        QObject::connect(view, &QAbstractItemView::activated, d, [d](const QModelIndex& index) {
            // A folder is entered; a file accepts the dialog.
            const QString path = index.data(QFileSystemModel::FilePathRole).toString();
            if (!path.isEmpty() && !QFileInfo(path).isDir() && livefile::refuse(d, path))
                return;
            QMetaObject::invokeMethod(d, "_q_enterDirectory", Q_ARG(QModelIndex, index));
        });
    }
}

void guard(QFileDialog& dialog)
{
    useNameOnlyIcons(dialog);
    guardAccept(dialog);
}

// Qt opens file dialogs of its own too (the print preview's PDF export, the print dialog's output
// file): each gets the provider and the refusals as it is shown, before its event loop fills in
// the listing.
class DialogGuard : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QFileDialog*>(watched))
                guard(*dialog);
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
    if (handler()) {
        QString path = handler()(request);
        if (request.save && request.suffixRequired)
            path = withSuffix(path, request.defaultSuffix);
        return livefile::refuse(parent, path) ? QString() : path;
    }
    guardFileDialogs();
    // Qt's own dialog, never the platform's: a native dialog in this process reads the files it
    // lists just the same. The dialog starts in the folder; its model fills in the entries' icons
    // and types from the event loop, so the provider set before exec() decides all of them (the
    // few it made meanwhile, for the folder's own path, are made again with it).
    QFileDialog dialog(parent, request.caption, request.folder, request.filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    guard(dialog);
    if (request.save && request.suffixRequired)
        dialog.setProperty(kRequiredSuffix, request.defaultSuffix);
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
    const QString path = dialog.selectedFiles().constFirst();
    return livefile::refuse(parent, path) ? QString() : path;
}

}  // namespace tl::msg
