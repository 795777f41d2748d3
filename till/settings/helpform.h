// The key help window ("帮助"): the till's functions and their keys, with the three configurable
// hot keys shown by the captions of "cash.ini". Escape or Enter closes it.
#pragma once

#include <QDialog>

class QLabel;
class QTableWidget;

namespace tl::till {

class ThelpForm : public QDialog {
    Q_OBJECT
public:
    explicit ThelpForm(QWidget* parent = nullptr);
    ~ThelpForm() override;

    QTableWidget* keyGrid = nullptr;
    QLabel* tipLabel = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace tl::till
