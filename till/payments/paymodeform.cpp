/*
 * Lets the cashier choose the pay mode for the "other" amount from a single row of icons.
 * offeredModes builds the list that the constructor shows. Each time the dialog is shown,
 * showEvent selects the first entry and focuses the list. Enter in the list or on the OK button, a
 * double click, or a click on OK all lead to confirm. confirm accepts only when an entry is
 * selected and records its text; otherwise the dialog is rejected. confirmed() is therefore true
 * only after an accept.
 */
#include "till/payments/paymodeform.h"

#include "till/core/globals.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace tl::till {

namespace {

// The mode's icon from the program folder's "img/" (our own pictures); a plain badge in the
// provider's colour when the file is missing.
QIcon modeIcon(const QString& mode)
{
    // The default picture file and red badge apply to any mode not starting with "微信" or "支付宝",
    // for example "银联支付".
    QString file = QStringLiteral("paybank");
    QColor colour(200, 40, 40);
    if (mode.startsWith(QStringLiteral("微信"))) {
        file = QStringLiteral("paywx");
        colour = QColor(26, 173, 25);
    } else if (mode.startsWith(QStringLiteral("支付宝"))) {
        file = QStringLiteral("payali");
        colour = QColor(22, 119, 255);
    }
    const QPixmap picture(AppPath + QStringLiteral("img/") + file + QStringLiteral(".png"));
    if (!picture.isNull())
        return QIcon(picture);
    // Fallback badge: 48×48 to match the list's icon size, a rounded square inset 2 px with corner
    // radius 8 and no outline.
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 44, 44), 8, 8);
    return QIcon(pm);
}

}  // namespace

// The order is fixed: the two scan modes if their services are on, then "银联支付" unconditionally,
// then the two transfer modes if on. With every service off, the list holds only "银联支付".
QStringList TFrmPayMode::offeredModes()
{
    QStringList modes;
    for (const QString& m : {QStringLiteral("微信支付"), QStringLiteral("支付宝支付")})
        if (serviceOn(m))
            modes << m;
    modes << QStringLiteral("银联支付");
    for (const QString& m : {QStringLiteral("微信转账"), QStringLiteral("支付宝转账")})
        if (serviceOn(m))
            modes << m;
    return modes;
}

TFrmPayMode::TFrmPayMode(const QStringList& modes, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("支付方式选择"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("请选择支付方式"), this));
    ListView1 = new QListWidget(this);
    ListView1->setViewMode(QListView::IconMode);
    ListView1->setFlow(QListView::LeftToRight);
    ListView1->setWrapping(false);
    ListView1->setMovement(QListView::Static);
    ListView1->setIconSize(QSize(48, 48));
    ListView1->setGridSize(QSize(100, 84));
    // Each entry gets one 100-px grid cell, with room for at least three, plus 12 px. For example,
    // 5 modes give 512 px and 1 mode gives 312 px. With wrapping off, the arrow keys move along
    // this single row.
    ListView1->setMinimumSize(100 * int(qMax<qsizetype>(3, modes.size())) + 12, 100);
    ListView1->setStyleSheet(QStringLiteral("QListWidget::item:selected { background: rgb(247,162,126); color: black; }"));
    for (const QString& m : modes)
        new QListWidgetItem(modeIcon(m), m, ListView1);
    layout->addWidget(ListView1);
    auto* buttons = new QHBoxLayout;
    okBtn = new QPushButton(QStringLiteral("确定"), this);
    cancelBtn = new QPushButton(QStringLiteral("取消"), this);
    // Neither button becomes the default when it takes focus. Enter is handled by eventFilter
    // instead.
    okBtn->setAutoDefault(false);
    cancelBtn->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(okBtn);
    buttons->addWidget(cancelBtn);
    layout->addLayout(buttons);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    for (const QString& hint : {QStringLiteral("按ESC退出"), QStringLiteral("按箭头键 ← → 选择条目"), QStringLiteral("按回车键确定选择")})
        StatusBar1->addWidget(new QLabel(hint, StatusBar1), 1);
    layout->addWidget(StatusBar1);

    connect(okBtn, &QPushButton::clicked, this, &TFrmPayMode::confirm);
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListView1, &QListWidget::itemDoubleClicked, this, &TFrmPayMode::confirm);
    // An entry is always selected: a click on empty space keeps the current one.
    connect(ListView1, &QListWidget::itemSelectionChanged, this, [this] {
        if (ListView1->count() > 0 && ListView1->selectedItems().isEmpty()) {
            // With no current row, the first entry is reselected.
            const int row = ListView1->currentRow() >= 0 ? ListView1->currentRow() : 0;
            ListView1->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
        }
    });
    // Only the list and the OK button are filtered, so Enter while Cancel has focus does not reach
    // confirm.
    ListView1->installEventFilter(this);
    okBtn->installEventFilter(this);
}

void TFrmPayMode::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The first entry is preselected on every show, so an immediate Enter takes the first mode.
    // The list gets focus so the arrow keys work at once.
    if (ListView1->count() > 0)
        ListView1->setCurrentRow(0);
    ListView1->setFocus();
}

bool TFrmPayMode::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Both the main and keypad Enter keys count. The OK button is drawn pressed, then confirm
        // runs. Returning true keeps the key from the watched widget.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            okBtn->setFocus();
            okBtn->setDown(true);
            confirm();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmPayMode::confirm()
{
    const QListWidgetItem* item = ListView1->currentItem();
    if (!item || !item->isSelected()) {
        reject();   // nothing chosen: as cancelled
        return;
    }
    // This is the only place m_confirmed is set, just before accept.
    m_confirmed = true;
    m_mode = item->text();
    accept();
}

}  // namespace tl::till
