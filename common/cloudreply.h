#pragma once

// How the programs judge and read the cloud's replies. The transport already turns a failed
// transfer or an error status into an empty text, so these tests see only real replies.
//
// Fields are read only after the text test passed:
//
//   if (!tl::cloud::ReplySaysTrue(reply)) return false;
//   tl::cloud::ReplyFields fields(reply);
//   const QString id = fields.str("id");
//   if (!fields.ok()) return false;     // not a JSON object, or a field was missing: write nothing

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace tl::cloud {

// Most requests: success when the reply contains "true" anywhere.
bool ReplySaysTrue(const QString& reply);

// The online test: the reply contains "1" anywhere.
bool ReplySaysOnline(const QString& reply);

// The object-storage credential request: the reply contains "FederatedUser".
bool ReplyHasFederatedUser(const QString& reply);

// Named values of a reply parsed as a JSON object. Every read of a field that is missing (or
// null, or of the wrong kind) marks the reply as failed; objects and rows taken from it share
// that mark, so one ok() at the end covers every read.
class ReplyFields {
public:
    explicit ReplyFields(const QString& replyText);

    // The text was a JSON object and every field read so far was there.
    bool ok() const { return !*m_failed; }

    // The value of a string, number or boolean field as text (numbers as the cloud wrote them
    // in the general format, booleans "true"/"false"); empty when missing.
    QString str(const QString& key) const;

    // A nested object; an empty one when missing.
    ReplyFields object(const QString& key) const;

    // An array of objects, in order; empty when missing or when an element is not an object.
    QList<ReplyFields> objects(const QString& key) const;

private:
    ReplyFields(QJsonObject object, std::shared_ptr<bool> failed);
    void fail() const { *m_failed = true; }

    QJsonObject m_object;
    std::shared_ptr<bool> m_failed;
};

} // namespace tl::cloud
