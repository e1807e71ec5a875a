// The receipt's bands of the intake: on the opening receipt the equipment as taken in, after
// the order block, when the order has an intake; on the payment receipt the technician's
// report, after the summary, when there is one. An order without them prints as before.
#pragma once

namespace varko {

class TQRAbertOS;
struct ReportModel;

void addIntakeBands(TQRAbertOS& receipt, ReportModel& model, double printableWidth);

} // namespace varko
