/*
 * Fills SQLite files with made-up shop data and measures how many bytes the client rows hold.
 * makeShopDatabase comes first: it has the program create the schema, then writes clients and
 * services through SQLite's own calls. addOrders opens such a file again and adds orders with
 * their items. In both, the rows go through prepared statements in one transaction, and one
 * generator started from the seed is drawn from in a fixed sequence. An added or removed draw
 * therefore changes the rows that follow it.
 */
#include "DataGenerator.h"

#include "data/Connection.h"

#include <random>
#include <sqlite3.h>
#include <stdexcept>

namespace varko::bench {

namespace {

const char* const kFirst[] = {
    "José",   "Maria",   "João",     "Ana",     "Antônio", "Francisca", "Carlos",  "Adriana",
    "Paulo",  "Juliana", "Pedro",    "Márcia",  "Lucas",   "Fernanda",  "Luiz",    "Patrícia",
    "Marcos", "Aline",   "Luís",     "Sandra",  "Gabriel", "Camila",    "Rafael",  "Amanda",
    "Daniel", "Bruna",   "Marcelo",  "Jéssica", "Bruno",   "Letícia",   "Eduardo", "Júlia",
    "Felipe", "Luciana", "Raimundo", "Vanessa", "Rodrigo", "Mariana",   "Manoel",  "Gabriela",
    "Ângela", "Élio",    "Íris"};
const char* const kLast[] = {
    "Silva",   "Santos",     "Oliveira", "Souza",     "Rodrigues", "Ferreira", "Alves",
    "Pereira", "Lima",       "Gomes",    "Costa",     "Ribeiro",   "Martins",  "Carvalho",
    "Almeida", "Lopes",      "Soares",   "Fernandes", "Vieira",    "Barbosa",  "Rocha",
    "Dias",    "Nascimento", "Andrade",  "Moreira",   "Nunes",     "Marques",  "Machado",
    "Mendes",  "Freitas",    "Cardoso",  "Ramos",     "Gonçalves", "Santana",  "Teixeira",
    "Araújo",  "Conceição"};
const char* const kStreet[] = {
    "Rua das Flores",         "Avenida Brasil",      "Rua São João",   "Rua Sete de Setembro",
    "Avenida Getúlio Vargas", "Rua XV de Novembro",  "Rua Tiradentes", "Avenida Paulista",
    "Rua da Aurora",          "Travessa do Comércio"};
const char* const kCity[] = {"Recife",         "São Paulo",   "Salvador", "Fortaleza",
                             "Belo Horizonte", "Curitiba",    "Manaus",   "Porto Alegre",
                             "Belém",          "Goiânia",     "Olinda",   "Campinas",
                             "Niterói",        "João Pessoa", "Maceió"};
const char* const kUf[] = {"PE", "SP", "BA", "CE", "MG", "PR", "AM", "RS", "PA", "GO"};
const char* const kService[] = {
    "Formatação",          "Troca de tela",       "Limpeza interna", "Instalação de programas",
    "Remoção de vírus",    "Troca de teclado",    "Backup de dados", "Troca de HD por SSD",
    "Reparo de placa-mãe", "Configuração de rede"};

// N is taken from the array itself, so a list can grow without a count to keep in step. Growing it
// still changes what a seed produces.
template <size_t N> const char* pick(std::mt19937& g, const char* const (&a)[N])
{
    // The upper bound of the distribution is included, hence N - 1.
    return a[std::uniform_int_distribution<size_t>(0, N - 1)(g)];
}

void check(int rc, sqlite3* db)
{
    // A step answers ROW or DONE when it succeeds, other calls answer OK; the rest is thrown with
    // the text SQLite keeps for this handle.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

} // namespace

void makeShopDatabase(const QString& path, int clients, int services, uint32_t seed)
{
    {
        // The block ends the program's connection before the file is opened a second time below.
        Connection c;
        c.open("sqlite:" + path, Connection::OpenMode::Create);
        c.createSchema();
    }
    sqlite3* db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db);
    // One transaction for the clients and the services; otherwise SQLite would commit after each
    // insert, which takes far longer.
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(
              db,
              "INSERT INTO TbCliente (Data_Cad, PF_PJ, Nome, Data_Nascimento, CPF, IE, CGC, "
              "Razao_Social, RG, Fone, Fax, E_Mail, Site, Endereco, Cidade, CEP, UF, Obs) "
              "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
              -1, &st, nullptr),
          db);
    std::mt19937 g(seed);
    std::uniform_int_distribution<int> digit(0, 9);
    // Built as text, so leading zeros stay: digits(3) may give "007".
    const auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += char('0' + digit(g));
        return s;
    };
    for (int i = 0; i < clients; ++i) {
        const std::string name =
            std::string(pick(g, kFirst)) + " " + pick(g, kLast) + " " + pick(g, kLast);
        // About seven clients in ten are people; the others are companies, with the columns of the
        // other kind left empty.
        const bool person = digit(g) < 7;
        const std::string city = pick(g, kCity);
        // The entries stand in the order of the INSERT's 18 columns, so a column added there needs
        // its entry at the same place here. Months come from 1 + digit % 9 and days from 10 to 19,
        // which keeps each date valid. A birth year is 1950 plus five times a digit: 3 gives 1965.
        const std::string texts[18] = {
            "2026-0" + std::to_string(1 + digit(g) % 9) + "-1" + std::to_string(digit(g)) +
                "T00:00:00.000",
            person ? "PESSOA FÍSICA" : "PESSOA JURÍDICA",
            name,
            person ? "19" + std::to_string(50 + digit(g) * 5) + "-05-12T00:00:00.000" : "",
            person ? digits(3) + "." + digits(3) + "." + digits(3) + "-" + digits(2) : "",
            person ? "" : digits(9),
            person ? "" : digits(2) + "." + digits(3) + "." + digits(3) + "/0001-" + digits(2),
            person ? name : name + " LTDA",
            person ? digits(7) : "",
            "(81) 3" + digits(3) + "-" + digits(4),
            "",
            "cliente" + std::to_string(i) + "@exemplo.com.br",
            "",
            std::string(pick(g, kStreet)) + ", " + std::to_string(1 + digit(g) * 100),
            city,
            digits(5) + "-" + digits(3),
            pick(g, kUf),
            digit(g) < 2 ? "Cliente antigo, paga em dia." : "",
        };
        for (int c = 0; c < 18; ++c) {
            // An empty text means that the client lacks the value and is stored as null. SQLite
            // counts its parameters from 1, the array from 0.
            if (texts[c].empty())
                sqlite3_bind_null(st, c + 1);
            else
                sqlite3_bind_text(st, c + 1, texts[c].c_str(), int(texts[c].size()),
                                  SQLITE_TRANSIENT);
        }
        check(sqlite3_step(st), db);
        // Makes the statement ready for the next client. Its bindings stay, but the loop sets all
        // 18 again.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO TBL_Servicos_Tipos (Descricao, Temp_Garantia, Valor, "
                             "Valor_S_Imp, Imposto) VALUES (?,?,?,?,?)",
                             -1, &st, nullptr),
          db);
    for (int i = 0; i < services; ++i) {
        // The running number keeps descriptions apart although there are only ten service names.
        const std::string d = std::string(pick(g, kService)) + " " + std::to_string(i);
        // In ten-thousandths: the digit 2 gives 10 + 30 = 40, stored as 400000.
        const qint64 v = (10 + digit(g) * 15) * 10000;
        sqlite3_bind_text(st, 1, d.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, "3 meses", -1, SQLITE_STATIC);
        sqlite3_bind_int64(st, 3, v);
        // The value with the tax of 10 percent bound below: 400000 becomes 440000.
        sqlite3_bind_int64(st, 4, v + v / 10);
        sqlite3_bind_int(st, 5, 10);
        check(sqlite3_step(st), db);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

// openEvery must be at least 1, as it divides the order's index. With 1 every order is open.
void addOrders(const QString& path, int orders, uint32_t seed, int openEvery)
{
    sqlite3* db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* order = nullptr;
    check(sqlite3_prepare_v2(
              db,
              "INSERT INTO TBL_Ordem_Servico (Cod_Cliente, TOS, Desc_Equip, Desc_Prob, "
              "Data_Entrada, Data_Retirada, Deslocamento, Valor_Nota, Val_Acrescimo, "
              "Valor_Nota_1, OPC_Pagamento, Forma_Pagamento, Qtd_Vezes, Valor_Dinheiro, Troco, "
              "Confirma, Atu_Cont_Rec) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) "
              "RETURNING Cod_Ordem",
              -1, &order, nullptr),
          db);
    sqlite3_stmt* item = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO TBL_Itens_Ordem_Servico (Cod_Ordem, Cod_Produto, Nome, "
                             "Val_Unit, Qtd, Sub_Total, Atualizado, P, SV, Garantia) "
                             "VALUES (?,?,?,?,?,?,0,0,1,'3 meses')",
                             -1, &item, nullptr),
          db);
    std::mt19937 g(seed);
    std::uniform_int_distribution<int> digit(0, 9);
    for (int i = 0; i < orders; ++i) {
        // The last order of each group is the open one: with 10, the orders at index 9, 19 and so
        // on.
        const bool open = i % openEvery == openEvery - 1;
        // Drawn afresh, not read from TbCliente, so an order's client need not be one of the
        // stored clients.
        const std::string client =
            std::string(pick(g, kFirst)) + " " + pick(g, kLast) + " " + pick(g, kLast);
        const std::string day = "2026-0" + std::to_string(1 + digit(g) % 9) + "-1" +
                                std::to_string(digit(g)) + "T10:30:00.000";
        const qint64 unit = (10 + digit(g) * 15) * 10000;
        // Three items of one unit each are written below at this price, so the order's total
        // agrees with their sum.
        const qint64 total = 3 * unit;
        sqlite3_bind_text(order, 1, client.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(order, 2, "Manutenção", -1, SQLITE_STATIC);
        sqlite3_bind_text(order, 3, "Notebook com carregador", -1, SQLITE_STATIC);
        sqlite3_bind_text(order, 4, "Não liga; cheiro de queimado", -1, SQLITE_STATIC);
        sqlite3_bind_text(order, 5, day.c_str(), -1, SQLITE_TRANSIENT);
        // An open order has no withdrawal date. Its payment texts further down are empty texts
        // instead of nulls, and its amount paid is 0.
        if (open)
            sqlite3_bind_null(order, 6);
        else
            sqlite3_bind_text(order, 6, day.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(order, 7, 0);
        sqlite3_bind_int64(order, 8, total);
        sqlite3_bind_int64(order, 9, 0);
        sqlite3_bind_int64(order, 10, total);
        sqlite3_bind_text(order, 11, open ? "" : "A VISTA", -1, SQLITE_STATIC);
        sqlite3_bind_text(order, 12, open ? "" : "DINHEIRO", -1, SQLITE_STATIC);
        sqlite3_bind_text(order, 13, "1", -1, SQLITE_STATIC);
        sqlite3_bind_int64(order, 14, open ? 0 : total);
        sqlite3_bind_int64(order, 15, 0);
        sqlite3_bind_int(order, 16, open ? 0 : 1);
        sqlite3_bind_int(order, 17, 0);
        check(sqlite3_step(order), db);
        // The number from RETURNING has to be read before the reset, which ends the row. The items
        // need it as their order.
        const qint64 number = sqlite3_column_int64(order, 0);
        sqlite3_reset(order);
        for (int k = 0; k < 3; ++k) {
            const std::string name = pick(g, kService);
            sqlite3_bind_int64(item, 1, number);
            // The items of an order take the products 1, 2 and 3.
            sqlite3_bind_int(item, 2, 1 + k);
            sqlite3_bind_text(item, 3, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(item, 4, unit);
            sqlite3_bind_double(item, 5, 1.0);
            sqlite3_bind_int64(item, 6, unit);
            check(sqlite3_step(item), db);
            sqlite3_reset(item);
        }
    }
    sqlite3_finalize(order);
    sqlite3_finalize(item);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

qint64 clientDataBytes(const QString& path)
{
    sqlite3* db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db);
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT * FROM TbCliente", -1, &st, nullptr), db);
    qint64 bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            // A text counts its UTF-8 bytes, so "José" is 5. A null adds nothing, and a value of
            // another type counts as 8 whatever its size in the file.
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_TEXT:
                bytes += sqlite3_column_bytes(st, c);
                break;
            case SQLITE_NULL:
                break;
            default:
                bytes += 8;
            }
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return bytes;
}

} // namespace varko::bench
