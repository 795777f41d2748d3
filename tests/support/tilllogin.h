// Answers the till's login window during startTill as the cashier would: the first listed user
// is kept, the password is typed and Enter pressed.
#pragma once

#include <QString>

namespace tl::test {

// Arms a one-shot answer for the next login window; call right before startTill. When no login
// window comes up (the start-up ended earlier) the answer lapses after ten seconds.
void loginOnStart(const QString& password);
// The same for the user `user`, picked from the login window's list first.
void loginOnStart(const QString& password, const QString& user);

}  // namespace tl::test
