// Settings that the data module's start could not write back into `setting` (a trigger or a
// read-only file refused them): one line each, naming the column and why. The start goes on with
// the values in memory; the program shows the lines.
#pragma once

#include <QStringList>

namespace tl::store {

// The lines of the last DataModuleCreate (empty when every write went through).
QStringList settingWriteNotices();

}  // namespace tl::store
