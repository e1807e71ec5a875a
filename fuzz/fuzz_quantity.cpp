// Quantities as typed: nothing crashes, a quantity read is finite and reads back the same
// from its own display.
#include "FuzzInput.h"
#include "data/Formats.h"

#include <cmath>

using namespace varko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = fuzz::text(data, size);
    if (const std::optional<double> v = parseDouble(input)) {
        if (!std::isfinite(*v))
            fuzz::broken("a quantity read is finite", input);
        const std::optional<double> again = parseDouble(formatDouble(*v));
        if (!again || *again != *v)
            fuzz::broken("a quantity reads back", input);
    }
    return 0;
}
