// Dates and times as typed: nothing crashes, and a date read is a valid one that reads back
// the same from its own display.
#include "FuzzInput.h"
#include "data/Formats.h"

using namespace varko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = fuzz::text(data, size);
    const QDate today(2026, 12, 22);
    (void)parseDateTimeText(input, today, TwoDigitYears::Window);
    (void)parseDateTimeText(input, today, TwoDigitYears::NotAfterToday, QDate(1950, 5, 1));
    (void)isBlankDateText(input);
    if (const std::optional<QDateTime> t = parseDateTime(input, today)) {
        if (!t->isValid())
            fuzz::broken("a date read is valid", input);
        (void)dateTimeDisplay(*t);
    }
    if (const std::optional<QDate> d = parseShortDate(input, today)) {
        if (!d->isValid())
            fuzz::broken("a short date read is valid", input);
        const std::optional<QDate> again = parseShortDate(shortDate(*d), today);
        if (d->year() >= 1000 && d->year() <= 9999 && again != d)
            fuzz::broken("a short date reads back", input);
    }
    return 0;
}
