// The receipt's roll layout: one column 72 mm wide, every long text wrapped (the lines below
// it moving down), amounts against the right edge, and the page cut where the content ends.
#include "orders/ReceiptRoll.h"

#include "data/Field.h"
#include "data/Money.h"
#include "data/Payments.h"
#include "data/Settings.h"
#include "data/Table.h"
#include "orders/UntQrepAbertOS.h"
#include "print/ReportEngine.h"
#include "print/StackedLines.h"

namespace varko {

namespace {

const QString kRollSetting = QStringLiteral("80mm");

const QString kOrder = QStringLiteral("TbQrepAberOS");
const QString kClient = QStringLiteral("TbCliente");
const QString kItem = QStringLiteral("TbItemServico");

constexpr double W = roll::kPrintableWidth;
constexpr double kSmall = 8; // the receipt's own size, and the floor of every text
constexpr double kGap = 1.5; // mm kept free between a text and the amount beside it

FontSpec fontOf(double size, bool bold = false)
{
    FontSpec f;
    f.pointSize = size;
    f.bold = bold;
    return f;
}

// As many of `c` as fit `width` at `size`, at most `most`.
QString repeatedToFit(QChar c, int most, double width, double size)
{
    const double one = ReportEngine::textWidth(fontOf(size), QString(c));
    int n = one > 0 ? int(width / one) : most;
    n = std::min(n, most);
    while (n > 0 && ReportEngine::textWidth(fontOf(size), QString(n, c)) > width)
        --n;
    return QString(n, c);
}

} // namespace

ReceiptPaper receiptPaperOf(const QString& setting)
{
    return setting.trimmed().compare(kRollSetting, Qt::CaseInsensitive) == 0 ? ReceiptPaper::Roll80
                                                                             : ReceiptPaper::Sheet;
}

QString receiptPaperSetting(ReceiptPaper paper)
{
    return paper == ReceiptPaper::Roll80 ? kRollSetting : QString();
}

ReceiptPaper receiptPaper()
{
    return receiptPaperOf(Settings::instance().value(Settings::ReceiptPaper));
}

void buildRollReceipt(TQRAbertOS& receipt, ReportModel& m, const BusinessInfo& business)
{
    m.title = receipt.model().title;
    m.page.paper = QPageSize::Custom;
    m.page.width = roll::kPaperWidth;
    m.page.endless = true;
    m.page.topMargin = 4;
    m.page.bottomMargin = 8; // room for the printer's cutter past the last line
    m.page.leftMargin = roll::kSideMargin;
    m.page.rightMargin = roll::kSideMargin;
    m.primaryTable = kItem;
    m.printIfEmpty = true;
    m.tables.push_back({kOrder, receipt.TbQrepAberOS});
    m.tables.push_back({kClient, receipt.TbCliente});
    m.tables.push_back({kItem, receipt.TbItemServico});

    // The sheet's dashed line of 75 hyphens, as many as the roll's width holds.
    const QString dashesText = repeatedToFit('-', 75, W, kSmall);
    auto dashes = [&](double top) { return label(top, 0, dashesText, kSmall); };
    auto text = [&](double top, double left, const QString& t, double size = kSmall,
                    bool bold = false) { return label(top, left, t, size, bold); };
    Table* order = receipt.TbQrepAberOS;
    Table* item = receipt.TbItemServico;

    Band& title = m.addBand(band("QRBandTitulo", BandKind::Title, 17.5));
    // The shop's lines centred across the roll; one too long prints smaller, down to the
    // receipt's own size, and then wraps, the lines below moving down.
    addStackedLines(title, m.defaultFont,
                    {{boxed(label(1.0, 0, business.name, 14, true), W, 0, true), W, kSmall},
                     {boxed(label(7.0, 0, business.addressLine, 11), W, 0, true), W, kSmall},
                     {boxed(label(11.6, 0, business.phoneLine, 11), W, 0, true), W, kSmall}});

    // A roll seldom goes past one page; should it, the pages after the first name their order.
    m.pageHeaderOnFirstPage = false;
    Band& pageHeader = m.addBand(band("QRBandCabecalho", BandKind::PageHeader, 6.35));
    pageHeader.add(text(1.6, 0, "Recibo de Ordem de Serviço", kSmall, true));
    pageHeader.add(rightAligned(dataText(1.6, 50, kOrder, "Cod_Ordem", kSmall, true), W - 50));

    // The order block. A data text grows downwards with its wrapped lines; the labels and
    // texts below it move down as much.
    Band& block = m.addBand(band("QRGroupOS", BandKind::GroupHeader, 69.0));
    block.groupExpression = "TbPrintPedComp.IdPedidoCompraItem";
    block.reprintOnNewPage = false;
    block.printWhenEmpty = true;
    const double dataLeft = 14.0;
    block.add(dashes(0));
    block.add(expression(3.2, 0, "DATE", kSmall));
    block.add(text(3.2, 16.0, "Recibo de Ordem de Serviço", kSmall, true));
    block.add(rightAligned(dataText(3.2, 58.0, kOrder, "Cod_Ordem", kSmall, true), W - 58.0));
    block.add(growing(boxed(dataText(7.0, 0, kOrder, "TOS", kSmall, true), W, 0, true), W));
    block.add(dashes(10.6));
    block.add(text(14.0, 0, "Cliente"));
    block.add(growing(dataText(14.0, dataLeft, kOrder, "Cod_Cliente", kSmall), W - dataLeft));
    block.add(text(18.3, 0, "End.:", 10));
    block.add(growing(dataText(18.8, dataLeft, kClient, "Endereco", kSmall), W - dataLeft));
    block.add(text(23.4, 0, "Cidade:", 10));
    block.add(growing(dataText(23.9, dataLeft, kClient, "Cidade", kSmall), W - dataLeft));
    block.add(text(28.5, 0, "Fone:"));
    block.add(growing(dataText(28.5, dataLeft, kClient, "Fone", kSmall), W - dataLeft));
    block.add(dashes(31.8));
    block.add(text(35.2, 0, "Descrição do Equipamento"));
    block.add(growing(richText(39.0, 1.0, W - 1.0, 0, kOrder, "Desc_Equip", kSmall), W - 1.0));
    block.add(dashes(42.6));
    block.add(text(46.0, 0, "Descrição do Problema"));
    block.add(growing(richText(49.8, 1.0, W - 1.0, 0, kOrder, "Desc_Prob", kSmall), W - 1.0));
    block.add(dashes(53.4));
    block.add(text(56.8, 0, "Serviços"));
    block.add(rightAligned(text(56.8, 40.0, "Valor"), W - 40.0));
    block.add(text(60.4, 3.0, "Qtde. x Valor unit."));
    block.add(rightAligned(text(60.4, 40.0, "Subtotal"), W - 40.0));
    block.add(dashes(63.8));

    // One item: its description over the whole width, then its quantity times its unit
    // price and, against the right edge, its subtotal.
    Band& detail = m.addBand(band("QRBandDetalhe", BandKind::Detail, 8.2));
    detail.add(growing(dataText(0.6, 0, kItem, "Nome", kSmall), W));
    detail.add(computed(
        4.2, 3.0,
        [item] {
            const QString unit = item->fieldByName("Val_Unit").displayText();
            const Field& qty = item->fieldByName("Qtd");
            if (qty.isNull())
                return unit;
            return qty.displayText() + " x " + unit;
        },
        kSmall));
    detail.add(computed(
        4.2, 40.0,
        [item] {
            const Field& sub = item->fieldByName("Sub_Total");
            return sub.isNull() ? QString() : sub.asMoney().toString();
        },
        kSmall));
    detail.elements.back() = rightAligned(detail.elements.back(), W - 40.0);

    const double amountLeft = 24.0;
    // A line of the payment: its label at the left, its value against the right edge,
    // wrapped there when long.
    auto paymentLine = [&](Band& b, double top, const QString& caption, const QString& column) {
        b.add(text(top, 0, caption));
        b.add(
            growing(rightAligned(dataText(top, amountLeft, kOrder, column, kSmall), W - amountLeft),
                    W - amountLeft));
    };
    const auto atPayment = [&receipt] { return receipt.kind() == ReceiptKind::Payment; };

    // The travel charge, which the payment adds to the total above it.
    Band& travel = m.addBand(band("QRBandDeslocamento", BandKind::Summary, 4.6));
    travel.printWhen = atPayment;
    paymentLine(travel, 0.6, QStringLiteral("Deslocamento"), QStringLiteral("Deslocamento"));

    Band& summary = m.addBand(band("QRBandSumario", BandKind::Summary, 8.2));
    summary.linkBand = "QRBandDetalhe";
    summary.add(dashes(-0.6));
    // The sheet's "Valor Total" with its row of dots, as many dots as leave room for the
    // total beside them.
    summary.add(computed(
        3.2, 0,
        [order] {
            const QString total = order->fieldByName("Valor_Nota_1").displayText();
            const double room = W - ReportEngine::textWidth(fontOf(kSmall), total) - kGap;
            QString line = "Valor Total " + QString(48, '.') + " ";
            while (line.size() > 12 && ReportEngine::textWidth(fontOf(kSmall), line) > room)
                line.remove(12, 1);
            return line;
        },
        kSmall));
    summary.add(rightAligned(dataText(3.2, 0, kOrder, "Valor_Nota_1", kSmall), W));

    // At payment, how it was paid: the payment form's boxes.
    Band& payment = m.addBand(band("QRBandPagamento", BandKind::Summary, 20.8));
    payment.printWhen = atPayment;
    payment.add(dashes(-0.6));
    paymentLine(payment, 2.0, QStringLiteral("Opção de Pgto."), QStringLiteral("OPC_Pagamento"));
    paymentLine(payment, 6.0, QStringLiteral("Forma de Pgto."), QStringLiteral("Forma_Pagamento"));
    paymentLine(payment, 10.0, QStringLiteral("Vlr. Recebido"), QStringLiteral("Valor_Dinheiro"));
    paymentLine(payment, 14.0, QStringLiteral("Troco"), QStringLiteral("Troco"));

    // How an "A VISTA" payment was made, when it was recorded (not for orders paid before).
    const auto means = [order]() -> std::optional<QString> {
        const Field& number = order->fieldByName("Cod_Ordem");
        if (number.isNull())
            return std::nullopt;
        return paymentMeansOf(order->connection(), number.value().toInt());
    };
    Band& paidBy = m.addBand(band("QRBandMeioPgto", BandKind::Summary, 4.6));
    paidBy.printWhen = [atPayment, means] { return atPayment() && means().has_value(); };
    paidBy.add(text(0.6, 0, QStringLiteral("Meio de Pgto.")));
    paidBy.add(growing(
        rightAligned(computed(
                         0.6, amountLeft, [means] { return means().value_or(QString()); }, kSmall),
                     W - amountLeft),
        W - amountLeft));

    // The acknowledgement and the signature line, with room to sign above it.
    Band& signature = m.addBand(band("QRBandAssinatura", BandKind::Summary, 34.0));
    signature.add(dashes(-0.6));
    signature.add(
        growing(boxed(text(3.4, 0,
                           "Recebemos da Talvex Software a mercadoria e/ou serviços constantes "
                           "neste controle.",
                           10),
                      W, 0, true),
                W));
    signature.add(boxed(text(24.0, 0, repeatedToFit('_', 48, W, kSmall)), W, 0, true));
    signature.add(boxed(text(28.2, 0, "Assis. Responsavel", 10), W, 0, true));
}

} // namespace varko
