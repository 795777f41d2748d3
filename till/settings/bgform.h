// The full-screen background window behind the till ("启用全屏背景"): borderless, never takes
// input, and tiles the picture named by `pic` of "cash.ini" (default <program folder>bg.bmp)
// from its top-left corner at every repaint; without that file it keeps its plain background.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QWidget>

namespace tl::till {

class TBgForm : public QWidget {
    Q_OBJECT
public:
    explicit TBgForm(QWidget* parent = nullptr);
    ~TBgForm() override;

    // The picture file the next repaint tiles (read from "cash.ini").
    QString picturePath() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The decoded picture is kept while its file stays the same.
    QString m_loadedPath;
    QDateTime m_loadedTime;
    qint64 m_loadedSize = -1;
    QImage m_image;
    const QImage& picture();
};

// The one background window of the run; cleared when it closes.
extern QPointer<TBgForm> BgForm;

// Creates the background window over `screen` (the whole screen), shows it disabled behind the
// other windows and returns it; returns the existing one when it is already open.
TBgForm* showBgForm(const QRect& screen);

}  // namespace tl::till
