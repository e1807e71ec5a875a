// Old shops' databases for the tests of the structure's versions: the five tables as the
// program made them before the structure had a version, rows with values that test carrying
// them, and what a test compares before and after (every row, the tables and indexes).
#pragma once

#include "data/Connection.h"

#include <QList>
#include <QStringList>

namespace varko::test {

// Makes, in one transaction, the five tables of version 1 as the program made them then
// (tests/support/first-version): no version table.
void makeFirstVersion(Connection& c);
// Makes, with no rows, a database of `version` as the program of that version made it: the
// five tables of version 1, each later version's statements up to `version`, and the version
// recorded.
void makeVersion(Connection& c, int version);
// Records `version` as the database's own, making the version table when it is missing.
void stampVersion(Connection& c, int version);
// A few rows in each of the five tables, written with bound values on either engine: accents,
// tabs and line breaks, empty texts beside nulls, money with four decimals and negative,
// dates, fractions, both booleans.
void seedShop(Connection& c);
// Every row of each of the five tables as text, in the order of their numbers.
QList<QStringList> dumpAll(Connection& c);
// Every row of each table that later versions added and the database has, as text, in the
// order of their keys.
QList<QStringList> dumpAdded(Connection& c);
// The tables and indexes of the database ("index NAME", "table NAME"), sorted.
QStringList structure(Connection& c);

} // namespace varko::test
