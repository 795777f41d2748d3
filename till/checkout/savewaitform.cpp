#include "till/checkout/savewaitform.h"

#include "till/checkout/saveorder.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tl::till {

TsaveWaitForm::TsaveWaitForm(SaveRetry& retry, const QStringList& holders, QWidget* parent)
    : QDialog(parent), m_retry(retry)
{
    setWindowTitle(QStringLiteral("正在保存"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    const QString who = holders.isEmpty() ? QStringLiteral("其他程序") : holders.join(QStringLiteral("、"));
    Label1 = new QLabel(who + QStringLiteral("正在使用数据库文件，销售单稍后自动保存……"), this);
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
    setResult(Rejected);
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    m_timer->start();
    loop.exec(QEventLoop::DialogExec);
    m_timer->stop();
    return result();
}

void TsaveWaitForm::keyPressEvent(QKeyEvent* event)
{
    // Esc gives up (QDialog's reject); Enter and Return do nothing here.
    if (event->key() == Qt::Key_Escape)
        QDialog::keyPressEvent(event);
}

void TsaveWaitForm::tryOnce()
{
    // Hidden or shown, the tries go on: the sale is stored as soon as the file is free.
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
