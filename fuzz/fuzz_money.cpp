// Money as typed and as stored: nothing crashes, and a value read back from its edit text
// and from its decimal string is the same value.
#include "FuzzInput.h"
#include "data/DatabaseError.h"
#include "data/Money.h"

using namespace varko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = fuzz::text(data, size);
    if (const std::optional<Money> m = Money::tryParse(input)) {
        if (Money::parse(m->toEditText()) != *m)
            fuzz::broken("edit text reads back", input);
        if (Money::fromDecimalString(m->toDecimalString()) != *m)
            fuzz::broken("decimal string reads back", input);
        (void)m->toString();
    }
    try {
        (void)Money::fromDecimalString(input);
    } catch (const DatabaseError&) {
    }
    return 0;
}
