// The window of the Access import (`TdbupdateForm`): borderless, "数据库升级中..." and the count of
// copied rows, while the import runs on a worker with its own connection. It closes itself when
// the worker is done; the user cannot close it meanwhile.
#pragma once

#include "store/legacy/accessimport.h"

#include <QDialog>
#include <atomic>
#include <thread>

class QLabel;
class QTimer;

namespace tl::store::legacy {

class TdbupdateForm : public QDialog {
    Q_OBJECT
public:
    explicit TdbupdateForm(const QString& appPath, std::function<void(const char*)> reached = {}, QWidget* parent = nullptr);
    ~TdbupdateForm() override;

    AccessResult result() const { return m_result; }

    QLabel* titleLabel = nullptr;      // "数据库升级中..."
    QLabel* progressLabel = nullptr;   // "已导入数据：N条"
    QTimer* Timer1 = nullptr;

protected:
    void reject() override;

private:
    QString m_appPath;
    std::function<void(const char*)> m_reached;
    AccessResult m_result;
    std::atomic<bool> m_done{false};
    std::thread m_worker;
};

}  // namespace tl::store::legacy
