// The embedded database as a file: whether another copy of the program has it open, and
// moving it to a new place without losing what other copies wrote.
#pragma once

#include <QString>

struct sqlite3;

namespace varko::sqlitefile {

// Opens the file for this connection alone: from here until it is closed, no other
// connection can read or write it. Null when another connection has the file open (`busy`
// is then true) or when it cannot be opened at all.
sqlite3* openAlone(const QString& path, bool* busy);

// Whether another connection, in this process or another, has the SQLite file open (every
// copy of the program holds a shared lock on it from its first read until it ends).
bool inUse(const QString& path);

// The file at `oldPath` moved to `newPath`, with what its write-ahead log still held, when
// `newPath` does not exist and no other copy has the old file open. Returns the path to use
// for this run: `newPath`, or `oldPath` when the old file could not be moved now (it is
// in use, or the move failed), so that a shop always finds its own data.
QString adoptMoved(const QString& oldPath, const QString& newPath);

} // namespace varko::sqlitefile
