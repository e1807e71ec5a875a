// The automatic backup when the program ends normally: at most once a day, into the
// backups folder, keeping the newest copies the settings ask for.
#pragma once

namespace varko {

class Connection;

// Backs up the embedded database of `conn` (nothing for PostgreSQL). Progress shows when it
// takes more than a moment; a failure is a warning and never keeps the program from ending.
void backupAtExit(Connection& conn);

} // namespace varko
