// PIX on the payment receipt: the summary band "QRBandPix" with the static QR code of the
// order's total, the shop's key and receiver, and its "copia e cola" text. Printed only on
// the payment receipt of an order with something to pay, and only while the shop has a PIX
// key with its receiver's name and city; otherwise the receipt prints as without it.
#pragma once

#include <QString>
#include <optional>

#include "data/Money.h"

namespace varko {

class TQRAbertOS;
struct ReportModel;

// Adds the band after the summaries the model has, laid out for `printableWidth` mm.
void addPixBands(TQRAbertOS& receipt, ReportModel& model, double printableWidth);

// What the PIX of the receipt being printed carries; nothing when the band is left out.
struct ReceiptPix
{
    QString key;
    QString name;
    QString city;
    Money amount;
    QString transactionId;
    QString payload; // the "copia e cola" text, which the QR code holds
};
std::optional<ReceiptPix> receiptPix(TQRAbertOS& receipt);

} // namespace varko
