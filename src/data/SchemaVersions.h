// The versions of the database's structure, oldest first, each with the statements that
// bring a database of the version before it up to it, on each engine. A database records its
// version in the table TBL_Versao_Esquema (one row, one number); version 1, the five tables
// as the first program made them, has no such table. A new version is one more entry at the
// end of versions(): it may add tables and indexes, never change the five tables' columns.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "data/Schema.h"

namespace varko {
class Connection;
}

namespace varko::schema {

struct Version
{
    int number;
    QStringList sqlite; // run in order, in the upgrade's one transaction
    QStringList postgresql;
    // Run after the statements, in the same transaction, when an older database is brought up
    // to this version: fills what the version adds from the rows already stored, with bound
    // values where the statements cannot say them (today's time). A database made new has no
    // rows to fill.
    std::function<void(Connection&)> fill;

    const QStringList& statements(Engine e) const
    {
        return e == Engine::SQLite ? sqlite : postgresql;
    }
};

const std::vector<Version>& versions();
// The version this program writes: the last one it knows.
int currentVersion();

// A table that a later version adds beside the five, as the program reads and writes it: its
// columns and their types (its first column is its key), and the version that adds it.
struct AddedTable
{
    int version;
    TableDef table;
};
const std::vector<AddedTable>& addedTables();
// The added table of that name, or nullptr.
const TableDef* addedTable(const QString& name);

// The version that adds the warranty returns: each return's link to the order it returns to
// (TBL_Retorno_Garantia) and the items it carries under warranty (TBL_Item_Garantia).
inline constexpr int kWarrantyVersion = 11;

// The table that holds the version, and its one column.
inline const QString kVersionTable = QStringLiteral("TBL_Versao_Esquema");
inline const QString kVersionColumn = QStringLiteral("Versao");

// Where the writes of the five tables are told to the other copies: the change log of an
// embedded database (its rows: Cod_Mudanca, Tabela, Chave), how many of its last rows it
// keeps, and the notification channel of a server.
inline const QString kChangeTable = QStringLiteral("TBL_Mudanca");
inline constexpr int kChangesKept = 5000;
inline const QString kChangeChannel = QStringLiteral("varko_mudanca");
// The version from which a change names who made it: the change log's column of the login,
// and the connection's setting that a server's notification reads it from. From the same
// version the current stage of an order is told too (TBL_Etapa_Atual, by its order).
inline constexpr int kChangeAuthorsVersion = 13;
inline const QString kChangeUser = QStringLiteral("Usuario");
inline const QString kChangeUserSetting = QStringLiteral("varko.usuario");

// The receipts sent by e-mail (orders/ReceiptMail.h) and the version that adds their table.
inline constexpr int kMailVersion = 10;
inline const QString kMailTable = QStringLiteral("TBL_Envio_Email");

// The statements that record `version` as the database's own (the table exists).
QStringList stampStatements(int version);

// A taxpayer-number column ("CPF", "CGC") without its punctuation and blanks, in capitals:
// what version 7 indexes, and what the look-up of a number's holder compares, written the
// same so that the index serves it.
QString taxpayerPlaces(const QString& column);

} // namespace varko::schema
