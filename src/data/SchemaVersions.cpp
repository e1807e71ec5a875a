#include "data/SchemaVersions.h"

#include "data/Clock.h"
#include "data/Connection.h"
#include "data/Payments.h"
#include "data/Intake.h"
#include "data/SearchWords.h"

#include <utility>

namespace varko::schema {

namespace {

// The change log of version 7: every row written in one of the five tables, by its table and
// key, so that the other copies of the program read it again. On SQLite, which has no
// notifications, a trigger of each table adds the row to TBL_Mudanca in the writing
// transaction and keeps only its last rows; on PostgreSQL a trigger sends the table and key
// as a notification on the channel "varko_mudanca", delivered when the transaction commits.
Version changeLog(int number)
{
    Version v{number, {}, {}, {}};
    v.sqlite << QString("CREATE TABLE \"%1\" (\"Cod_Mudanca\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                        "\"Tabela\" text NOT NULL, \"Chave\" integer NOT NULL)")
                    .arg(kChangeTable);
    v.postgresql << QString(
                        "CREATE FUNCTION varko_mudanca() RETURNS trigger LANGUAGE plpgsql AS $$\n"
                        "BEGIN\n"
                        "  IF coalesce(current_setting('varko.carga', true), '') = 'on' THEN\n"
                        "    RETURN NULL;\n"
                        "  END IF;\n"
                        "  PERFORM pg_notify('%1', TG_TABLE_NAME || ' ' ||\n"
                        "    (CASE WHEN TG_OP = 'DELETE' THEN to_jsonb(OLD) ELSE to_jsonb(NEW) "
                        "END ->> TG_ARGV[0]));\n"
                        "  RETURN NULL;\n"
                        "END $$")
                        .arg(kChangeChannel);
    for (const TableDef& t : tables()) {
        const QString& key = t.key().name;
        for (const auto& [op, row] :
             {std::pair<QString, QString>{"INSERT", "NEW"}, {"UPDATE", "NEW"}, {"DELETE", "OLD"}})
            v.sqlite << QString(
                            "CREATE TRIGGER \"TR_Mudanca_%1_%2\" AFTER %2 ON \"%1\" BEGIN "
                            "INSERT INTO \"%3\" (\"Tabela\", \"Chave\") VALUES ('%1', %4.\"%5\"); "
                            "DELETE FROM \"%3\" WHERE \"Cod_Mudanca\" <= last_insert_rowid() - %6; "
                            "END")
                            .arg(t.name, op, kChangeTable, row, key)
                            .arg(kChangesKept);
        v.postgresql << QString("CREATE TRIGGER \"TR_Mudanca_%1\" AFTER INSERT OR UPDATE OR DELETE "
                                "ON \"%1\" FOR EACH ROW EXECUTE FUNCTION varko_mudanca('%2')")
                            .arg(t.name, key);
    }
    return v;
}

// Who made each change, and the stages in the change log (version `number`): a change-log row
// names the login of the copy that wrote it, the copy filling it in just before its commit on
// SQLite, the notification carrying it (a setting of the connection) on PostgreSQL; a writer
// that names no login (another program) leaves it empty. The current stage of an order is
// told as its order's key, so that the desk and the work form follow a stage changed
// elsewhere.
Version changeAuthors(int number)
{
    Version v{number, {}, {}, {}};
    v.sqlite << QString("ALTER TABLE \"%1\" ADD COLUMN \"%2\" text").arg(kChangeTable, kChangeUser);
    v.postgresql << QString("CREATE OR REPLACE FUNCTION varko_mudanca() RETURNS trigger LANGUAGE "
                            "plpgsql AS $$\n"
                            "BEGIN\n"
                            "  IF coalesce(current_setting('varko.carga', true), '') = 'on' THEN\n"
                            "    RETURN NULL;\n"
                            "  END IF;\n"
                            "  PERFORM pg_notify('%1', TG_TABLE_NAME || ' ' ||\n"
                            "    (CASE WHEN TG_OP = 'DELETE' THEN to_jsonb(OLD) ELSE to_jsonb(NEW) "
                            "END ->> TG_ARGV[0]) || ' ' ||\n"
                            "    coalesce(current_setting('%2', true), ''));\n"
                            "  RETURN NULL;\n"
                            "END $$")
                        .arg(kChangeChannel, kChangeUserSetting);
    const QString stages = QStringLiteral("TBL_Etapa_Atual");
    const QString key = QStringLiteral("Cod_Ordem");
    for (const auto& [op, row] :
         {std::pair<QString, QString>{"INSERT", "NEW"}, {"UPDATE", "NEW"}, {"DELETE", "OLD"}})
        v.sqlite << QString("CREATE TRIGGER \"TR_Mudanca_%1_%2\" AFTER %2 ON \"%1\" BEGIN "
                            "INSERT INTO \"%3\" (\"Tabela\", \"Chave\") VALUES ('%1', %4.\"%5\"); "
                            "DELETE FROM \"%3\" WHERE \"Cod_Mudanca\" <= last_insert_rowid() - %6; "
                            "END")
                        .arg(stages, op, kChangeTable, row, key)
                        .arg(kChangesKept);
    v.postgresql << QString("CREATE TRIGGER \"TR_Mudanca_%1\" AFTER INSERT OR UPDATE OR DELETE "
                            "ON \"%1\" FOR EACH ROW EXECUTE FUNCTION varko_mudanca('%2')")
                        .arg(stages, key);
    return v;
}

// Statements written the same on both engines.
Version same(int number, const QStringList& statements)
{
    return {number, statements, statements, {}};
}

// The stages of an order: their history, one row per change, and each order's current stage
// (the latest history row), written in the same transaction. Every order already stored gets
// a derived stage: a paid one "Entregue" on its withdrawal date (its entry date when that is
// empty), an open one "Recebido" on its entry date; an order without either date gets the
// time of the upgrade, since a stage always has one.
Version stagesVersion()
{
    const QString history = QStringLiteral("\"TBL_Etapa_Ordem\"");
    const QString current = QStringLiteral("\"TBL_Etapa_Atual\"");
    const QString fill =
        QStringLiteral("INSERT INTO \"TBL_Etapa_Atual\" (\"Cod_Ordem\", \"Etapa\", \"Cod_Etapa\") "
                       "SELECT \"Cod_Ordem\", \"Etapa\", \"Cod_Etapa\" FROM \"TBL_Etapa_Ordem\"");
    const QStringList indexes = {
        "CREATE INDEX \"IX_Etapa_Ordem\" ON " + history + " (\"Cod_Ordem\", \"Cod_Etapa\")",
        "CREATE INDEX \"IX_Etapa_Atual_Etapa\" ON " + current + " (\"Etapa\", \"Cod_Ordem\")"};
    Version v{3, {}, {}, {}};
    v.sqlite << "CREATE TABLE " + history +
                    " (\n"
                    "  \"Cod_Etapa\" INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                    "  \"Cod_Ordem\" INTEGER NOT NULL,\n"
                    "  \"Etapa\" TEXT NOT NULL CHECK (length(\"Etapa\") <= 30),\n"
                    "  \"Data_Hora\" TEXT NOT NULL,\n"
                    "  \"Usuario\" TEXT NOT NULL CHECK (length(\"Usuario\") <= 50),\n"
                    "  \"Observacao\" TEXT CHECK (length(\"Observacao\") <= 255),\n"
                    "  \"Derivada\" INTEGER NOT NULL DEFAULT 0 CHECK (\"Derivada\" IN (0, 1))\n"
                    ")"
             << "CREATE TABLE " + current +
                    " (\n"
                    "  \"Cod_Ordem\" INTEGER PRIMARY KEY,\n"
                    "  \"Etapa\" TEXT NOT NULL CHECK (length(\"Etapa\") <= 30),\n"
                    "  \"Cod_Etapa\" INTEGER NOT NULL\n"
                    ")"
             << indexes;
    v.postgresql << "CREATE TABLE " + history +
                        " (\n"
                        "  \"Cod_Etapa\" integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,\n"
                        "  \"Cod_Ordem\" integer NOT NULL,\n"
                        "  \"Etapa\" varchar(30) NOT NULL,\n"
                        "  \"Data_Hora\" timestamp(3) NOT NULL,\n"
                        "  \"Usuario\" varchar(50) NOT NULL,\n"
                        "  \"Observacao\" varchar(255),\n"
                        "  \"Derivada\" boolean NOT NULL DEFAULT false\n"
                        ")"
                 << "CREATE TABLE " + current +
                        " (\n"
                        "  \"Cod_Ordem\" integer PRIMARY KEY,\n"
                        "  \"Etapa\" varchar(30) NOT NULL,\n"
                        "  \"Cod_Etapa\" integer NOT NULL\n"
                        ")"
                 << indexes;
    v.fill = [fill](Connection& c) {
        const ColumnDef when{"Data_Hora", ColumnType::DateTime};
        const ColumnDef paid{"Confirma", ColumnType::Boolean};
        const QString yes = c.placeholder(paid);
        c.exec(QStringLiteral("INSERT INTO \"TBL_Etapa_Ordem\" (\"Cod_Ordem\", \"Etapa\", "
                              "\"Data_Hora\", \"Usuario\", \"Observacao\", \"Derivada\") SELECT "
                              "\"Cod_Ordem\", CASE WHEN \"Confirma\" = %1 THEN 'Entregue' ELSE "
                              "'Recebido' END, CASE WHEN \"Confirma\" = %1 THEN "
                              "COALESCE(\"Data_Retirada\", \"Data_Entrada\", %2) ELSE "
                              "COALESCE(\"Data_Entrada\", %2) END, '', NULL, %1 FROM "
                              "\"TBL_Ordem_Servico\" ORDER BY \"Cod_Ordem\"")
                   .arg(yes, c.placeholder(when)),
               {c.bindValue(paid, true), c.bindValue(paid, true), c.bindValue(when, Clock::now()),
                c.bindValue(when, Clock::now()), c.bindValue(paid, true)});
        c.exec(fill);
    };
    return v;
}

// The order search (SearchWords.h): the words of the orders and the digits of the clients,
// each a table whose key is the word and the row it comes from, so that a prefix is one range
// of it, with an index by row for rewriting a row's words and for checking one order's
// words; the words compare as plain code points on both engines ("C" on PostgreSQL). The
// orders get indexes by client name (the desk of one client) and by entry and withdrawal
// date (a range of dates).
Version searchVersion()
{
    const QString orderWords = searchwords::orderWordsTable().name;
    const QString clientWords = searchwords::clientWordsTable().name;
    const int word = searchwords::kMaxWord;
    const QStringList indexes{
        QString("CREATE INDEX \"IX_%1_Cod_Ordem\" ON \"%1\" (\"Cod_Ordem\", \"Palavra\")")
            .arg(orderWords),
        QString("CREATE INDEX \"IX_%1_Codigo_Cliente\" ON \"%1\" (\"Codigo_Cliente\", "
                "\"Palavra\")")
            .arg(clientWords),
        "CREATE INDEX \"IX_Ordem_Cliente\" ON \"TBL_Ordem_Servico\" (\"Cod_Cliente\", "
        "\"Cod_Ordem\")",
        "CREATE INDEX \"IX_Ordem_Entrada\" ON \"TBL_Ordem_Servico\" (\"Data_Entrada\", "
        "\"Cod_Ordem\")",
        "CREATE INDEX \"IX_Ordem_Retirada\" ON \"TBL_Ordem_Servico\" (\"Data_Retirada\", "
        "\"Cod_Ordem\")",
    };
    const auto lite = [&](const QString& table, const char* key) {
        return QString("CREATE TABLE \"%1\" (\"Palavra\" TEXT NOT NULL CHECK "
                       "(length(\"Palavra\") <= %2), \"%3\" INTEGER NOT NULL, PRIMARY KEY "
                       "(\"Palavra\", \"%3\")) WITHOUT ROWID")
            .arg(table)
            .arg(word)
            .arg(QLatin1String(key));
    };
    const auto pg = [&](const QString& table, const char* key) {
        return QString("CREATE TABLE \"%1\" (\"Palavra\" varchar(%2) COLLATE \"C\" NOT NULL, "
                       "\"%3\" integer NOT NULL, PRIMARY KEY (\"Palavra\", \"%3\"))")
            .arg(table)
            .arg(word)
            .arg(QLatin1String(key));
    };
    Version v{searchwords::kVersion,
              QStringList{lite(orderWords, "Cod_Ordem"), lite(clientWords, "Codigo_Cliente")} +
                  indexes,
              QStringList{pg(orderWords, "Cod_Ordem"), pg(clientWords, "Codigo_Cliente")} + indexes,
              {}};
    v.fill = searchwords::fillAll;
    return v;
}

// The first printing of each receipt of an order (at its opening, at its payment), kept as
// the produced report's file (base64 text), so that a second copy prints the same texts even
// after the client's address or the shop's details changed. One row per order and kind.
Version receiptsVersion()
{
    const QString index = QStringLiteral(
        "CREATE UNIQUE INDEX \"IX_Recibo_Ordem\" ON \"TBL_Recibo_Ordem\" (\"Cod_Ordem\", "
        "\"Tipo\")");
    Version v{5, {}, {}, {}};
    v.sqlite << "CREATE TABLE \"TBL_Recibo_Ordem\" (\n"
                "  \"Cod_Recibo\" INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                "  \"Cod_Ordem\" INTEGER NOT NULL,\n"
                "  \"Tipo\" TEXT NOT NULL CHECK (length(\"Tipo\") <= 20),\n"
                "  \"Data_Hora\" TEXT NOT NULL,\n"
                "  \"Relatorio\" TEXT NOT NULL\n"
                ")"
             << index;
    v.postgresql << "CREATE TABLE \"TBL_Recibo_Ordem\" (\n"
                    "  \"Cod_Recibo\" integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,\n"
                    "  \"Cod_Ordem\" integer NOT NULL,\n"
                    "  \"Tipo\" varchar(20) NOT NULL,\n"
                    "  \"Data_Hora\" timestamp(3) NOT NULL,\n"
                    "  \"Relatorio\" text NOT NULL\n"
                    ")"
                 << index;
    return v;
}

// The receipts sent by e-mail: one row per message the server accepted, with the order, the
// receipt (opening or payment), the address, the time and the attendant.
Version mailsVersion()
{
    const QString index = QString("CREATE INDEX \"IX_%1_Cod_Ordem\" ON \"%1\" (\"Cod_Ordem\", "
                                  "\"Cod_Envio\")")
                              .arg(kMailTable);
    Version v{kMailVersion, {}, {}, {}};
    v.sqlite << QString("CREATE TABLE \"%1\" (\n"
                        "  \"Cod_Envio\" INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                        "  \"Cod_Ordem\" INTEGER NOT NULL,\n"
                        "  \"Tipo\" TEXT NOT NULL CHECK (length(\"Tipo\") <= 20),\n"
                        "  \"Endereco\" TEXT NOT NULL CHECK (length(\"Endereco\") <= 255),\n"
                        "  \"Data_Hora\" TEXT NOT NULL,\n"
                        "  \"Usuario\" TEXT NOT NULL CHECK (length(\"Usuario\") <= 50)\n"
                        ")")
                    .arg(kMailTable)
             << index;
    v.postgresql << QString("CREATE TABLE \"%1\" (\n"
                            "  \"Cod_Envio\" integer GENERATED BY DEFAULT AS IDENTITY PRIMARY "
                            "KEY,\n"
                            "  \"Cod_Ordem\" integer NOT NULL,\n"
                            "  \"Tipo\" varchar(20) NOT NULL,\n"
                            "  \"Endereco\" varchar(255) NOT NULL,\n"
                            "  \"Data_Hora\" timestamp(3) NOT NULL,\n"
                            "  \"Usuario\" varchar(50) NOT NULL\n"
                            ")")
                        .arg(kMailTable)
                 << index;
    return v;
}

// The warranty returns. A return is an order of its own, linked to the order it returns to by
// one row of TBL_Retorno_Garantia (its own number is the key: an order returns to one order
// at most). Each item it carries under warranty, at no charge, has a row of TBL_Item_Garantia
// naming the item it carries and the day that item's warranty ends, which a return of the
// return keeps: the period never starts again.
Version warrantyVersion()
{
    const QStringList indexes = {
        "CREATE INDEX \"IX_Retorno_Origem\" ON \"TBL_Retorno_Garantia\" (\"Cod_Ordem_Origem\", "
        "\"Cod_Ordem\")",
        "CREATE INDEX \"IX_Item_Garantia_Origem\" ON \"TBL_Item_Garantia\" "
        "(\"Cod_Iten_Origem\")"};
    Version v{kWarrantyVersion, {}, {}, {}};
    v.sqlite << "CREATE TABLE \"TBL_Retorno_Garantia\" (\"Cod_Ordem\" INTEGER PRIMARY KEY, "
                "\"Cod_Ordem_Origem\" INTEGER NOT NULL)"
             << "CREATE TABLE \"TBL_Item_Garantia\" (\"Cod_Iten_Ordem\" INTEGER PRIMARY KEY, "
                "\"Cod_Iten_Origem\" INTEGER NOT NULL, \"Data_Fim\" TEXT NOT NULL)"
             << indexes;
    v.postgresql << "CREATE TABLE \"TBL_Retorno_Garantia\" (\"Cod_Ordem\" integer PRIMARY KEY, "
                    "\"Cod_Ordem_Origem\" integer NOT NULL)"
                 << "CREATE TABLE \"TBL_Item_Garantia\" (\"Cod_Iten_Ordem\" integer PRIMARY "
                    "KEY, \"Cod_Iten_Origem\" integer NOT NULL, \"Data_Fim\" timestamp(3) NOT "
                    "NULL)"
                 << indexes;
    return v;
}

// The equipment an order came in with and the technician's report (Intake.h): one row per
// order, keyed by its number, and the equipment types the shop added to the list. Orders
// stored before have no intake, so nothing is filled and their search words stay as they are.
Version intakeVersion()
{
    const QString intake = '"' + intake::intakeTable().name + '"';
    const QString types = '"' + intake::typesTable().name + '"';
    Version v{intake::kVersion, {}, {}, {}};
    v.sqlite << "CREATE TABLE " + intake +
                    " (\n"
                    "  \"Cod_Ordem\" INTEGER PRIMARY KEY,\n"
                    "  \"Tipo\" TEXT CHECK (length(\"Tipo\") <= 30),\n"
                    "  \"Marca\" TEXT CHECK (length(\"Marca\") <= 50),\n"
                    "  \"Modelo\" TEXT CHECK (length(\"Modelo\") <= 50),\n"
                    "  \"Serie\" TEXT CHECK (length(\"Serie\") <= 50),\n"
                    "  \"Acessorios\" TEXT CHECK (length(\"Acessorios\") <= 100),\n"
                    "  \"Outros_Acessorios\" TEXT CHECK (length(\"Outros_Acessorios\") <= 255),\n"
                    "  \"Estado\" TEXT,\n"
                    "  \"Laudo\" TEXT\n"
                    ")"
             << "CREATE TABLE " + types +
                    " (\"Tipo\" TEXT NOT NULL PRIMARY KEY CHECK (length(\"Tipo\") <= 30))";
    v.postgresql << "CREATE TABLE " + intake +
                        " (\n"
                        "  \"Cod_Ordem\" integer PRIMARY KEY,\n"
                        "  \"Tipo\" varchar(30),\n"
                        "  \"Marca\" varchar(50),\n"
                        "  \"Modelo\" varchar(50),\n"
                        "  \"Serie\" varchar(50),\n"
                        "  \"Acessorios\" varchar(100),\n"
                        "  \"Outros_Acessorios\" varchar(255),\n"
                        "  \"Estado\" text,\n"
                        "  \"Laudo\" text\n"
                        ")"
                 << "CREATE TABLE " + types + " (\"Tipo\" varchar(30) NOT NULL PRIMARY KEY)";
    return v;
}

std::vector<Version> makeVersions()
{
    return {
        {1, tableStatements(Engine::SQLite), tableStatements(Engine::PostgreSQL), {}},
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
        stagesVersion(),
        searchVersion(),
        receiptsVersion(),
        // The shop's own settings, shared by every PC: the restricted area's password hash,
        // the day of the last automatic backup of a server's database.
        same(6, {"CREATE TABLE \"TBL_Configuracao_Loja\" (\"Chave\" varchar(100) NOT NULL "
                 "PRIMARY KEY, \"Valor\" text NOT NULL)"}),
        // The client that already holds a CPF or a CNPJ, looked up when one is typed.
        same(7, {QString("CREATE INDEX \"IX_Cliente_CPF\" ON \"TbCliente\" ((%1))")
                     .arg(taxpayerPlaces("CPF")),
                 QString("CREATE INDEX \"IX_Cliente_CGC\" ON \"TbCliente\" ((%1))")
                     .arg(taxpayerPlaces("CGC"))}),
        changeLog(8),
        // How and when each order was paid, by whom, and the closings of the day's drawer.
        {payments::kVersion, payments::versionStatements(Engine::SQLite),
         payments::versionStatements(Engine::PostgreSQL), payments::fillPayments},
        mailsVersion(),
        warrantyVersion(),
        intakeVersion(),
        changeAuthors(kChangeAuthorsVersion),
    };
}

} // namespace

const std::vector<AddedTable>& addedTables()
{
    using T = ColumnType;
    static const std::vector<AddedTable> all = {
        {3,
         {"TBL_Etapa_Ordem",
          {{"Cod_Etapa", T::Counter},
           {"Cod_Ordem", T::Integer},
           {"Etapa", T::Text, 30},
           {"Data_Hora", T::DateTime},
           {"Usuario", T::Text, 50},
           {"Observacao", T::Text, 255},
           {"Derivada", T::Boolean}}}},
        {3,
         {"TBL_Etapa_Atual",
          {{"Cod_Ordem", T::Integer}, {"Etapa", T::Text, 30}, {"Cod_Etapa", T::Integer}}}},
        {5,
         {"TBL_Recibo_Ordem",
          {{"Cod_Recibo", T::Counter},
           {"Cod_Ordem", T::Integer},
           {"Tipo", T::Text, 20},
           {"Data_Hora", T::DateTime},
           {"Relatorio", T::Memo}}}},
        {payments::kVersion,
         {"TBL_Pagamento_Ordem",
          {{"Cod_Ordem", T::Integer},
           {"Meio", T::Text, 30},
           {"Data_Hora", T::DateTime},
           {"Dia", T::Integer},
           {"Usuario", T::Text, 50}}}},
        {payments::kVersion,
         {"TBL_Fechamento_Caixa",
          {{"Cod_Fechamento", T::Counter},
           {"Dia", T::Integer},
           {"Usuario", T::Text, 50},
           {"Fundo", T::Currency},
           {"Esperado", T::Currency},
           {"Contado", T::Currency},
           {"Diferenca", T::Currency},
           {"Data_Hora", T::DateTime},
           {"Fechado_Por", T::Text, 50},
           {"Reaberto_Em", T::DateTime},
           {"Reaberto_Por", T::Text, 50}}}},
        {kMailVersion,
         {kMailTable,
          {{"Cod_Envio", T::Counter},
           {"Cod_Ordem", T::Integer},
           {"Tipo", T::Text, 20},
           {"Endereco", T::Text, 255},
           {"Data_Hora", T::DateTime},
           {"Usuario", T::Text, 50}}}},
        {kWarrantyVersion,
         {"TBL_Retorno_Garantia", {{"Cod_Ordem", T::Integer}, {"Cod_Ordem_Origem", T::Integer}}}},
        {kWarrantyVersion,
         {"TBL_Item_Garantia",
          {{"Cod_Iten_Ordem", T::Integer},
           {"Cod_Iten_Origem", T::Integer},
           {"Data_Fim", T::DateTime}}}},
        {intake::kVersion, intake::intakeTable()},
        {intake::kVersion, intake::typesTable()},
    };
    return all;
}

const TableDef* addedTable(const QString& name)
{
    for (const AddedTable& a : addedTables())
        if (a.table.name.compare(name, Qt::CaseInsensitive) == 0)
            return &a.table;
    return nullptr;
}

const std::vector<Version>& versions()
{
    static const std::vector<Version> all = makeVersions();
    return all;
}

QString taxpayerPlaces(const QString& column)
{
    // Both engines know replace() and upper().
    return QString("upper(replace(replace(replace(replace(\"%1\", '.', ''), '-', ''), '/', ''), "
                   "' ', ''))")
        .arg(column);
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
