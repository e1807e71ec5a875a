// The order desk as an attendant waits on it: the window opened (F9) up to its first screen
// painted, and one key typed into its search up to its new rows in the grid.
#pragma once

#include <QString>
#include <functional>

namespace varko::bench {

// Prints the `RATIO desk_...` lines that `wants` asks for:
// - desk_open_growth: the desk opened at 1 000 000 orders over at 10 000;
// - desk_search_key_1m: one letter typed into the desk's search box at 1 000 000 orders
//   (a piece of a client's name becoming one letter longer), up to the grid holding the new
//   first screen, over the fastest raw indexed SQLite query that returns the same rows,
//   decoded (the painting that follows, the same at any size, is printed beside).
// `shop(orders)` gives the path of a shop of that many orders (the search's fixture).
void deskWindowBench(const std::function<bool(const char*)>& wants,
                     const std::function<QString(int orders)>& shop);

} // namespace varko::bench
