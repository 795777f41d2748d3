/*
 * Builds and runs the till's settings dialog. buildUi creates the widgets of the three pages and
 * wires them up. FormCreate then fills them from "cash.ini" through readIni and pushes the file's
 * values into the running globals and the sale screen. Key presses in the hot-key edits and clicks
 * on the picture boxes reach eventFilter, which turns them into Windows key codes or file choices.
 * Pictures and the background are written to the file at once, while every other setting waits for
 * okBtnClick. It validates the hot keys, saves with saveDialogSettings and reloads the file into
 * the sale screen or the globals.
 */
#include "till/settings/settingform.h"

#include "common/filedialog.h"
#include "common/livefile.h"
#include "common/msgbox.h"
#include "till/display/poledisplay.h"
#include "platform/printers.h"
#include "till/receipt/mubanform.h"
#include "till/settings/bgform.h"
#include "till/core/globals.h"
#include "till/settings/keycodes.h"
#include "till/sale/mainform.h"
#include "till/settings/tillsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tl::till {

namespace {

QLabel* link(const QString& text, QWidget* parent)
{
    // The text is HTML-escaped, so characters such as "<" show literally inside the link markup;
    // the "#" target only serves to make linkActivated fire, and buildUi connects that signal to
    // the handlers.
    auto* l = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()), parent);
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    return l;
}

QLabel* pictureBox(QWidget* parent)
{
    auto* box = new QLabel(parent);
    // A QLabel has no click signal, so buildUi installs the dialog as this box's event filter, and
    // eventFilter turns a mouse release on it into the choose-picture action.
    box->setFixedSize(120, 120);
    box->setFrameShape(QFrame::StyledPanel);
    box->setAlignment(Qt::AlignCenter);
    box->setScaledContents(false);
    box->setToolTip(QStringLiteral("点击设置"));
    box->setCursor(Qt::PointingHandCursor);
    return box;
}

QLineEdit* hotKeyEdit(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    // Three characters hold the longest text the key handler writes, a function-key name such as
    // "F12".
    e->setMaxLength(3);
    e->setFixedWidth(60);
    // Only key presses reach it: an input method would type text that has no key code.
    e->setAttribute(Qt::WA_InputMethodEnabled, false);
    return e;
}

}  // namespace

void showPicture(QLabel* box, const QString& file)
{
    // Clearing first means a missing path, a non-file, a live file or an image that fails to
    // decode leaves the box empty rather than showing the previous picture.
    box->clear();
    if (file.isEmpty() || !QFileInfo(file).isFile() || livefile::isLive(file))
        return;
    const QPixmap pix(file);
    if (pix.isNull())
        return;
    // The 4-pixel margin keeps the image inside the frame, so a 120 x 120 box scales to fit 116 x
    // 116; with KeepAspectRatio a 400 x 200 image shows at 116 x 58.
    box->setPixmap(pix.scaled(box->size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

TsettingForm::TsettingForm(TmainForm* mainForm, QWidget* parent)
    : QDialog(parent ? parent : mainForm), m_main(mainForm)
{
    // The default chooser is set before buildUi and FormCreate, so every picture handler finds
    // one; callers treat an empty result as cancel.
    pictureDialog = [this](const QString& folder) {
        msg::FileRequest r;
        r.caption = QStringLiteral("选择图片");
        r.folder = folder;
        r.filter = QStringLiteral("图片文件 (*.png *.jpg *.jpeg *.bmp)");
        return msg::chooseFile(this, r);
    };
    // buildUi must run first because FormCreate writes into the widgets it creates.
    buildUi();
    FormCreate();
}

TsettingForm::~TsettingForm() = default;

void TsettingForm::buildUi()
{
    setWindowTitle(QStringLiteral("设置"));
    // CustomizeWindowHint with only a title hint leaves the title bar without a close button, so
    // the dialog ends through 确定, 取消 or Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    // Page buttons at the left.
    basicBtn = new QPushButton(QStringLiteral("基本设置"), this);
    printBtn = new QPushButton(QStringLiteral("打印设置"), this);
    hotkeyBtn = new QPushButton(QStringLiteral("快捷键"), this);
    auto* side = new QVBoxLayout;
    for (QPushButton* b : {basicBtn, printBtn, hotkeyBtn}) {
        // Without this, Enter in a field could press a page button as the default button.
        b->setAutoDefault(false);
        b->setMinimumHeight(36);
        side->addWidget(b);
    }
    side->addStretch(1);

    pages = new QStackedWidget(this);

    // 基本设置
    basicPage = new QWidget(pages);
    auto* basic = new QGridLayout(basicPage);
    maxformChk = new QCheckBox(QStringLiteral("启用全屏窗口"), basicPage);
    beijingChk = new QCheckBox(QStringLiteral("启用全屏背景"), basicPage);
    changeBgLink = link(QStringLiteral("更换背景"), basicPage);
    showIcoChk = new QCheckBox(QStringLiteral("关闭窗口显示收银台悬浮图标"), basicPage);
    guxianChk = new QCheckBox(QStringLiteral("启用顾客显示屏"), basicPage);
    comLabel = new QLabel(QStringLiteral("顾显接口："), basicPage);
    comBox = new QComboBox(basicPage);
    // The three ports give indexes 0 to 2, the range readIni clamps "com" to and the index passed
    // to PoleDisplay::test.
    comBox->addItems({QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3")});
    opt1Chk = new QCheckBox(QStringLiteral("金额0.0x四舍五入"), basicPage);
    opt3Chk = new QCheckBox(QStringLiteral("0.x四舍五入"), basicPage);
    opt2Chk = new QCheckBox(QStringLiteral("0.xx抹零计算"), basicPage);
    dxChk = new QCheckBox(QStringLiteral("开启短信通知"), basicPage);
    smsPanel = new QWidget(basicPage);
    auto* sms = new QHBoxLayout(smsPanel);
    sms->setContentsMargins(20, 0, 0, 0);
    morethanSpin = new QSpinBox(smsPanel);
    morethanSpin->setRange(0, 10000);
    morethanSpin->setSingleStep(10);
    mobileEdit = new QLineEdit(smsPanel);
    mobileEdit->setMaxLength(11);
    // The validator accepts digits only, so with the 11-character limit the field can hold at most
    // an 11-digit number.
    mobileEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,11}")), mobileEdit));
    mobileEdit->setPlaceholderText(QStringLiteral("手机号码"));
    sms->addWidget(morethanSpin);
    sms->addWidget(new QLabel(QStringLiteral("元以上订单通知到手机"), smsPanel));
    sms->addWidget(mobileEdit, 1);
    payRemindChk = new QCheckBox(QStringLiteral("开启会员预充值消费短信提醒"), basicPage);

    // row advances only with the last widget of a grid row, so widgets that share a row, such as
    // beijingChk and changeBgLink, are added with row and the last one with row++.
    int row = 0;
    basic->addWidget(maxformChk, row++, 0, 1, 3);
    basic->addWidget(beijingChk, row, 0, 1, 2);
    basic->addWidget(changeBgLink, row++, 2, Qt::AlignLeft);
    basic->addWidget(showIcoChk, row++, 0, 1, 3);
    basic->addWidget(guxianChk, row, 0);
    basic->addWidget(comLabel, row, 1, Qt::AlignRight);
    basic->addWidget(comBox, row++, 2);
    basic->addWidget(opt1Chk, row++, 0, 1, 3);
    basic->addWidget(opt3Chk, row++, 0, 1, 3);
    basic->addWidget(opt2Chk, row++, 0, 1, 3);
    basic->addWidget(dxChk, row++, 0, 1, 3);
    basic->addWidget(smsPanel, row++, 0, 1, 3);
    basic->addWidget(payRemindChk, row++, 0, 1, 3);
    // Giving the empty row after the last widget all the stretch keeps the widgets packed at the
    // top of the page.
    basic->setRowStretch(row, 1);
    pages->addWidget(basicPage);

    // 打印设置
    printPage = new QWidget(pages);
    auto* print = new QGridLayout(printPage);
    dayinChk = new QCheckBox(QStringLiteral("暂时不使用打印机"), printPage);
    printerBox = new QComboBox(printPage);
    printerBox->setMinimumWidth(220);
    paperBox = new QComboBox(printPage);
    // Paper indexes 0 to 2 match what readIni clamps "paper" to and what the template form
    // receives.
    paperBox->addItems({QStringLiteral("58MM宽度"), QStringLiteral("75MM宽度"), QStringLiteral("A4纸")});
    templateBtn = new QPushButton(QStringLiteral("打印模板设置"), printPage);
    templateBtn->setAutoDefault(false);
    bianjuSpin = new QSpinBox(printPage);
    // The range 0 to 10 is the same one readIni clamps "bianju" to, so a loaded value always fits
    // the spin box.
    bianjuSpin->setRange(0, 10);
    logoImg = pictureBox(printPage);
    logoClearLink = link(QStringLiteral("清除"), printPage);
    qrImg = pictureBox(printPage);
    qrClearLink = link(QStringLiteral("清除"), printPage);

    row = 0;
    print->addWidget(dayinChk, row++, 0, 1, 3);
    print->addWidget(new QLabel(QStringLiteral("选择打印机："), printPage), row, 0);
    print->addWidget(printerBox, row++, 1, 1, 2);
    print->addWidget(new QLabel(QStringLiteral("纸张规格："), printPage), row, 0);
    print->addWidget(paperBox, row, 1);
    print->addWidget(templateBtn, row++, 2);
    print->addWidget(new QLabel(QStringLiteral("小票下边距："), printPage), row, 0);
    print->addWidget(bianjuSpin, row++, 1);
    auto* pics = new QGridLayout;
    pics->addWidget(new QLabel(QStringLiteral("店铺标志图片："), printPage), 0, 0);
    pics->addWidget(new QLabel(QStringLiteral("二维码图片："), printPage), 0, 1);
    pics->addWidget(logoImg, 1, 0);
    pics->addWidget(qrImg, 1, 1);
    pics->addWidget(logoClearLink, 2, 0, Qt::AlignHCenter);
    pics->addWidget(qrClearLink, 2, 1, Qt::AlignHCenter);
    print->addLayout(pics, row++, 0, 1, 3);
    print->setRowStretch(row, 1);
    pages->addWidget(printPage);

    // 快捷键设置
    hotkeyPage = new QWidget(pages);
    auto* keysLayout = new QGridLayout(hotkeyPage);
    dazheEdit = hotKeyEdit(hotkeyPage);
    jifenEdit = hotKeyEdit(hotkeyPage);
    shuliangEdit = hotKeyEdit(hotkeyPage);
    dazheKLbl = new QLabel(hotkeyPage);
    jifenKLbl = new QLabel(hotkeyPage);
    shuliangKLbl = new QLabel(hotkeyPage);
    onlyhotkeyChk = new QCheckBox(QStringLiteral("只使用快捷键操作"), hotkeyPage);
    row = 0;
    keysLayout->addWidget(new QLabel(QStringLiteral("快捷键设置"), hotkeyPage), row++, 0, 1, 3);
    const std::tuple<QString, QLineEdit*, QLabel*> keyRows[] = {
        {QStringLiteral("整单打折快捷键："), dazheEdit, dazheKLbl},
        {QStringLiteral("积分操作快捷键："), jifenEdit, jifenKLbl},
        {QStringLiteral("商品数量快捷键："), shuliangEdit, shuliangKLbl},
    };
    for (const auto& [caption, edit, code] : keyRows) {
        keysLayout->addWidget(new QLabel(caption, hotkeyPage), row, 0);
        keysLayout->addWidget(edit, row, 1);
        keysLayout->addWidget(code, row++, 2);
        // The label is storage only: it holds the decimal key code that okBtnClick saves as the
        // "K" key, while the edit holds the caption.
        code->hide();
        // The filter lets eventFilter see key presses before the edit does, so it can record the
        // key code and decide what the edit shows.
        edit->installEventFilter(this);
    }
    keysLayout->addWidget(onlyhotkeyChk, row++, 0, 1, 3);
    keysLayout->setRowStretch(row, 1);
    keysLayout->setColumnStretch(2, 1);
    pages->addWidget(hotkeyPage);

    okBtn = new QPushButton(QStringLiteral("确定"), this);
    cancelBtn = new QPushButton(QStringLiteral("取消"), this);
    for (QPushButton* b : {okBtn, cancelBtn})
        b->setAutoDefault(false);   // Enter in the fields saves nothing

    auto* body = new QHBoxLayout;
    body->addLayout(side);
    body->addWidget(pages, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okBtn);
    buttons->addWidget(cancelBtn);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(body, 1);
    outer->addLayout(buttons);

    connect(basicBtn, &QPushButton::clicked, this, [this] { pages->setCurrentWidget(basicPage); });
    connect(printBtn, &QPushButton::clicked, this, [this] { pages->setCurrentWidget(printPage); });
    connect(hotkeyBtn, &QPushButton::clicked, this, [this] { pages->setCurrentWidget(hotkeyPage); });
    connect(okBtn, &QPushButton::clicked, this, &TsettingForm::okBtnClick);
    connect(templateBtn, &QPushButton::clicked, this, [this] {
        // The template form gets the paper index selected now, which may not be saved yet.
        TmubanForm form(m_main, paperBox->currentIndex(), this);
        form.exec();
    });
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // toggled fires on setChecked as well as on clicks, so the port row follows both the user and
    // FormCreate.
    connect(guxianChk, &QCheckBox::toggled, this, [this](bool on) {
        comLabel->setVisible(on);
        comBox->setVisible(on);
    });
    // clicked fires only on user action, so the display test never runs while FormCreate loads the
    // checkbox.
    connect(guxianChk, &QCheckBox::clicked, this, &TsettingForm::guxianChkClick);
    // Each lambda captures its own box, so roundChkClick knows which of the three options was just
    // clicked.
    for (QCheckBox* box : {opt1Chk, opt2Chk, opt3Chk})
        connect(box, &QCheckBox::clicked, this, [this, box] { roundChkClick(box); });
    connect(dxChk, &QCheckBox::clicked, this, &TsettingForm::dxChkClick);
    connect(payRemindChk, &QCheckBox::clicked, this, &TsettingForm::dxChkClick);
    connect(beijingChk, &QCheckBox::clicked, this, &TsettingForm::beijingChkClick);
    connect(showIcoChk, &QCheckBox::clicked, this, &TsettingForm::beijingChkClick);
    connect(changeBgLink, &QLabel::linkActivated, this, &TsettingForm::changeBgLinkClick);
    connect(logoClearLink, &QLabel::linkActivated, this, &TsettingForm::logoClearLinkClick);
    connect(qrClearLink, &QLabel::linkActivated, this, &TsettingForm::qrClearLinkClick);
    logoImg->installEventFilter(this);
    qrImg->installEventFilter(this);
}

QRect TsettingForm::screenRect() const
{
    const QScreen* s = m_main ? m_main->screen() : QGuiApplication::primaryScreen();
    // This is the full geometry of the sale screen's monitor, falling back to 1024 x 768 when no
    // screen exists; it is used for the background window and the maximised sale screen.
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

void TsettingForm::FormCreate()
{
    const QScreen* scr = m_main ? m_main->screen() : QGuiApplication::primaryScreen();
    // readIni clamps the stored window placement to the available area of the monitor the sale
    // screen is on, or of the primary monitor.
    const TillSettings s = readIni(AppPath, scr ? scr->availableGeometry() : availableScreen());

    printerBox->clear();
    // The list is rebuilt on each load, so printers installed since the last load appear.
    printerBox->addItems(platform::printerNames());

    dazheEdit->setText(s.dazhe);
    dazheKLbl->setText(s.dazheK);
    jifenEdit->setText(s.jifen);
    jifenKLbl->setText(s.jifenK);
    shuliangEdit->setText(s.shuliang);
    shuliangKLbl->setText(s.shuliangK);
    onlyhotkeyChk->setChecked(s.onlyhotkey);

    dayinChk->setChecked(s.dayin);
    maxformChk->setChecked(s.maxform);
    beijingChk->setChecked(s.beijing);
    showIcoChk->setChecked(s.showIco);
    guxianChk->setChecked(s.guxian);
    // Visibility is set directly because setChecked emits no toggled signal when the box is
    // already in that state.
    comLabel->setVisible(s.guxian);
    comBox->setVisible(s.guxian);
    comBox->setCurrentIndex(s.com);
    bianjuSpin->setValue(s.bianju);
    dxChk->setChecked(s.dx);
    // dxChk only has a clicked connection, which setChecked does not emit, so the SMS panel's
    // visibility must be set here.
    smsPanel->setVisible(s.dx);
    morethanSpin->setValue(s.morethan);
    mobileEdit->setText(s.mobile);
    payRemindChk->setChecked(s.payRemind);
    opt1Chk->setChecked(s.opt1);
    opt2Chk->setChecked(s.opt2);
    opt3Chk->setChecked(s.opt3);
    paperBox->setCurrentIndex(s.paper);
    // No selection when the stored printer is not installed now.
    printerBox->setCurrentIndex(printerBox->findText(s.printer, Qt::MatchExactly));
    showPicture(logoImg, s.logo);
    showPicture(qrImg, s.QRcode);

    // The running till takes the file's values again, so a printing switch toggled on the sale
    // screen and not saved goes back to the file's value.
    DiscountKeyCode = s.dazheK;
    PointsKeyCode = s.jifenK;
    QuantityKeyCode = s.shuliangK;
    PrintOff = s.dayin;
    PoleDisplayOn = s.guxian;
    KeyboardOnly = s.onlyhotkey;
    PrinterName = s.printer;
    LogoFile = s.logo;
    QrCodeFile = s.QRcode;
    if (m_main) {
        m_main->settings.bianju = s.bianju;
        m_main->settings.beijing = s.beijing;
        m_main->settings.paper = s.paper;
        m_main->showPrintSwitch();
    }

    pages->setCurrentWidget(basicPage);
    adjustSize();
    // expandedTo takes the larger value in each dimension, so a size hint of 500 x 450 becomes a
    // fixed 560 x 450.
    setFixedSize(sizeHint().expandedTo(QSize(560, 420)));
    if (QWidget* over = parentWidget())
        move(over->geometry().center() - rect().center());
}

// Returning true consumes the key so the edit never sees it, while false lets the edit handle it.
// For example, "A" stores 65 in the label and the edit then types the letter into the cleared
// field, and F6 stores 117 and shows "F6".
bool TsettingForm::hotKeyEditKeyDown(QLineEdit* edit, QLabel* codeLabel, QKeyEvent* event)
{
    const int vk = keys::vkFromEvent(*event);
    // Escape closes the dialog and Tab moves on; a modifier alone is not a key of its own.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab ||
        keys::isModifierKey(vk))
        return false;
    if (vk == 0)
        return true;   // a key without a Windows code cannot be stored
    // Clearing first makes each key replace the previous one, so the edit never holds more than
    // one key's text.
    edit->clear();
    codeLabel->setText(QString::number(vk));
    if (vk >= 116 && vk <= 123) {   // F5 to F12 show their names
        edit->setText(keys::vkCaption(vk));
        return true;
    }
    // This handler accepts any known key, including reserved ones; okBtnClick rejects those
    // through checkHotKeys.
    return false;   // the edit types the key's character
}

bool TsettingForm::eventFilter(QObject* watched, QEvent* event)
{
    const std::pair<QLineEdit*, QLabel*> keyEdits[] = {
        {dazheEdit, dazheKLbl}, {jifenEdit, jifenKLbl}, {shuliangEdit, shuliangKLbl}};
    for (const auto& [edit, code] : keyEdits) {
        if (watched != edit)
            continue;
        if (event->type() == QEvent::KeyPress)
            return hotKeyEditKeyDown(edit, code, static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::ShortcutOverride) {
            // Function keys belong to the edit here, not to a shortcut of some window.
            const auto* ke = static_cast<QKeyEvent*>(event);
            // Accepting ShortcutOverride makes Qt deliver the key to the edit as a KeyPress
            // instead of firing a shortcut bound elsewhere; Escape is left out so it still closes
            // the dialog.
            if (ke->key() != Qt::Key_Escape && keys::vkFromEvent(*ke) != 0)
                event->accept();
        }
        // Every other event of a hot-key edit, such as focus or painting, goes on to the edit
        // unchanged.
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == logoImg) {
            logoImgClick();
            // Returning true stops the release from reaching the box, so one click opens exactly
            // one file chooser.
            return true;
        }
        if (watched == qrImg) {
            qrImgClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TsettingForm::roundChkClick(QCheckBox* box)
{
    // At most one of the three rounding options can be ticked, but unticking one leaves none
    // ticked. For example, when opt1Chk is ticked and opt3Chk is clicked, opt1Chk and opt2Chk are
    // unticked.
    if (!box->isChecked())
        return;
    for (QCheckBox* other : {opt1Chk, opt2Chk, opt3Chk})
        if (other != box)
            other->setChecked(false);
}

void TsettingForm::dxChkClick()
{
    smsPanel->setVisible(dxChk->isChecked());
}

void TsettingForm::guxianChkClick()
{
    // Only ticking runs the test, using the port selected at that moment; choosing another port
    // afterwards runs no test.
    if (!guxianChk->isChecked())
        return;
    // The display test: the selected port opens and shows 88888888 half a second later.
    if (comBox->currentIndex() >= 0)
        display::PoleDisplay::instance().test(AppPath, comBox->currentIndex());
}

void TsettingForm::beijingChkClick()
{
    // The background appears or closes as soon as the box is clicked, before 确定 saves "beijing".
    if (!beijingChk->isChecked()) {
        if (BgForm)
            BgForm->close();
        return;
    }
    // A background window is created only when none exists, so ticking again never opens a second
    // one.
    if (!BgForm) {
        showBgForm(screenRect());
        // Raising and activating the dialog after showBgForm keeps it above the new full-screen
        // background window.
        raise();
        activateWindow();
    }
}

void TsettingForm::changeBgLinkClick()
{
    const QString file = pictureDialog(AppPath);
    if (file.isEmpty())
        return;
    // "pic" is written at once and is not among the keys that okBtnClick saves, so 取消 does not
    // undo the new background.
    if (!writeIniString(AppPath, QStringLiteral("pic"), file)) {
        msg::error(this, QStringLiteral("背景图片设置保存失败，请检查程序目录是否可写"));
        return;
    }
    if (BgForm)
        BgForm->update();
}

bool TsettingForm::choosePicture(QLabel* box, const QString& key, QString& running)
{
    const QString file = pictureDialog(QString());
    if (file.isEmpty())
        return false;
    // The file is written first, and the box and the running global change only after the write
    // succeeds, so neither shows a picture the file does not hold.
    if (!writeIniString(AppPath, key, file)) {
        msg::error(this, QStringLiteral("图片设置保存失败，请检查程序目录是否可写"));
        return false;
    }
    showPicture(box, file);
    running = file;
    return true;
}

void TsettingForm::clearPicture(QLabel* box, const QString& key, QString& running)
{
    // If the write fails, the box and the running value keep the old picture, matching the file.
    if (!writeIniString(AppPath, key, QString())) {
        msg::error(this, QStringLiteral("图片设置保存失败，请检查程序目录是否可写"));
        return;
    }
    box->clear();
    running.clear();
}

// Each handler pairs a picture box with its key in "cash.ini" and the running global that must
// stay in step with it.
void TsettingForm::logoImgClick() { choosePicture(logoImg, QStringLiteral("logo"), LogoFile); }
void TsettingForm::logoClearLinkClick() { clearPicture(logoImg, QStringLiteral("logo"), LogoFile); }
void TsettingForm::qrImgClick() { choosePicture(qrImg, QStringLiteral("QRcode"), QrCodeFile); }
void TsettingForm::qrClearLinkClick() { clearPicture(qrImg, QStringLiteral("QRcode"), QrCodeFile); }

void TsettingForm::okBtnClick()
{
    // The hot keys are checked before anything is written, so a conflict leaves the whole file
    // unchanged. Each pair is the shown caption and the hidden key code.
    const HotKeyCheck check = checkHotKeys({dazheEdit->text(), dazheKLbl->text()},
                                           {jifenEdit->text(), jifenKLbl->text()},
                                           {shuliangEdit->text(), shuliangKLbl->text()});
    if (check.problem != HotKeyProblem::None) {
        msg::error(this, hotKeyMessage(check));
        return;
    }

    TillSettings s;
    s.dazhe = dazheEdit->text();
    s.dazheK = dazheKLbl->text();
    s.jifen = jifenEdit->text();
    s.jifenK = jifenKLbl->text();
    s.shuliang = shuliangEdit->text();
    s.shuliangK = shuliangKLbl->text();
    s.dayin = dayinChk->isChecked();
    s.beijing = beijingChk->isChecked();
    s.maxform = maxformChk->isChecked();
    s.guxian = guxianChk->isChecked();
    s.com = comBox->currentIndex();
    s.bianju = bianjuSpin->value();
    s.onlyhotkey = onlyhotkeyChk->isChecked();
    s.showIco = showIcoChk->isChecked();
    s.dx = dxChk->isChecked();
    s.morethan = morethanSpin->value();
    s.mobile = mobileEdit->text();
    s.payRemind = payRemindChk->isChecked();
    s.opt1 = opt1Chk->isChecked();
    s.opt2 = opt2Chk->isChecked();
    s.opt3 = opt3Chk->isChecked();
    // currentText is empty when no printer is selected, and an empty name is stored as such.
    s.printer = printerBox->currentText();
    s.paper = paperBox->currentIndex();
    if (!saveDialogSettings(AppPath, s)) {
        msg::error(this, QStringLiteral("设置保存失败，请检查程序目录是否可写"));
        return;
    }

    // The sale screen reads the whole file again, which also puts it back where it was closed.
    if (m_main) {
        m_main->readIni();
        m_main->showPrintSwitch();
        // With the full-screen option ticked, the sale screen takes the whole monitor, not only
        // its available area.
        if (s.maxform)
            m_main->setGeometry(screenRect());
    } else {
        // Without a sale screen, the running globals are refreshed straight from the file just
        // written, including TrayOnClose.
        setRunningValues(readIni(AppPath));
    }
    // PoleDisplayOn is set from the dialog's value whichever branch ran above.
    PoleDisplayOn = s.guxian;
    accept();
}

}  // namespace tl::till
