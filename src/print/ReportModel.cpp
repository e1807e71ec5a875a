// The banded-report model: font resolution, look-ups by name and the element builders.
#include "print/ReportModel.h"

#include <QFontDatabase>
#include <QHash>

namespace varko {

// Settles each spelling of a family once and answers from the cache afterwards, since the font
// database is asked only on a miss. The key is the name as given, so "Arial" and "ARIAL" get
// separate entries, and a font installed later does not change an answer already cached.
QString resolvedFamily(const QString& family)
{
    static QHash<QString, QString> cache;
    auto it = cache.constFind(family);
    if (it != cache.constEnd())
        return *it;
    QString use = family;
    // Only Arial is ever replaced, and only where it is not installed; any other missing family
    // goes through unchanged.
    if (family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0 &&
        !QFontDatabase::hasFamily(family))
        use = QStringLiteral("Liberation Sans");
    cache.insert(family, use);
    return use;
}

QFont reportFont(const FontSpec& spec)
{
    QFont f(resolvedFamily(spec.family));
    f.setPointSizeF(spec.pointSize);
    f.setBold(spec.bold);
    // Without hinting, glyph advances scale with the point size instead of snapping to the pixels
    // of one device, so line breaks measured on one device hold on another.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    // NoFontMerging keeps Qt from borrowing missing glyphs from another font, whose metrics would
    // differ.
    f.setStyleStrategy(QFont::StyleStrategy(QFont::ForceOutline | QFont::NoFontMerging));
    return f;
}

// Ignores case and returns the first match, or nullptr when no name matches.
Table* ReportModel::findTable(const QString& name) const
{
    for (const ReportTable& t : tables)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return t.table;
    return nullptr;
}

// Unlike findTable, the case must match. The pointer is into the model's own bands, so it is good
// only while they stay unchanged.
const Band* ReportModel::findBand(const QString& name) const
{
    for (const Band& b : bands)
        if (b.name == name)
            return &b;
    return nullptr;
}

namespace {

// An element of a kind, named and placed, in its font.
ReportElement placed(ElementKind kind, const QString& name, double top, double left,
                     std::optional<double> pointSize, bool bold)
{
    ReportElement e;
    e.kind = kind;
    e.name = name;
    e.top = top;
    e.left = left;
    e.pointSize = pointSize;
    e.bold = bold;
    return e;
}

} // namespace

ReportElement label(double top, double left, const QString& text, std::optional<double> pointSize,
                    bool bold)
{
    ReportElement e = placed(ElementKind::Label, text, top, left, pointSize, bold);
    e.text = text;
    return e;
}

ReportElement dataText(double top, double left, const QString& table, const QString& column,
                       std::optional<double> pointSize, bool bold)
{
    ReportElement e =
        placed(ElementKind::DataText, table + '.' + column, top, left, pointSize, bold);
    e.table = table;
    e.column = column;
    return e;
}

ReportElement richText(double top, double left, double width, double height, const QString& table,
                       const QString& column, std::optional<double> pointSize)
{
    ReportElement e = dataText(top, left, table, column, pointSize);
    // dataText has already set the name, table and column; only the kind and the fixed box differ.
    e.kind = ElementKind::RichText;
    e.autoSize = false;
    e.width = width;
    e.height = height;
    return e;
}

ReportElement expression(double top, double left, const QString& expr,
                         std::optional<double> pointSize, bool bold)
{
    ReportElement e = placed(ElementKind::Expression, expr, top, left, pointSize, bold);
    e.expression = expr;
    return e;
}

ReportElement computed(double top, double left, std::function<QString()> text,
                       std::optional<double> pointSize, bool bold)
{
    ReportElement e =
        placed(ElementKind::Expression, QStringLiteral("computed"), top, left, pointSize, bold);
    // The expression text stays unset here; the callable supplies the text. Whatever it captures
    // by reference must outlive the element.
    e.compute = std::move(text);
    return e;
}

ReportElement image(double top, double left, double width, double height, const QImage& picture)
{
    ReportElement e = placed(ElementKind::Image, QStringLiteral("image"), top, left, {}, false);
    e.autoSize = false;
    e.width = width;
    e.height = height;
    e.image = picture;
    return e;
}

ReportElement computedImage(double top, double left, double width, double height,
                            std::function<QImage()> picture)
{
    // Starts from a null picture with the box already fixed, so the size never depends on what the
    // callable returns.
    ReportElement e = image(top, left, width, height, QImage());
    e.picture = std::move(picture);
    return e;
}

ReportElement boxed(ReportElement e, double width, double height, bool centred)
{
    e.autoSize = false;
    e.width = width;
    e.height = height;
    e.centred = centred;
    return e;
}

ReportElement rightAligned(ReportElement e, double width)
{
    // Boxing again replaces any earlier height and centring with boxed's defaults.
    e = boxed(std::move(e), width);
    e.rightAligned = true;
    return e;
}

ReportElement growing(ReportElement e, double width)
{
    // Must be tested before autoSize is cleared below. An auto-sized label grown to 60 starts at
    // height 0, while one boxed at 40 by 10 becomes 60 wide and keeps its 10.
    if (e.autoSize)
        e.height = 0;
    e.autoSize = false;
    e.width = width;
    e.grows = true;
    return e;
}

} // namespace varko
