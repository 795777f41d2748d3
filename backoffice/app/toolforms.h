// The two dialogs of "正版服务": the about box `TaboutForm` and the maintenance dialog `TtoolForm`
// (system information for support calls, the newest installer, the program folder, and a copy of
// the database put on the clipboard as a file).
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>

namespace tl::store { class TDM; }

namespace tl::back {

class TaboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TaboutForm(const QString& versionstr, QWidget* parent = nullptr);
    QLabel* nameLbl;
    QLabel* VerLabel;
    QPushButton* okBtn;   // 确定
};

// The installer the download button opens on the download site.
inline constexpr const char* kInstallerName = "TilloraSuite_Setup.exe";

class TtoolForm : public QDialog {
    Q_OBJECT
public:
    // `verCaption`: the main window's edition and version label; `openpage` opens an address.
    TtoolForm(store::TDM& dm, const QString& verCaption, QWidget* parent = nullptr,
              std::function<void(const QString&)> openpage = {});

    QPlainTextEdit* Memo1;
    QPushButton* copyInfoBtn;   // 复制信息
    QPushButton* openDirBtn;    // 打开系统目录
    QPushButton* downnewBtn;    // 下载最新版本
    QPushButton* copyDbBtn;     // 复制数据库文件

    void copyInfoBtnClick();
    void downnewBtnClick();
    void openDirBtnClick();
    // Puts a checked copy of the database on the clipboard; returns the copy's path (empty on failure).
    QString copyDbBtnClick();

    // The download address of the installer; empty when no download site is set.
    static QString installerAddress();

private:
    store::TDM& m_dm;
    std::function<void(const QString&)> m_openpage;
};

}  // namespace tl::back
