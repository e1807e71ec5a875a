/*
 * Times the program's own reading of one day's cash and one year's revenue against plain SQLite
 * queries on the same shop file, and reports each as a ratio of the two. Both sides run several
 * times in this process and the fastest run of each counts, the program's side through a
 * Connection and the plain side through a read-only handle of its own. The latest paid day in the
 * file decides which day and year are measured, so it is looked up before either measure. The cash
 * measure also times the form and its printed report, but those figures are only printed and stay
 * out of the ratio.
 */
#include "MoneyBench.h"

#include "BenchCommon.h"
#include "DeskBench.h"

#include "data/Connection.h"
#include "data/Payments.h"
#include "reports/UntCaixaDia.h"
#include "reports/UntReceitas.h"

#include <QDate>
#include <cstdio>
#include <sqlite3.h>

namespace varko::bench {

namespace {

// The best of `runs` timings, in seconds.
double bestOf(int runs, const std::function<void()>& fn)
{
    // Starts above any real timing so that the first run replaces it; with `runs` at 0 this value
    // would come back. Taking the minimum drops runs slowed by a cold cache or by other processes.
    double b = 1e100;
    for (int i = 0; i < runs; ++i)
        b = std::min(b, seconds(fn));
    return b;
}

struct Raw
{
    sqlite3* db = nullptr;
    explicit Raw(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    }
    // sqlite3_close refuses while a statement is still open, so run() must finalize each one it
    // prepares.
    ~Raw() { sqlite3_close(db); }
    // Runs the statement with integer parameters, reading every column of every row as a
    // reader must (texts as UTF-16, numbers as numbers); answers the rows.
    int run(const char* sql, std::initializer_list<qint64> params)
    {
        sqlite3_stmt* st = nullptr;
        // A failed prepare leaves `st` null, so there is nothing to finalize; -1 cannot be
        // mistaken for an empty result, which gives 0.
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "raw: %s\n", sqlite3_errmsg(db));
            return -1;
        }
        // SQLite numbers parameters from 1, so the first value in the list becomes ?1.
        int i = 1;
        for (qint64 p : params)
            sqlite3_bind_int64(st, i++, p);
        int rows = 0;
        qint64 sink = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                // Whatever is not text is read as an integer: a NULL adds 0 and a fraction is cut
                // off, which is enough for a sum nobody looks at.
                if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                    sink +=
                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                          sqlite3_column_bytes(st, c))
                            .size();
                else
                    sink += sqlite3_column_int64(st, c);
            }
            ++rows;
        }
        sqlite3_finalize(st);
        // Both arms answer the row count; the test is there only to make use of `sink`.
        return sink == 42 ? rows + 0 : rows;
    }
};

// First column of the first row, or 0 when the query gives no row.
int intAnswer(Connection& c, const QString& sql)
{
    Rows r = c.exec(sql);
    return r.next() ? r.value(0).toInt() : 0;
}

} // namespace

void moneyBench(const std::function<bool(const char*)>& wants)
{
    if (!wants("cash_day_1m") && !wants("revenue_year_1m"))
        return;
    const QString path = deskShop(1000000);
    Connection c;
    c.open("sqlite:" + path);
    Raw raw(path);
    // The busiest day of the newest year that has paid orders.
    const int last = intAnswer(c, "SELECT max(\"Dia\") FROM \"TBL_Pagamento_Ordem\"");
    const QDate newest = payments::dayFromNumber(last);
    if (wants("cash_day_1m")) {
        const int dayNumber =
            intAnswer(c, QString("SELECT \"Dia\" FROM \"TBL_Pagamento_Ordem\" WHERE \"Dia\" >= %1 "
                                 "GROUP BY \"Dia\" ORDER BY count(*) DESC LIMIT 1")
                             .arg(last - 10000));
        const QDate day = payments::dayFromNumber(dayNumber);
        size_t orders = 0;
        const double ours = bestOf(7, [&] {
            const CashDay d = CashDay::read(c, day, QString());
            orders = d.orders.size();
        });
        int rows = 0;
        const double base = bestOf(7, [&] {
            rows = raw.run("SELECT p.Cod_Ordem, p.Data_Hora, p.Usuario, p.Meio, o.Cod_Cliente, "
                           "o.OPC_Pagamento, o.Valor_Nota_1, o.Deslocamento, o.Valor_Dinheiro, "
                           "o.Troco FROM TBL_Pagamento_Ordem p JOIN TBL_Ordem_Servico o ON "
                           "o.Cod_Ordem = p.Cod_Ordem WHERE p.Dia = ?1 AND o.Confirma = 1 ORDER "
                           "BY p.Data_Hora, p.Cod_Ordem",
                           {dayNumber});
        });
        // The ratio means something only if both sides read the same orders; a mismatch is printed
        // but does not stop the report.
        if (int(orders) != rows)
            std::fprintf(stderr, "cash_day_1m: %zu orders against %d raw rows\n", orders, rows);
        report("cash_day_1m", ours / base, 2);
        TFrmCaixaDia form(c, BusinessInfo{});
        form.DtDia->setDate(day);
        const double shown = bestOf(5, [&] { form.BdcAtualizarClick(); });
        const double printed = bestOf(3, [&] {
            // The report takes what the form holds, so the date and the refresh above come first.
            form.report()->setDay(form.shown());
            form.report()->produce();
        });
        std::printf("  cash_day_1m: %s, %zu orders; read %.2f ms, raw %.2f ms, form refreshed "
                    "%.2f ms, printed (%d pages) %.1f ms\n",
                    qPrintable(day.toString("dd/MM/yyyy")), orders, ours * 1e3, base * 1e3,
                    shown * 1e3, int(form.report()->produce()->pageCount()), printed * 1e3);
    }
    if (wants("revenue_year_1m")) {
        // The calendar year before the newest paid day, since the newest may be incomplete:
        // 15/03/2024 gives 01/01/2023 to 31/12/2023.
        const QDate from(newest.year() - 1, 1, 1);
        const QDate to(newest.year() - 1, 12, 31);
        size_t groups = 0;
        const double ours = bestOf(5, [&] {
            const RevenuePeriod p = RevenuePeriod::read(c, from, to, true);
            groups = p.rows.size();
        });
        int rows = 0;
        const double base = bestOf(5, [&] {
            // Integer division by 100 drops the last two digits of the day number, so 20230301 and
            // 20230315 both fall under 202303; GROUP BY 1, 2, 3 names the first three selected
            // columns.
            rows = raw.run("SELECT p.Dia / 100, p.Meio, o.OPC_Pagamento, count(*), "
                           "sum(o.Valor_Nota_1), sum(o.Deslocamento) FROM TBL_Pagamento_Ordem p "
                           "JOIN TBL_Ordem_Servico o ON o.Cod_Ordem = p.Cod_Ordem WHERE p.Dia >= "
                           "?1 AND p.Dia <= ?2 AND o.Confirma = 1 GROUP BY 1, 2, 3",
                           {payments::dayNumber(from), payments::dayNumber(to)});
        });
        report("revenue_year_1m", ours / base, 2);
        std::printf("  revenue_year_1m: %d, %zu rows (%d raw groups); ours %.1f ms, raw %.1f ms\n",
                    from.year(), groups, rows, ours * 1e3, base * 1e3);
    }
}

} // namespace varko::bench
