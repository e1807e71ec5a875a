// The files that hold a shop's data (the database, the settings with its password hash) are
// for their owner alone: new folders 0700, new files 0600. What exists is left as it is: a
// shop may share a folder on purpose.
#pragma once

#include <QString>

namespace varko::privatefiles {

// Makes the folder and every missing folder above it, each for the owner alone. False when
// it cannot be made.
bool makeFolder(const QString& path);

// Creates the file empty for the owner alone when it does not exist yet. False when it
// neither exists nor could be made.
bool createFile(const QString& fileName);

// The file for its owner alone (reading and writing).
bool restrict(const QString& fileName);

} // namespace varko::privatefiles
