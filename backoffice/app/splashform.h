// The splash window shown while a worker thread runs the online test and fetches the shop's cloud
// id. The thread only talks to the cloud; its results come back by a queued call and the
// user-interface thread stores them, sets `IsOnline` and `SplashDone` and closes the window.
#pragma once

#include <QDialog>

namespace tl::store { class TDM; }

namespace tl::back {

class TFrmSplash : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSplash(store::TDM& dm, QWidget* parent = nullptr);
    ~TFrmSplash() override;

    // The moving dots along the bottom edge (their phase advances while the splash shows).
    int dotPhase() const { return m_phase; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    store::TDM& m_dm;
    QString m_storedShopId;
    int m_phase = 0;
    bool m_started = false;
    bool m_finished = false;

    void finish(bool online, const QString& shopId, bool issued, const QDate& from);
};

}  // namespace tl::back
