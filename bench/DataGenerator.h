// Seeded generator of realistic shop data (Brazilian names, addresses, services), written
// straight into a database file so the benchmarks measure reading, not filling.
#pragma once

#include <QString>
#include <cstdint>

namespace varko::bench {

// Creates the schema in a new SQLite file and adds `clients` clients and `services` service
// types. The same seed gives the same rows.
void makeShopDatabase(const QString& path, int clients, int services, uint32_t seed);
// Adds `orders` service orders to a file made by makeShopDatabase, one in `openEvery` still
// open, with three items each. The same seed gives the same rows.
void addOrders(const QString& path, int orders, uint32_t seed, int openEvery = 10);
// The sum of the stored bytes of every client row (texts in UTF-8, 8 bytes a number or date).
qint64 clientDataBytes(const QString& path);

} // namespace varko::bench
