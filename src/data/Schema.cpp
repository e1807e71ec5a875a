// How each column type is stored:
//
// | type     | SQLite                                   | PostgreSQL                       |
// |----------|------------------------------------------|----------------------------------|
// | Counter  | INTEGER PRIMARY KEY AUTOINCREMENT        | integer identity primary key     |
// | Text(n)  | TEXT with CHECK(length <= n)             | varchar(n)                       |
// | Memo     | TEXT                                     | text                             |
// | DateTime | TEXT, ISO-8601 "yyyy-MM-ddThh:mm:ss.zzz" | timestamp (without time zone)    |
// | Currency | INTEGER count of ten-thousandths         | numeric(19,4), read back as text |
// | Integer  | INTEGER                                  | integer                          |
// | Double   | REAL                                     | double precision                 |
// | Boolean  | INTEGER NOT NULL DEFAULT 0, 0 or 1       | boolean NOT NULL DEFAULT false   |
//
// SQLite's NUMERIC would read money back as a double, so money is a whole number there.
// Date/time values are the shop's local wall-clock time, as the forms show them; they carry
// no time zone on either engine and are always written as text and read as text (SQLite) or
// as PostgreSQL's binary count of microseconds, decoded by us, so no driver can shift them.
// AUTOINCREMENT keeps SQLite from reusing the number of a deleted order.
#include "data/Schema.h"

namespace varko {

namespace {

using T = ColumnType;

std::vector<TableDef> makeTables()
{
    return {
        {"TbCliente",
         {{"Codigo_Cliente", T::Counter},
          {"Data_Cad", T::DateTime},
          {"PF_PJ", T::Text, 50},
          {"Nome", T::Text, 100},
          {"Data_Nascimento", T::DateTime},
          {"CPF", T::Text, 50},
          {"IE", T::Text, 50},
          {"CGC", T::Text, 50},
          {"Razao_Social", T::Text, 100},
          {"RG", T::Text, 50},
          {"Fone", T::Text, 50},
          {"Fax", T::Text, 50},
          {"E_Mail", T::Text, 50},
          {"Site", T::Text, 50},
          {"Endereco", T::Text, 100},
          {"Cidade", T::Text, 50},
          {"CEP", T::Text, 50},
          {"UF", T::Text, 50},
          {"Obs", T::Memo}}},
        // Senha and ConfSenha hold Argon2id hashes (97 characters), hence 128.
        {"TbCadUso",
         {{"Codigo", T::Counter},
          {"Nome", T::Text, 50},
          {"Login", T::Text, 50},
          {"Senha", T::Text, 128},
          {"ConfSenha", T::Text, 128},
          {"Acesso", T::Text, 50},
          {"Status", T::Text, 50}}},
        {"TBL_Servicos_Tipos",
         {{"Cod_Servico", T::Counter},
          {"Descricao", T::Text, 255},
          {"Temp_Garantia", T::Text, 35},
          {"Valor", T::Currency},
          {"Valor_S_Imp", T::Currency},
          {"Imposto", T::Integer}}},
        {"TBL_Ordem_Servico", {{"Cod_Ordem", T::Counter},
                               {"Cod_Cliente", T::Text, 100},
                               {"TOS", T::Text, 50},
                               {"Desc_Equip", T::Memo},
                               {"Desc_Prob", T::Memo},
                               {"Data_Entrada", T::DateTime},
                               {"Data_Retirada", T::DateTime},
                               {"Deslocamento", T::Currency},
                               {"Valor_Nota", T::Currency},
                               {"Val_Acrescimo", T::Currency},
                               {"Valor_Nota_1", T::Currency},
                               {"OPC_Pagamento", T::Text, 20},
                               {"Forma_Pagamento", T::Text, 20},
                               {"Qtd_Vezes", T::Text, 50},
                               {"Info_Cheque", T::Text, 100},
                               {"Valor_Dinheiro", T::Currency},
                               {"Troco", T::Currency},
                               {"Tipo_Cartao", T::Text, 30},
                               {"Num_Cartao", T::Text, 30},
                               {"Banco", T::Text, 30},
                               {"Confirma", T::Boolean},
                               {"Atu_Cont_Rec", T::Boolean}}},
        {"TBL_Itens_Ordem_Servico",
         {{"Cod_Iten_Ordem", T::Counter},
          {"Cod_Ordem", T::Integer},
          {"Cod_Produto", T::Integer},
          {"Nome", T::Text, 255},
          {"Und", T::Text, 40},
          {"Unidade", T::Text, 3},
          {"Qtd_Und", T::Text, 3},
          {"Val_Unit", T::Currency},
          {"Qtd", T::Double},
          {"Info_Adic", T::Memo},
          {"Sub_Total", T::Currency},
          {"Atualizado", T::Boolean},
          {"P", T::Boolean},
          {"SV", T::Boolean},
          {"Garantia", T::Text, 50}}},
    };
}

QString columnSql(const ColumnDef& c, Engine e)
{
    const QString q = '"' + c.name + '"';
    const bool lite = e == Engine::SQLite;
    switch (c.type) {
    case T::Counter:
        return q + (lite ? " INTEGER PRIMARY KEY AUTOINCREMENT"
                         : " integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    case T::Text:
        return lite ? QString("%1 TEXT CHECK (length(%1) <= %2)").arg(q).arg(c.size)
                    : QString("%1 varchar(%2)").arg(q).arg(c.size);
    case T::Memo:
        return q + (lite ? " TEXT" : " text");
    case T::DateTime:
        return q + (lite ? " TEXT" : " timestamp(3)");
    case T::Currency:
        return q + (lite ? " INTEGER" : " numeric(19,4)");
    case T::Integer:
        return q + (lite ? " INTEGER" : " integer");
    case T::Double:
        return q + (lite ? " REAL" : " double precision");
    case T::Boolean:
        return lite ? q + QString(" INTEGER NOT NULL DEFAULT 0 CHECK (%1 IN (0, 1))").arg(q)
                    : q + " boolean NOT NULL DEFAULT false";
    }
    return q;
}

} // namespace

const ColumnDef* TableDef::column(const QString& n) const
{
    const int i = indexOf(n);
    return i < 0 ? nullptr : &columns[size_t(i)];
}

int TableDef::indexOf(const QString& n) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(n, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

namespace schema {

const std::vector<TableDef>& tables()
{
    static const std::vector<TableDef> all = makeTables();
    return all;
}

const TableDef* table(const QString& name)
{
    for (const TableDef& t : tables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

QStringList tableStatements(Engine engine)
{
    QStringList out;
    for (const TableDef& t : tables()) {
        QStringList cols;
        for (const ColumnDef& c : t.columns)
            cols << "  " + columnSql(c, engine);
        out << QString("CREATE TABLE \"%1\" (\n%2\n)").arg(t.name, cols.join(",\n"));
    }
    // The work form reads the items of one order at a time.
    out << "CREATE INDEX \"IX_Itens_Cod_Ordem\" ON \"TBL_Itens_Ordem_Servico\" (\"Cod_Ordem\")";
    return out;
}

} // namespace schema
} // namespace varko
