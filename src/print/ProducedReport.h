// A produced report: the pages the engine made, as plain data in millimetres from the
// paper's top-left corner. The drawing routine, the preview and the report file read it.
#pragma once

#include "print/ReportModel.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <vector>

namespace varko {

// One line of text. `box` is the line's box (left, top, advance width, line height);
// the glyphs sit on `baseline` (mm from the paper's top), starting at box.left().
struct PageText
{
    QRectF box;
    double baseline = 0;
    QString text;
    FontSpec font;   // family as resolved when the text was measured
    QString element; // the element it came from, for tests and diagnostics
    // Where a text that reached the next element or the edge of the printable area is cut,
    // in mm from the paper's left: nothing of it is drawn right of that. Zero: not cut.
    double cutAt = 0;
    double visibleRight() const { return cutAt > 0 ? qMin(cutAt, box.right()) : box.right(); }
    bool operator==(const PageText&) const = default;
};

struct PageLine
{
    QPointF from;
    QPointF to;
    double width = 0.2; // mm
    bool operator==(const PageLine&) const = default;
};

struct PageImage
{
    QRectF box; // the picture is stretched to fill it
    QImage image;
    QString element;
    bool operator==(const PageImage&) const = default;
};

struct ProducedPage
{
    std::vector<PageText> texts;
    std::vector<PageLine> lines;
    std::vector<PageImage> images;
    bool operator==(const ProducedPage&) const = default;
};

struct ProducedReport
{
    QString title;
    PageSetup page;
    std::vector<ProducedPage> pages;

    int pageCount() const { return int(pages.size()); }
    bool operator==(const ProducedReport&) const = default;
};

} // namespace varko
