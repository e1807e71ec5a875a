#include "data/SchemaVersions.h"

namespace varko::schema {

namespace {

// Statements written the same on both engines.
Version same(int number, const QStringList& statements)
{
    return {number, statements, statements};
}

std::vector<Version> makeVersions()
{
    return {
        {1, tableStatements(Engine::SQLite), tableStatements(Engine::PostgreSQL)},
        // The version table, and the indexes of the reads a person waits on (the items of an
        // order are indexed since version 1):
        // - the open orders, which the opening form and the order-number prompt read with
        //   "Confirma" = ?, in the order of their numbers (one order is read by its number);
        // - the client of a receipt, read by its name ("Razao_Social" = ?).
        same(2, {QString("CREATE TABLE \"%1\" (\"%2\" integer NOT NULL)")
                     .arg(kVersionTable, kVersionColumn),
                 "CREATE INDEX \"IX_Ordem_Confirma\" ON \"TBL_Ordem_Servico\" (\"Confirma\", "
                 "\"Cod_Ordem\")",
                 "CREATE INDEX \"IX_Cliente_Razao_Social\" ON \"TbCliente\" (\"Razao_Social\")"}),
    };
}

} // namespace

const std::vector<Version>& versions()
{
    static const std::vector<Version> all = makeVersions();
    return all;
}

int currentVersion()
{
    return versions().back().number;
}

QStringList stampStatements(int version)
{
    return {QString("DELETE FROM \"%1\"").arg(kVersionTable),
            QString("INSERT INTO \"%1\" (\"%2\") VALUES (%3)")
                .arg(kVersionTable, kVersionColumn)
                .arg(version)};
}

QStringList createStatements(Engine engine)
{
    QStringList out;
    for (const Version& v : versions())
        out << v.statements(engine);
    out << stampStatements(currentVersion());
    return out;
}

} // namespace varko::schema
