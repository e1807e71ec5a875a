#include "PgBench.h"

#include "DataGenerator.h"

#include "data/Connection.h"
#include "data/CopyDb.h"
#include "data/DatabaseError.h"
#include "data/Field.h"
#include "data/Money.h"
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

bool stages()
{
    return qEnvironmentVariableIsSet("VARKO_BENCH_STAGES");
}

double seconds(const std::function<void()>& fn)
{
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool pgServer(const char* verb, const QString& pgDir)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(VARKO_SOURCE_DIR "/scripts/pg-test-server", {verb, pgDir});
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

QString databaseUrl(const QString& server, const QString& name)
{
    QUrl u(server);
    u.setPath("/" + name);
    return u.toString();
}

// libpq's connection string for one of our addresses (the user's part, host, port, name).
QByteArray libpqConnInfo(const QString& url)
{
    const QUrl u(url);
    return QString("host=%1 port=%2 dbname=%3 user=%4")
        .arg(u.host())
        .arg(u.port(5432))
        .arg(u.path().mid(1), u.userName())
        .toUtf8();
}

void printRatio(const char* name, double value, double goal)
{
    std::printf("RATIO %s %.3f %.3g\n", name, value, goal);
    std::fflush(stdout);
}

// PostgreSQL's ISO text of a timestamp ("2026-01-13 10:30:00", maybe ".123") as milliseconds
// since the epoch, from its digits: the same kind of value the table holds.
qint64 isoMillis(const char* s, int n)
{
    if (n < 19)
        return 0;
    const auto num = [&](int at, int len) {
        int v = 0;
        for (int i = 0; i < len; ++i)
            v = v * 10 + (s[at + i] - '0');
        return v;
    };
    int y = num(0, 4);
    const int m = num(5, 2), d = num(8, 2);
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const qint64 days = qint64(era) * 146097 + doe - 719468;
    int ms = 0;
    if (n > 20 && s[19] == '.')
        for (int i = 20; i < 23; ++i)
            ms = ms * 10 + (i < n ? s[i] - '0' : 0);
    return (days * 86400 + num(11, 2) * 3600 + num(14, 2) * 60 + num(17, 2)) * 1000 + ms;
}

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
    double ours = 1e100, raw = 1e100;
    // The two take turns, so a machine that slows down for a while slows both.
    for (int round = 0; round < 4; ++round) {
        ours = std::min(ours, seconds([&] {
            Table t(c, "TbCliente");
            t.addAllFields();
            t.setIndexFieldNames("Nome");
            t.open();
            if (t.rowCount() != rows)
                std::fprintf(stderr, "pg_open_100k: %d rows read\n", t.rowCount());
        }));
        raw = std::min(raw, seconds([&] {
            PGresult* r =
                PQexecParams(pg, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
            if (PQresultStatus(r) != PGRES_TUPLES_OK)
                std::fprintf(stderr, "pg_open_100k: %s", PQresultErrorMessage(r));
            size_t sum = 0;
            const int n = PQntuples(r);
            for (int i = 0; i < n; ++i)
                for (int col = 0; col < 19; ++col) {
                    if (PQgetisnull(r, i, col))
                        continue;
                    const char* s = PQgetvalue(r, i, col);
                    const int len = PQgetlength(r, i, col);
                    if (col == 0)
                        sum += size_t(std::strtol(s, nullptr, 10));
                    else if (col == 1 || col == 4)
                        sum += size_t(isoMillis(s, len));
                    else
                        sum += size_t(QString::fromUtf8(s, len).size());
                }
            PQclear(r);
            if (n != rows || sum == 0)
                std::fprintf(stderr, "pg_open_100k: the raw read gave %d rows\n", n);
        }));
    }
    PQfinish(pg);
    if (stages())
        std::fprintf(stderr, "pg_open_100k: table open %.3f s, libpq read %.3f s\n", ours, raw);
    printRatio("pg_open_100k", ours / raw, 1.3);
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
    PQclear(PQprepare(pg, "item",
                      "INSERT INTO \"TBL_Itens_Ordem_Servico\" (\"Cod_Ordem\", \"Cod_Produto\", "
                      "\"Nome\", \"Val_Unit\", \"Qtd\", \"Sub_Total\", \"Garantia\") VALUES "
                      "($1, $2, $3, $4, $5, $6, $7) RETURNING \"Cod_Iten_Ordem\"",
                      0, nullptr));
    const auto check = [](PGresult* r, ExecStatusType want) {
        if (PQresultStatus(r) != want)
            std::fprintf(stderr, "pg_post_items: %s", PQresultErrorMessage(r));
        PQclear(r);
    };

    double ours = 0, raw = 0;
    int n = 0;
    for (int r = 0; r < rounds; ++r) {
        ours += seconds([&] {
            for (int i = 0; i < perRound; ++i, ++n) {
                t.append();
                t.fieldByName("Cod_Ordem").setAsInteger(1 + n / 3);
                t.fieldByName("Cod_Produto").setAsInteger(1 + n % 10);
                t.fieldByName("Nome").setText("Formatação com backup");
                t.fieldByName("Val_Unit").setAsMoney(Money::fromUnits(1234500));
                t.fieldByName("Qtd").setAsFloat(2.5);
                t.fieldByName("Sub_Total").setAsMoney(Money::fromUnits(3086250));
                t.fieldByName("Garantia").setText("3 meses");
                t.post();
            }
        });
        raw += seconds([&] {
            for (int i = 0; i < perRound; ++i) {
                const QByteArray order = QByteArray::number(1 + i / 3);
                const QByteArray product = QByteArray::number(1 + i % 10);
                const char* values[7] = {order.constData(),      product.constData(),
                                         "Formatação com backup", "123.4500",
                                         "2.5",                   "308.6250",
                                         "3 meses"};
                check(PQexec(pg, "BEGIN"), PGRES_COMMAND_OK);
                check(PQexecPrepared(pg, "item", 7, values, nullptr, nullptr, 0),
                      PGRES_TUPLES_OK);
                check(PQexec(pg, "COMMIT"), PGRES_COMMAND_OK);
            }
        });
    }
    PQfinish(pg);
    if (t.rowCount() != rounds * perRound)
        std::fprintf(stderr, "pg_post_items: the table shows %d rows\n", t.rowCount());
    if (stages())
        std::fprintf(stderr, "pg_post_items: %.3f ms a post, libpq %.3f ms\n",
                     ours * 1e3 / (rounds * perRound), raw * 1e3 / (rounds * perRound));
    printRatio("pg_post_items", ours / raw, 1.5);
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
            makeShopDatabase(path, 100000, 0, 42);
            admin.exec("CREATE DATABASE clients");
            copyDatabase("sqlite:" + path, databaseUrl(server, "clients"));
            openClients(databaseUrl(server, "clients"), 100000);
        }
        if (post) {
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
    pgServer("stop", pgDir);
}

} // namespace varko::bench
