// The database commands of the command line, for a technician at a terminal: init-db (with
// the first administrator) and copy-db. Each returns the exit status.
#pragma once

#include <QString>

namespace varko {

// Makes the five tables. With `adminLogin`, also the first administrator, whose password is
// read from standard input; on a database that already has the tables but no user, only
// the administrator is added.
int initDbCommand(const QString& url, const QString& adminLogin);

// Copies every row from one database to another, showing its progress on the terminal.
int copyDbCommand(const QString& fromUrl, const QString& toUrl, bool replaceInvalidText = false);

// One line of standard input; typed without echo, and asked twice, at a terminal. Empty when
// nothing was given or the two typings differ (`error` then says why).
QString readSecret(const QString& prompt, QString* error);

} // namespace varko
