#include "support/tilllogin.h"

#include "till/loginform.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace tl::test {

namespace {

void answer(const QString& password, int attempts)
{
    QTimer::singleShot(10, [password, attempts] {
        auto* form = qobject_cast<till::TloginForm*>(QApplication::activeModalWidget());
        if (!form) {
            if (attempts > 0)
                answer(password, attempts - 1);
            return;
        }
        QTest::keyClicks(form->Edit1, password);
        QTest::keyClick(form->Edit1, Qt::Key_Return);
        if (form->isVisible())   // a wrong password must not block the test
            form->BitBtn2->click();
    });
}

}  // namespace

void loginOnStart(const QString& password) { answer(password, 200); }

}  // namespace tl::test
