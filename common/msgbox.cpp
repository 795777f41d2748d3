/*
 * Shows message boxes and text prompts described by a Request, or passes every Request to a
 * handler installed with setHandler instead. info, warning, error, ask and input fill in a Request
 * and call show. show maps the icon and button choice onto a QMessageBox, or uses a QInputDialog
 * for input. failedText, hasChinese and chineseReason build failure texts for the user, replacing
 * known English library messages with Chinese ones.
 */
#include "common/msgbox.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace tl::msg {

namespace {
Handler& handler()
{
    // One handler per process, empty until setHandler is called; while it is empty, show uses the
    // built-in dialogs.
    static Handler h;
    return h;
}
}  // namespace

void setHandler(Handler h) { handler() = std::move(h); }

Answer show(QWidget* parent, Request& r)
{
    // Once installed, the handler answers every request, input requests included, and may set
    // r.value itself.
    if (handler())
        return handler()(r);
    // Input requests ignore the icon and buttons. r.value pre-fills the field and is replaced only
    // on OK; Cancel leaves it as it was.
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
        // A box with one button always answers Ok, however it was closed.
        box.exec();
        return Answer::Ok;
    }
    case Buttons::YesNo: {
        QPushButton* yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
        box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
        box.exec();
        // Anything but the Yes button, including closing the box without clicking, counts as No.
        return box.clickedButton() == yes ? Answer::Yes : Answer::No;
    }
    case Buttons::OkCancel: {
        QPushButton* ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        box.exec();
        return box.clickedButton() == ok ? Answer::Ok : Answer::Cancel;
    }
    }
    // Reached only for a Buttons value outside the cases above.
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
    // True only when the user chose Yes.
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
    // The caller's value pre-fills the field and is written back only when the answer is Ok.
    r.value = value;
    const bool ok = show(parent, r) == Answer::Ok;
    if (ok)
        value = r.value;
    return ok;
}

}  // namespace tl::msg

namespace tl::msg {

QString failedText(const QString& action, const QString& reason)
{
    const QString why = reason.trimmed();
    // A blank reason gives the action plus a fixed suffix. Otherwise the suffix is followed by a
    // full-width colon and the trimmed reason.
    return why.isEmpty() ? action + QStringLiteral("失败") : action + QStringLiteral("失败：") + why;
}

void failed(QWidget* parent, const QString& action, const QString& reason) { error(parent, failedText(action, reason)); }

bool hasChinese(const QString& text)
{
    // Each QChar is one UTF-16 unit. The range 0x3400 to 0x9FFF covers the basic CJK Unified
    // Ideographs and Extension A, so characters outside the BMP are not counted.
    for (const QChar c : text)
        if (c.unicode() >= 0x3400 && c.unicode() <= 0x9fff)
            return true;
    return false;
}

QString chineseReason(const QString& reason)
{
    const QString text = reason.trimmed();
    if (text.isEmpty())
        return text;
    // A reason that already contains Chinese is returned as is.
    if (hasChinese(text))
        return text;
    // The texts of QFile, curl, libzip and freexl that a user may meet, matched without case.
    static const struct {
        const char* english;
        const char* chinese;
    } table[] = {
        {"No such file or directory", "文件或文件夹不存在"},
        {"Permission denied", "没有访问权限"},
        {"Read-only file system", "磁盘只读，无法写入"},
        {"No space left on device", "磁盘已满"},
        {"Disk quota exceeded", "超出磁盘配额"},
        {"Is a directory", "这是一个文件夹"},
        {"Not a directory", "路径中有一项不是文件夹"},
        {"File exists", "文件已存在"},
        {"Input/output error", "读写出错"},
        {"Too many open files", "打开的文件太多"},
        {"File name too long", "文件名太长"},
        {"Device or resource busy", "设备正忙"},
        {"Unknown error", "未知错误"},
        {"Couldn't resolve host", "无法解析服务器地址"},
        {"Could not resolve host", "无法解析服务器地址"},
        {"Couldn't connect to server", "无法连接服务器"},
        {"Failed to connect", "无法连接服务器"},
        {"Timeout was reached", "连接超时"},
        {"timed out", "连接超时"},
        {"SSL", "安全连接（SSL）出错"},
        {"certificate", "服务器证书无效"},
        {"HTTP response code said error", "服务器返回错误"},
        {"creating output xlsx file", "无法创建 xlsx 文件，可能没有写入权限"},
        {"tmpfile", "无法写入临时文件"},
        {"Memory error", "内存不足"},
        {"exceeds Excel's limit", "超出 Excel 的限制"},
        {"Not a zip archive", "文件不是 xlsx 格式"},
        {"Zip archive inconsistent", "xlsx 文件已损坏"},
        {"No such file", "文件不存在"},
        {"Can't open file", "无法打开文件"},
        {"Read error", "读取文件出错"},
        {"Write error", "写入文件出错"},
        {"CRC error", "文件已损坏（校验错误）"},
        {"Malloc failure", "内存不足"},
        {"out of memory", "内存不足"},
        {"bad_alloc", "内存不足"},
        {"Invalid argument", "参数不正确"},
        {"Operation not permitted", "不允许此操作"},
        {"Broken pipe", "连接已断开"},
        {"Connection refused", "服务器拒绝连接"},
        {"Connection reset", "连接被服务器断开"},
    };
    // The first row whose English text occurs anywhere in the reason, ignoring case, wins, so
    // order matters. "No such file or directory" must come before "No such file", and broad words
    // such as "SSL" or "certificate" match any message containing them.
    for (const auto& row : table)
        if (text.contains(QLatin1String(row.english), Qt::CaseInsensitive))
            return QString::fromUtf8(row.chinese);
    // An unmatched reason is kept inside parentheses after a fixed prefix, so the original text
    // still reaches the user.
    return QStringLiteral("未知错误（") + text + QStringLiteral("）");
}

}  // namespace tl::msg
