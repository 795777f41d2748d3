/*
 * Installs a handler for the recorder's lifetime that logs each request, calls whileShown, then
 * answers from the queues.
 */
#include "tests/support/messages.h"

namespace tl::test {

MessageRecorder::MessageRecorder()
{
    msg::setHandler([this](msg::Request& r) {
        shown.append(r);
        if (whileShown)
            whileShown(r);
        if (r.input && !inputs.isEmpty())
            r.value = inputs.takeFirst();
        if (!answers.isEmpty())
            return answers.takeFirst();
        // With no queued answer, a Yes/No box gets Yes and any other box gets Ok.
        return r.buttons == msg::Buttons::YesNo ? msg::Answer::Yes : msg::Answer::Ok;
    });
}

MessageRecorder::~MessageRecorder() { msg::setHandler({}); }

QStringList MessageRecorder::texts() const
{
    QStringList t;
    for (const auto& r : shown)
        t << r.text;
    return t;
}

}  // namespace tl::test
