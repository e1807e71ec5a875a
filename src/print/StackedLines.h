// Lines of text stacked one under another in a band (the business lines of the title
// bands), each kept readable however long its text: smaller down to a floor, then wrapped.
#pragma once

#include "print/ReportModel.h"

#include <vector>

namespace varko {

struct StackedLine
{
    // As it prints when its text fits: a label sized to its text, or a one-line fixed box.
    ReportElement label;
    double room = 0;  // mm from its left to where its text must end (a fixed box: its width)
    double floor = 0; // the smallest size, in points, it may print in
};

// Adds `lines`, top to bottom, to `band`. A line whose text fits its room is added as it is;
// one too wide prints in the largest size at which it fits, if that is not below its floor.
// One too wide even at its floor wraps at blanks, in its floor size, in a box as wide as its
// room and as tall as its lines, and the lines below it move down by the height it gained;
// the band then grows where its lowest line would come closer than 2 mm (or than it was) to
// its bottom edge. Texts that fit leave the band exactly as without this.
void addStackedLines(Band& band, const FontSpec& font, const std::vector<StackedLine>& lines);

} // namespace varko
