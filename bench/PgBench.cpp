/*
 * Times this program's own data layer against plain libpq on one PostgreSQL server, so that each
 * reported figure is a ratio of two timings from the same run. pgBench starts the server, reads
 * its address, creates the databases and hands their addresses to openClients or postItems, which
 * each open one Connection and one libpq connection of their own. Reading keeps the best round of
 * each side, while posting adds all rounds up because every round inserts new rows. The server
 * must be up before the address is read and is stopped last.
 */
#include "PgBench.h"

#include "BenchCommon.h"
#include "DataGenerator.h"

#include "data/Connection.h"
#include "data/CopyDb.h"
#include "data/DatabaseError.h"
#include "data/Field.h"
#include "data/Table.h"

#include <QFile>
#include <QProcess>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <libpq-fe.h>

namespace varko::bench {

namespace {

// libpq's connection string for one of our addresses (the user's part, host, port, name).
QByteArray libpqConnInfo(const QString& url)
{
    // The URL's path starts with a slash, which mid(1) drops: a path of /clients gives
    // dbname=clients. Without a port in the address 5432 is used. The values go in unquoted, so
    // they must hold no spaces.
    const QUrl u(url);
    return QString("host=%1 port=%2 dbname=%3 user=%4")
        .arg(u.host())
        .arg(u.port(5432))
        .arg(u.path().mid(1), u.userName())
        .toUtf8();
}

// The order matters: the raw loop in openClients decodes by position, with the key at 0, the dates
// at 1 and 4 and texts elsewhere. A column added or moved here needs that loop and its 19 changed
// too.
const char* kClientColumns =
    "\"Codigo_Cliente\", \"Data_Cad\", \"PF_PJ\", \"Nome\", \"Data_Nascimento\", \"CPF\", "
    "\"IE\", \"CGC\", \"Razao_Social\", \"RG\", \"Fone\", \"Fax\", \"E_Mail\", \"Site\", "
    "\"Endereco\", \"Cidade\", \"CEP\", \"UF\", \"Obs\"";

// Table open of every client, all 19 columns, in name order (as the client register opens
// it), against libpq reading the same rows and columns in one result, texts to UTF-16, dates
// from their ISO text to a number, the key to a number; no ORDER BY. Both on a connection
// already open.
void openClients(const QString& url, int rows)
{
    Connection c;
    c.open(url);
    PGconn* pg = PQconnectdb(libpqConnInfo(url).constData());
    if (PQstatus(pg) != CONNECTION_OK) {
        std::fprintf(stderr, "pg_open_100k: libpq could not connect: %s", PQerrorMessage(pg));
        PQfinish(pg);
        return;
    }
    const QByteArray sql = QByteArray("SELECT ") + kClientColumns + " FROM \"TbCliente\"";
    // Start values larger than any real timing, so the first round always replaces them.
    double ours = 1e100, raw = 1e100;
    // The two take turns, so a machine that slows down for a while slows both.
    for (int round = 0; round < 4; ++round) {
        ours = std::min(ours, seconds([&] {
                            // A new Table in each round, so that its set-up and opening are timed
                            // every time.
                            Table t(c, "TbCliente");
                            t.addAllFields();
                            t.setIndexFieldNames("Nome");
                            t.open();
                            if (t.rowCount() != rows)
                                std::fprintf(stderr, "pg_open_100k: %d rows read\n", t.rowCount());
                        }));
        raw = std::min(raw, seconds([&] {
                           // The last argument 0 asks for text results, which the decoding below
                           // relies on.
                           PGresult* r = PQexecParams(pg, sql.constData(), 0, nullptr, nullptr,
                                                      nullptr, nullptr, 0);
                           if (PQresultStatus(r) != PGRES_TUPLES_OK)
                               std::fprintf(stderr, "pg_open_100k: %s", PQresultErrorMessage(r));
                           // The sum uses every decoded value, so the compiler cannot drop the
                           // decoding, and a zero shows that nothing was read.
                           size_t sum = 0;
                           const int n = PQntuples(r);
                           for (int i = 0; i < n; ++i)
                               for (int col = 0; col < 19; ++col) {
                                   // libpq returns an empty string for a null, so nulls have to be
                                   // told apart here.
                                   if (PQgetisnull(r, i, col))
                                       continue;
                                   const char* s = PQgetvalue(r, i, col);
                                   const int len = PQgetlength(r, i, col);
                                   // strtol needs no length because libpq ends text values with a
                                   // zero byte.
                                   if (col == 0)
                                       sum += size_t(std::strtol(s, nullptr, 10));
                                   else if (col == 1 || col == 4)
                                       sum += size_t(isoMillis(s, len));
                                   else
                                       sum += size_t(QString::fromUtf8(s, len).size());
                               }
                           // The texts read above belong to the result, so it is freed only after
                           // the loop; n was copied out before.
                           PQclear(r);
                           if (n != rows || sum == 0)
                               std::fprintf(stderr, "pg_open_100k: the raw read gave %d rows\n", n);
                       }));
    }
    PQfinish(pg);
    if (stages())
        std::fprintf(stderr, "pg_open_100k: table open %.3f s, libpq read %.3f s\n", ours, raw);
    report("pg_open_100k", ours / raw, 1.3);
}

// Items posted one by one through Table (each its own write transaction, as the work form
// posts them) against libpq's prepared insert in the same transactions (BEGIN, the insert
// answering the new number, COMMIT), into two databases of the same server.
void postItems(const QString& oursUrl, const QString& rawUrl)
{
    const int rounds = 5, perRound = 1000;
    Connection c;
    c.open(oursUrl);
    Table t(c, "TBL_Itens_Ordem_Servico");
    for (const char* f : {"Cod_Iten_Ordem", "Cod_Ordem", "Cod_Produto", "Nome", "Val_Unit", "Qtd",
                          "Sub_Total", "Garantia"})
        t.addField(f);
    t.open();

    PGconn* pg = PQconnectdb(libpqConnInfo(rawUrl).constData());
    if (PQstatus(pg) != CONNECTION_OK) {
        std::fprintf(stderr, "pg_post_items: libpq could not connect: %s", PQerrorMessage(pg));
        PQfinish(pg);
        return;
    }
    // Prepared once and outside the timing. With no parameter types given, the server infers them
    // from the columns.
    PQclear(PQprepare(pg, "item",
                      "INSERT INTO \"TBL_Itens_Ordem_Servico\" (\"Cod_Ordem\", \"Cod_Produto\", "
                      "\"Nome\", \"Val_Unit\", \"Qtd\", \"Sub_Total\", \"Garantia\") VALUES "
                      "($1, $2, $3, $4, $5, $6, $7) RETURNING \"Cod_Iten_Ordem\"",
                      0, nullptr));
    // Frees every result it is given, so callers must not use one afterwards.
    const auto check = [](PGresult* r, ExecStatusType want) {
        if (PQresultStatus(r) != want)
            std::fprintf(stderr, "pg_post_items: %s", PQresultErrorMessage(r));
        PQclear(r);
    };

    double ours = 0, raw = 0;
    int n = 0;
    for (int r = 0; r < rounds; ++r) {
        ours += seconds([&] {
            // n runs on across the rounds, while i restarts in each.
            for (int i = 0; i < perRound; ++i, ++n) {
                appendItem(t, n);
                t.post();
            }
        });
        raw += seconds([&] {
            for (int i = 0; i < perRound; ++i) {
                // Three items go to each order and the products cycle through ten: i = 14 gives
                // order 5 and product 5. Both byte arrays are named because values keeps only
                // pointers into them.
                const QByteArray order = QByteArray::number(1 + i / 3);
                const QByteArray product = QByteArray::number(1 + i % 10);
                const char* values[7] = {order.constData(),
                                         product.constData(),
                                         "Formatação com backup",
                                         "123.4500",
                                         "2.5",
                                         "308.6250",
                                         "3 meses"};
                check(PQexec(pg, "BEGIN"), PGRES_COMMAND_OK);
                // RETURNING makes the insert answer with a row, hence PGRES_TUPLES_OK rather than
                // PGRES_COMMAND_OK.
                check(PQexecPrepared(pg, "item", 7, values, nullptr, nullptr, 0), PGRES_TUPLES_OK);
                check(PQexec(pg, "COMMIT"), PGRES_COMMAND_OK);
            }
        });
    }
    PQfinish(pg);
    // The table began empty, so it should now show 5 × 1000 = 5000 rows.
    if (t.rowCount() != rounds * perRound)
        std::fprintf(stderr, "pg_post_items: the table shows %d rows\n", t.rowCount());
    if (stages())
        std::fprintf(stderr, "pg_post_items: %.3f ms a post, libpq %.3f ms\n",
                     ours * 1e3 / (rounds * perRound), raw * 1e3 / (rounds * perRound));
    report("pg_post_items", ours / raw, 1.5);
}

} // namespace

void pgBench(const QString& dir, const QString& pgDir, bool open, bool post)
{
    if (!pgServer("start", pgDir)) {
        std::fprintf(stderr, "pg_open_100k, pg_post_items: skipped, the PostgreSQL server did "
                             "not start\n");
        return;
    }
    QFile f(pgDir + "/url");
    f.open(QIODevice::ReadOnly);
    const QString server = QString::fromUtf8(f.readAll()).trimmed();
    try {
        Connection admin;
        admin.open(server);
        if (open) {
            const QString path = dir + "/pg-clients-100k.db";
            // The client count here must equal the one passed to openClients, which compares it
            // with the rows read.
            makeShopDatabase(path, 100000, 0, 42);
            admin.exec("CREATE DATABASE clients");
            copyDatabase("sqlite:" + path, databaseUrl(server, "clients"));
            openClients(databaseUrl(server, "clients"), 100000);
        }
        if (post) {
            // Each side inserts into its own database, so both tables grow alike and neither
            // side's rows weigh on the other.
            for (const char* name : {"items_ours", "items_raw"}) {
                admin.exec(QString("CREATE DATABASE %1").arg(name));
                Connection target;
                target.open(databaseUrl(server, name));
                target.createSchema();
            }
            postItems(databaseUrl(server, "items_ours"), databaseUrl(server, "items_raw"));
        }
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "pg_open_100k, pg_post_items: %s\n", qPrintable(e.message()));
    }
    // Placed after the catch, so the server is also stopped when a DatabaseError cut the measures
    // short; by then admin is out of scope.
    pgServer("stop", pgDir);
}

} // namespace varko::bench
