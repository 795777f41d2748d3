// Starting the till with the user's session: an XDG autostart entry "<name>.desktop" in
// $XDG_CONFIG_HOME/autostart (~/.config/autostart when unset), created and removed by the same
// switch. `Exec` is the till's path quoted by the freedesktop desktop-entry rules; `Path` is the
// program folder, so the till finds "cash.ini" and "dat.db". The entry is written atomically.
#pragma once

#include <QString>

namespace tl::platform {

// The autostart folder of this user.
QString autostartFolder();
// The entry's file for `name` ("cash register" gives "cash-register.desktop").
QString autostartEntryPath(const QString& name);

// `program` quoted for an Exec line: inside double quotes, with '"', '`', '$' and '\\' escaped
// by a backslash, and then every backslash doubled as the entry's string escapes require.
QString quoteExecArgument(const QString& program);

// Writes (replacing) the entry; false when it could not be written.
bool SetAutoRun(const QString& name, const QString& program);
// Removes the entry; true when there is none afterwards.
bool RemoveAutoRun(const QString& name);
// True when the entry exists.
bool HasAutoRun(const QString& name);

}  // namespace tl::platform
