// Answers the message layer during a test and keeps what was shown.
#pragma once

#include "common/msgbox.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace tl::test {

class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();

    QList<msg::Request> shown;
    // Answers for questions and input boxes, taken in order; Yes / Ok (keeping the value) when empty.
    QList<msg::Answer> answers;
    QStringList inputs;
    // Called with each box as it is shown, before it is answered (what happens while it is open).
    std::function<void(const msg::Request&)> whileShown;

    QStringList texts() const;
    bool contains(const QString& text) const { return texts().contains(text); }
};

}  // namespace tl::test
