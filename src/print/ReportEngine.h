// The report engine: walks the primary table of a model and places its bands on pages,
// breaking a page before any band that does not fit, into a produced report.
#pragma once

#include "print/ProducedReport.h"
#include "print/ReportModel.h"

#include <functional>
#include <memory>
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

// Takes each page as soon as it is finished.
using PageSink = std::function<void(const ProducedPage&)>;

// A production that goes on a slice at a time, so that a window can show the first pages
// while the rest are made, or a file take each page as it is finished. Between slices events
// may run; the rows are re-read from the start should anything re-read the primary table
// meanwhile. Its pages are exactly those of ReportEngine::produce.
class ReportRun
{
public:
    // With a sink, every finished page goes there and only the page being filled is held.
    explicit ReportRun(const ReportModel& model, PageSink sink = {});
    ~ReportRun();
    ReportRun(const ReportRun&) = delete;
    ReportRun& operator=(const ReportRun&) = delete;

    // Goes on until `maxRows` more rows are placed, a page is finished or the report is done.
    void advance(int maxRows);
    // Goes on for about `milliseconds` (at least one step), or until the report is done.
    void advanceFor(int milliseconds);
    bool finished() const;
    // Finished without a report: the rows kept being re-read under it.
    bool failed() const;
    int rowsDone() const;
    // The rows the report prints in all, counted when first asked.
    int rowCount() const;
    // Pages that will not change any more; once finished, every page.
    int pagesDone() const;
    // Without a sink: the pages so far, the last one still being filled until finished.
    const ProducedReport& report() const;
    ProducedReport takeReport();

private:
    struct State;
    std::unique_ptr<State> d;
};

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
    static double lineSpacing(const FontSpec& font); // mm from one line's top to the next's
    // The lines a fixed box `width` mm wide breaks a one-paragraph `text` into.
    static QStringList wrappedLines(const FontSpec& font, const QString& text, double width);
    // The size a one-line box that shrinks its text prints `text` in: the largest, in tenths
    // of a point and at most the font's own, at which it fits `width`.
    static double fittingSize(const FontSpec& font, const QString& text, double width);
};

} // namespace varko
