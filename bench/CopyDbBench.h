// copy_db_100k: a shop of 100 000 clients, 100 000 orders and 300 000 items carried from its
// SQLite file to a PostgreSQL server, against reading the same rows straight from SQLite and
// sending them with COPY.
#pragma once

#include <QString>

namespace varko::bench {

// Prints `RATIO copy_db_100k ...`; a private PostgreSQL server is started in `pgDir`.
void copyDb100k(const QString& dir, const QString& pgDir);

// Prints `RATIO copy_db_back_100k ...`: the copy from PostgreSQL back into a new SQLite file.
void copyDbBack100k(const QString& dir, const QString& pgDir);

} // namespace varko::bench
