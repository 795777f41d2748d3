/*
 * Shows the suspended sales from the index in a fixed-size modal list, newest on top, and lets the
 * cashier recall or discard one. FormShow fills the list from a freshly loaded index. Enter on the
 * list is caught by the event filter and goes to recallSelected, which reloads the index, hands
 * the sale to the sale screen and only then removes it from the index. The context menu's action
 * discards a sale without touching the sale screen. Both paths drop the row through
 * removeSelectedRow, which keeps a neighbouring row current.
 */
#include "till/suspend/guadanform.h"

#include "common/msgbox.h"
#include "common/windowflags.h"
#include "till/core/globals.h"
#include "till/sale/mainform.h"
#include "till/suspend/suspend.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tl::till {

TguadanForm::TguadanForm(TmainForm& main) : QDialog(&main, ui::dialogFlags()), m_main(main)
{
    setWindowTitle(QStringLiteral("取单"));
    setModal(true);
    setFixedSize(596, 220);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ListView1 = new QTreeWidget(this);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setStyleSheet(QStringLiteral("QTreeWidget::item:selected { background: rgb(247,162,126); color: black; }"));
    ListView1->setHeaderLabels({QStringLiteral("流水号"), QStringLiteral("日期"), QStringLiteral("金额"),
                                QStringLiteral("收银员"), QStringLiteral("销售"), QStringLiteral("会员卡")});
    // One width per header label, in the same order; the loop count of 6 must match both.
    const int widths[] = {100, 130, 80, 80, 60, 120};
    for (int i = 0; i < 6; ++i)
        ListView1->setColumnWidth(i, widths[i]);
    ListView1->header()->setStretchLastSection(true);
    layout->addWidget(ListView1, 1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    for (const QString& hint : {QStringLiteral("按ESC退出"), QStringLiteral("按箭头键↑↓选择条目"), QStringLiteral("按回车键确定选择")})
        StatusBar1->addWidget(new QLabel(hint, StatusBar1), 1);
    layout->addWidget(StatusBar1);

    N1 = new QAction(QStringLiteral("删除"), this);
    connect(N1, &QAction::triggered, this, &TguadanForm::N1Click);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right-click first makes the row under the cursor current, so the delete acts on the
    // clicked row. The action is disabled when no row is current, as in an empty list.
    connect(ListView1, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (QTreeWidgetItem* under = ListView1->itemAt(pos))
            ListView1->setCurrentItem(under);
        N1->setEnabled(ListView1->currentItem() != nullptr);
        QMenu menu(this);
        menu.addAction(N1);
        menu.exec(ListView1->viewport()->mapToGlobal(pos));
    });
    // The filter sees Enter before the tree's own key handling, so Enter recalls a sale instead of
    // being used by the view.
    ListView1->installEventFilter(this);
}

void TguadanForm::showEvent(QShowEvent* event)
{
    // 150 pixels below the sale screen's top, centred on it (frames included, once known).
    const QRect m = m_main.frameGeometry();
    const QRect f = frameGeometry();
    move(m.left() + (m.width() - f.width()) / 2, m.top() + 150);
    QDialog::showEvent(event);
}

bool TguadanForm::FormShow()
{
    ListView1->clear();
    suspend::HList index(AppPath);
    if (index.load() == suspend::HList::Status::Unreadable) {
        msg::error(&m_main, index.error() + QStringLiteral("\n请检查或移走该文件后再取单。"));
        return false;
    }
    const QList<suspend::SuspendedSale> items = index.items();
    // The index lists the oldest first; walking it backwards puts the newest sale in row 0.
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        auto* row = new QTreeWidgetItem(ListView1);
        row->setText(0, it->no);
        row->setText(1, it->date);
        row->setText(2, CurrencySign + it->sum);
        row->setText(3, it->by);
        // A sales_id of -1 means no salesperson and shows as an empty cell.
        row->setText(4, it->sales_id == -1 ? QString() : QString::number(it->sales_id));
        row->setText(5, it->card_id);
        row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    // The newest row starts out current, so a bare Enter recalls it.
    if (ListView1->topLevelItemCount() > 0)
        ListView1->setCurrentItem(ListView1->topLevelItem(0));
    ListView1->setFocus();
    return true;
}

QString TguadanForm::selectedNo() const
{
    const QTreeWidgetItem* row = ListView1->currentItem();
    return row ? row->text(0) : QString();
}

void TguadanForm::removeSelectedRow()
{
    // With no current item the index is -1 and nothing is removed.
    const int at = ListView1->indexOfTopLevelItem(ListView1->currentItem());
    if (at < 0)
        return;
    delete ListView1->takeTopLevelItem(at);
    const int n = ListView1->topLevelItemCount();
    if (n > 0)
        ListView1->setCurrentItem(ListView1->topLevelItem(qMin(at, n - 1)));
}

void TguadanForm::recallSelected()
{
    const QString no = selectedNo();
    if (no.isEmpty())
        return;
    // The index is read again instead of trusting the list, because the file may have changed
    // since the window was filled; a vanished sale only loses its row.
    suspend::HList index(AppPath);
    if (index.load() == suspend::HList::Status::Unreadable) {
        msg::error(this, index.error());
        return;
    }
    suspend::SuspendedSale sale;
    if (!index.find(no, &sale)) {
        msg::warning(this, QStringLiteral("挂单") + no + QStringLiteral("已不存在。"), QStringLiteral("提示"));
        removeSelectedRow();
        return;
    }
    // The sale is recalled before it is removed, so a failed recall leaves it suspended. A failed
    // removal after a successful recall is reported, but the window still closes.
    if (!m_main.recallSuspended(sale))
        return;   // the reason was shown; the suspended sale stays
    QString error;
    if (!suspend::removeSuspended(AppPath, no, &error))
        msg::warning(this, QStringLiteral("挂单已取回，但挂单列表未能更新：") + error);
    removeSelectedRow();
    accept();
}

void TguadanForm::N1Click()
{
    const QString no = selectedNo();
    if (no.isEmpty())
        return;
    QString error;
    // On failure the row is still dropped from the list. removeSuspended removes nothing when the
    // index cannot be read, but it deletes the line file even when only the save fails.
    if (!suspend::removeSuspended(AppPath, no, &error))
        msg::warning(this, QStringLiteral("挂单列表未能更新：") + error);
    removeSelectedRow();
    ListView1->setFocus();
}

bool TguadanForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListView1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            recallSelected();
            // Enter is consumed here; every other key and watched object goes on to the base
            // class.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace tl::till
