// The listings' shared page and bands.
#include "reports/ListingLayout.h"

#include "print/Jpeg.h"
#include "print/StackedLines.h"

namespace varko::listing {

namespace {
// Builds the page and the bands that printed listings have in common: a report calls these
// functions on its ReportModel and adds its own elements to the bands they return. The logo box
// starts with an empty image and is found again by this name, so a logo appears only once
// reloadLogo has filled it.
const QString kLogo = QStringLiteral("QRImageLogo");
}

void setPage(ReportModel& m)
{
    m.page.paper = QPageSize::Custom;
    m.page.landscape = false;
    m.page.width = 210;
    m.page.length = 139.96;
    m.page.topMargin = m.page.bottomMargin = m.page.leftMargin = m.page.rightMargin = 10;
    // A listing without rows still prints, so the texts of a report must cope with having no row
    // to read.
    m.printIfEmpty = true;
    m.pageHeaderOnFirstPage = true;
    m.pageFooterOnLastPage = true;
}

Band& addTitle(ReportModel& m, const BusinessInfo& business)
{
    Band& b = m.addBand(band("QRBandTitulo", BandKind::Title, 30.4));
    b.frame.bottom = true;
    ReportElement logo = image(0, 0, 65.9, 27.8, QImage());
    logo.name = kLogo;
    b.add(logo);
    // Lines too long for the room right of the logo print smaller, down to the size of the
    // address lines, and then go on over more lines, on whole words; the lines below move down.
    const double left = 72.0;
    // With the page of setPage this is 210 - 10 - 10 - 72 = 118 mm, so the page has to be set
    // before the title is added.
    const double room = m.page.width - m.page.leftMargin - m.page.rightMargin - left;
    // The business name starts at 10 and can shrink to 9; the other lines already start at 9 and
    // can only wrap.
    const double floor = 9;
    addStackedLines(b, m.defaultFont,
                    {{label(2.1, left, business.name, 10, true), room, floor},
                     {label(8.7, left, business.addressLine, 9), room, floor},
                     {label(13.0, left, business.districtCityLine, 9), room, floor},
                     {label(17.2, left, business.phoneLine, 9), room, floor},
                     {label(21.4, left, business.emailLine, 9), room, floor}});
    return b;
}

Band& addColumnHeader(ReportModel& m, const QString& heading)
{
    Band& b = m.addBand(band("QRBandCabecalho", BandKind::ColumnHeader, 19.05));
    b.frame.left = b.frame.right = b.frame.bottom = true;
    b.add(label(1.9, 1.6, heading, 14, true));
    return b;
}

Band& addDetail(ReportModel& m)
{
    Band& b = m.addBand(band("QRBandDetalhe", BandKind::Detail, 6.35));
    b.frame.left = b.frame.right = true;
    return b;
}

Band& addSummary(ReportModel& m)
{
    Band& b = m.addBand(band("QRBandSumario", BandKind::Summary, 2.1));
    b.frame.top = true;
    return b;
}

void reloadLogo(ReportModel& m, const BusinessInfo& business)
{
    // Kind and name must both match, so other images that a report adds keep their picture.
    for (Band& b : m.bands)
        for (ReportElement& e : b.elements)
            if (e.kind == ElementKind::Image && e.name == kLogo)
                e.image = loadLogo(business.logoFile);
}

} // namespace varko::listing
