// Filter texts of the table objects ("Confirma=False", "Cod_Ordem=12 and Confirma=False",
// "Cod_Cliente='D''Avila'"), parsed into comparisons whose values are bound as
// parameters: no part of a filter text is ever spliced into SQL.
#pragma once

#include "data/Schema.h"

#include <QString>
#include <QVariant>
#include <vector>

namespace varko {

struct FilterTerm
{
    int column = -1; // index into the table's columns
    QVariant value;  // typed for the column (see Table's value representation)
};

// Parses a filter for one table. Comparisons are `column = value` joined by `and`; a value
// is a number, True, False or a text in single quotes with inner quotes doubled. An empty
// text gives no terms. Throws DatabaseError naming what is wrong.
std::vector<FilterTerm> parseFilter(const QString& text, const TableDef& table);

// Quotes a typed text for a filter: single quotes around it, inner quotes doubled.
QString quoteFilterText(const QString& text);

} // namespace varko
