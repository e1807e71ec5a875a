/*
 * Builds databases as older versions of the program left them, fills them with awkward values and
 * renders their contents as text for comparison. The first version comes from a script for each
 * engine; later ones replay the schema's own statements on top and then stamp the number. Seeding
 * writes through the column definitions, so the same values serve both engines. The dumps and the
 * list of tables and indexes are ordered, so two of them can be compared directly.
 */
#include "ShopRows.h"

#include "data/SchemaVersions.h"
#include "data/StoredCell.h"
#include "data/Values.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QVariantMap>

namespace varko::test {

namespace {

QString quoted(const QString& name)
{
    // PostgreSQL folds unquoted names to lower case, so mixed-case names such as TbCliente are
    // found only when quoted.
    return '"' + name + '"';
}

// Names, placeholders and values are gathered in one pass over the map, so the three lists stay in
// step. The table and each key must exist in the schema, as both lookups are dereferenced
// unchecked. Columns not given are left out of the statement.
void insert(Connection& c, const QString& table, const QVariantMap& values)
{
    const TableDef& t = *schema::table(table);
    QStringList cols, marks;
    QVariantList bound;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const ColumnDef& d = *t.column(it.key());
        cols << quoted(d.name);
        marks << c.placeholder(d);
        bound << c.bindValue(d, it.value());
    }
    c.exec(QString("INSERT INTO %1 (%2) VALUES (%3)")
               .arg(quoted(t.name), cols.join(", "), marks.join(", ")),
           bound);
}

QDateTime at(const QString& text)
{
    return values::parseStoredDateTime(text);
}

} // namespace

void makeFirstVersion(Connection& c)
{
    QFile f(QString(VARKO_SOURCE_DIR "/tests/support/first-version/%1.sql")
                .arg(c.engine() == Engine::SQLite ? "sqlite" : "postgresql"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(f.fileName()));
    QString text = QString::fromUtf8(f.readAll());
    // Comment lines go before the split, as a semicolon in one would break a statement in two. The
    // multiline option lets ^ match at the start of each line.
    text.remove(QRegularExpression("^--[^\n]*\n", QRegularExpression::MultilineOption));
    Transaction tx(c);
    // The split knows nothing of SQL quoting, so the scripts must hold no semicolon inside a
    // statement. The blank piece after the last one is skipped.
    for (const QString& sql : text.split(';'))
        if (!sql.trimmed().isEmpty())
            c.exec(sql.trimmed());
    tx.commit();
}

void makeVersion(Connection& c, int version)
{
    makeFirstVersion(c);
    // Version 1 ends here without a stamp, since databases of that version had no version table.
    if (version <= 1)
        return;
    Transaction tx(c);
    // For version 3, this runs the statements of 2 and 3, in the order the schema lists them;
    // version 1 is already made and committed above.
    for (const schema::Version& v : schema::versions())
        if (v.number > 1 && v.number <= version)
            for (const QString& sql : v.statements(c.engine()))
                c.exec(sql);
    for (const QString& sql : schema::stampStatements(version))
        c.exec(sql);
    tx.commit();
}

void stampVersion(Connection& c, int version)
{
    if (!structure(c).contains("table " + schema::kVersionTable))
        c.exec(QString("CREATE TABLE %1 (%2 integer NOT NULL)")
                   .arg(quoted(schema::kVersionTable), quoted(schema::kVersionColumn)));
    for (const QString& sql : schema::stampStatements(version))
        c.exec(sql);
}

// Expects freshly made tables: the items below name orders 1 and 2, which are the numbers the two
// orders get when the numbering starts at 1.
void seedShop(Connection& c)
{
    Transaction tx(c);
    // The texts hold characters that need escaping when rows are carried as text: an apostrophe, a
    // tab, a backslash, both kinds of line break, and a backslash followed by N, which
    // PostgreSQL's COPY uses for null by default.
    insert(c, "TbCliente",
           {{"Nome", "JOÃO D'ÁVILA\tTAB\\BARRA"},
            {"Razao_Social", "JOÃO D'ÁVILA ME"},
            {"Obs", "linha 1\nlinha 2\r\nfim \\N"},
            {"Data_Cad", at("2024-02-29T13:45:07.123")},
            {"Data_Nascimento", at("1899-12-30T00:00:00.000")}});
    // The emoji takes two UTF-16 units in a QString and four bytes in UTF-8, unlike the accented
    // letters beside it.
    insert(c, "TbCliente",
           {{"Nome", "ZÉ"}, {"Razao_Social", "ZÉ"}, {"CPF", ""}, {"Obs", "ação 😀"}});
    insert(c, "TbCadUso",
           {{"Nome", "MARIA"},
            {"Login", "MARIA"},
            {"Senha", "$argon2id$v=19$m=65536,t=2,p=1$abc$def"},
            {"ConfSenha", "$argon2id$v=19$m=65536,t=2,p=1$abc$def"},
            {"Acesso", "AVANÇADO"},
            {"Status", "OFFLINE"}});
    // Money is bound as a whole number that includes its four decimals: 1234567 is 123.4567 and
    // -12345 is -1.2345.
    insert(c, "TBL_Servicos_Tipos",
           {{"Descricao", "FORMATAÇÃO"},
            {"Temp_Garantia", "90 DIAS"},
            {"Valor", qlonglong(1234567)},
            {"Valor_S_Imp", qlonglong(-12345)},
            {"Imposto", 15}});
    insert(c, "TBL_Ordem_Servico",
           {{"Cod_Cliente", "ZÉ"},
            {"TOS", "ORÇAMENTO"},
            {"Desc_Equip", "NOTE\nSEM FONTE"},
            {"Data_Entrada", at("2025-01-02T00:00:00.000")},
            {"Valor_Nota_1", qlonglong(1000001)},
            {"Confirma", true}});
    insert(c, "TBL_Ordem_Servico",
           {{"Cod_Cliente", "JOÃO D'ÁVILA ME"}, {"Valor_Nota_1", qlonglong(0)}});
    // The subtotal is the price times the quantity, rounded: 1234567 x 0.1 = 123456.7, stored as
    // 123457. The factor 0.1 has no exact binary form, so it also shows whether a fraction
    // survives unchanged.
    insert(c, "TBL_Itens_Ordem_Servico",
           {{"Cod_Ordem", 1},
            {"Cod_Produto", 1},
            {"Nome", "FORMATAÇÃO"},
            {"Val_Unit", qlonglong(1234567)},
            {"Qtd", 0.1},
            {"Sub_Total", qlonglong(123457)},
            {"P", true}});
    insert(c, "TBL_Itens_Ordem_Servico", {{"Cod_Ordem", 2}, {"Nome", "RESTO"}, {"Qtd", 1e-7}});
    tx.commit();
}

namespace {

// Gives one list per table, in the order of `tables`, each row joined into one line. Sorting by
// key keeps the result independent of how the engine stores the rows.
QList<QStringList> dump(Connection& c, const std::vector<const TableDef*>& tables)
{
    QList<QStringList> all;
    for (const TableDef* tp : tables) {
        const TableDef& t = *tp;
        // The columns are selected in the definition's order, so cell i of a row belongs to
        // t.columns[i].
        QStringList cols;
        for (const ColumnDef& d : t.columns)
            cols << quoted(d.name);
        QStringList rows;
        c.read(QString("SELECT %1 FROM %2 ORDER BY %3")
                   .arg(cols.join(", "), quoted(t.name), quoted(t.key().name)),
               {}, [&](const EngineRow& r) {
                   QStringList row;
                   for (int i = 0; i < int(t.columns.size()); ++i) {
                       const ColumnType type = t.columns[size_t(i)].type;
                       // Nulls get a mark of their own so that they differ from empty texts.
                       // Doubles are written with 17 significant digits, enough to tell any two
                       // apart: 0.1 gives 0.10000000000000001.
                       const QVariant v = cells::toVariant(r.cell(i, type), type);
                       if (!v.isValid())
                           row << "<null>";
                       else if (type == ColumnType::DateTime)
                           row << values::storedDateTime(v.toDateTime());
                       else if (type == ColumnType::Double)
                           row << QString::number(v.toDouble(), 'g', 17);
                       else
                           row << v.toString();
                   }
                   rows << row.join('|');
                   return true;
               });
        all << rows;
    }
    return all;
}

} // namespace

QList<QStringList> dumpAll(Connection& c)
{
    std::vector<const TableDef*> five;
    for (const TableDef& t : schema::tables())
        five.push_back(&t);
    return dump(c, five);
}

// Tables the database lacks are passed over, so this also works on one of an older version, where
// selecting from them would fail.
QList<QStringList> dumpAdded(Connection& c)
{
    const QStringList names = structure(c);
    std::vector<const TableDef*> added;
    for (const schema::AddedTable& a : schema::addedTables())
        if (names.contains("table " + a.table.name))
            added.push_back(&a.table);
    return dump(c, added);
}

QStringList structure(Connection& c)
{
    // In LIKE an underscore matches any character, so it is escaped to leave out just SQLite's
    // internal names that start with sqlite_. On PostgreSQL, limiting to the current schema keeps
    // the system catalogs out.
    auto q = c.select(c.engine() == Engine::SQLite
                          ? "SELECT type || ' ' || name FROM sqlite_master WHERE type IN "
                            "('table', 'index') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
                          : "SELECT 'table ' || tablename FROM pg_catalog.pg_tables WHERE "
                            "schemaname = current_schema() UNION ALL SELECT 'index ' || indexname "
                            "FROM pg_catalog.pg_indexes WHERE schemaname = current_schema()");
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    // Sorted here and not in SQL, so the order does not depend on a database's collation.
    out.sort();
    return out;
}

} // namespace varko::test
