#include "till/checkout/savewaitform.h"

#include "till/checkout/saveorder.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tl::till {

TsaveWaitForm::TsaveWaitForm(SaveRetry& retry, QWidget* parent) : QDialog(parent), m_retry(retry)
{
    setWindowTitle(QStringLiteral("正在保存"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("后台管理系统正在处理数据，销售单稍后自动保存……"), this);
    layout->addWidget(Label1);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 0);   // a marquee: the till is alive while it waits
    ProgressBar1->setTextVisible(false);
    layout->addWidget(ProgressBar1);
    auto* row = new QHBoxLayout;
    waitedLabel = new QLabel(this);
    row->addWidget(waitedLabel, 1);
    cancelBtn = new QPushButton(QStringLiteral("取消"), this);
    // Only a click or Esc gives up: an Enter or a space typed while the till seemed stuck does not.
    cancelBtn->setAutoDefault(false);
    cancelBtn->setFocusPolicy(Qt::NoFocus);
    row->addWidget(cancelBtn);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(kPauseMs);
    connect(m_timer, &QTimer::timeout, this, &TsaveWaitForm::tryOnce);
}

int TsaveWaitForm::exec()
{
    waitedLabel->setText(QStringLiteral("已等待%1秒").arg(m_retry.waitedMs() / 1000));
    m_timer->start();
    const int r = QDialog::exec();
    m_timer->stop();
    return r;
}

void TsaveWaitForm::keyPressEvent(QKeyEvent* event)
{
    // Esc gives up (QDialog's reject); Enter and Return do nothing here.
    if (event->key() == Qt::Key_Escape)
        QDialog::keyPressEvent(event);
}

void TsaveWaitForm::tryOnce()
{
    if (!isVisible())
        return;
    if (!m_retry.due()) {
        reject();
        return;
    }
    if (m_retry.tryAgain().ok()) {
        accept();
        return;
    }
    if (!m_retry.due()) {
        reject();
        return;
    }
    waitedLabel->setText(QStringLiteral("已等待%1秒").arg(m_retry.waitedMs() / 1000));
    m_timer->start();
}

}  // namespace tl::till
