// What the two listings share: their page, their title band with the business logo and
// lines, and the frame of their table.
#pragma once

#include "print/BusinessInfo.h"
#include "print/ReportModel.h"

namespace varko::listing {

// 210 × 139.96 mm, custom paper, 10 mm margins.
void setPage(ReportModel& model);
// The title band, 30.4 mm high with a line along its bottom edge: logo, business name and
// the address, district and city, telephone and e-mail lines.
Band& addTitle(ReportModel& model, const BusinessInfo& business);
// The column header (19.05 mm, lines left, right and bottom) headed by `heading`.
Band& addColumnHeader(ReportModel& model, const QString& heading);
// The detail band (6.35 mm, lines left and right).
Band& addDetail(ReportModel& model);
// The summary (2.1 mm, a line along its top edge that closes the table's box).
Band& addSummary(ReportModel& model);
// Reads the logo file again into the title band's image box.
void reloadLogo(ReportModel& model, const BusinessInfo& business);

} // namespace varko::listing
