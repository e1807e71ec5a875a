// The program's log: the lines its parts write through Qt's logging (a database error with
// the engine's own text, a backup's steps) go to a file of the user's, never to the terminal
// unless asked for (--verbose, or Qt's QT_FORCE_STDERR_LOGGING=1). What a person must read is
// told apart, in Portuguese, by the commands and the windows themselves.
#pragma once

#include <QString>

namespace varko::log {

// $XDG_STATE_HOME/varko/varko.log (~/.local/state/varko/varko.log).
QString fileName();

// From here on every log line goes to fileName() (its folder and the file its owner's
// alone; the file begun again, the old one kept as varko.log.1, past 1 MiB), and also to
// standard error when `toTerminal`.
void install(bool toTerminal);

} // namespace varko::log
