// The equipment an order came in with, as the attendant took it in (type, brand, model,
// serial number or IMEI, the accessories left with it, its condition on arrival), and the
// technician's report on what was found: one row per order in a table of its own beside the
// five, with the shop's own equipment types in another. Its writes keep the order's search
// words (SearchWords.h) current, and are checked against the row as it was read, as every
// table object's writes are.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

#include "data/Schema.h"

namespace varko {

class Connection;

namespace intake {

// The version of the structure that adds the intake's tables.
constexpr int kVersion = 12;

// (Cod_Ordem, Tipo, Marca, Modelo, Serie, Acessorios, Outros_Acessorios, Estado, Laudo).
const TableDef& intakeTable();
// (Tipo): the types the shop added to the list.
const TableDef& typesTable();

// The types every shop starts with, in the list's order.
const QStringList& defaultTypes();
// The accessories ticked at the intake, in the order they are offered.
const QStringList& accessoryNames();

struct Intake
{
    QString type;
    QString brand;
    QString model;
    QString serial;
    QStringList accessories; // those of accessoryNames() that were ticked
    QString otherAccessories;
    QString condition;
    QString report; // "Defeito constatado / laudo técnico"

    // Whether anything of the intake itself (not the report) was written.
    bool hasIntake() const;
    bool isEmpty() const { return !hasIntake() && report.isEmpty(); }
    // "carregador, bateria; bolsa azul": the ticks, then the free text.
    QString accessoriesText() const;
    // "Notebook Dell Inspiron 15": type, brand and model, each when there is one.
    QString machineText() const;
    bool operator==(const Intake&) const = default;
};

// The intake of an order as read, with the row as stored, which a later write is checked
// against.
struct StoredIntake
{
    bool found = false;
    Intake intake;
    std::vector<QVariant> row; // one value per column of intakeTable()
};

// Nothing is found in a database of a version before the intake.
StoredIntake readIntake(Connection& c, int order);

// Writes the order's intake (inside the caller's transaction, or in one of its own): a new
// row when `asRead` found none, else the row, only when it is still stored as it was read
// (RowChangedError, nothing written, when another copy changed or added it since). A type
// that is not in the list yet joins the shop's types. The order's search words follow.
void writeIntake(Connection& c, int order, const StoredIntake& asRead, const Intake& now);

// Inside the caller's transaction: the intake of `fromOrder` (without its technician's
// report, which belongs to the first visit) becomes that of `toOrder`, replacing any it had.
// Nothing is done when `fromOrder` has none.
void copyIntake(Connection& c, int fromOrder, int toOrder);

// The types of the list: the default ones, then the shop's own in alphabetical order.
QStringList equipmentTypes(Connection& c);

// The machines of the client's earlier orders (Cod_Cliente `client`): one per serial, or
// per type, brand and model when there is no serial, the latest order's first, newest first.
struct EarlierMachine
{
    int order = 0;
    QDate entry;
    Intake intake;
};
std::vector<EarlierMachine> earlierMachines(Connection& c, const QString& client,
                                            int exceptOrder = 0);

// Why the serial number cannot be an IMEI as typed: a text of 15 digits and nothing else is
// an IMEI, whose last digit must be its Luhn check digit. Empty when nothing is wrong.
QString serialProblem(const QString& serial);
bool luhnValid(const QString& digits);

// The words the order search finds an order by from its intake: those of the brand, model
// and serial, and the serial with its punctuation left out.
QStringList intakeWords(const QString& brand, const QString& model, const QString& serial);
// The same for the stored intake of `order`; none in a database without the intake.
QStringList intakeWordsOf(Connection& c, int order);

extern const QString kBadImei;

} // namespace intake
} // namespace varko
