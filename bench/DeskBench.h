// The order desk's shop and the measures of its search at the data level.
//
// deskShop(orders) is the shop the desk's measures run on: `orders` service orders (newest
// last, their entry dates rising over ten years, the newest fiftieth mostly open and spread
// over the stages, a few old ones cancelled), a tenth as many clients (each order's
// Cod_Cliente one of their names, so a CPF or telephone finds its orders) and three items
// an order; built raw at the structure of the version before the search words, then brought
// up to date by the program's own upgrade (the words filled as a shop's first start fills
// them). It is made once and kept between runs in VARKO_BENCH_CACHE (default: a "fixtures"
// folder beside the bench program), under a name that carries the generator's and the
// structure's versions; a measure that writes must work on a copy of it.
#pragma once

#include <QString>
#include <functional>

namespace varko::bench {

// The path of the desk's shop of `orders` orders, made when it is not in the cache yet.
QString deskShop(int orders);

// Prints the `RATIO order_search_...` lines that `wants` asks for:
// - order_search_key_1m: the keys of a few searches typed one after the other (a client's
//   name, a CPF and a telephone with their punctuation, two words of an equipment, a word of
//   a rare model, an order number), each OrderSearch::page of one screen (40 rows) at
//   1 000 000 orders, over the fastest raw indexed SQLite query that returns the same rows
//   (the best of a scan of the newest orders and a read through each condition's index);
// - order_search_key_1m_postgresql: the same keys on a PostgreSQL server over the same
//   queries through libpq;
// - stage_counts_1m: the counts per stage at 1 000 000 orders over the raw count through the
//   same index (what a count over every order's stage would cost is printed beside).
// `pgDir` is the folder of the bench's own PostgreSQL server.
void deskBench(const std::function<bool(const char*)>& wants, const QString& pgDir);

} // namespace varko::bench
