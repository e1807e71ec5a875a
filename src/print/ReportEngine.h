// The report engine: walks the primary table of a model and places its bands on pages,
// breaking a page before any band that does not fit, into a produced report.
#pragma once

#include "print/ProducedReport.h"
#include "print/ReportModel.h"

#include <functional>
#include <optional>

namespace varko {

struct ProduceProgress
{
    int rowsDone = 0;
    int rowCount = 0;
    int pages = 0;
};

// Called as the engine goes; returning false cancels the production.
using ProgressFn = std::function<bool(const ProduceProgress&)>;

class ReportEngine
{
public:
    // Produces the report from the current contents of its tables; moves the primary
    // table's current row. nullopt when `progress` cancelled it. A report whose primary
    // table has no rows and whose print-if-empty is off gives no pages. Database errors
    // (DatabaseError) pass through.
    static std::optional<ProducedReport> produce(const ReportModel& model,
                                                 const ProgressFn& progress = {});

    // The engine's measure of texts, the same one every produced page is laid out with.
    static double textWidth(const FontSpec& font, const QString& text); // mm
    static double ascent(const FontSpec& font);                         // mm
    static double lineHeight(const FontSpec& font);                     // mm, ascent + descent
};

} // namespace varko
