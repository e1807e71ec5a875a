/*
 * Places stacked lines of text in a band, shrinking or wrapping those too wide for their room. One
 * pass carries a running shift, so the height a wrapped line gains pushes down the lines after it.
 * The band's height is settled once, after the loop.
 */
#include "print/StackedLines.h"

#include "print/ReportEngine.h"

#include <algorithm>

namespace varko {

namespace {

constexpr double kEpsilon = 1e-6;
constexpr double kKeepBelow = 2.0; // mm between the lowest line and the band's bottom edge

} // namespace

void addStackedLines(Band& band, const FontSpec& font, const std::vector<StackedLine>& lines)
{
    double shift = 0;
    double lowest = 0;    // where the lowest line ends, as placed
    double wasLowest = 0; // the same, had no line moved
    for (const StackedLine& line : lines) {
        ReportElement e = line.label;
        FontSpec own = font;
        if (e.pointSize)
            own.pointSize = *e.pointSize;
        own.bold = e.bold;
        const double ownHeight = ReportEngine::lineHeight(own);
        wasLowest = std::max(wasLowest, e.top + ownHeight);
        e.top += shift;
        double height = ownHeight;
        const bool fits = ReportEngine::textWidth(own, e.text) <= line.room + kEpsilon;
        if (!fits) {
            // Shrinking is tried first; wrapping is left for text that would need a size below the
            // floor.
            if (ReportEngine::fittingSize(own, e.text, line.room) >= line.floor - kEpsilon) {
                // One line, in the largest size that fits.
                e.autoSize = false;
                e.width = line.room;
                e.height = 0;
                e.shrinkToFit = true;
            } else {
                FontSpec small = own;
                small.pointSize = line.floor;
                const int n = int(ReportEngine::wrappedLines(small, e.text, line.room).size());
                // The last line counts its full height, the others their spacing: 3 lines at
                // spacing 4 and height 5 take 2 * 4 + 5 = 13.
                height =
                    (n - 1) * ReportEngine::lineSpacing(small) + ReportEngine::lineHeight(small);
                e.autoSize = false;
                e.width = line.room;
                e.height = height;
                e.shrinkToFit = false;
                e.pointSize = line.floor;
            }
        }
        lowest = std::max(lowest, e.top + height);
        // A wrapped box lower than the original line must not pull the next ones up.
        shift += std::max(0.0, height - ownHeight);
        band.add(e);
    }
    if (shift > kEpsilon) {
        // With height 20 and wasLowest 19, keep is 1; if lowest becomes 23, the band grows to 24.
        const double keep = std::clamp(band.height - wasLowest, 0.0, kKeepBelow);
        band.height = std::max(band.height, lowest + keep);
    }
}

} // namespace varko
