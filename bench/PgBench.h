// pg_open_100k and pg_post_items: reading a table and posting rows on a PostgreSQL server,
// each against libpq doing the same work by itself, on a private server started for the run.
#pragma once

#include <QString>

namespace varko::bench {

// Prints `RATIO pg_open_100k ...` and/or `RATIO pg_post_items ...`; a private PostgreSQL
// server is started in `pgDir` and removed afterwards. Without a server: a line saying so.
void pgBench(const QString& dir, const QString& pgDir, bool open, bool post);

} // namespace varko::bench
