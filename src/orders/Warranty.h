// Warranties of the services sold: the day each item's warranty ends, worked out from its
// warranty text ("3 meses") and the day its order was delivered, and the warranty returns: a
// new order for the same client and equipment, linked to the order it returns to, carrying
// the chosen items still under warranty at no charge. An item carried keeps the day its
// warranty ends, so a return of a return never starts the period again.
#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

#include "data/DatabaseError.h"
#include "data/Money.h"

namespace varko {

class Connection;

// The day the warranty `text` ends for a service delivered on `delivered`: "N dias",
// "N semanas", "N mês"/"meses", "N ano"/"anos" (capitals and accents aside). A month or a
// year later falls on the same day of the month, or on the month's last day where that day
// does not exist (30/11 + 3 meses = 28/02, or 29/02 in a leap year). "Sem garantia", zero
// and any text not read so give no date.
std::optional<QDate> warrantyEnd(const QString& text, const QDate& delivered);

// The day the order was delivered, which its items' warranties count from: the withdrawal
// date (Data_Retirada) of a paid order, or the day of its first "Entregue" when that is empty;
// nullopt for an order not paid (or not stored).
std::optional<QDate> deliveredOn(Connection& c, int order);

struct WarrantyItem
{
    qint64 item = 0;            // Cod_Iten_Ordem
    std::optional<int> product; // Cod_Produto; nullopt when empty
    QString name;
    QString text;                   // Garantia, as stored
    std::optional<double> quantity; // Qtd; nullopt when empty
    std::optional<QDate> end;       // nullopt: no warranty date (none, a text not read, not paid)
    bool carried = false;           // carried into this order under warranty, at no charge
};

// The items of the order in the order they were stored, with the day each warranty ends: the
// day an item carried under warranty keeps, or the order's delivery plus the item's text.
std::vector<WarrantyItem> warrantyItems(Connection& c, int order);
// The day one item's warranty ends, as warrantyItems() has it; nullopt also for an item that
// is not stored.
std::optional<QDate> itemWarrantyEnd(Connection& c, qint64 item);

struct WarrantyLinks
{
    int returnOf = 0;         // the order this one is a warranty return of; 0: none
    std::vector<int> returns; // the warranty returns of this order, oldest first
};
WarrantyLinks warrantyLinks(Connection& c, int order);
// "Retorno em garantia da OS 00012", "Retornos: OS 00020, OS 00025", both when the order is
// both; empty without any link.
QString warrantyLinkText(const WarrantyLinks& links);
// The items still under warranty on `today`, each "NOME até dd/mm/aaaa", oldest item first.
QStringList underWarranty(const std::vector<WarrantyItem>& items, const QDate& today);

// What the desk and the order's view say of its warranty: the links, then for a paid order
// "Em garantia hoje: NOME até dd/mm/aaaa; …" or that none is; empty for an order without
// links that is not paid.
QStringList warrantyLines(Connection& c, int order, const QDate& today);
extern const QString kUnderWarranty;
extern const QString kNoneUnderWarranty;

// A warranty return that the rules refuse; nothing was written.
class WarrantyRefused : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};

// Opens the warranty return of the paid order `from`, in one transaction that locks the order
// first, so that copies making returns of the same order do it one after the other: a new
// order for the same client, kind and equipment (`problem` its problem text), entered today,
// at the stage "Recebido" in the name of `user`, linked to `from`, with each of `items` (items
// of `from`) carried at R$0,00 and marked as under warranty until the day its warranty ends.
// Refused (WarrantyRefused): an order missing or not paid; no item; an item not of that order,
// without a warranty, whose warranty has ended before today, or carried already into a return
// that is still open. Answers the new order's number.
int openWarrantyReturn(Connection& c, int from, const std::vector<qint64>& items,
                       const QString& problem, const QString& user);

// The messages of the refusals ("%1" the order's number as the forms show it, or the service's
// name; "%2" a date or an order's number).
extern const QString kReturnOrderMissing;
extern const QString kReturnNotPaid;
extern const QString kReturnNoItem;
extern const QString kReturnItemNotOfOrder;
extern const QString kReturnNoWarranty;
extern const QString kReturnEnded;
extern const QString kReturnAlreadyOpen;

} // namespace varko
