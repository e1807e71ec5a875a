// Reads the rows of a table object's SELECT into its row store: the one way its rows come from
// the database, for an Open (every row answered, each in a new slot) and a Refresh (each row
// it holds read again over its own slot, by key).
#pragma once

#include <unordered_map>
#include <vector>

#include "data/TableSql.h"

namespace varko {

class Connection;
class RowStore;

// The slots of the rows a table holds, by key.
using SlotsByKey = std::unordered_map<int, int>;

// Reads what `select` answers into `store`, whose columns are `sql`'s read columns. Without
// `held` every row is added in a new slot; with it, a row whose key it holds is read over that
// slot and any other row is left out. Answers the slots read, in the order the rows came.
std::vector<int> readRows(Connection& conn, const TableSql& sql, const Statement& select,
                          RowStore& store, const SlotsByKey* held = nullptr);

// Reads what `select` answers into `store`: a row whose key `held` holds over that slot, any
// other row into a new slot (then added to `held`). Answers the slots read, in order.
std::vector<int> readOrAddRows(Connection& conn, const TableSql& sql, const Statement& select,
                               RowStore& store, SlotsByKey& held);

// Reads the rows of the `held` slots again, each over its slot: one pass over the rows `where`
// selects (none when null), then by key the held rows it did not reach. Rows added since they
// were read are left out. Answers the held slots whose rows are still there, in their order.
std::vector<int> rereadRows(Connection& conn, const TableSql& sql, RowStore& store,
                            const std::vector<int>& held,
                            const std::vector<TableSql::ColumnValue>* where);

} // namespace varko
