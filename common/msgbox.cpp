#include "common/msgbox.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace tl::msg {

namespace {
Handler& handler()
{
    static Handler h;
    return h;
}
}  // namespace

void setHandler(Handler h) { handler() = std::move(h); }

Answer show(QWidget* parent, Request& r)
{
    if (handler())
        return handler()(r);
    if (r.input) {
        bool ok = false;
        const QString v = QInputDialog::getText(parent, r.caption, r.text,
                                                r.password ? QLineEdit::Password : QLineEdit::Normal, r.value, &ok);
        if (ok)
            r.value = v;
        return ok ? Answer::Ok : Answer::Cancel;
    }
    QMessageBox box(parent);
    box.setWindowTitle(r.caption);
    box.setText(r.text);
    switch (r.icon) {
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Error: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::None: break;
    }
    switch (r.buttons) {
    case Buttons::Ok: {
        box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        box.exec();
        return Answer::Ok;
    }
    case Buttons::YesNo: {
        QPushButton* yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
        box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
        box.exec();
        return box.clickedButton() == yes ? Answer::Yes : Answer::No;
    }
    case Buttons::OkCancel: {
        QPushButton* ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        box.exec();
        return box.clickedButton() == ok ? Answer::Ok : Answer::Cancel;
    }
    }
    return Answer::Ok;
}

namespace {
void simple(QWidget* parent, Icon icon, const QString& text, const QString& caption)
{
    Request r;
    r.icon = icon;
    r.caption = caption;
    r.text = text;
    show(parent, r);
}
}  // namespace

void info(QWidget* parent, const QString& text, const QString& caption) { simple(parent, Icon::Information, text, caption); }
void warning(QWidget* parent, const QString& text, const QString& caption) { simple(parent, Icon::Warning, text, caption); }
void error(QWidget* parent, const QString& text, const QString& caption) { simple(parent, Icon::Error, text, caption); }

bool ask(QWidget* parent, const QString& text, const QString& caption)
{
    Request r;
    r.icon = Icon::Question;
    r.buttons = Buttons::YesNo;
    r.caption = caption;
    r.text = text;
    return show(parent, r) == Answer::Yes;
}

bool input(QWidget* parent, const QString& caption, const QString& prompt, QString& value, bool password)
{
    Request r;
    r.icon = Icon::None;
    r.buttons = Buttons::OkCancel;
    r.caption = caption;
    r.text = prompt;
    r.input = true;
    r.password = password;
    r.value = value;
    const bool ok = show(parent, r) == Answer::Ok;
    if (ok)
        value = r.value;
    return ok;
}

}  // namespace tl::msg
