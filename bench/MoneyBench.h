// The money of the day and of the year at 1 000 000 orders (the desk's shop, deskShop):
// - cash_day_1m: the day's cash as the "Caixa do dia" form reads and shows it (its orders,
//   the totals per means, the closing) over the raw indexed sqlite3 query of the same rows;
//   the form's whole refresh (grid filled) and the printed day are printed beside;
// - revenue_year_1m: a year grouped by month and means as "Receitas do período" reads it over
//   the raw grouped sqlite3 query of the same rows.
#pragma once

#include <functional>

namespace varko::bench {

void moneyBench(const std::function<bool(const char*)>& wants);

} // namespace varko::bench
