// The automatic backup when the program ends normally: once a day per database (the day
// recorded in the database, so that one PC a day makes it), into the backups folder,
// keeping the newest copies of that database the settings ask for.
#pragma once

namespace varko {

class Connection;

// Backs up the database of `conn`: the embedded file copied, a server's through pg_dump.
// Progress shows when it takes more than a moment; a failure is a warning and never keeps
// the program from ending.
void backupAtExit(Connection& conn);

} // namespace varko
