#include "tests/support/tilllogin.h"

#include "tests/support/dialogs.h"
#include "till/login/loginform.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace tl::test {

void loginOnStart(const QString& password)
{
    whenModalShown<till::TloginForm>(
        [password](till::TloginForm& form) {
            QTest::keyClicks(form.Edit1, password);
            QTest::keyClick(form.Edit1, Qt::Key_Return);
        },
        [](till::TloginForm& form) { form.BitBtn2->click(); });   // a wrong password must not block
}

}  // namespace tl::test
