// Whether a database belongs to another program: it holds tables, and none of them is one
// of the five. Such a database is never added to (init-db, copy-db).
#pragma once

namespace varko {

class Connection;

// Whether the database holds any table or view at all (SQLite's own tables aside; on
// PostgreSQL, in the connection's current schema).
bool hasAnyTable(Connection& c);

// A database with tables of its own and none of the five.
bool isOtherProgramsDatabase(Connection& c);

} // namespace varko
