#include "data/OtherTables.h"

#include "data/Connection.h"

namespace varko {

bool hasAnyTable(Connection& c)
{
    auto q = c.select(c.engine() == Engine::SQLite
                          ? "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                            "name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
                          : "SELECT count(*) FROM information_schema.tables WHERE "
                            "table_schema = current_schema()");
    return q.next() && q.value(0).toLongLong() > 0;
}

bool isOtherProgramsDatabase(Connection& c)
{
    return !c.hasAnyVarkoTable() && hasAnyTable(c);
}

} // namespace varko
