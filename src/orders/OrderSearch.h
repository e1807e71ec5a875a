// The desk's search over every order, open and closed: one screen of rows at a time, newest
// first, for a free text (order number, client name, CPF/CNPJ or telephone, words of the
// equipment and problem texts) combined with a client, a date range, a stage and a status;
// and how many orders stand at each stage. It reads through the search words (SearchWords.h)
// and the indexes of the structure, so a key typed costs about one screen of rows, however
// many orders the shop has.
#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "data/Money.h"
#include "orders/OrderStages.h"

namespace varko {

class Connection;

enum class OrderStatus
{
    All,
    Open,      // not paid and not cancelled
    Closed,    // paid
    Cancelled, // current stage "Cancelado"
};

enum class DateKind
{
    Entry,   // Data_Entrada
    Payment, // Data_Retirada of a paid order
};

struct OrderQuery
{
    // Free text; its pieces (split at blanks) must all match (AND):
    // - digits only, up to nine of them: the order of that number; with seven or more, also
    //   the orders of a client whose CPF, CNPJ or telephone begins with them; beside words
    //   with letters, or with seven digits or more, also a word of the order that begins with
    //   them ("iphone 11", a serial number of digits);
    // - digits with punctuation (". - / ( )"), or more than nine digits: the orders of a client
    //   whose CPF, CNPJ or telephone begins with those digits ("123.456.789-01", "3333-4444"),
    //   and those with a word that begins with them (an IMEI, a serial typed with dashes);
    // - anything else: each of its words begins a word of the order's client name, equipment
    //   text or problem text, or of its intake's brand, model or serial (Intake.h), case and
    //   accents ignored ("conc" finds "Conceição").
    // The client's CPF, CNPJ and telephone are those of the client register's rows whose name
    // (Razao_Social) is the order's Cod_Cliente.
    QString text;
    QString client;                // exact Razao_Social: the desk opened from the client register
    std::optional<QDate> from, to; // both days included
    DateKind dateKind = DateKind::Entry;
    std::optional<Stage> stage;
    OrderStatus status = OrderStatus::All;
};

struct OrderRow
{
    int number = 0;
    QDate entry;
    QString client;
    QString equipment;         // the first line of Desc_Equip
    QString stage;             // the current stage's text; empty for an order that has none
    Money total;               // Valor_Nota_1
    std::optional<QDate> paid; // Data_Retirada of a paid order
    bool paidFlag = false;     // Confirma
};

class OrderSearch
{
public:
    explicit OrderSearch(Connection& connection);

    // Newest first (highest number first): the rows with a number below `belowNumber` (0:
    // from the top), at most `limit`: the desk asks for one screen, then the next as the user
    // scrolls (belowNumber = the last row's number). Every value is bound, never spliced.
    // Throws DatabaseError.
    std::vector<OrderRow> page(const OrderQuery& query, int belowNumber, int limit);

    // The orders of these numbers that the query takes, newest first: the desk reads again
    // by number the orders another copy changed. Throws DatabaseError.
    std::vector<OrderRow> rows(const OrderQuery& query, const std::vector<int>& numbers);

    // How many orders stand at each stage, every stage but "Entregue" and "Cancelado", in
    // the order of allStages(), stages with none included. Reads only the orders at those
    // stages.
    std::vector<std::pair<Stage, int>> stageCounts();

private:
    Connection& m_conn;
};

} // namespace varko
