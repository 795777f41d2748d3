/*
 * Builds the about box and the maintenance dialog. The maintenance dialog shows the product name,
 * the version caption and the install path in a read-only memo for copying. It also has buttons
 * that open the program folder, open the installer's download address and copy the database. A
 * help/oem.htm file in the program folder marks a branded install, which shows AppTitle and hides
 * the download button. The database copy is a backup written through the data module's connection
 * to a fixed file in the backup folder, and that file is put on the clipboard.
 */
#include "backoffice/app/toolforms.h"

#include "backoffice/app/globals.h"
#include "common/cloudsettings.h"
#include "common/dbkeys.h"
#include "common/msgbox.h"
#include "common/windowflags.h"
#include "store/backup.h"
#include "store/datamodule.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>


namespace tl::back {

namespace {

// Only the file's existence counts; its content is not read here.
bool branded() { return QFileInfo::exists(AppPath + QStringLiteral("help/oem.htm")); }

void plainMessage(QWidget* parent, const QString& text)
{
    msg::Request r;
    r.icon = msg::Icon::None;
    r.caption = QStringLiteral("提示");
    r.text = text;
    msg::show(parent, r);
}

// Where the clipboard's database copy is kept: in the backup folder, so it outlives the program
// and a paste after the back office closed still finds it. Each copy replaces the one before.
QString copyPath()
{
    // QDir::filePath joins the parts with a separator, so the path is correct whether or not
    // AppPath ends in one.
    return QDir(AppPath).filePath(QString::fromUtf8(store::kBackupFolder) + QStringLiteral("/数据库副本/dat.db"));
}

}  // namespace

TaboutForm::TaboutForm(const QString& versionstr, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutForm"));
    setWindowTitle(QStringLiteral("关于软件"));
    setWindowFlags(ui::dialogFlags());
    auto* lay = new QVBoxLayout(this);
    nameLbl = new QLabel(AppTitle, this);   // "Tillora", or the brand of "help/oem.htm"
    QFont big = nameLbl->font();
    big.setPointSize(18);
    big.setBold(true);
    nameLbl->setFont(big);
    auto* about = new QLabel(QStringLiteral("专为中小型商店、超市设计的收银管理系统，在普通电脑上即可完成收银、"
                                            "会员、库存与标签打印，支持扫描枪、小票打印机、钱箱和顾客显示屏。"),
                             this);
    about->setWordWrap(true);
    VerLabel = new QLabel(QStringLiteral("版本：") + versionstr, this);
    okBtn = new QPushButton(QStringLiteral("确定"), this);
    lay->addWidget(nameLbl);
    lay->addWidget(about);
    lay->addWidget(VerLabel);
    lay->addWidget(okBtn, 0, Qt::AlignRight);
    connect(okBtn, &QPushButton::clicked, this, &QDialog::accept);
    resize(380, 200);
}

TtoolForm::TtoolForm(store::TDM& dm, const QString& verCaption, QWidget* parent,
                     std::function<void(const QString&)> openpage)
    : QDialog(parent), m_dm(dm), m_openpage(std::move(openpage))
{
    setObjectName(QStringLiteral("toolForm"));
    setWindowTitle(QStringLiteral("系统维护"));
    setWindowFlags(ui::dialogFlags());
    // When the caller passes no opener, addresses go to the desktop's default URL handler.
    if (!m_openpage)
        m_openpage = [](const QString& a) { QDesktopServices::openUrl(QUrl(a)); };
    auto* lay = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("系统信息"), this);
    auto* gl = new QVBoxLayout(group);
    gl->addWidget(new QLabel(QStringLiteral("寻求客服技术支持时，请复制此信息提供给客服。"), group));
    Memo1 = new QPlainTextEdit(group);
    Memo1->setReadOnly(true);
    gl->addWidget(Memo1);
    copyInfoBtn = new QPushButton(QStringLiteral("复制信息"), group);
    gl->addWidget(copyInfoBtn, 0, Qt::AlignRight);
    lay->addWidget(group);
    auto* row = new QHBoxLayout;
    openDirBtn = new QPushButton(QStringLiteral("打开系统目录"), this);
    downnewBtn = new QPushButton(QStringLiteral("下载最新版本"), this);
    copyDbBtn = new QPushButton(QStringLiteral("复制数据库文件"), this);
    row->addWidget(openDirBtn);
    row->addWidget(downnewBtn);
    row->addWidget(copyDbBtn);
    lay->addLayout(row);

    const bool oem = branded();
    // Unbranded installs always show the fixed product name, whatever AppTitle holds.
    const QString title = oem ? AppTitle : QStringLiteral("Tillora");
    Memo1->setPlainText(QStringLiteral("产品名称:") + title + verCaption + QLatin1Char('\n') +
                        QStringLiteral("----------------------------------\n") + QStringLiteral("安装路径:\n") + AppPath);
    downnewBtn->setVisible(!oem);

    connect(copyInfoBtn, &QPushButton::clicked, this, &TtoolForm::copyInfoBtnClick);
    connect(downnewBtn, &QPushButton::clicked, this, &TtoolForm::downnewBtnClick);
    connect(openDirBtn, &QPushButton::clicked, this, &TtoolForm::openDirBtnClick);
    connect(copyDbBtn, &QPushButton::clicked, this, [this] { copyDbBtnClick(); });
    resize(460, 300);
}

void TtoolForm::copyInfoBtnClick()
{
    // The selection is only visual feedback, because the clipboard gets the memo's whole text
    // either way.
    Memo1->selectAll();
    QApplication::clipboard()->setText(Memo1->toPlainText());
    plainMessage(this, QStringLiteral("已复制信息"));
}

QString TtoolForm::installerAddress()
{
    QString site = cloud::settings().downloadSite;
    if (site.isEmpty())
        return {};
    // Without a trailing slash, the installer name would be glued onto the site's last path
    // segment instead of becoming a new one.
    if (!site.endsWith(QLatin1Char('/')))
        site += QLatin1Char('/');
    return site + QString::fromLatin1(kInstallerName);
}

void TtoolForm::downnewBtnClick()
{
    const QString address = installerAddress();
    // With no download site set, the click does nothing and shows no message.
    if (!address.isEmpty())
        m_openpage(address);
}

void TtoolForm::openDirBtnClick()
{
    const QString folder = AppPath;
    // AppPath is concatenated directly here, so it must end in a separator for this to name dat.db
    // inside the folder.
    const QString file = AppPath + QStringLiteral("dat.db");
    auto openFolder = [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    // The desktop's file manager shows the folder with the file selected; without one that
    // answers, the folder opens through the desktop's default handler.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id, and the startup id is left empty.
    call << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
    // The call is asynchronous with a 5-second timeout, so the dialog never blocks. The watcher is
    // owned by qApp, so its answer is still handled after the dialog closes.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp, [watcher, openFolder] {
        // Any error falls back to opening the folder, including a timeout or a session with no
        // file-manager service.
        if (watcher->isError())
            openFolder();
        watcher->deleteLater();
    });
}

QString TtoolForm::copyDbBtnClick()
{
    // A copy through SQLite (pages still in the write-ahead log included, never torn by the
    // till's writes), checked before it is offered; the back office keeps its connection.
    const QString copy = copyPath();
    try {
        // On failure the error is shown and an empty path is returned, and the clipboard is left
        // as it was.
        store::BackupDatabase(m_dm.ZConnection, copy, currentKey());
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("复制数据库文件"), e));
        return {};
    }
    auto* data = new QMimeData;
    const QUrl url = QUrl::fromLocalFile(copy);
    data->setUrls({url});
    // The URL list serves file managers that read uri-lists, and this entry, "copy" plus a newline
    // plus the URL, marks the paste as a copy for GNOME-style file managers. The text form gives
    // the plain path to text fields.
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
    data->setText(copy);
    // The clipboard takes ownership of the QMimeData, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
    plainMessage(this, QStringLiteral("已复制数据库文件：“") + QDir::toNativeSeparators(copy)
                           + QStringLiteral("”\n这份副本保存在“数据库备份”文件夹中，关闭程序后仍然保留。"));
    // The path is returned for callers that need it, and it is empty only on the failure path
    // above.
    return copy;
}

}  // namespace tl::back
