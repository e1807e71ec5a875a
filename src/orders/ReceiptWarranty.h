// The warranty lines of the payment receipt: "Garantia até dd/mm/aaaa" under the name of each
// item whose warranty has a date, inside the item's own line. The opening receipt, and an item
// without a warranty date, print as they always did.
#pragma once

namespace varko {

class TQRAbertOS;
struct ReportModel;

// Adds the warranty line to the detail band of `model`, a model of `receipt` (its items are
// receipt.TbItemServico), under the element that prints the item's name.
void addWarrantyBands(TQRAbertOS& receipt, ReportModel& model, double printableWidth);

// The text printed for an item whose warranty ends on that day ("%1" the date).
extern const char* const kWarrantyUntil;

} // namespace varko
