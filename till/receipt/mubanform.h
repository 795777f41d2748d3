// The receipt template editor "打印模板", opened from the settings dialog: the template at the
// left, the preview with sample values at the right, "预览" and "保存".
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tl::till {

class TmainForm;

class TmubanForm : public QDialog {
    Q_OBJECT
public:
    // `paper` is the paper chosen in the open settings dialog (0 58 mm, 1 75 mm, 2 A4); `mainForm`
    // (may be null) gets its template memo reloaded after "保存".
    TmubanForm(TmainForm* mainForm, int paper, QWidget* parent = nullptr);

    QPlainTextEdit* mubanEdit = nullptr;     // "模板:"
    QPlainTextEdit* previewEdit = nullptr;   // "效果预览:"
    QPushButton* previewBtn = nullptr;       // "预览"
    QPushButton* saveBtn = nullptr;          // "保存"
    QLabel* noteLabel = nullptr;

    void previewBtnClick();
    void saveBtnClick();

private:
    TmainForm* m_main;
};

}  // namespace tl::till
