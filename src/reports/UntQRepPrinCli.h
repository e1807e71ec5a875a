// The client listing (`TQRepPrinCli`): every registered client on one line with number,
// name, telephone, e-mail address and kind of client.
#pragma once

#include "print/BandedReport.h"
#include "print/BusinessInfo.h"

#include <QPointer>
#include <optional>

namespace varko {

class Connection;
class DataSource;
class Table;

class TQRepPrinCli : public BandedReport
{
    Q_OBJECT
public:
    TQRepPrinCli(Connection& connection, const BusinessInfo& business, QObject* parent = nullptr);

    Table* TbPrintForn;
    DataSource* DsPrintForn;

protected:
    // Every production reads the clients as stored when it gets to them, and the logo file
    // as it is.
    void refreshTables() override;

private:
    void readChunk(std::optional<qint64> after);

    BusinessInfo m_business;
};

// The client listing of the program, created at start-up.
extern QPointer<TQRepPrinCli> QRepPrinCli;

} // namespace varko
