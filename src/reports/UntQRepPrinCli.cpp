// The client listing: its table object and bands.
#include "reports/UntQRepPrinCli.h"

#include "controls/FormRef.h"
#include "data/Connection.h"
#include "data/DataSource.h"
#include "data/Table.h"
#include "reports/ListingLayout.h"

namespace varko {

namespace {
// Rows read at a time: the listing never holds more clients than this, however many there are.
constexpr int kChunkRows = 1000;
} // namespace

// Prints the clients from a table that holds one chunk at a time. The constructor builds the page
// model and three callbacks: one reads the first chunk, one moves to the next, one counts the rows
// for the whole listing. Both reading callbacks go through readChunk, which moves the table's key
// window.
QPointer<TQRepPrinCli> QRepPrinCli;

TQRepPrinCli::TQRepPrinCli(Connection& connection, const BusinessInfo& business, QObject* parent)
    : BandedReport(parent), m_business(business)
{
    setObjectName("QRepPrinCli");
    // The bands and primaryTable refer to this table by the string "TbPrintForn", so a rename has
    // to change them together.
    TbPrintForn = new Table(connection, "TbCliente", this);
    TbPrintForn->setObjectName("TbPrintForn");
    // Only the printed columns are read.
    for (const char* column : {"Codigo_Cliente", "Razao_Social", "Fone", "E_Mail", "PF_PJ"})
        TbPrintForn->addField(column);
    TbPrintForn->fieldByName("Codigo_Cliente").setReadOnly(true).setDisplayFormat("00000");
    DsPrintForn = new DataSource(TbPrintForn, this);

    ReportModel& m = m_model;
    listing::setPage(m);
    m.title = "Relatório de Cliente";
    m.primaryTable = "TbPrintForn";
    addTable(*TbPrintForn);

    listing::addTitle(m, business);
    Band& header = listing::addColumnHeader(m, "Relatório de Cliente");
    header.add(label(11.6, 2.1, "Cód. ", 10, true));
    header.add(label(11.6, 18.5, "Nome", 10, true));
    header.add(label(11.6, 74.1, "Fone", 10, true));
    header.add(label(11.6, 103.2, "E-mail", 10, true));
    header.add(label(11.6, 158.8, "Física/Jurídica", 10, true));
    Band& detail = listing::addDetail(m);
    detail.add(dataText(0, 2.1, "TbPrintForn", "Codigo_Cliente", 10));
    detail.add(dataText(0, 18.5, "TbPrintForn", "Razao_Social", 10));
    detail.add(dataText(0, 74.1, "TbPrintForn", "Fone", 10));
    detail.add(dataText(0, 103.2, "TbPrintForn", "E_Mail", 10));
    detail.add(dataText(0, 158.2, "TbPrintForn", "PF_PJ", 10));
    listing::addSummary(m);

    // The clients are read a chunk at a time, in number order, each production from the first.
    m.chunks = RowChunks{[this] { readChunk(std::nullopt); },
                         [this] {
                             // The next chunk starts after the last key held, found in column 0
                             // because Codigo_Cliente is added first. With 2500 clients the chunks
                             // hold 1000, 1000 and 500, and 500 ends the run. With exactly 2000, a
                             // third read comes back empty and ends it.
                             const int n = TbPrintForn->rowCount();
                             if (n < kChunkRows)
                                 return false; // that was the last chunk
                             readChunk(TbPrintForn->rowValue(n - 1, 0).toLongLong());
                             return !TbPrintForn->isEmpty();
                         },
                         [this] {
                             Rows q = TbPrintForn->connection().select(
                                 "SELECT COUNT(*) FROM \"TbCliente\"");
                             return q.next() ? q.value(0).toInt() : 0;
                         }};
    // Set before openAtLoad, so that the first opening is limited to one chunk too.
    TbPrintForn->setKeyWindow(std::nullopt, kChunkRows);
    openAtLoad(*TbPrintForn);
}

void TQRepPrinCli::readChunk(std::optional<qint64> after)
{
    TbPrintForn->close();
    TbPrintForn->setKeyWindow(after, kChunkRows);
    TbPrintForn->open();
}

// The table is not reopened here, since the first chunk callback rereads it.
void TQRepPrinCli::refreshTables()
{
    listing::reloadLogo(m_model, m_business);
}

} // namespace varko
