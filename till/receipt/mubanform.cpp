/*
 * Runs the receipt template editor. The left memo holds the template, loaded from the program
 * folder's template file or the built-in default. The preview renders that text with the current
 * title, cashier, welcome text and custom extra text. The memos show "\n" line ends, while the
 * template file and the renderer use "\r\n", so every hand-over converts between the two. Saving
 * also reloads the main form's memo so the next receipt uses the saved template.
 */
#include "till/receipt/mubanform.h"

#include "common/msgbox.h"
#include "common/posprint.h"
#include "common/textfile.h"
#include "till/core/globals.h"
#include "till/receipt/receipt.h"
#include "till/sale/mainform.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace tl::till {

namespace {

// Turns memo line ends into CRLF. For example, "a\nb" becomes "a\r\nb".
QString withCrLf(const QString& text) { return text.split(QLatin1Char('\n')).join(QStringLiteral("\r\n")); }

}  // namespace

TmubanForm::TmubanForm(TmainForm* mainForm, int paper, QWidget* parent)
    : QDialog(parent ? parent : mainForm), m_main(mainForm)
{
    setWindowTitle(QStringLiteral("打印模板"));
    QFont mono(posprint::columnFamily());
    mono.setPointSize(9);

    mubanEdit = new QPlainTextEdit(this);
    previewEdit = new QPlainTextEdit(this);
    previewEdit->setReadOnly(true);
    // Paper 1 gets wider memos than the other papers. Both memos share the width, so template and
    // preview lines line up side by side.
    const int width = paper == 1 ? 291 : 233;
    for (QPlainTextEdit* e : {mubanEdit, previewEdit}) {
        e->setFont(mono);
        e->setFixedWidth(width);
        e->setMinimumHeight(420);
        e->setLineWrapMode(QPlainTextEdit::NoWrap);
    }
    previewBtn = new QPushButton(QStringLiteral("预览"), this);
    saveBtn = new QPushButton(QStringLiteral("保存"), this);
    // Without this, Enter typed in the template memo's dialog could trigger a button.
    for (QPushButton* b : {previewBtn, saveBtn})
        b->setAutoDefault(false);
    noteLabel = new QLabel(QStringLiteral("说明:不需要打印的项目可以删除，[]外的文字是固定打印文字，可以根据需要更改为其他文字或其他语言。"),
                           this);
    noteLabel->setWordWrap(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("模板:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("效果预览:"), this), 0, 1);
    grid->addWidget(mubanEdit, 1, 0);
    grid->addWidget(previewEdit, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(previewBtn);
    buttons->addWidget(saveBtn);
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->addWidget(noteLabel, 3, 0, 1, 2);

    connect(previewBtn, &QPushButton::clicked, this, &TmubanForm::previewBtnClick);
    connect(saveBtn, &QPushButton::clicked, this, &TmubanForm::saveBtnClick);

    const QString path = AppPath + QStringLiteral("打印模板.txt");
    bool ok = false;
    // ok stays false when the file is missing, so both missing and unreadable files fall back to
    // the default. Its CRLF is turned into memo line ends.
    const QStringList lines = QFile::exists(path) ? textfile::readLines(path, &ok) : QStringList();
    mubanEdit->setPlainText(ok ? lines.join(QLatin1Char('\n')) : DefaultTemplate().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    adjustSize();
    // The dialog is fixed at its laid-out size, then centred over the main form, or over the
    // parent when there is no main form.
    setFixedSize(sizeHint());
    if (QWidget* over = mainForm ? static_cast<QWidget*>(mainForm) : parentWidget())
        move(over->geometry().center() - rect().center());
}

void TmubanForm::previewBtnClick()
{
    PreviewValues v;
    v.title = PrintTitle;
    v.cashier = CurrentUser;
    v.welcome = WelcomeText;
    const QString extra = AppPath + QStringLiteral("小票自定义.txt");
    if (QFile::exists(extra))
        v.extraLines = textfile::readLines(extra).join(QString());
    previewEdit->setPlainText(
        RenderPreview(withCrLf(mubanEdit->toPlainText()), v, QDateTime::currentDateTime()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void TmubanForm::saveBtnClick()
{
    // The file gets CRLF line ends. On failure the main form keeps its previous template.
    if (!textfile::writeAtomic(AppPath + QStringLiteral("打印模板.txt"), withCrLf(mubanEdit->toPlainText()))) {
        msg::error(this, QStringLiteral("打印模板保存失败，请检查程序文件夹是否可写。"));
        return;
    }
    if (m_main)
        loadReceiptTemplate(*m_main);
    msg::info(this, QStringLiteral("打印模板已保存。"));
}

}  // namespace tl::till
