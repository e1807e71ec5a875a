// The opening receipt of a service order (`TQRAbertOS`): the order block, one line per item
// with its unit price, the order total, the acknowledgement and the signature line.
#pragma once

#include "print/BandedReport.h"
#include "print/BusinessInfo.h"

#include <QPointer>

class QWidget;

namespace varko {

class Connection;
class DataSource;
class Table;

class TQRAbertOS : public BandedReport
{
    Q_OBJECT
public:
    TQRAbertOS(Connection& connection, const BusinessInfo& business, QObject* parent = nullptr);

    // The order; master of the other two through DsQrepAberOS.
    Table* TbQrepAberOS;
    // The clients whose Razao_Social is the order's Cod_Cliente.
    Table* TbCliente;
    // The items of the order; the primary table.
    Table* TbItemServico;
    DataSource* DsQrepAberOS;
    DataSource* DsCliente;
    DataSource* DsItemServico;

    // Reads the order numbered `orderNumber` and its client and items as stored now.
    // Database errors (DatabaseError) pass through to the caller's handler.
    void prepare(int orderNumber);
    // Prints the receipt of the order: prepares it, produces it and shows the preview;
    // returns when the preview window is closed.
    void printReceipt(int orderNumber, QWidget* parent = nullptr);

    static const QString kDashes;
};

// The receipt object of the program, created at start-up.
extern QPointer<TQRAbertOS> QRAbertOS;

} // namespace varko
