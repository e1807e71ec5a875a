// Today's date and the current time for the whole program. Tests fix it, so nothing
// depends on the day they run.
#pragma once

#include <QDate>
#include <QDateTime>
#include <optional>

namespace varko {

class Clock
{
public:
    // The shop's wall-clock time, as the forms show and store it.
    static QDateTime now();
    static QDate today() { return now().date(); }
    // Fixes the clock at `at` (it then stands still) or, with nullopt, lets it run again.
    static void fix(std::optional<QDateTime> at);

private:
    static std::optional<QDateTime>& fixed();
};

} // namespace varko
