#pragma once

// Fire-and-forget cloud announcements: a finished body posted to an API path on a detached thread
// whose reply nobody reads. Used where a local change (a member card stored, say) is only told to
// the cloud; a failed post changes nothing and is not retried.

#include "common/jsonbody.h"

#include <QString>
#include <functional>

namespace tl::cloud {

// Posts `body` to `path` on a thread of its own when the cloud is usable (`isOnline` and a
// non-empty `shopId`); returns whether a post was started. The thread owns a copy of the text.
bool PostDetached(bool isOnline, const QString& shopId, const QString& path, const JsonBody& body);

// The same for a post that needs no shop (the caller tested that the cloud is usable).
bool PostDetached(const QString& path, const JsonBody& body);
// Runs `work` (cloud posts whose replies nobody reads, in its own order) on a thread of its own,
// counted with the detached posts. False when no thread could be started. `work` touches no
// widget and no connection of the caller.
bool RunDetached(std::function<void()> work);

// Number of detached posts still running.
int PostsInFlight();

// Waits until no detached post is running or `timeoutMs` passed; true when none runs. For tests
// and for a clean program end.
bool WaitForPosts(int timeoutMs);

} // namespace tl::cloud
