/*
 * Tells another program's database from an empty one, which has neither tables nor views.
 */
#include "data/OtherTables.h"

#include "data/Connection.h"

namespace varko {

bool hasAnyTable(Connection& c)
{
    return !c.tableNames().isEmpty() || !c.viewNames().isEmpty();
}

bool isOtherProgramsDatabase(Connection& c)
{
    return !c.hasAnyVarkoTable() && hasAnyTable(c);
}

} // namespace varko
