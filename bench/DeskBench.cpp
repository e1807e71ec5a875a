/*
 * Measures the order desk at a million orders: the search at each key typed, on SQLite and on
 * PostgreSQL, and the counts of open orders by stage. deskBench gets the shop from deskShop, which
 * builds it once and keeps the file for later runs. For the search, searchKeys makes the typed
 * texts, rawWays turns each into several hand-written queries, and timeKeys sets OrderSearch
 * against the fastest of them while comparing the order numbers. The PostgreSQL measure first
 * copies the same shop to a private server. Shared by these steps are the column order of kSelect
 * and the '#' that marks a number among the text values.
 */
#include "DeskBench.h"

#include "BenchCommon.h"

#include "data/Collation.h"
#include "data/Connection.h"
#include "data/CopyDb.h"
#include "data/DatabaseError.h"
#include "data/Money.h"
#include "data/SchemaUpgrade.h"
#include "data/SchemaVersions.h"
#include "data/SearchWords.h"
#include "orders/OrderSearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace varko::bench {

namespace {

// Raised whenever the generator changes what it writes: a cached shop of another generator
// is made again.
constexpr int kGenerator = 1;
// The version of the structure the shop is written at before the program brings it up to
// date: the one before the search words.
constexpr int kWrittenAt = 3;

const char* const kFirst[] = {
    "José",   "Maria",   "João",     "Ana",     "Antônio", "Francisca", "Carlos",  "Adriana",
    "Paulo",  "Juliana", "Pedro",    "Márcia",  "Lucas",   "Fernanda",  "Luiz",    "Patrícia",
    "Marcos", "Aline",   "Luís",     "Sandra",  "Gabriel", "Camila",    "Rafael",  "Amanda",
    "Daniel", "Bruna",   "Marcelo",  "Jéssica", "Bruno",   "Letícia",   "Eduardo", "Júlia",
    "Felipe", "Luciana", "Raimundo", "Vanessa", "Rodrigo", "Mariana",   "Manoel",  "Gabriela",
    "Ângela", "Élio",    "Íris",     "Otávio",  "Cecília", "Heitor",    "Valéria", "Wagner"};
// searchKeys types "conceicao" and "maria silva", so these lists must keep the names behind them
// for those keys to find clients. The typed texts have no accents, the stored names do.
const char* const kLast[] = {
    "Silva",   "Santos",     "Oliveira", "Souza",     "Rodrigues", "Ferreira",  "Alves",
    "Pereira", "Lima",       "Gomes",    "Costa",     "Ribeiro",   "Martins",   "Carvalho",
    "Almeida", "Lopes",      "Soares",   "Fernandes", "Vieira",    "Barbosa",   "Rocha",
    "Dias",    "Nascimento", "Andrade",  "Moreira",   "Nunes",     "Marques",   "Machado",
    "Mendes",  "Freitas",    "Cardoso",  "Ramos",     "Gonçalves", "Santana",   "Teixeira",
    "Araújo",  "Conceição",  "Brandão",  "Queiroz",   "Siqueira",  "Magalhães", "Assunção"};
// Repeated entries are weights: three in ten are notebooks and two in ten are mobile phones.
const char* const kKind[] = {"Notebook", "Notebook", "Notebook", "Computador", "Impressora",
                             "Celular",  "Celular",  "Tablet",   "Monitor",    "Placa-mãe"};
// The typed "notebook lenovo" and "placa-mae asus 512" rely on a brand and a kind from these lists
// meeting in one order.
const char* const kBrand[] = {"Dell",     "Lenovo", "Acer", "Asus",     "HP",    "Samsung",
                              "Motorola", "Epson",  "LG",   "Positivo", "Apple", "Xiaomi"};
const char* const kAccessory[] = {"com carregador", "sem carregador", "com capa e fonte",
                                  "com mouse",      "cabo USB",       "sem acessórios"};
const char* const kProblem[] = {
    "Não liga",
    "Não liga; cheiro de queimado",
    "Tela quebrada",
    "Lento, travando ao abrir programas",
    "Teclado falhando nas teclas A e S",
    "Bateria não segura carga",
    "Vírus; janelas de propaganda",
    "Sem imagem no monitor",
    "Papel enroscando",
    "Esquenta muito e desliga",
    "Formatar e instalar programas",
    "Conector de carga frouxo",
    "Barulho no cooler",
    "Wi-Fi não conecta",
};
const char* const kService[] = {
    "Formatação",          "Troca de tela",       "Limpeza interna", "Instalação de programas",
    "Remoção de vírus",    "Troca de teclado",    "Backup de dados", "Troca de HD por SSD",
    "Reparo de placa-mãe", "Configuração de rede"};
// The open stages, as an open order of the shop stands at one of them.
const char* const kOpenStage[] = {
    "Recebido",         "Em análise",   "Aguardando aprovação", "Aprovado",
    "Aguardando peças", "Em andamento", "Pronto para retirada"};

template <size_t N> const char* pick(std::mt19937& g, const char* const (&a)[N])
{
    // Both bounds are included, hence N - 1. Each call takes from the shared generator, so the
    // order of the calls is part of what a seed means.
    return a[std::uniform_int_distribution<size_t>(0, N - 1)(g)];
}

void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// A prepared insert that is bound and run again for each row. It owns the statement and finalizes
// it, but only borrows the database handle. Parameters count from 1, and a binding stays after run
// until it is bound again.
struct RawStatement
{
    RawStatement(sqlite3* db, const char* sql) : db(db)
    {
        check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db);
    }
    ~RawStatement() { sqlite3_finalize(st); }
    void text(int i, const std::string& s)
    {
        // An empty text is stored as null here, which lets callers write "" for a value that is
        // not there. Where the column must hold an empty text, empty is the one to call.
        if (s.empty())
            sqlite3_bind_null(st, i);
        else
            sqlite3_bind_text(st, i, s.c_str(), int(s.size()), SQLITE_TRANSIENT);
    }
    void integer(int i, qint64 v) { sqlite3_bind_int64(st, i, v); }
    // An empty text, not a null.
    void empty(int i) { sqlite3_bind_text(st, i, "", 0, SQLITE_STATIC); }
    qint64 run()
    {
        check(sqlite3_step(st), db);
        // The first column of a RETURNING row, such as the new row's number, or 0 for an insert
        // that returns nothing. It is read before the reset, which ends the row.
        const qint64 v = sqlite3_column_count(st) > 0 ? sqlite3_column_int64(st, 0) : 0;
        sqlite3_reset(st);
        return v;
    }
    sqlite3* db;
    sqlite3_stmt* st = nullptr;
};

std::string stamp(qint64 msecs)
{
    // UTC keeps the text free of the machine's time zone: 0 gives 1970-01-01T00:00:00.000. This is
    // the layout isoMillis reads.
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC)
        .toString("yyyy-MM-ddThh:mm:ss.zzz")
        .toStdString();
}

void makeDeskShop(const QString& path, int orders, uint32_t seed)
{
    {
        // The structure of the version before the search words, as that program made it.
        Connection c;
        c.open("sqlite:" + path, Connection::OpenMode::Create);
        Transaction tx(c);
        // Runs the statements of the versions up to 3 and leaves out the later ones, which are the
        // work of the upgrade at the end of this function.
        for (const schema::Version& v : schema::versions())
            if (v.number <= kWrittenAt)
                for (const QString& sql : v.sqlite)
                    c.exec(sql);
        // Marks the file as version 3, so that it counts as one the upgrade still has to work on.
        for (const QString& sql : schema::stampStatements(kWrittenAt))
            c.exec(sql);
        tx.commit();
    }
    sqlite3* db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db);
    check(sqlite3_exec(db, "PRAGMA synchronous=OFF; PRAGMA cache_size=-262144; BEGIN", nullptr,
                       nullptr, nullptr),
          db);
    std::mt19937 g(seed);
    std::uniform_int_distribution<int> digit(0, 9);
    const auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += char('0' + digit(g));
        return s;
    };
    // One client for ten orders: 100 000 for a million. At least one is needed, since the orders
    // below draw an index from 0 to clients - 1.
    const int clients = std::max(1, orders / 10);
    // An order refers to its client by name, so the names are kept for the orders to draw from.
    std::vector<std::string> names;
    names.reserve(size_t(clients));
    {
        RawStatement st(db, "INSERT INTO TbCliente (Data_Cad, PF_PJ, Razao_Social, Nome, CPF, CGC, "
                            "Fone, Cidade, UF) VALUES (?,?,?,?,?,?,?,?,?)");
        for (int i = 0; i < clients; ++i) {
            const bool person = digit(g) < 8;
            std::string name =
                std::string(pick(g, kFirst)) + " " + pick(g, kLast) + " " + pick(g, kLast);
            if (!person)
                name += " LTDA";
            // Two digits for each draw, from 11 to 83 in steps of 8.
            const std::string area = std::to_string(11 + digit(g) * 8);
            st.text(1, "2016-01-0" + std::to_string(1 + digit(g) % 9) + "T00:00:00.000");
            st.text(2, person ? "PESSOA FÍSICA" : "PESSOA JURÍDICA");
            // The same name goes into both columns. The order search joins on Razao_Social, so
            // this one must equal the text the orders hold in Cod_Cliente.
            st.text(3, name);
            st.text(4, name);
            st.text(5,
                    person ? digits(3) + "." + digits(3) + "." + digits(3) + "-" + digits(2) : "");
            st.text(6, person
                           ? ""
                           : digits(2) + "." + digits(3) + "." + digits(3) + "/0001-" + digits(2));
            // Half the telephones have eight digits and begin with 3, half have nine and begin
            // with 9.
            st.text(7, digit(g) < 5 ? "(" + area + ") 3" + digits(3) + "-" + digits(4)
                                    : "(" + area + ") 9" + digits(4) + "-" + digits(4));
            st.text(8, "Recife");
            st.text(9, "PE");
            st.run();
            names.push_back(std::move(name));
        }
    }
    RawStatement order(db,
                       "INSERT INTO TBL_Ordem_Servico (Cod_Cliente, TOS, Desc_Equip, Desc_Prob, "
                       "Data_Entrada, Data_Retirada, Deslocamento, Valor_Nota_1, OPC_Pagamento, "
                       "Valor_Dinheiro, Troco, Confirma) VALUES (?,?,?,?,?,?,0,?,?,?,0,?) "
                       "RETURNING Cod_Ordem");
    RawStatement item(db, "INSERT INTO TBL_Itens_Ordem_Servico (Cod_Ordem, Cod_Produto, Nome, "
                          "Val_Unit, Qtd, Sub_Total, Garantia) VALUES (?,?,?,?,1,?,'3 meses')");
    RawStatement history(db, "INSERT INTO TBL_Etapa_Ordem (Cod_Ordem, Etapa, Data_Hora, Usuario, "
                             "Derivada) VALUES (?,?,?,?,?) RETURNING Cod_Etapa");
    RawStatement current(db, "INSERT INTO TBL_Etapa_Atual (Cod_Ordem, Etapa, Cod_Etapa) VALUES "
                             "(?,?,?)");
    const qint64 start = QDateTime(QDate(2016, 1, 4), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();
    // Ten years of 365 days in milliseconds. The 64-bit type is needed: 315 360 000 000 does not
    // fit in 32 bits.
    const qint64 span = qint64(3650) * 86400000;
    std::uniform_int_distribution<int> client(0, clients - 1);
    std::uniform_int_distribution<int> thousand(0, 999);
    for (int i = 0; i < orders; ++i) {
        // The orders are spread evenly over the span, then moved later by up to 999 * 36 s, almost
        // ten hours. At a million orders the even step is about 315 s, so neighbouring numbers can
        // have their dates the other way round.
        const qint64 entry = start + span * i / std::max(1, orders) + thousand(g) * 36000;
        // The last fiftieth: 20 000 of a million. Below 50 orders the division gives 0 and none is
        // recent.
        const bool recent = i >= orders - orders / 50;
        const int chance = thousand(g);
        const bool cancelled = !recent && chance < 5;
        // One draw decides both flags. Of the older orders 5 in 1000 are cancelled and 1 in 1000,
        // the draw of exactly 5, is still open; of the recent ones 600 in 1000 are open. In a
        // million that makes about 4900 cancelled and 13 000 open. A cancelled order counts as
        // open here because it has no withdrawal or payment.
        const bool open = cancelled || (recent ? chance < 600 : chance < 6);
        const qint64 unit = (10 + digit(g) * 15) * 10000;
        // The line break separates the device from its accessory. The desk's rows show the first
        // line only, and the raw readers cut the text there too.
        const std::string equipment = std::string(pick(g, kKind)) + " " + pick(g, kBrand) + " " +
                                      std::to_string(100 + thousand(g)) + "\n" +
                                      pick(g, kAccessory);
        order.text(1, names[size_t(client(g))]);
        order.text(2, "ORDEM DE SERVIÇO");
        order.text(3, equipment);
        order.text(4, pick(g, kProblem));
        order.text(5, stamp(entry));
        // One to ten days after the entry. The digit is drawn for open orders as well, although
        // they do not use it.
        const qint64 withdrawn = entry + qint64(1 + digit(g)) * 86400000;
        order.text(6, open ? "" : stamp(withdrawn));
        // The sum of the three items below, each one unit at the same price.
        order.integer(7, 3 * unit);
        order.text(8, open ? "" : "A VISTA");
        order.integer(9, open ? 0 : 3 * unit);
        order.integer(10, open ? 0 : 1);
        const qint64 number = order.run();
        for (int k = 0; k < 3; ++k) {
            item.integer(1, number);
            item.integer(2, 1 + k);
            item.text(3, pick(g, kService));
            item.integer(4, unit);
            item.integer(5, unit);
            item.run();
        }
        // Adds one line to the order's history and answers its number, which the current stage
        // must point at. A derived line has an empty user and the flag 1; the others carry the
        // user "bench".
        const auto stage = [&](const char* text, qint64 when, bool derived) {
            history.integer(1, number);
            history.text(2, text);
            history.text(3, stamp(when));
            if (derived)
                history.empty(4);
            else
                history.text(4, "bench");
            history.integer(5, derived ? 1 : 0);
            return history.run();
        };
        // The first line follows from the order's own dates: received at the entry, or delivered
        // at the withdrawal.
        qint64 last = stage(open ? "Recebido" : "Entregue", open ? entry : withdrawn, true);
        std::string now = open ? "Recebido" : "Entregue";
        // Cancelled an hour after the entry. The history then has two lines, and the later one is
        // the current stage.
        if (cancelled) {
            last = stage("Cancelado", entry + 3600000, false);
            now = "Cancelado";
        } else if (open && recent) {
            now = pick(g, kOpenStage);
            // The order already has its "Recebido" line, so drawing that stage adds none. Another
            // stage gets a second line two hours after the entry. Old open orders do not come here
            // and stay at "Recebido".
            if (now != "Recebido")
                last = stage(now.c_str(), entry + 7200000, false);
        }
        // One row an order, naming the stage of its last history line and that line's number. The
        // counts by stage read this table instead of the history.
        current.integer(1, number);
        current.text(2, now);
        current.integer(3, last);
        current.run();
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    // The program brings it up to date as at a shop's first start with the new version.
    Connection c;
    c.open("sqlite:" + path);
    // Timed for the message on stderr only; it does not enter a ratio.
    const double s = seconds([&] { schema::upgrade(c); });
    std::fprintf(stderr, "desk shop of %d orders: upgraded to version %d in %.1f s\n", orders,
                 schema::currentVersion(), s);
}

QString cacheDir()
{
    const QString env = qEnvironmentVariable("VARKO_BENCH_CACHE");
    // An empty variable counts as not set, and the folder beside the program is used.
    return env.isEmpty() ? QCoreApplication::applicationDirPath() + "/fixtures" : env;
}

// ---- the keys typed -------------------------------------------------------------------------

// A column value of a raw row as the desk takes it: the work a raw reader does too.
struct RawSearch
{
    explicit RawSearch(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    }
    ~RawSearch() { sqlite3_close(db); }
    // The destructor closes the handle, so a copy would close it twice.
    RawSearch(const RawSearch&) = delete;
    RawSearch& operator=(const RawSearch&) = delete;

    // Runs `sql` with text values (integers where the text is a number marked by a leading
    // '#'); answers the order numbers, or nothing when it ran past `deadline` seconds.
    std::optional<std::vector<int>> run(const QString& sql, const QStringList& values,
                                        double deadline)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "raw query refused: %s\n%s\n", sqlite3_errmsg(db),
                         qPrintable(sql));
            return std::nullopt;
        }
        // The texts are bound without a copy, so their bytes must live until the statement is
        // finalized. The vector may move the arrays as it grows, but their data stays where it is.
        std::vector<QByteArray> keep;
        for (int i = 0; i < values.size(); ++i) {
            if (values[i].startsWith('#')) {
                // "#54321" is bound as the integer 54321, without its mark.
                sqlite3_bind_int64(st, i + 1, values[i].mid(1).toLongLong());
            } else {
                keep.push_back(values[i].toUtf8());
                sqlite3_bind_text(st, i + 1, keep.back().constData(), int(keep.back().size()),
                                  SQLITE_STATIC);
            }
        }
        const auto t0 = std::chrono::steady_clock::now();
        struct Limit
        {
            std::chrono::steady_clock::time_point t0;
            double deadline;
        } limit{t0, deadline};
        // SQLite calls the function about every 1000 steps of its virtual machine, and an answer
        // other than 0 interrupts the query. This is how a slow way is given up in the middle,
        // even before it has found a row.
        sqlite3_progress_handler(
            db, 1000,
            [](void* p) {
                const auto* l = static_cast<Limit*>(p);
                return std::chrono::duration<double>(std::chrono::steady_clock::now() - l->t0)
                                   .count() > l->deadline
                           ? 1
                           : 0;
            },
            &limit);
        std::vector<int> numbers;
        // The decoded values are added up so that the decoding has a result and cannot be
        // optimized away; the test on the sum below gives it a use. The column numbers are the
        // positions in kSelect.
        size_t sum = 0;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            numbers.push_back(sqlite3_column_int(st, 0));
            for (int c : {1, 6}) // the dates
                if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                    sum +=
                        size_t(isoMillis(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                         sqlite3_column_bytes(st, c)));
            for (int c : {2, 3, 4}) { // client, equipment (its first line), stage
                const QString t =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                      sqlite3_column_bytes(st, c));
                // Column 3 is the equipment, of which only the part before the line break is
                // counted.
                sum += size_t(c == 3 ? t.section('\n', 0, 0).size() : t.size());
            }
            sum += size_t(sqlite3_column_int64(st, 5) + sqlite3_column_int(st, 7));
        }
        // The handler points at limit, which ends with this function, so it has to be taken off
        // the connection first.
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
        sqlite3_finalize(st);
        // An interrupted query ends here too. Its rows so far are dropped, because a partial list
        // must not be compared or timed.
        if (rc != SQLITE_DONE)
            return std::nullopt;
        if (sum == 1)
            std::fprintf(stderr, "-");
        return numbers;
    }

    sqlite3* db = nullptr;
};

// The same raw queries through libpq on a PostgreSQL server: "?" marks become $n, values go
// as text, the rows come as text and are decoded as a raw reader would.
struct RawPgSearch
{
    explicit RawPgSearch(const QString& url)
    {
        // The URL is taken apart into libpq's own keywords. The path "/desk" loses its slash to
        // become the database's name, and a URL without a port means 5432.
        const QUrl u(url);
        pg = PQconnectdb(QString("host=%1 port=%2 dbname=%3 user=%4")
                             .arg(u.host())
                             .arg(u.port(5432))
                             .arg(u.path().mid(1), u.userName())
                             .toUtf8()
                             .constData());
    }
    ~RawPgSearch() { PQfinish(pg); }
    RawPgSearch(const RawPgSearch&) = delete;
    RawPgSearch& operator=(const RawPgSearch&) = delete;

    std::optional<std::vector<int>> run(const QString& sql, const QStringList& values,
                                        double deadline)
    {
        // The server watches the deadline, in milliseconds: 1.0 gives 1001. The added 1 matters
        // for deadlines under a millisecond, since a timeout of 0 would switch the limit off.
        PQclear(PQexec(pg, QString("SET statement_timeout = %1")
                               .arg(qint64(deadline * 1000) + 1)
                               .toUtf8()
                               .constData()));
        QString text;
        int n = 0;
        // Marks are numbered in the order they stand: "a >= ? AND a < ?" becomes "a >= $1 AND a <
        // $2". Every question mark is replaced, so the SQL must not hold one inside a quoted text.
        for (const QChar ch : sql)
            text += ch == u'?' ? QString("$%1").arg(++n) : QString(ch);
        // Filled completely before pointers into it are taken, and kept until the query is done.
        // The '#' is only cut off here, because the CAST in the SQL tells the server that the
        // value is an integer.
        std::vector<QByteArray> keep;
        std::vector<const char*> params;
        for (const QString& v : values)
            keep.push_back(v.startsWith('#') ? v.mid(1).toUtf8() : v.toUtf8());
        for (const QByteArray& k : keep)
            params.push_back(k.constData());
        PGresult* r = PQexecParams(pg, text.toUtf8().constData(), int(params.size()), nullptr,
                                   params.data(), nullptr, nullptr, 0);
        std::optional<std::vector<int>> out;
        // The whole result is here at once. Nothing is answered for a failed or cancelled query,
        // which the caller takes as a way that was too slow.
        if (PQresultStatus(r) == PGRES_TUPLES_OK) {
            std::vector<int> numbers;
            size_t sum = 0;
            for (int i = 0; i < PQntuples(r); ++i) {
                numbers.push_back(std::atoi(PQgetvalue(r, i, 0)));
                for (int c : {1, 6})
                    if (!PQgetisnull(r, i, c))
                        sum += size_t(isoMillis(PQgetvalue(r, i, c), PQgetlength(r, i, c)));
                for (int c : {2, 3, 4}) {
                    const QString t = QString::fromUtf8(PQgetvalue(r, i, c), PQgetlength(r, i, c));
                    sum += size_t(c == 3 ? t.section('\n', 0, 0).size() : t.size());
                }
                // Money arrives as a decimal text and is turned into the units that SQLite hands
                // over directly.
                sum += size_t(Money::fromDecimalString(QString::fromLatin1(PQgetvalue(r, i, 5)))
                                  .units()) +
                       size_t(*PQgetvalue(r, i, 7) == 't');
            }
            if (sum == 1)
                std::fprintf(stderr, "-");
            out = std::move(numbers);
        } else if (!QByteArray(PQresultErrorField(r, PG_DIAG_SQLSTATE)).startsWith("57014")) {
            // 57014 is PostgreSQL's code for a cancelled query, here one that ran past its
            // timeout. That is expected and stays silent; other errors are shown with the SQL.
            std::fprintf(stderr, "raw query refused: %s\n%s\n", PQresultErrorMessage(r),
                         qPrintable(text));
        }
        PQclear(r);
        return out;
    }

    PGconn* pg = nullptr;
};

// One raw way to answer a key: its SQL and values.
struct RawWay
{
    // Each mark in the SQL takes one entry of values, in the order the marks stand.
    QString sql;
    QStringList values;
};

// Both run functions decode the columns by position, so their order is fixed. The LEFT JOIN keeps
// an order that has no current stage. The text ends in WHERE, so a condition must follow.
const char* const kSelect =
    "SELECT o.\"Cod_Ordem\", o.\"Data_Entrada\", o.\"Cod_Cliente\", o.\"Desc_Equip\", "
    "a.\"Etapa\", o.\"Valor_Nota_1\", o.\"Data_Retirada\", o.\"Confirma\" FROM "
    "\"TBL_Ordem_Servico\" o LEFT JOIN \"TBL_Etapa_Atual\" a ON a.\"Cod_Ordem\" = o.\"Cod_Ordem\" "
    "WHERE ";

// The raw ways of a typed text: a scan of the newest orders with every condition, and a read
// through each condition's index. The text is read as the desk reads it (OrderSearch.h).
// Marks are "?"; a value that begins with '#' is a number.
std::vector<RawWay> rawWays(const QString& typed, int limit)
{
    struct Cond
    {
        // The check is a condition on one order o, the index a query that lists the matching
        // orders. Values holds first what the check needs and then what the index needs; both
        // halves must be equally long, as they are taken apart in the middle.
        QString check;
        QString index; // the subquery of the orders it matches
        QStringList values;
    };
    // Words that begin with the typed text lie from that text up to, but not including, its
    // prefixEnd. Written as a range, the search can use an index on the words.
    const QString wordExists =
        "EXISTS (SELECT 1 FROM \"TBL_Palavra_Ordem\" w WHERE w.\"Cod_Ordem\" = o.\"Cod_Ordem\" "
        "AND w.\"Palavra\" >= ? AND w.\"Palavra\" < ?)";
    const QString wordOrders = "SELECT \"Cod_Ordem\" FROM \"TBL_Palavra_Ordem\" WHERE \"Palavra\" "
                               ">= ? AND \"Palavra\" < ?";
    std::vector<Cond> conds;
    // Nine digits at most, so that the value fits a 32-bit integer. A longer run of digits is read
    // as a document.
    static const QRegularExpression number("^[0-9]{1,9}$");
    static const QRegularExpression document("^[0-9.()/-]+$");
    static const QRegularExpression letter("[^0-9.()/ -]");
    // Asked of the whole text, not of a piece: "512" alone is an order number, while in "placa-mae
    // asus 512" it may also be a word.
    const bool letters = letter.match(typed).hasMatch();
    for (const QString& piece : typed.split(' ', Qt::SkipEmptyParts)) {
        if (number.match(piece).hasMatch() && letters) {
            // Beside words, a number is also a word of the order ("iphone 11").
            conds.push_back({"(o.\"Cod_Ordem\" = CAST(? AS integer) OR " + wordExists + ")",
                             "SELECT CAST(? AS integer) UNION ALL " + wordOrders,
                             {'#' + piece, piece, searchwords::prefixEnd(piece), '#' + piece, piece,
                              searchwords::prefixEnd(piece)}});
        } else if (number.match(piece).hasMatch()) {
            // With no letters in the text, the piece can only be the number of an order.
            conds.push_back({"o.\"Cod_Ordem\" = CAST(? AS integer)",
                             "SELECT CAST(? AS integer)",
                             {'#' + piece, '#' + piece}});
        } else if (document.match(piece).hasMatch()) {
            // Punctuation is dropped before the search, so "123.456" looks for clients with a word
            // that begins with 123456. The orders are then reached through the client's name.
            const QString d = searchwords::digitsOf(piece);
            const QString e = searchwords::prefixEnd(d);
            conds.push_back(
                {"EXISTS (SELECT 1 FROM \"TbCliente\" c JOIN \"TBL_Palavra_Cliente\" p ON "
                 "p.\"Codigo_Cliente\" = c.\"Codigo_Cliente\" WHERE c.\"Razao_Social\" = "
                 "o.\"Cod_Cliente\" AND p.\"Palavra\" >= ? AND p.\"Palavra\" < ?)",
                 "SELECT o2.\"Cod_Ordem\" FROM \"TBL_Palavra_Cliente\" p JOIN \"TbCliente\" c ON "
                 "c.\"Codigo_Cliente\" = p.\"Codigo_Cliente\" JOIN \"TBL_Ordem_Servico\" o2 ON "
                 "o2.\"Cod_Cliente\" = c.\"Razao_Social\" WHERE p.\"Palavra\" >= ? AND "
                 "p.\"Palavra\" < ?",
                 {d, e, d, e}});
        } else {
            // A piece can give more than one word. Each becomes a condition of its own, and an
            // order has to meet them all.
            for (const QString& w : primaryWords(piece)) {
                const QString e = searchwords::prefixEnd(w);
                conds.push_back({wordExists, wordOrders, {w, e, w, e}});
            }
        }
    }
    // Each condition's values: those of its check, then those of its index.
    const auto checkValues = [](const Cond& c) { return c.values.mid(0, c.values.size() / 2); };
    const auto indexValues = [](const Cond& c) { return c.values.mid(c.values.size() / 2); };
    // Always true, so that each condition can be added with AND, and the SQL stays valid for a
    // text that gives no condition.
    QString all = "1 = 1";
    QStringList allValues;
    for (const Cond& c : conds) {
        all += " AND " + c.check;
        allValues += checkValues(c);
    }
    const QString tail = QString(" ORDER BY o.\"Cod_Ordem\" DESC LIMIT %1").arg(limit);
    // The first way has no subquery to start from. With the newest orders first and a limit, it is
    // quick when matches are frequent and slow when they are rare.
    std::vector<RawWay> ways{{kSelect + all + tail, allValues}};
    // The same checks as subqueries of one row, which no engine turns into a join.
    QString probes = all;
    // Turns "EXISTS (SELECT 1 ... < ?)" into "(SELECT 1 ... < ? LIMIT 1) IS NOT NULL". Both
    // replacements depend on the exact spelling of the checks above, so a change there must be
    // made here too.
    probes.replace("EXISTS (SELECT 1", "(SELECT 1");
    probes.replace(QRegularExpression("< \\?\\)"), "< ? LIMIT 1) IS NOT NULL");
    // For a plain order number nothing was replaced, and the same queries would be timed twice.
    // "54321" thus has two ways, while a text with two word conditions has six.
    if (probes != all) {
        ways.push_back({kSelect + probes + tail, allValues});
        for (const Cond& c : conds)
            ways.push_back(
                {kSelect + QString("o.\"Cod_Ordem\" IN (%1) AND ").arg(c.index) + probes + tail,
                 indexValues(c) + allValues});
    }
    for (const Cond& c : conds)
        ways.push_back({kSelect + QString("o.\"Cod_Ordem\" IN (%1) AND ").arg(c.index) + all + tail,
                        indexValues(c) + allValues});
    return ways;
}

// Each prefix of each search, as the keys typed make it.
std::vector<QString> typedKeys(const std::vector<QString>& searches)
{
    // A prefix that ends in a space is left out, as it holds the same pieces as the one before it.
    // "maria silva" has 11 characters and gives 10 keys.
    std::vector<QString> keys;
    for (const QString& s : searches)
        for (int n = 1; n <= s.size(); ++n)
            if (s[n - 1] != ' ')
                keys.push_back(s.left(n));
    return keys;
}

// A client of the shop that has orders: its name, CPF (or CNPJ) and telephone.
struct KnownClient
{
    QString name, document, phone;
};

KnownClient someClient(const QString& path)
{
    Connection c;
    c.open("sqlite:" + path, Connection::OpenMode::ReadOnly);
    // The lowest code from 4321 on that has a CPF, so a given shop always yields the same client
    // and the same keys. The shop must be large enough to have one; at a million orders there are
    // 100 000 clients.
    Rows r = c.select("SELECT Razao_Social, CPF, Fone FROM TbCliente WHERE CPF IS NOT NULL AND "
                      "Codigo_Cliente >= 4321 ORDER BY Codigo_Cliente LIMIT 1");
    r.next();
    return {r.value(0).toString(), r.value(1).toString(), r.value(2).toString()};
}

struct KeyTimes
{
    // Times are in seconds. The first two are sums over the keys and make the reported ratio,
    // while the worst ratio belongs to a single key and is only shown.
    double ours = 0, raw = 0;
    double worstRatio = 0, slowest = 0;
    QString worstKey;
};

// Raw is either of the two raw readers; it needs a run that takes SQL, values and a deadline and
// answers the order numbers or nothing.
template <class Raw>
KeyTimes timeKeys(Connection& c, Raw& raw, const std::vector<QString>& keys, int limit)
{
    KeyTimes t;
    for (const QString& key : keys) {
        OrderQuery q;
        q.text = key;
        std::vector<OrderRow> rows;
        double ours = 1e100;
        // The best of three, on both sides, keeps a passing delay of the machine out of the
        // figures. The rows of the last run are the ones compared.
        for (int i = 0; i < 3; ++i)
            ours = std::min(ours, seconds([&] { rows = OrderSearch(c).page(q, 0, limit); }));
        std::vector<int> numbers;
        for (const OrderRow& r : rows)
            numbers.push_back(r.number);
        double best = 1e100;
        bool first = true;
        for (const RawWay& way : rawWays(key, limit)) {
            // The scan of the newest orders first, given a second: past that an index is
            // faster.
            const double deadline = first ? 1.0 : best == 1e100 ? 60.0 : best * 1.5;
            first = false;
            for (int i = 0; i < 3; ++i) {
                std::optional<std::vector<int>> got;
                const double s = seconds([&] { got = raw.run(way.sql, way.values, deadline); });
                // Leaves this way only; the next one is still tried.
                if (!got)
                    break; // slower than a way already timed
                // The sequence counts too, not just the set: both sides must list the newest
                // orders first. A difference is printed, but the time is still used.
                if (*got != numbers)
                    std::fprintf(stderr, "key \"%s\": the raw query gives other rows\n",
                                 qPrintable(key));
                best = std::min(best, s);
            }
        }
        t.ours += ours;
        t.raw += best;
        t.slowest = std::max(t.slowest, ours);
        // Kept apart from the sums, where one slow ratio on a very fast key would hardly show.
        if (ours / best > t.worstRatio) {
            t.worstRatio = ours / best;
            t.worstKey = key;
        }
        if (stages())
            std::fprintf(stderr, "  key %-24s %3zu rows  ours %8.3f ms  raw %8.3f ms\n",
                         qPrintable('"' + key + '"'), rows.size(), ours * 1e3, best * 1e3);
    }
    return t;
}

// The keys of the searches a counter types, from a client of the shop.
std::vector<QString> searchKeys(const QString& path)
{
    const KnownClient k = someClient(path);
    // The part after the area code: "(11) 3123-4567" gives "3123-4567", which rawWays reads as a
    // document.
    const QString local = k.phone.section(')', 1).trimmed();
    // Together these reach the branches of rawWays: names without accents, a punctuated document,
    // a telephone, equipment, a number beside words and a number alone. The last one joins the
    // client's first two names with a problem, so its words lie in different columns of the order.
    return typedKeys({
        "conceicao",
        "maria silva",
        k.document,
        local,
        "notebook lenovo",
        "placa-mae asus 512",
        "54321",
        QString(k.name).section(' ', 0, 1).toLower() + " tela",
    });
}

void reportKeys(const char* name, const char* engine, const std::vector<QString>& keys,
                const KeyTimes& t)
{
    if (stages())
        std::fprintf(stderr,
                     "order search at 1 000 000 orders on %s: %zu keys, %.1f ms ours, %.1f ms raw; "
                     "slowest key %.1f ms; worst ratio %.2f on \"%s\"\n",
                     engine, keys.size(), t.ours * 1e3, t.raw * 1e3, t.slowest * 1e3, t.worstRatio,
                     qPrintable(t.worstKey));
    // The ratio of the two sums, so slow keys weigh more than fast ones.
    report(name, t.ours / t.raw, 2);
}

void searchKey1m(const QString& path)
{
    const std::vector<QString> keys = searchKeys(path);
    Connection c;
    c.open("sqlite:" + path);
    RawSearch raw(path);
    // The limit of 40 rows goes to both sides, otherwise the lists could not be compared.
    reportKeys("order_search_key_1m", "SQLite", keys, timeKeys(c, raw, keys, 40));
}

// The shop carried to a PostgreSQL server by copy-db (its words made there), its current
// stages carried beside, the server's statistics gathered as its autovacuum would.
void searchKey1mPostgresql(const QString& path, const QString& pgDir)
{
    // Without a server the measure is skipped and no ratio is printed; the other measures are not
    // touched.
    if (!pgServer("start", pgDir)) {
        std::fprintf(stderr, "order_search_key_1m_postgresql: skipped, the PostgreSQL server "
                             "did not start\n");
        return;
    }
    QFile f(pgDir + "/url");
    f.open(QIODevice::ReadOnly);
    const QString server = QString::fromUtf8(f.readAll()).trimmed();
    try {
        Connection admin;
        admin.open(server);
        admin.exec("CREATE DATABASE desk");
        const QString url = databaseUrl(server, "desk");
        const double copy = seconds([&] { copyDatabase("sqlite:" + path, url); });
        Connection c;
        c.open(url);
        {
            // The stages are carried here only when the copy has left their table empty; otherwise
            // the rows would be there twice.
            Rows there = c.select("SELECT count(*) FROM \"TBL_Etapa_Atual\"");
            there.next();
            if (there.value(0).toLongLong() == 0) {
                Connection from;
                from.open("sqlite:" + path, Connection::OpenMode::ReadOnly);
                const TableDef& t = *schema::addedTable("TBL_Etapa_Atual");
                Transaction tx(c);
                // Nested callbacks let the rows flow through one at a time: insertAll hands over a
                // sink, the read from SQLite calls back for each row, and that row goes straight
                // into the sink. The three values must stand in the order of the table's columns.
                // The vector is used again for each row.
                c.insertAll(t, [&](const RowSink& put) {
                    std::vector<QVariant> row(3);
                    from.read("SELECT \"Cod_Ordem\", \"Etapa\", \"Cod_Etapa\" FROM "
                              "\"TBL_Etapa_Atual\"",
                              {}, [&](const EngineRow& r) {
                                  row = {int(r.value(0).toLongLong()), r.value(1),
                                         int(r.value(2).toLongLong())};
                                  put(row);
                                  return true;
                              });
                });
                tx.commit();
            }
        }
        // PostgreSQL refuses VACUUM inside a transaction, so this stands after the commit. The
        // statistics it gathers are what the planner chooses its indexes by, for the program's
        // queries and the raw ones alike.
        c.exec("VACUUM ANALYZE"); // as a server's autovacuum leaves it
        if (stages())
            std::fprintf(stderr, "desk shop carried to PostgreSQL in %.1f s\n", copy);
        // The keys are taken from the SQLite file, so both engines are asked the same texts.
        const std::vector<QString> keys = searchKeys(path);
        RawPgSearch raw(url);
        reportKeys("order_search_key_1m_postgresql", "PostgreSQL", keys,
                   timeKeys(c, raw, keys, 40));
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "order_search_key_1m_postgresql: %s\n", qPrintable(e.message()));
    }
    // Also reached after a database error. The connections live in the try block and are gone by
    // now.
    pgServer("stop", pgDir);
}

// The counts per stage, through the program and through the same index raw; beside them a
// count over every order's stage, what the index spares.
void stageCounts1m(const QString& path)
{
    Connection c;
    c.open("sqlite:" + path);
    double ours = 1e100, raw = 1e100, every = 1e100;
    int total = 0;
    for (int i = 0; i < 5; ++i)
        ours = std::min(ours, seconds([&] {
                            // Started again in each run, so that it ends as the sum of one run and
                            // not of five.
                            total = 0;
                            for (const auto& [stage, n] : OrderSearch(c).stageCounts())
                                total += n;
                        }));
    RawSearch r(path);
    // Adds up the second column of the result. Preparing the statement is part of the time
    // measured.
    const auto count = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(r.db, sql, -1, &st, nullptr);
        int n = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            n += sqlite3_column_int(st, 1);
        sqlite3_finalize(st);
        return n;
    };
    int rawTotal = 0;
    for (int i = 0; i < 5; ++i)
        raw = std::min(raw, seconds([&] {
                           // The seven names must be those of kOpenStage. Delivered and cancelled
                           // orders, by far the larger part, are left out by the condition, which
                           // an index on the stage can answer without visiting them.
                           rawTotal = count(
                               "SELECT Etapa, count(*) FROM TBL_Etapa_Atual WHERE Etapa IN "
                               "('Recebido', 'Em análise', 'Aguardando aprovação', 'Aprovado', "
                               "'Aguardando peças', 'Em andamento', 'Pronto para retirada') "
                               "GROUP BY Etapa");
                       }));
    for (int i = 0; i < 2; ++i)
        every = std::min(every, seconds([&] {
                             // NOT INDEXED forbids SQLite the index, so each row of the table is
                             // read. The result is not used; the time is for the stages' message
                             // only and does not enter the ratio.
                             count("SELECT Etapa, count(*) FROM TBL_Etapa_Atual NOT INDEXED "
                                   "GROUP BY Etapa");
                         }));
    // Different totals mean that the two sides did not count the same orders. The ratio is
    // reported all the same.
    if (total != rawTotal)
        std::fprintf(stderr, "stage counts: %d through the program, %d raw\n", total, rawTotal);
    if (stages())
        std::fprintf(stderr,
                     "stage counts at 1 000 000 orders (%d open): %.2f ms, raw through the index "
                     "%.2f ms, over every order's stage %.1f ms\n",
                     total, ours * 1e3, raw * 1e3, every * 1e3);
    report("stage_counts_1m", ours / raw, 1.5);
}

} // namespace

QString deskShop(int orders)
{
    const QString dir = cacheDir();
    QDir().mkpath(dir);
    // The number of orders, the generator's version and the structure's version are all in the
    // name, so a change of one leads to a new file instead of a stale one.
    const QString path = QString("%1/desk-%2-g%3-v%4.db")
                             .arg(dir)
                             .arg(orders)
                             .arg(kGenerator)
                             .arg(schema::currentVersion());
    if (QFile::exists(path))
        return path;
    // Built under another name, so an interrupted run does not leave a half-filled shop where the
    // next run would find it. What such a run left behind is deleted first.
    const QString building = path + ".building";
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(building + suffix);
    // The seed depends on the size alone: a million gives 2400 + 9 = 2409, so the shop comes out
    // the same each time it is built.
    const double s =
        seconds([&] { makeDeskShop(building, orders, 2400 + uint32_t(orders % 997)); });
    std::fprintf(stderr, "desk shop of %d orders made in %.1f s, kept as %s\n", orders, s,
                 qPrintable(QFileInfo(path).fileName()));
    {
        // Its journal folded into the file before it is renamed.
        Connection c;
        c.open("sqlite:" + building);
        c.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    // The last step that matters: from here on the file counts as complete. The side files still
    // carry the temporary name and are removed after it.
    QFile::rename(building, path);
    for (const char* suffix : {"-wal", "-shm"})
        QFile::remove(building + suffix);
    return path;
}

void deskBench(const std::function<bool(const char*)>& wants, const QString& pgDir)
{
    // Leaves before the shop is asked for, because making it takes long when no kept file is
    // there.
    if (!wants("order_search_key_1m") && !wants("stage_counts_1m") &&
        !wants("order_search_key_1m_postgresql"))
        return;
    // One shop serves the three measures, so it is made once at most.
    const QString big = deskShop(1000000);
    if (wants("order_search_key_1m"))
        searchKey1m(big);
    if (wants("stage_counts_1m"))
        stageCounts1m(big);
    if (wants("order_search_key_1m_postgresql"))
        searchKey1mPostgresql(big, pgDir);
}

} // namespace varko::bench
