// The service-type listing (`TQRepPrinTS`): the catalogue, one line per service type with
// number, description, price charged and warranty.
#pragma once

#include "print/BandedReport.h"
#include "print/BusinessInfo.h"

#include <QPointer>

namespace varko {

class Connection;
class DataSource;
class Table;

class TQRepPrinTS : public BandedReport
{
    Q_OBJECT
public:
    TQRepPrinTS(Connection& connection, const BusinessInfo& business, QObject* parent = nullptr);

    Table* TBTS;
    DataSource* DsPrintForn;

protected:
    // Every preview shows the catalogue as stored at that moment, and the logo file as it is.
    void refreshTables() override;

private:
    BusinessInfo m_business;
};

// The service-type listing of the program, created at start-up.
extern QPointer<TQRepPrinTS> QRepPrinTS;

} // namespace varko
