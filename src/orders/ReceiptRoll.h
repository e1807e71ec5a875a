// The receipt on an 80 mm roll (a counter's thermal printer): the sheet's texts in one column
// 72 mm wide, with what a counter receipt shows besides (each item's quantity and subtotal;
// at payment the travel charge, the amount received, the change and how it was paid), on a
// page as long as its content. Which paper a PC prints on is one of its settings.
#pragma once

#include "print/BusinessInfo.h"
#include "print/ReportModel.h"

namespace varko {

class TQRAbertOS;

enum class ReceiptPaper
{
    Sheet, // the receipt's own envelope sheet
    Roll80 // an 80 mm roll
};

// The paper this PC prints receipts on (Settings::ReceiptPaper).
ReceiptPaper receiptPaper();
// The setting's text for a paper, and the paper a setting's text names (the sheet for
// anything but a roll's).
QString receiptPaperSetting(ReceiptPaper paper);
ReceiptPaper receiptPaperOf(const QString& setting);

namespace roll {
constexpr double kPaperWidth = 80.0;
constexpr double kPrintableWidth = 72.0;
constexpr double kSideMargin = (kPaperWidth - kPrintableWidth) / 2;
} // namespace roll

// Lays the roll's receipt out in `model` over the receipt's own table objects. Its bands
// bear the sheet's names ("QRGroupOS", "QRBandDetalhe", "QRBandSumario"), so that a band
// added to both layouts finds its place in either.
void buildRollReceipt(TQRAbertOS& receipt, ReportModel& model, const BusinessInfo& business);

} // namespace varko
