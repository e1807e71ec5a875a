// The payment receipt's PIX band: what it reads from the shop's settings and the order, and
// where its QR code and texts sit.
#include "orders/ReceiptPix.h"

#include <memory>

#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/Field.h"
#include "data/Pix.h"
#include "data/ShopSettings.h"
#include "data/Table.h"
#include "orders/UntOS.h"
#include "orders/UntQrepAbertOS.h"
#include "print/QrCode.h"
#include "print/ReportEngine.h"
#include "print/ReportModel.h"

namespace varko {

namespace {

constexpr double kQrSide = 32.0; // mm: about 0,7 mm a module, read by any phone
constexpr double kTextSize = 6.0;

// The text cut into lines no wider than `width`: the "copia e cola" has no blanks to wrap
// at, and a blank of the receiver's name never ends a line (where it would not show).
QString linesOf(const QString& text, const FontSpec& font, double width)
{
    QStringList lines;
    QString line;
    for (const QChar c : text) {
        if (!line.isEmpty() && ReportEngine::textWidth(font, line + c) > width) {
            QString next;
            while (line.endsWith(QChar(' '))) {
                line.chop(1);
                next.prepend(QChar(' '));
            }
            lines << line;
            line = next;
        }
        line += c;
    }
    if (!line.isEmpty())
        lines << line;
    return lines.join(QChar('\n'));
}

} // namespace

std::optional<ReceiptPix> receiptPix(TQRAbertOS& receipt)
{
    if (receipt.kind() != ReceiptKind::Payment || !receipt.TbQrepAberOS->active() ||
        receipt.TbQrepAberOS->isEmpty())
        return std::nullopt;
    ReceiptPix pix;
    pix.amount = receipt.TbQrepAberOS->fieldByName("Valor_Nota_1").asMoney();
    // Nothing to pay, or more than the BR Code's 13 characters of amount can say.
    if (pix.amount <= Money() || pix::amountText(pix.amount).size() > 13)
        return std::nullopt;
    Connection& c = receipt.connection();
    try {
        // One statement: the key, name and city another PC stores at the same time are read
        // all of its settings or all of the ones before, never some of each.
        Rows r = c.select(QStringLiteral("SELECT \"Chave\", \"Valor\" FROM \"%1\" WHERE "
                                         "\"Chave\" IN (?, ?, ?)")
                              .arg(shopsettings::kTable),
                          {shopsettings::kPixKey, shopsettings::kPixReceiverName,
                           shopsettings::kPixReceiverCity});
        QString key;
        while (r.next()) {
            const QString name = r.value(0).toString();
            const QString value = r.value(1).toString();
            if (name == shopsettings::kPixKey)
                key = value;
            else if (name == shopsettings::kPixReceiverName)
                pix.name = value;
            else
                pix.city = value;
        }
        const pix::KeyCheck checked = pix::checkKey(key);
        if (!checked.ok() || pix::plainText(pix.name, 25).isEmpty() ||
            pix::plainText(pix.city, 15).isEmpty())
            return std::nullopt;
        pix.key = checked.key;
    } catch (const DatabaseError&) {
        // The receipt of a payment just stored still prints, without the PIX.
        return std::nullopt;
    }
    const qint64 number = receipt.TbQrepAberOS->fieldByName("Cod_Ordem").asInteger();
    pix.transactionId = pix::transactionId(orderNumberText(number));
    pix.payload = pix::staticPayload({pix.key, pix.name, pix.city}, pix.amount, pix.transactionId);
    return pix;
}

void addPixBands(TQRAbertOS& receipt, ReportModel& model, double printableWidth)
{
    // Read when the band is due, and kept for its elements.
    auto current = std::make_shared<std::optional<ReceiptPix>>();
    TQRAbertOS* r = &receipt;

    const FontSpec small{QStringLiteral("Arial"), 8, false};
    const FontSpec tiny{QStringLiteral("Arial"), kTextSize, false};
    const double textLeft = 1.3 + kQrSide + 2.0;
    const double textWidth = printableWidth - textLeft - 0.5;
    // Room for the longest text a key allows (an e-mail of 77 characters).
    const QString longest = QString(230, QChar('0'));
    const int lines = int(linesOf(longest, tiny, textWidth).count(QChar('\n'))) + 1;
    const double textTop = 17.0;
    const double textHeight = lines * ReportEngine::lineHeight(tiny) * 1.2 + 1.0;
    const double height = std::max(3.0 + kQrSide + 2.0, textTop + textHeight + 2.0);

    Band& band = model.addBand(varko::band("QRBandPix", BandKind::Summary, height));
    band.printWhen = [current, r] {
        *current = receiptPix(*r);
        return current->has_value();
    };
    const int dashes = int(printableWidth / ReportEngine::textWidth(small, QStringLiteral("-")));
    band.add(label(-0.8, 0.3, QString(std::min(dashes, 75), QChar('-')), 8));
    ReportElement qr = computedImage(3.0, 1.3, kQrSide, kQrSide, [current] {
        return *current ? qrCodeImage((*current)->payload.toLatin1()) : QImage();
    });
    qr.name = QStringLiteral("QRCodePix");
    band.add(qr);
    band.add(label(3.0, textLeft, QStringLiteral("Pague com PIX"), 10, true));
    band.add(computed(
        7.6, textLeft,
        [current] {
            return *current ? QStringLiteral("Valor: %1").arg((*current)->amount.toString())
                            : QString();
        },
        8, true));
    ReportElement receiver = boxed(
        computed(
            11.2, textLeft,
            [current] {
                return *current ? QStringLiteral("Chave: %1").arg((*current)->key) : QString();
            },
            kTextSize),
        textWidth);
    receiver.shrinkToFit = true;
    band.add(receiver);
    band.add(label(14.0, textLeft, QStringLiteral("PIX copia e cola:"), kTextSize, true));
    ReportElement copy =
        boxed(computed(
                  textTop, textLeft,
                  [current, tiny, textWidth] {
                      return *current ? linesOf((*current)->payload, tiny, textWidth) : QString();
                  },
                  kTextSize),
              textWidth, textHeight);
    copy.name = QStringLiteral("CopiaEColaPix");
    band.add(copy);
}

} // namespace varko
