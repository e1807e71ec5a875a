// The service-type listing: its table object and bands.
#include "reports/UntQRepPrinTS.h"

#include "controls/FormRef.h"
#include "data/DataSource.h"
#include "data/Table.h"
#include "reports/ListingLayout.h"

namespace varko {

// Prints the service types from one table read whole. The constructor binds the bands to the
// table's columns by name, and refreshTables rereads the rows and the logo for each production.
QPointer<TQRepPrinTS> QRepPrinTS;

TQRepPrinTS::TQRepPrinTS(Connection& connection, const BusinessInfo& business, QObject* parent)
    : BandedReport(parent), m_business(business)
{
    setObjectName("QRepPrinTS");
    TBTS = new Table(connection, "TBL_Servicos_Tipos", this);
    TBTS->setObjectName("TBTS");
    // Unlike a listing with chosen columns, this takes every column of the table; the bands use
    // four of them.
    TBTS->addAllFields();
    TBTS->fieldByName("Cod_Servico").setReadOnly(true).setDisplayFormat("00000");
    TBTS->fieldByName("Valor_S_Imp").setCurrency(true);
    DsPrintForn = new DataSource(TBTS, this);

    ReportModel& m = m_model;
    listing::setPage(m);
    m.title = "Relatório de Serviços";
    m.primaryTable = "TBTS";
    addTable(*TBTS);

    listing::addTitle(m, business);
    Band& header = listing::addColumnHeader(m, "Relatório de Tipos de Serviços");
    header.add(label(11.6, 2.1, "Cód. ", 10, true));
    header.add(label(11.6, 18.5, "Descrição", 10, true));
    header.add(label(11.6, 130.7, "Valor", 10, true));
    header.add(label(11.6, 159.8, "Garantia", 10, true));
    Band& detail = listing::addDetail(m);
    detail.add(dataText(0, 2.1, "TBTS", "Cod_Servico", 10));
    // The box ends at 18.5 + 110.9 = 129.4, just left of the price column at 130.7, so a long
    // description stays out of the price.
    detail.add(boxed(dataText(0, 18.5, "TBTS", "Descricao", 10), 110.9));
    detail.add(dataText(0, 130.7, "TBTS", "Valor_S_Imp", 10));
    detail.add(dataText(0, 159.8, "TBTS", "Temp_Garantia", 10));
    listing::addSummary(m);

    openAtLoad(*TBTS);
}

// An open table keeps the rows it has read, so it is closed first and opened again.
void TQRepPrinTS::refreshTables()
{
    TBTS->close();
    TBTS->open();
    listing::reloadLogo(m_model, m_business);
}

} // namespace varko
