// The money of the shop: how each order's payment was made (cash, PIX, cards), when and by
// whom, the day's cash closing, and the revenue of a period. The payment's columns of the
// order (total, travel charge, amount received, change) stay where they are; what they do not
// hold lives in two tables of their own: TBL_Pagamento_Ordem (one row per paid order, written
// in the payment's transaction) and TBL_Fechamento_Caixa (the closings of a day's drawer).
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "data/DatabaseError.h"
#include "data/Money.h"
#include "data/Schema.h"

namespace varko {

class Connection;

// The means of an "A VISTA" payment, as stored; nullopt for an order not paid, paid on
// another option, or paid before the means were recorded.
std::optional<QString> paymentMeansOf(Connection& c, int order);

namespace payments {

// The schema version that adds the two tables.
inline constexpr int kVersion = 9;

inline const QString kCash = QStringLiteral("Dinheiro");
inline const QString kPix = QStringLiteral("PIX");
inline const QString kDebit = QStringLiteral("Cartão de débito");
inline const QString kCredit = QStringLiteral("Cartão de crédito");
// The payment's option whose means is recorded.
inline const QString kCashOption = QStringLiteral("A VISTA");
// Shown for an "A VISTA" payment made before the means were recorded: counted apart, never
// taken for cash.
inline const QString kUnknownMeans = QStringLiteral("Não informado");
// The access level that may reopen a closed day.
inline const QString kAdvancedLevel = QStringLiteral("AVANÇADO");

// Dinheiro, PIX, Cartão de débito, Cartão de crédito: the payment form's list, in its order.
const QStringList& allMeans();

// 20261226 for 26/12/2026: how a day is stored and compared.
int dayNumber(const QDate& day);
QDate dayFromNumber(int number);

// Inside the payment's write transaction: the order was paid now by `user`, on `option`,
// with `means` (kept only for "A VISTA").
void recordPayment(Connection& c, int order, const QString& option, const QString& means,
                   const QString& user);

struct PaidOrder
{
    int order = 0;
    QDateTime when;
    QString user; // the login that confirmed the payment; empty when not known
    QString client;
    QString option;
    std::optional<QString> means;
    Money total;    // Valor_Nota_1, the travel charge included
    Money charge;   // Deslocamento
    Money received; // Valor_Dinheiro
    Money change;   // Troco
    // The means for totals: the stored one; the option for another option ("A PRAZO");
    // kUnknownMeans for an "A VISTA" payment made before the means were kept.
    QString meansLabel() const;
};

// Every order paid on `day` (by the payment's time), by one user or by all (empty), in the
// order they were paid.
std::vector<PaidOrder> paidOn(Connection& c, const QDate& day, const QString& user = {});

struct MeansTotal
{
    QString means;
    int orders = 0;
    Money total;
    Money charge;
};

struct DaySummary
{
    std::vector<MeansTotal> perMeans; // the four means first, in the list's order, then others
    int orders = 0;
    Money total;
    Money charge;
    Money cashReceived; // the amounts received of the cash payments
    Money changeGiven;  // their change
    // The cash that should be in the drawer.
    Money expected(Money openingFloat) const { return openingFloat + cashReceived - changeGiven; }
};
DaySummary summarize(const std::vector<PaidOrder>& orders);

struct Closing
{
    int id = 0;
    QDate day;
    QString user; // empty: the whole shop's drawer
    Money openingFloat;
    Money expected;
    Money counted;
    Money difference; // counted − expected
    QDateTime when;
    QString closedBy;
};

// The closing in force that covers `day` for `user` (empty: all): the same user's, the whole
// shop's, or, for the whole shop, any user's.
std::optional<Closing> closingOf(Connection& c, const QDate& day, const QString& user = {});

struct CloseAnswer
{
    Closing closing;
    bool earlier = false; // the day was closed already: this is that closing, nothing stored
};

// Closes the day's drawer in one transaction, with the payments as stored at that moment:
// nobody else closes a day meanwhile. A day already closed (closingOf) is left as it was and
// its closing answered.
CloseAnswer closeDay(Connection& c, const QDate& day, const QString& user, Money openingFloat,
                     Money counted, const QString& closedBy);

class ReopenRefused : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};
extern const QString kReopenOnlyAdvanced;
extern const QString kReopenGone;

// Takes a closing back (the day may be closed again); kept in the table as reopened.
// ReopenRefused for a level other than "AVANÇADO" or a closing no longer in force.
void reopenClosing(Connection& c, int closingId, const QString& by, const QString& level);

// The revenue of a period, per day or per month and means (meansLabel), with the travel
// charges apart.
struct RevenueRow
{
    QDate period; // the day, or the first day of the month
    QString means;
    int orders = 0;
    Money total;
    Money charge;
    Money services() const { return total - charge; }
};
std::vector<RevenueRow> revenue(Connection& c, const QDate& from, const QDate& to, bool byMonth);

// The definitions of the two tables, as the program reads and writes them.
const TableDef& paymentTable();
const TableDef& closingTable();
// The version's statements, and its fill of an older database: every order paid before gets
// its payment row from the stage "Entregue" (its time and login; the withdrawal date when it
// has none), with its means unknown.
QStringList versionStatements(Engine e);
void fillPayments(Connection& c);

} // namespace payments

} // namespace varko
