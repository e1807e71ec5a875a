/*
 * Times the program's copyDatabase against hand-written copies of the same shop, once from SQLite
 * to PostgreSQL and once back. Each measure makes a SQLite shop, starts the server, reads its
 * address from a file, then runs two rounds in which both sides write into fresh targets. The best
 * time of each side gives the ratio. The raw side's tables are made by createSchema before its
 * clock starts, because the baselines only move rows. A database error ends the rounds but the
 * server is still stopped, and no ratio is printed when a side has no time.
 */
#include "CopyDbBench.h"

#include "BenchCommon.h"
#include "DataGenerator.h"

#include "data/Connection.h"
#include "data/CopyDb.h"
#include "data/DatabaseError.h"
#include "data/Schema.h"

#include <QFile>
#include <QProcess>
#include <QUrl>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace varko::bench {

namespace {

// The shop's orders and items, beside the generated clients.
void addOrders(const QString& path)
{
    Connection c;
    c.open("sqlite:" + path);
    // Yields the numbers 1 to %1, one a row. The limit is filled in before the INSERT is appended,
    // so arg does not see the percent signs of the SQL itself.
    const QString n = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < "
                      "%1) ";
    Transaction tx(c);
    // Order x takes the name of client x, which needs at least 100 000 clients in the file. Days
    // stop at 28 so that the date is valid in every month: x = 1 gives 2001-02-02. The char(10)
    // puts a line break inside a text, which the COPY baseline has to escape.
    c.exec(n.arg(100000) +
           "INSERT INTO \"TBL_Ordem_Servico\" (\"Cod_Cliente\", \"TOS\", \"Desc_Equip\", "
           "\"Desc_Prob\", \"Data_Entrada\", \"Data_Retirada\", \"Valor_Nota\", "
           "\"Valor_Nota_1\", \"OPC_Pagamento\", \"Confirma\") SELECT (SELECT \"Nome\" FROM "
           "\"TbCliente\" WHERE \"Codigo_Cliente\" = x), 'MANUTENÇÃO', 'NOTEBOOK ' || x, "
           "'NÃO LIGA' || char(10) || 'TELA QUEBRADA', printf('20%02d-%02d-%02dT00:00:00.000', "
           "x % 25, x % 12 + 1, x % 28 + 1), CASE WHEN x % 2 = 0 THEN "
           "'2025-06-01T00:00:00.000' END, x * 3 * 12345, x * 3 * 12345, 'DINHEIRO', x % 2 "
           "FROM n");
    // Rows 1 to 3 belong to order 1, rows 4 to 6 to order 2 and row 300 000 to order 100 000, so
    // the orders must have been numbered from 1 without gaps. The products run from 1 to 200, the
    // number of services the callers ask makeShopDatabase for.
    c.exec(n.arg(300000) +
           "INSERT INTO \"TBL_Itens_Ordem_Servico\" (\"Cod_Ordem\", \"Cod_Produto\", \"Nome\", "
           "\"Und\", \"Val_Unit\", \"Qtd\", \"Sub_Total\", \"P\", \"SV\", \"Garantia\") SELECT "
           "(x - 1) / 3 + 1, x % 200 + 1, 'FORMATAÇÃO COM BACKUP', 'SERVIÇO', 12345, 1.5, "
           "((x - 1) / 3 + 1) * 12345, 0, 1, '90 DIAS' FROM n");
    tx.commit();
}

void appendEscaped(QByteArray& out, const char* s, int n)
{
    // In COPY's text format a bare tab ends a column and a bare line break ends the row, so both
    // go as a backslash and a letter. The backslash itself is doubled. Working on bytes is enough,
    // since the bytes of a longer UTF-8 character do not match these four.
    for (int i = 0; i < n; ++i) {
        const char ch = s[i];
        if (ch == '\\' || ch == '\t' || ch == '\n' || ch == '\r') {
            out += '\\';
            out += ch == '\t' ? 't' : ch == '\n' ? 'n' : ch == '\r' ? 'r' : '\\';
        } else {
            out += ch;
        }
    }
}

// The baseline: every row read with SQLite's own calls and sent with COPY in one
// transaction, money turned into decimals on the way; no checks, no counters.
void rawCopy(const QString& path, const QString& url)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    PGconn* pg = PQconnectdb(url.toUtf8().constData());
    PQclear(PQexec(pg, "BEGIN"));
    for (const TableDef& t : schema::tables()) {
        QStringList cols;
        // The same list names the columns of the SELECT and of the COPY, so position i means
        // t.columns[i] on both sides.
        for (const ColumnDef& c : t.columns)
            cols << '"' + c.name + '"';
        const QByteArray select =
            QString("SELECT %1 FROM \"%2\" ORDER BY 1").arg(cols.join(", "), t.name).toUtf8();
        const QByteArray copy =
            QString("COPY \"%1\" (%2) FROM STDIN").arg(t.name, cols.join(", ")).toUtf8();
        PQclear(PQexec(pg, copy.constData()));
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, select.constData(), -1, &st, nullptr);
        QByteArray block;
        const int n = int(t.columns.size());
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i) {
                if (i > 0)
                    block += '\t';
                // Null is asked for first, because sqlite3_column_text gives a null pointer for
                // it. COPY reads \N as null, while an empty text adds nothing between the tabs and
                // stays an empty text.
                if (sqlite3_column_type(st, i) == SQLITE_NULL) {
                    block += "\\N";
                } else if (t.columns[size_t(i)].type == ColumnType::Currency) {
                    // Stored money is a whole number of ten-thousandths. 10500 becomes 1 and 500,
                    // and the filling to four digits makes that 1.0500; without it the text would
                    // read 1.500.
                    const long long v = sqlite3_column_int64(st, i);
                    block += QByteArray::number(v / 10000) + '.' +
                             QByteArray::number(std::llabs(v % 10000)).rightJustified(4, '0');
                } else {
                    appendEscaped(block, reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                  sqlite3_column_bytes(st, i));
                }
            }
            block += '\n';
            // Sent in blocks of about 256 KiB, so that a table is not held in memory as a whole.
            // The size is looked at after a full row only.
            if (block.size() > 256 * 1024) {
                PQputCopyData(pg, block.constData(), int(block.size()));
                block.clear();
            }
        }
        // What is left since the last full block; for an empty table this is an empty block.
        PQputCopyData(pg, block.constData(), int(block.size()));
        sqlite3_finalize(st);
        PQputCopyEnd(pg, nullptr);
        // The results must be read until there are no more before the connection takes the next
        // table's COPY. An error of the COPY shows up here, not when the data is put.
        while (PGresult* r = PQgetResult(pg)) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK)
                std::fprintf(stderr, "copy_db_100k: %s", PQresultErrorMessage(r));
            PQclear(r);
        }
    }
    PQclear(PQexec(pg, "COMMIT"));
    PQfinish(pg);
    sqlite3_close(db);
}

// The baseline of the way back: every row read with libpq (text format) and written with
// one prepared sqlite3 insert per table, in one transaction, money as ten-thousandths and
// booleans as 0 or 1 on the way; no checks, no counters.
void rawCopyBack(const QString& url, const QString& path)
{
    PGconn* pg = PQconnectdb(url.toUtf8().constData());
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // Takes the write lock at the start instead of at the first insert. Without one transaction
    // around the tables, each insert would be committed by itself.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const TableDef& t : schema::tables()) {
        QStringList cols, marks;
        for (const ColumnDef& c : t.columns) {
            cols << '"' + c.name + '"';
            // One mark a column, in the order of the names, so column i of a result binds to mark
            // i + 1.
            marks << "?";
        }
        const QByteArray select =
            QString("SELECT %1 FROM \"%2\" ORDER BY 1").arg(cols.join(", "), t.name).toUtf8();
        const QByteArray insert = QString("INSERT INTO \"%1\" (%2) VALUES (%3)")
                                      .arg(t.name, cols.join(", "), marks.join(", "))
                                      .toUtf8();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, insert.constData(), -1, &st, nullptr);
        PQsendQuery(pg, select.constData());
        // Must come right after PQsendQuery, before a result is taken. The rows then arrive one to
        // a result instead of the whole table at once, followed by a last result without rows, for
        // which the inner loop does nothing.
        PQsetSingleRowMode(pg);
        const int n = int(t.columns.size());
        while (PGresult* r = PQgetResult(pg)) {
            for (int row = 0; row < PQntuples(r); ++row) {
                for (int i = 0; i < n; ++i) {
                    if (PQgetisnull(r, row, i)) {
                        // The null has to be bound: sqlite3_reset keeps the bindings, so the value
                        // of the row before would be stored again.
                        sqlite3_bind_null(st, i + 1);
                        continue;
                    }
                    // Points into r, which PQclear frees while the statement is still in use, so
                    // texts are bound with SQLITE_TRANSIENT and SQLite keeps its own copy.
                    const char* v = PQgetvalue(r, row, i);
                    const ColumnType type = t.columns[size_t(i)].type;
                    // "1.2345" becomes 12345. The product of a double may land just beside the
                    // whole number, so it is rounded, not cut.
                    if (type == ColumnType::Currency)
                        sqlite3_bind_int64(st, i + 1, llround(std::atof(v) * 10000));
                    else if (type == ColumnType::Boolean)
                        sqlite3_bind_int(st, i + 1, v[0] == 't');
                    else if (type == ColumnType::Counter || type == ColumnType::Integer)
                        sqlite3_bind_int64(st, i + 1, std::atoll(v));
                    else
                        sqlite3_bind_text(st, i + 1, v, PQgetlength(r, row, i), SQLITE_TRANSIENT);
                }
                // A refused row is printed and left out; the copy goes on with the next one.
                if (sqlite3_step(st) != SQLITE_DONE)
                    std::fprintf(stderr, "copy_db_back_100k: %s\n", sqlite3_errmsg(db));
                sqlite3_reset(st);
            }
            PQclear(r);
        }
        sqlite3_finalize(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    PQfinish(pg);
}

} // namespace

void copyDb100k(const QString& dir, const QString& pgDir)
{
    const QString path = dir + "/copy-100k.db";
    // The counts of clients and services are the ones addOrders builds its orders and items on.
    makeShopDatabase(path, 100000, 200, 45);
    addOrders(path);
    if (!pgServer("start", pgDir)) {
        std::fprintf(stderr, "copy_db_100k: the PostgreSQL server did not start\n");
        return;
    }
    // The started server's address is read from this file; trimming takes off a line end that
    // would spoil the URL.
    QFile f(pgDir + "/url");
    f.open(QIODevice::ReadOnly);
    const QString server = QString::fromUtf8(f.readAll()).trimmed();
    // 1e100 stands for a side that has not been timed yet.
    double ours = 1e100, raw = 1e100;
    try {
        Connection admin;
        admin.open(server);
        // The two take turns, so a machine that slows down for a while slows both.
        for (int i = 0; i < 2; ++i) {
            // New databases each round, so that the second round does the same work as the first.
            const QString a = QString("ours%1").arg(i), b = QString("raw%1").arg(i);
            admin.exec(QString("CREATE DATABASE %1").arg(a));
            admin.exec(QString("CREATE DATABASE %1").arg(b));
            ours = std::min(
                ours, seconds([&] { copyDatabase("sqlite:" + path, databaseUrl(server, a)); }));
            Connection target;
            target.open(databaseUrl(server, b));
            // rawCopy sends rows only, so its tables have to be there first; making them stays
            // outside its time.
            target.createSchema();
            target.close();
            raw = std::min(raw, seconds([&] { rawCopy(path, databaseUrl(server, b)); }));
            Connection check;
            check.open(databaseUrl(server, b));
            // Catches a baseline that looks fast because rows were lost. It only warns: the time
            // is kept.
            Rows q = check.select("SELECT count(*) FROM \"TBL_Itens_Ordem_Servico\"");
            if (!q.next() || q.value(0).toInt() != 300000)
                std::fprintf(stderr, "copy_db_100k: the raw copy is incomplete\n");
        }
    } catch (const DatabaseError& e) {
        // An error in the second round leaves the times of the first, and the ratio is then
        // printed from those.
        std::fprintf(stderr, "copy_db_100k: %s\n", qPrintable(e.message()));
    }
    // The connections were made inside the try block, so they are gone before the server is told
    // to stop.
    pgServer("stop", pgDir);
    if (ours >= 1e100 || raw >= 1e100)
        return;
    if (qEnvironmentVariableIsSet("VARKO_BENCH_STAGES"))
        std::fprintf(stderr, "copy-db: %.3f s, raw read and COPY: %.3f s\n", ours, raw);
    std::printf("RATIO copy_db_100k %.3f 2\n", ours / raw);
    std::fflush(stdout);
}

void copyDbBack100k(const QString& dir, const QString& pgDir)
{
    const QString path = dir + "/copy-back-100k.db";
    makeShopDatabase(path, 100000, 200, 46);
    addOrders(path);
    if (!pgServer("start", pgDir)) {
        std::fprintf(stderr, "copy_db_back_100k: the PostgreSQL server did not start\n");
        return;
    }
    QFile f(pgDir + "/url");
    f.open(QIODevice::ReadOnly);
    const QString server = QString::fromUtf8(f.readAll()).trimmed();
    double ours = 1e100, raw = 1e100;
    try {
        Connection admin;
        admin.open(server);
        admin.exec("CREATE DATABASE back_source");
        const QString source = databaseUrl(server, "back_source");
        // Filled once, outside the timing; both sides then read this same database.
        copyDatabase("sqlite:" + path, source);
        // The two take turns, so a machine that slows down for a while slows both.
        for (int i = 0; i < 2; ++i) {
            const QString a = dir + QString("/back-ours%1.db").arg(i);
            const QString b = dir + QString("/back-raw%1.db").arg(i);
            ours = std::min(ours, seconds([&] { copyDatabase(source, "sqlite:" + a); }));
            {
                // The inner block ends this connection before rawCopyBack opens the file with a
                // handle of its own.
                Connection target;
                target.open("sqlite:" + b, Connection::OpenMode::Create);
                target.createSchema();
            }
            raw = std::min(raw, seconds([&] { rawCopyBack(source, b); }));
            Connection check;
            check.open("sqlite:" + b);
            Rows q = check.select("SELECT count(*) FROM \"TBL_Itens_Ordem_Servico\"");
            if (!q.next() || q.value(0).toInt() != 300000)
                std::fprintf(stderr, "copy_db_back_100k: the raw copy is incomplete\n");
        }
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "copy_db_back_100k: %s\n", qPrintable(e.message()));
    }
    pgServer("stop", pgDir);
    // Without a time for both sides the division would give a meaningless ratio, so nothing is
    // printed.
    if (ours >= 1e100 || raw >= 1e100)
        return;
    if (qEnvironmentVariableIsSet("VARKO_BENCH_STAGES"))
        std::fprintf(stderr, "copy-db back: %.3f s, raw read and prepared inserts: %.3f s\n", ours,
                     raw);
    std::printf("RATIO copy_db_back_100k %.3f 2\n", ours / raw);
    std::fflush(stdout);
}

} // namespace varko::bench
