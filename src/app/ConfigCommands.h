// varko --show-config: every setting in force and where it came from, for a technician at a
// terminal.
#pragma once

#include <QString>

namespace varko {

// The text --show-config prints for the loaded settings: the files read, each setting with
// its origin, secrets masked, and the database this run would use.
QString configReport();

// Prints configReport() on standard output; returns the exit status.
int showConfigCommand();

} // namespace varko
