/*
 * Each overload gives whenModalShown two callbacks for the next TloginForm. One types the password
 * into Edit1 and presses Enter. The other clicks BitBtn2.
 */
#include "tests/support/tilllogin.h"

#include "tests/support/dialogs.h"
#include "till/login/loginform.h"

#include <QApplication>
#include <QComboBox>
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

void loginOnStart(const QString& password, const QString& user)
{
    whenModalShown<till::TloginForm>(
        [password, user](till::TloginForm& form) {
            const int index = form.UserCbx->findText(user);
            // A user missing from the list fails the test here before anything is typed; QVERIFY2
            // returns only from this callback.
            QVERIFY2(index >= 0, qPrintable(user + " is not listed"));
            form.UserCbx->setCurrentIndex(index);
            // Calls the form's close-up handler after choosing the user, as picking from the open
            // list would, then focuses Edit1 so the typed keys land there.
            form.UserCbxCloseUp();
            form.Edit1->setFocus();
            QTest::keyClicks(form.Edit1, password);
            QTest::keyClick(form.Edit1, Qt::Key_Return);
        },
        [](till::TloginForm& form) { form.BitBtn2->click(); });
}

}  // namespace tl::test
