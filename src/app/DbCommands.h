// The database commands of the command line, for a technician at a terminal: init-db (with
// the first administrator), upgrade-db and copy-db. Each returns the exit status. Also the
// upgrade of an older database, which start-up makes too.
#pragma once

#include <QString>

#include "data/Connection.h"
#include "data/SchemaUpgrade.h"

namespace varko {

// Makes the five tables. With `adminLogin`, also the first administrator, whose password is
// read from standard input; on a database that already has the tables but no user, only
// the administrator is added.
int initDbCommand(const QString& url, const QString& adminLogin);

// Brings the database of `c` up to the current version; an embedded file is first copied
// beside itself ("loja-versao-1-AAAA-MM-DD-hhmmss.db" for "loja.db"), inside the
// upgrade's lock. Throws DatabaseError, and then the database is as it was.
schema::Upgrade upgradeDatabase(Connection& c);

// upgrade-db: the same from a terminal, telling what was done.
int upgradeDbCommand(const QString& url);

// set-restricted-password: the shop's restricted area password, read from standard input
// (asked twice at a terminal), stored as its hash in the database.
int setRestrictedPasswordCommand(const QString& url);

// Copies every row from one database to another, showing its progress on the terminal.
int copyDbCommand(const QString& fromUrl, const QString& toUrl, bool replaceInvalidText = false);

// One line of standard input; typed without echo, and asked twice, at a terminal. Empty when
// nothing was given or the two typings differ (`error` then says why).
QString readSecret(const QString& prompt, QString* error);

} // namespace varko
