// The opening receipt of a service order (`TQRAbertOS`): the order block, one line per item
// with its unit price, the order total, the acknowledgement and the signature line.
#pragma once

#include "print/BandedReport.h"
#include "orders/ReceiptRoll.h"
#include "print/BusinessInfo.h"

#include <QPointer>
#include <optional>

class QWidget;

namespace varko {

class Connection;
class DataSource;
class Table;

// The two printings of an order's receipt: at its opening and at its payment.
enum class ReceiptKind
{
    Opening,
    Payment
};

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

    // Reads the order numbered `orderNumber` and its client and items as stored now, for
    // the printing of that kind, on the paper this PC's settings name (ReceiptRoll.h).
    // Database errors (DatabaseError) pass through to the caller's handler.
    void prepare(int orderNumber, ReceiptKind kind = ReceiptKind::Opening);
    // The printing being made: bands that belong to one kind only print with it.
    ReceiptKind kind() const { return m_kind; }
    // The layout of an 80 mm roll, over the same table objects (model() is the sheet's).
    ReportModel& rollModel() { return m_roll; }
    // The paper the last prepare() chose.
    ReceiptPaper paper() const { return m_paper; }
    // The connection the receipt reads through (bands that read settings of the shop).
    Connection& connection() const { return *m_connection; }
    // Prints the receipt of the order: prepares it, produces it and shows the preview;
    // returns when the preview window is closed. The first printing of each kind is kept,
    // so that a second copy shows the same texts.
    void printReceipt(int orderNumber, QWidget* parent = nullptr,
                      ReceiptKind kind = ReceiptKind::Opening);
    // Prints a second copy ("2ª via" in its top right corner) through the same preview: the
    // pages kept at the first printing, or, for an order printed before they were kept, the
    // receipt produced afresh.
    void printAgain(int orderNumber, ReceiptKind kind, QWidget* parent = nullptr);
    // The pages the second copy shows, without the preview (the tests read them).
    std::optional<ProducedReport> secondCopy(int orderNumber, ReceiptKind kind);

    static const QString kSecondCopy;
    static const QString kDashes;

protected:
    const ReportModel& producedModel() const override
    {
        return m_paper == ReceiptPaper::Roll80 ? m_roll : m_model;
    }

private:
    Connection* m_connection;
    ReceiptKind m_kind = ReceiptKind::Opening;
    ReportModel m_roll;
    ReceiptPaper m_paper = ReceiptPaper::Sheet;
};

// The pages with the mark of a second copy in the top right corner of each.
ProducedReport markedAsSecondCopy(ProducedReport report);

// The first printing of an order's receipt of that kind, as kept; nullopt when none is.
std::optional<ProducedReport> keptReceipt(Connection& connection, int orderNumber,
                                          ReceiptKind kind);
// Keeps the pages as the first printing of that kind, unless one is kept already.
void keepReceipt(Connection& connection, int orderNumber, ReceiptKind kind,
                 const ProducedReport& report);

// The receipt object of the program, created at start-up.
extern QPointer<TQRAbertOS> QRAbertOS;

} // namespace varko
