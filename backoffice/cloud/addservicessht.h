// The page "云服务": the cloud backup switch and the restore of the database from the cloud backup.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QPushButton;

namespace tl::store { class TDM; }

namespace tl::bo {

struct CloudContext {
    store::TDM* dm = nullptr;
    std::function<bool()> isOnline;
    std::function<QString()> shopId;
    // Closes the connections of other windows and workers on "dat.db" (before a swap).
    std::function<void()> closeOtherConnections;
    // The program-wide values and the banner after the file changed.
    std::function<void()> reloadProgramValues;
    // Named points of the restore (tests stop the process there).
    std::function<void(const char*)> reached;
};

class TAddServicesSht : public QWidget {
    Q_OBJECT
public:
    explicit TAddServicesSht(const CloudContext& context, QWidget* parent = nullptr);

    QCheckBox* CloudBackUpCbx = nullptr;
    QPushButton* ReStoreDataBtn = nullptr;

    void AddServicesShtShow();
    void CloudBackUpCbxClick();
    void ReStoreDataBtnClick();

    bool isRestoring() const { return m_restoring; }

signals:
    // A restore ended (replaced: the database is the cloud's copy now).
    void restoreFinished(bool replaced);

private:
    CloudContext m_ctx;
    bool m_restoring = false;

    void reopen();
};

} // namespace tl::bo
