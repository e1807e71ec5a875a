// The opening receipt: its page, table objects and bands, and the printing of one order.
#include "orders/UntQrepAbertOS.h"

#include <QBuffer>

#include "data/Clock.h"
#include "data/Connection.h"
#include "data/DataSource.h"
#include "data/DatabaseError.h"
#include "data/SchemaVersions.h"
#include "data/Table.h"
#include "orders/ReceiptIntake.h"
#include "orders/ReceiptPix.h"
#include "orders/ReceiptWarranty.h"
#include "print/StackedLines.h"
#include "print/ReportEngine.h"
#include "print/ReportFile.h"
#include "print/ReportPreview.h"
#include "orders/ReceiptMail.h"

namespace varko {

QPointer<TQRAbertOS> QRAbertOS;

const QString TQRAbertOS::kDashes = QString(75, '-');
const QString TQRAbertOS::kSecondCopy = QStringLiteral("2ª via");

namespace {

const QString kOrder = QStringLiteral("TbQrepAberOS");
const QString kClient = QStringLiteral("TbCliente");
const QString kItem = QStringLiteral("TbItemServico");

} // namespace

TQRAbertOS::TQRAbertOS(Connection& connection, const BusinessInfo& business, QObject* parent)
    : BandedReport(parent), m_connection(&connection)
{
    setObjectName("QRAbertOS");

    TbQrepAberOS = new Table(connection, "TBL_Ordem_Servico", this);
    TbQrepAberOS->setObjectName(kOrder);
    TbQrepAberOS->addAllFields();
    TbQrepAberOS->fieldByName("Cod_Ordem").setDisplayFormat("00000");
    for (const char* money :
         {"Deslocamento", "Valor_Nota", "Val_Acrescimo", "Valor_Nota_1", "Valor_Dinheiro", "Troco"})
        TbQrepAberOS->fieldByName(money).setCurrency(true);
    DsQrepAberOS = new DataSource(TbQrepAberOS, this);

    TbCliente = new Table(connection, "TbCliente", this);
    TbCliente->setObjectName(kClient);
    TbCliente->addAllFields();
    TbCliente->setIndexFieldNames("Razao_Social");
    TbCliente->setMasterSource(DsQrepAberOS, "Cod_Cliente", "Razao_Social");
    DsCliente = new DataSource(TbCliente, this);

    TbItemServico = new Table(connection, "TBL_Itens_Ordem_Servico", this);
    TbItemServico->setObjectName(kItem);
    TbItemServico->addAllFields();
    TbItemServico->fieldByName("Cod_Iten_Ordem").setDisplayFormat("00000");
    TbItemServico->fieldByName("Val_Unit").setCurrency(true);
    TbItemServico->setIndexFieldNames("Cod_Ordem");
    TbItemServico->setMasterSource(DsQrepAberOS, "Cod_Ordem", "Cod_Ordem");
    DsItemServico = new DataSource(TbItemServico, this);

    ReportModel& m = m_model;
    m.title = "...::: VARKO - Recibo de Abertura de Ordem de Serviço :::...";
    m.page.paper = QPageSize::Envelope12;
    m.page.width = 101.6;
    m.page.length = 279.4;
    m.primaryTable = kItem;
    m.printIfEmpty = true;
    addTable(*TbQrepAberOS);
    addTable(*TbCliente);
    addTable(*TbItemServico);

    const double small = 8;
    auto dashes = [&](double top, double left) { return label(top, left, kDashes, small); };
    auto text = [&](double top, double left, const QString& t, double size = 8) {
        return label(top, left, t, size);
    };

    Band& title = m.addBand(band("QRBandTitulo", BandKind::Title, 19.8));
    // The shop's lines are printed whole and readable: the name's box reaches the band's right
    // edge; a line too long for its box prints smaller, down to the size of the receipt's own
    // texts, and one too long even for that goes on over more lines, the lines below moving
    // down.
    const double nameRoom = m.page.width - m.page.leftMargin - m.page.rightMargin - 24.3;
    addStackedLines(
        title, m.defaultFont,
        {{boxed(label(2.1, 24.3, business.name, 14, true), nameRoom), nameRoom, small},
         {boxed(label(7.4, 5.3, business.addressLine, 11), 73.3, 0, true), 73.3, small},
         {boxed(label(11.6, 11.6, business.phoneLine, 11), 55.3, 0, true), 55.3, small}});

    // Every page after the first names its order in one line at its top, so that items or a
    // total and signature carried over to another page still say which order they belong to.
    // The first page, which has the order block, stays as it was.
    m.pageHeaderOnFirstPage = false;
    Band& pageHeader = m.addBand(band("QRBandCabecalho", BandKind::PageHeader, 6.35));
    pageHeader.add(label(1.6, 17.5, "Recibo de Ordem de Serviço", small, true));
    pageHeader.add(dataText(1.6, 61.6, kOrder, "Cod_Ordem", small, true));

    Band& order = m.addBand(band("QRGroupOS", BandKind::GroupHeader, 92.5));
    order.groupExpression = "TbPrintPedComp.IdPedidoCompraItem";
    order.reprintOnNewPage = false;
    // A receipt printed from the opening form has no items yet; without its order block it
    // would say nothing, so the block prints before the empty item line as well.
    order.printWhenEmpty = true;
    order.add(dashes(-1.6, 0));
    order.add(expression(3.2, 1.3, "DATE", small));
    order.add(label(3.2, 17.5, "Recibo de Ordem de Serviço", small, true));
    order.add(dataText(3.2, 61.6, kOrder, "Cod_Ordem", small, true));
    order.add(dataText(7.4, 29.9, kOrder, "TOS", small, true));
    order.add(dashes(9.8, 0));
    order.add(text(13.8, 1.3, "Cliente"));
    order.add(dataText(14.0, 13.2, kOrder, "Cod_Cliente", small));
    order.add(text(18.3, 1.3, "End.:", 10));
    order.add(dataText(18.3, 13.2, kClient, "Endereco", small));
    order.add(text(23.6, 1.3, "Cidade:", 10));
    order.add(dataText(23.6, 13.2, kClient, "Cidade", small));
    order.add(text(28.6, 1.3, "Fone:"));
    order.add(dataText(28.8, 13.2, kClient, "Fone", small));
    order.add(dashes(31.5, 0));
    order.add(text(35.7, 1.3, "Descrição do Equipamento"));
    order.add(richText(41.8, 2.1, 61.7, 15.1, kOrder, "Desc_Equip", small));
    order.add(dashes(59.3, 0));
    order.add(text(63.5, 1.3, "Descrição do Problema"));
    order.add(richText(69.3, 2.1, 61.7, 17.2, kOrder, "Desc_Prob", small));
    order.add(dashes(88.9, 0));
    // The block's last lines, the heading of the items, are a band of their own right under
    // it: together they print as one block, and a band that belongs between the order's
    // texts and its items goes between the two.
    Band& services = m.addBand(band("QRGroupServicos", BandKind::GroupHeader, 99.5 - 92.5));
    services.groupExpression = "TbPrintPedComp.IdPedidoCompraItem";
    services.reprintOnNewPage = false;
    services.printWhenEmpty = true;
    services.add(text(93.1 - 92.5, 1.3, "Serviços"));
    services.add(text(93.1 - 92.5, 63.5, "Valor"));
    services.add(dashes(96.3 - 92.5, 2.1));

    Band& item = m.addBand(band("QRBandDetalhe", BandKind::Detail, 6.35));
    item.add(boxed(dataText(0.8, 1.9, kItem, "Nome", small), 57.7));
    item.add(dataText(0.8, 61.4, kItem, "Val_Unit", small));

    Band& summary = m.addBand(band("QRBandSumario", BandKind::Summary, 57.2));
    summary.linkBand = "QRBandDetalhe";
    summary.add(dashes(-0.8, 0.3));
    summary.add(text(5.8, 1.3, "Valor Total " + QString(48, '.') + " "));
    summary.add(dataText(6.1, 59.8, kOrder, "Valor_Nota_1", small));
    summary.add(dashes(11.6, 2.1));
    summary.add(boxed(text(17.7, 1.3,
                           "Recebemos da Talvex Software a mercadoria e/ou serviços constantes "
                           "neste controle.",
                           10),
                      77.3, 11.1, true));
    summary.add(text(41.0, 2.4, QString(48, '_')));
    summary.add(text(45.2, 23.3, "Assis. Responsavel", 10));

    // The same receipt on an 80 mm roll; a band given to both layouts is added to m_roll as
    // well, with the roll's width (roll::kPrintableWidth).
    buildRollReceipt(*this, m_roll, business);

    const double printable = m.page.width - m.page.leftMargin - m.page.rightMargin;
    addIntakeBands(*this, m, printable);
    addIntakeBands(*this, m_roll, roll::kPrintableWidth);
    addPixBands(*this, m, printable);
    addPixBands(*this, m_roll, roll::kPrintableWidth);
    addWarrantyBands(*this, m, m.page.width - m.page.leftMargin - m.page.rightMargin);
    addWarrantyBands(*this, m_roll, roll::kPrintableWidth);
}

void TQRAbertOS::prepare(int orderNumber, ReceiptKind kind)
{
    m_kind = kind;
    m_paper = receiptPaper();
    TbQrepAberOS->close();
    TbQrepAberOS->setFilter(QString("Cod_Ordem=%1").arg(orderNumber));
    TbQrepAberOS->setFiltered(true);
    TbQrepAberOS->open();
    TbCliente->close();
    TbItemServico->close();
    TbCliente->open();
    TbItemServico->open();
}

void TQRAbertOS::printReceipt(int orderNumber, QWidget* parent, ReceiptKind kind)
{
    prepare(orderNumber, kind);
    setFileName(QStringLiteral("Recibo da OS %1").arg(orderNumber, 5, 10, QLatin1Char('0')));
    std::optional<ProducedReport> pages = produce(parent);
    if (!pages)
        return;
    // A receipt that cannot be kept is printed all the same; its second copy is then made
    // afresh.
    try {
        keepReceipt(*m_connection, orderNumber, kind, *pages);
    } catch (const DatabaseError&) {
    }
    ReportPreview::showModal(
        std::move(*pages), parent, m_fileName, [this, orderNumber, kind](ReportPreview& preview) {
            receiptmail::addSendAction(preview, *m_connection, orderNumber, kind);
        });
}

std::optional<ProducedReport> TQRAbertOS::secondCopy(int orderNumber, ReceiptKind kind)
{
    std::optional<ProducedReport> pages = keptReceipt(*m_connection, orderNumber, kind);
    if (!pages) {
        prepare(orderNumber, kind);
        pages = produce();
    }
    if (!pages)
        return std::nullopt;
    return markedAsSecondCopy(std::move(*pages));
}

void TQRAbertOS::printAgain(int orderNumber, ReceiptKind kind, QWidget* parent)
{
    std::optional<ProducedReport> pages = secondCopy(orderNumber, kind);
    if (!pages)
        return;
    ReportPreview::showModal(
        std::move(*pages), parent,
        QStringLiteral("Recibo da OS %1 - 2a via").arg(orderNumber, 5, 10, QLatin1Char('0')),
        [this, orderNumber, kind](ReportPreview& preview) {
            receiptmail::addSendAction(preview, *m_connection, orderNumber, kind);
        });
}

ProducedReport markedAsSecondCopy(ProducedReport report)
{
    FontSpec font;
    font.pointSize = 9;
    font.bold = true;
    const QString text = TQRAbertOS::kSecondCopy;
    const double width = ReportEngine::textWidth(font, text);
    const double height = ReportEngine::lineHeight(font);
    const PageSetup& page = report.page;
    // In the top margin, at the right edge of the printable area.
    const double left = page.width - page.rightMargin - width;
    const double top = std::max(1.0, page.topMargin - height - 1.0);
    PageText mark;
    mark.box = QRectF(left, top, width, height);
    mark.baseline = top + ReportEngine::ascent(font);
    mark.text = text;
    mark.font = font;
    mark.font.family = resolvedFamily(font.family);
    mark.element = QStringLiteral("SegundaVia");
    for (ProducedPage& p : report.pages)
        p.texts.push_back(mark);
    return report;
}

namespace {

const QString kKeptTable = QStringLiteral("TBL_Recibo_Ordem");

QString kindText(ReceiptKind kind)
{
    return kind == ReceiptKind::Opening ? QStringLiteral("Abertura") : QStringLiteral("Pagamento");
}

} // namespace

std::optional<ProducedReport> keptReceipt(Connection& connection, int orderNumber, ReceiptKind kind)
{
    Rows r = connection.select(QString("SELECT \"Relatorio\" FROM \"%1\" WHERE \"Cod_Ordem\" = ? "
                                       "AND \"Tipo\" = ?")
                                   .arg(kKeptTable),
                               {orderNumber, kindText(kind)});
    if (!r.next())
        return std::nullopt;
    QByteArray bytes = QByteArray::fromBase64(r.value(0).toString().toLatin1());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return readReport(buffer);
}

void keepReceipt(Connection& connection, int orderNumber, ReceiptKind kind,
                 const ProducedReport& report)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        writeReport(report, buffer);
    }
    const TableDef& def = *schema::addedTable(kKeptTable);
    const auto col = [&def](const char* name) -> const ColumnDef& {
        return def.columns[size_t(def.indexOf(name))];
    };
    Transaction tx(connection);
    Rows kept = connection.select(
        QString("SELECT count(*) FROM \"%1\" WHERE \"Cod_Ordem\" = ? AND \"Tipo\" = ?")
            .arg(kKeptTable),
        {orderNumber, kindText(kind)});
    if (kept.next() && kept.value(0).toLongLong() > 0)
        return;
    connection.exec(
        QString("INSERT INTO \"%1\" (\"Cod_Ordem\", \"Tipo\", \"Data_Hora\", "
                "\"Relatorio\") VALUES (%2, %3, %4, %5)")
            .arg(kKeptTable, connection.placeholder(col("Cod_Ordem")),
                 connection.placeholder(col("Tipo")), connection.placeholder(col("Data_Hora")),
                 connection.placeholder(col("Relatorio"))),
        {connection.bindValue(col("Cod_Ordem"), orderNumber),
         connection.bindValue(col("Tipo"), kindText(kind)),
         connection.bindValue(col("Data_Hora"), Clock::now()),
         connection.bindValue(col("Relatorio"), QString::fromLatin1(bytes.toBase64()))});
    tx.commit();
}

} // namespace varko
