/*
 * Serves the current time, or the fixed one while it is set.
 */
#include "data/Clock.h"

namespace varko {

std::optional<QDateTime>& Clock::fixed()
{
    static std::optional<QDateTime> value;
    return value;
}

QDateTime Clock::now()
{
    if (fixed())
        return *fixed();
    const QDateTime local = QDateTime::currentDateTime();
    // Relabelled, not converted: 14:30 local stays 14:30.
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

void Clock::fix(std::optional<QDateTime> at)
{
    fixed() = at;
}

} // namespace varko
