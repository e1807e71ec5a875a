// Filter texts on every table: parsed or refused with a DatabaseError, nothing else; every
// term names a column of the table.
#include "FuzzInput.h"
#include "data/DatabaseError.h"
#include "data/Filter.h"
#include "data/Schema.h"

using namespace varko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = fuzz::text(data, size);
    for (const TableDef& t : schema::tables()) {
        try {
            for (const FilterTerm& term : parseFilter(input, t))
                if (term.column < 0 || term.column >= int(t.columns.size()))
                    fuzz::broken("a term names a column of the table", input);
        } catch (const DatabaseError&) {
        }
    }
    return 0;
}
