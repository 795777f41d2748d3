#include "till/settings/bgform.h"
#include "common/livefile.h"

#include "common/inifile.h"
#include "till/core/globals.h"
#include "till/settings/tillsettings.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QPainter>

namespace tl::till {

QPointer<TBgForm> BgForm;

TBgForm::TBgForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Only the sale screen decides when the program ends; this window never keeps it running.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("收银台"));
}

TBgForm::~TBgForm() = default;

QString TBgForm::picturePath() const
{
    const IniFile ini(iniPath(AppPath));
    return ini.readString(kIniSection, QStringLiteral("pic"), AppPath + QStringLiteral("bg.bmp"));
}

const QImage& TBgForm::picture()
{
    const QString path = picturePath();
    const QFileInfo fi(path);
    // A "pic" that names the live database (an earlier run may have stored one) is no picture:
    // reading it would drop the till's locks on the file.
    if (!fi.isFile() || livefile::isLive(path)) {
        m_image = QImage();
        m_loadedPath.clear();
        return m_image;
    }
    if (path != m_loadedPath || fi.lastModified() != m_loadedTime || fi.size() != m_loadedSize) {
        m_image = QImage(path);   // any format Qt reads, the Windows bitmap among them
        m_loadedPath = path;
        m_loadedTime = fi.lastModified();
        m_loadedSize = fi.size();
    }
    return m_image;
}

void TBgForm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QImage& img = picture();
    if (img.isNull() || img.width() <= 0 || img.height() <= 0) {
        p.fillRect(rect(), QColor(58, 110, 165));
        return;
    }
    for (int y = 0; y < height(); y += img.height())
        for (int x = 0; x < width(); x += img.width())
            p.drawImage(x, y, img);
}

void TBgForm::closeEvent(QCloseEvent* event)
{
    // The window is deleted later; a new one may be asked for before that.
    if (BgForm == this)
        BgForm = nullptr;
    QWidget::closeEvent(event);
}

TBgForm* showBgForm(const QRect& screen)
{
    if (BgForm)
        return BgForm;
    auto* bg = new TBgForm;
    BgForm = bg;
    bg->setGeometry(screen);
    bg->show();
    bg->setEnabled(false);
    bg->lower();
    return bg;
}

}  // namespace tl::till
