// What the bench's measures share: the printed line, timing, the stage switch, the private
// PostgreSQL server and a raw baseline's date decoding.
#pragma once

#include <QString>
#include <functional>

namespace varko {
class Table;
}

namespace varko::bench {

// Prints `RATIO <name> <value> <goal>` at once.
void report(const char* name, double value, double goal);
// VARKO_BENCH_STAGES=1: the measures print the times behind their ratios.
bool stages();
double seconds(const std::function<void()>& fn);

// scripts/pg-test-server start|stop on a folder of the bench's own.
bool pgServer(const char* verb, const QString& pgDir);
// One database's address on that server.
QString databaseUrl(const QString& server, const QString& name);

// A stored date "yyyy-MM-ddThh:mm:ss[.zzz]" as milliseconds since the epoch, from its
// digits (days from the civil date), as a raw reader would take it: the same kind of value
// the table holds.
qint64 isoMillis(const char* s, int n);

// The n-th item of the post_items measures, appended and filled on the item table (three
// items an order, ten products); the caller posts it.
void appendItem(Table& items, int n);

} // namespace varko::bench
