// The live database of this process, "dat.db" and its side files "-wal", "-shm" and "-journal",
// is never read or written as a file: closing any descriptor of it drops the SQLite locks this
// process holds, and writing it destroys the shop's data. Every path a user picks or types (file
// dialogs, Qt's own print and export dialogs) and every path a setting names (pictures) is checked
// here before anything opens it.
#pragma once

#include <QString>

class QPrinter;
class QWidget;

namespace tl::livefile {

// Records `dbPath` as a database this process has open; the code that opens the program folder's
// "dat.db" calls it. Every path registered stays refused for the rest of the process.
void registerDatabase(const QString& dbPath);

enum class Match { None, Database, SideFile };

// How `path` relates to the database `dbPath`: the file itself or one of its side files, by name
// once symbolic links are resolved (the file need not exist), or by device and inode (a hard
// link). Nothing is opened.
Match match(const QString& path, const QString& dbPath);

// Whether `path` names a registered database or one of its side files.
bool isLive(const QString& path);

// The Chinese refusal for a path that matched; empty for Match::None.
QString refusalText(Match m);
// The refusal for `path` against every registered database; empty when it is none of them.
QString refusalFor(const QString& path);

// When `path` is live, says so in an error box and returns true.
bool refuse(QWidget* parent, const QString& path);

// A printer whose output file is live: says so and returns true; nothing may be painted on it.
bool refuseOutput(QWidget* parent, const QPrinter& printer);

}  // namespace tl::livefile
