// The client listing: its table object and bands.
#include "reports/UntQRepPrinCli.h"

#include "controls/FormRef.h"
#include "data/DataSource.h"
#include "data/Table.h"
#include "reports/ListingLayout.h"

namespace varko {

QPointer<TQRepPrinCli> QRepPrinCli;

TQRepPrinCli::TQRepPrinCli(Connection& connection, const BusinessInfo& business, QObject* parent)
    : BandedReport(parent), m_business(business)
{
    setObjectName("QRepPrinCli");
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

    openAtLoad(*TbPrintForn);
}

void TQRepPrinCli::refreshTables()
{
    TbPrintForn->close();
    TbPrintForn->open();
    listing::reloadLogo(m_model, m_business);
}

} // namespace varko
