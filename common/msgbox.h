// Every message box and input box of both programs goes through here, so tests can answer them:
// a test installs a handler that records each request and returns the answer it wants.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace tl::msg {

enum class Icon { None, Information, Warning, Error, Question };
enum class Buttons { Ok, YesNo, OkCancel };
enum class Answer { Ok, Yes, No, Cancel };

struct Request {
    Icon icon = Icon::Information;
    Buttons buttons = Buttons::Ok;
    QString caption;
    QString text;
    bool input = false;        // an input box: `value` holds the text shown and the answer given
    bool password = false;     // input shown masked
    QString value;
};

// Returns the answer; for an input box the handler may change request.value.
using Handler = std::function<Answer(Request&)>;

// Installs a handler in place of the real dialogs; an empty handler restores them.
void setHandler(Handler handler);

Answer show(QWidget* parent, Request& request);

void info(QWidget* parent, const QString& text, const QString& caption = QStringLiteral("提示"));
void warning(QWidget* parent, const QString& text, const QString& caption = QStringLiteral("警告"));
void error(QWidget* parent, const QString& text, const QString& caption = QStringLiteral("错误"));
// A Yes/No question; true for Yes.
bool ask(QWidget* parent, const QString& text, const QString& caption = QStringLiteral("提示"));
// An input box; true when confirmed, `value` holds the entered text.
bool input(QWidget* parent, const QString& caption, const QString& prompt, QString& value, bool password = false);

// How every error box words a failed action, so the user knows what was not done and why:
// "<action>失败：<reason>" (e.g. "保存商品失败：数据库文件只读，无法写入").
QString failedText(const QString& action, const QString& reason);
// An error box with that text.
void failed(QWidget* parent, const QString& action, const QString& reason);

// A reason a library gives in English (a file's errorString(), an exception's what(), curl, libzip,
// freexl) in Chinese: known texts by a short table, any other as "未知错误（<English>）", so the
// user never reads the English alone. A text with Chinese in it is kept as it is.
QString chineseReason(const QString& reason);
// Whether the text holds Chinese characters (a text of ours or one already put into Chinese).
bool hasChinese(const QString& text);

}  // namespace tl::msg
