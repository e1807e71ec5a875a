// The banded-report model: page setup in millimetres, bands in their printing order and the
// elements placed inside them. A report object fills one in; the engine produces pages from it.
#pragma once

#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace varko {

class Table;

// The family asked for, its size in points and its weight.
struct FontSpec
{
    QString family = QStringLiteral("Arial");
    double pointSize = 10.0;
    bool bold = false;
    bool operator==(const FontSpec&) const = default;
};

// Where Arial is not installed, Liberation Sans (metric-compatible) stands in.
QString resolvedFamily(const QString& family);
// The font to measure and draw with: the resolved family, unhinted, so that its advances
// scale with the device and a text measured once lands alike on screen, paper and PDF.
QFont reportFont(const FontSpec& spec);

struct PageSetup
{
    // The paper asked of the printer; Custom means the page size below.
    QPageSize::PageSizeId paper = QPageSize::Custom;
    bool landscape = false;
    double width = 210.0;  // mm
    double length = 297.0; // mm
    double topMargin = 10.0;
    double bottomMargin = 10.0;
    double leftMargin = 10.0;
    double rightMargin = 10.0;
    // A roll of paper rather than sheets: the report is one page as long as its content
    // (top margin, bands, bottom margin), broken only past the longest page a PDF can hold.
    // The produced report has the length found and is no longer endless.
    bool endless = false;
    bool operator==(const PageSetup&) const = default;
};

enum class ElementKind
{
    Label,
    DataText,
    RichText,
    Expression,
    Image
};

struct ReportElement
{
    ElementKind kind = ElementKind::Label;
    QString name;
    double top = 0;  // mm from the band's top edge (may be negative)
    double left = 0; // mm from the band's left edge, which is the left margin
    // Sized to its text, or a fixed box: the text wraps at `width` and is cut at `height`
    // (zero height: one line of the element's font). Rich text and images are always boxes.
    bool autoSize = true;
    double width = 0;
    double height = 0;
    bool centred = false;
    // A fixed box's text set against its right edge (a column of amounts).
    bool rightAligned = false;
    // A fixed box as tall as its text wraps to, never cut: the band grows by what the text
    // needs beyond the box's height, and the elements below the box move down as much.
    bool grows = false;
    // A one-line fixed box whose text is wider than the box prints it whole in the largest
    // size (at most its own) at which it fits.
    bool shrinkToFit = false;
    std::optional<double> pointSize; // the report's default size when empty
    bool bold = false;
    QString text;       // label
    QString table;      // data text and rich text: the table object's name
    QString column;     // data text and rich text
    QString expression; // expression
    // An expression worked out by the report object itself, asked each time the element
    // prints (the current rows of its tables are the ones being printed).
    std::function<QString()> compute;
    QImage image; // image; a null image leaves the box empty
    // An image worked out by the report object itself, asked each time the element prints,
    // in place of `image`.
    std::function<QImage()> picture;
};

enum class BandKind
{
    Title,
    PageHeader,
    ColumnHeader,
    GroupHeader,
    Detail,
    Summary,
    PageFooter
};

struct Frame
{
    bool top = false;
    bool bottom = false;
    bool left = false;
    bool right = false;
};

struct Band
{
    QString name;
    BandKind kind = BandKind::Detail;
    double height = 0; // mm
    Frame frame;
    QString linkBand; // name of the band that must fit together with this one
    QString groupExpression;
    bool reprintOnNewPage = false;
    // A group header that prints before the single empty detail of a report without rows.
    bool printWhenEmpty = false;
    // Asked each time the band is due: false leaves it out, and the bands after it move up.
    // Unset: the band always prints. A report may have several summaries, printed in order.
    std::function<bool()> printWhen;
    std::vector<ReportElement> elements;

    ReportElement& add(ReportElement e)
    {
        elements.push_back(std::move(e));
        return elements.back();
    }
};

inline Band band(const QString& name, BandKind kind, double height)
{
    Band b;
    b.name = name;
    b.kind = kind;
    b.height = height;
    return b;
}

// One of the report's own table objects, found by its name by data texts and expressions.
struct ReportTable
{
    QString name;
    Table* table = nullptr;
};

// A primary table read a chunk of rows at a time, so a long report never holds all of its rows:
// `first` reads the first chunk into the table, `next` the chunk after the rows it holds
// (false when none is left) and `total` counts the rows of the whole.
struct RowChunks
{
    std::function<void()> first;
    std::function<bool()> next;
    std::function<int()> total;
};

// Rows that the report object works out itself (a query's answer) for a report without a
// primary table: `count` of them, `moveTo` makes one the row being printed.
struct RowList
{
    std::function<int()> count;
    std::function<void(int)> moveTo;
};

struct ReportModel
{
    PageSetup page;
    QString title;
    QString primaryTable;
    bool printIfEmpty = true;
    bool pageHeaderOnFirstPage = true;
    bool pageFooterOnLastPage = true;
    FontSpec defaultFont;
    std::vector<ReportTable> tables;
    std::vector<Band> bands;
    std::optional<RowChunks> chunks; // unset: the primary table holds every row
    std::optional<RowList> rowList;  // without a primary table: the rows the report gives

    Band& addBand(Band b)
    {
        bands.push_back(std::move(b));
        return bands.back();
    }
    Table* findTable(const QString& name) const;
    const Band* findBand(const QString& name) const;
};

// Element builders, so a report's layout reads like its table of positions.
ReportElement label(double top, double left, const QString& text,
                    std::optional<double> pointSize = {}, bool bold = false);
ReportElement dataText(double top, double left, const QString& table, const QString& column,
                       std::optional<double> pointSize = {}, bool bold = false);
ReportElement richText(double top, double left, double width, double height, const QString& table,
                       const QString& column, std::optional<double> pointSize = {});
ReportElement expression(double top, double left, const QString& expr,
                         std::optional<double> pointSize = {}, bool bold = false);
// A text the report object works out at printing time.
ReportElement computed(double top, double left, std::function<QString()> text,
                       std::optional<double> pointSize = {}, bool bold = false);
ReportElement image(double top, double left, double width, double height, const QImage& picture);
// A picture the report object works out at printing time.
ReportElement computedImage(double top, double left, double width, double height,
                            std::function<QImage()> picture);
// Turns a sized-to-text element into a fixed box `width` wide (and `height` high, zero for
// one line), its text centred or not.
ReportElement boxed(ReportElement e, double width, double height = 0, bool centred = false);
// A fixed box `width` wide whose text ends at its right edge.
ReportElement rightAligned(ReportElement e, double width);
// A fixed box `width` wide, as tall as its text wraps to (see ReportElement::grows).
ReportElement growing(ReportElement e, double width);

} // namespace varko
