#include "data/CopyDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <limits>
#include <sqlite3.h>

#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/Money.h"
#include "data/Schema.h"
#include "data/Values.h"

namespace varko {

namespace {

using T = ColumnType;
using Row = std::vector<QVariant>;

QString quoted(const QString& name)
{
    return '"' + name + '"';
}

QString notCopied(const QString& why)
{
    return why + " Nada foi copiado.";
}

qint64 countRows(Connection& c, const TableDef& t)
{
    QSqlQuery q = c.select("SELECT count(*) FROM " + quoted(t.name));
    return q.next() ? q.value(0).toLongLong() : 0;
}

// The last number the table's counter gave, and never less than its highest key.
qint64 counterValue(Connection& c, const TableDef& t)
{
    qint64 n = 0;
    {
        QSqlQuery q = c.engine() == Engine::SQLite
                          ? c.select("SELECT seq FROM sqlite_sequence WHERE name = ?", {t.name})
                          : c.select("SELECT pg_sequence_last_value(CAST(pg_get_serial_sequence(?, "
                                     "?) AS regclass))",
                                     {quoted(t.name), t.key().name});
        if (q.next() && !q.value(0).isNull())
            n = q.value(0).toLongLong();
    }
    QSqlQuery q =
        c.select(QString("SELECT max(%1) FROM %2").arg(quoted(t.key().name), quoted(t.name)));
    if (q.next() && !q.value(0).isNull())
        n = std::max(n, q.value(0).toLongLong());
    return n;
}

// Makes the table's counter give n + 1 next.
void setCounter(Connection& c, const TableDef& t, qint64 n)
{
    if (c.engine() == Engine::SQLite) {
        // Rows written with their numbers have already raised it to the highest of them.
        const int changed =
            c.exec("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?", {n, t.name})
                .numRowsAffected();
        if (changed == 0 && n > 0)
            c.exec("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)", {t.name, n});
        return;
    }
    c.select(
         "SELECT setval(CAST(pg_get_serial_sequence(?, ?) AS regclass), CAST(? AS bigint), "
         "CAST(? AS boolean))",
         {quoted(t.name), t.key().name, std::max<qint64>(n, 1), QString(n > 0 ? "true" : "false")})
        .next();
}

// A value of a SQLite row as held in memory. A value that does not suit its column (a copy
// must not turn it into an empty one) stops the copy.
QVariant sqliteValue(sqlite3_stmt* st, int i, const TableDef& t, const ColumnDef& c)
{
    const int type = sqlite3_column_type(st, i);
    if (type == SQLITE_NULL)
        return {};
    switch (c.type) {
    case T::Counter:
    case T::Integer: {
        const sqlite3_int64 v = sqlite3_column_int64(st, i);
        if (type == SQLITE_INTEGER && v >= std::numeric_limits<int>::min() &&
            v <= std::numeric_limits<int>::max())
            return int(v);
        break;
    }
    case T::Currency:
        if (type == SQLITE_INTEGER)
            return qlonglong(sqlite3_column_int64(st, i));
        break;
    case T::Double:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            return sqlite3_column_double(st, i);
        break;
    case T::Boolean:
        if (type == SQLITE_INTEGER)
            return sqlite3_column_int64(st, i) != 0;
        break;
    case T::DateTime: {
        const auto* s = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        const QDateTime dt =
            values::parseStoredDateTime(QString::fromUtf8(s, sqlite3_column_bytes(st, i)));
        if (type == SQLITE_TEXT && dt.isValid())
            return dt;
        break;
    }
    case T::Text:
    case T::Memo: {
        const auto* s = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        return QString::fromUtf8(s, sqlite3_column_bytes(st, i));
    }
    }
    throw DatabaseError(notCopied(
        QString("A coluna %1 do registro %2 da tabela %3 guarda um valor que não serve para ela.")
            .arg(c.name)
            .arg(sqlite3_column_int64(st, 0))
            .arg(t.name)));
}

// Calls `row` for every row of the table, in the order of its numbers.
void readRows(Connection& c, const TableDef& t, const std::function<void(const Row&)>& row)
{
    const Engine e = c.engine();
    QStringList cols;
    for (const ColumnDef& d : t.columns)
        cols << values::selectExpr(d, e);
    const QString sql = QString("SELECT %1 FROM %2 ORDER BY %3")
                            .arg(cols.join(", "), quoted(t.name), quoted(t.key().name));
    Row v(t.columns.size());
    if (e == Engine::SQLite) {
        c.readSqlite(sql, {}, [&](sqlite3_stmt* st) {
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = sqliteValue(st, int(i), t, t.columns[i]);
            row(v);
        });
        return;
    }
    QSqlQuery q = c.select(sql);
    while (q.next()) {
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = values::fromDb(t.columns[i], q.value(int(i)), e);
        row(v);
    }
    if (q.lastError().isValid())
        throw DatabaseError(notCopied(QString("A leitura da tabela %1 foi interrompida: %2")
                                          .arg(t.name, q.lastError().text())));
}

// One value in the text format of COPY.
void appendCopyValue(QByteArray& out, const ColumnDef& c, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        out += "\\N";
        return;
    }
    switch (c.type) {
    case T::Counter:
    case T::Integer:
        out += QByteArray::number(v.toInt());
        return;
    case T::Currency:
        out += Money::fromUnits(v.toLongLong()).toDecimalString().toLatin1();
        return;
    case T::Double:
        out += QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        return;
    case T::Boolean:
        out += v.toBool() ? 't' : 'f';
        return;
    case T::DateTime:
        out += values::storedDateTime(v.toDateTime()).toLatin1();
        return;
    case T::Text:
    case T::Memo:
        for (const char ch : v.toString().toUtf8()) {
            switch (ch) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += ch;
            }
        }
        return;
    }
}

class RowWriter
{
public:
    RowWriter(Connection& target, const TableDef& t) : m_c(target), m_t(t)
    {
        QStringList cols, marks;
        for (const ColumnDef& d : t.columns) {
            cols << quoted(d.name);
            marks << values::placeholder(d, target.engine());
        }
        m_columns = cols.join(", ");
        m_insert = QString("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(quoted(t.name), m_columns, marks.join(", "));
    }

    // Writes every row that `rows` hands over.
    void write(const std::function<void(const std::function<void(const Row&)>&)>& rows)
    {
        const Engine e = m_c.engine();
        if (e == Engine::SQLite) {
            QVariantList params;
            rows([&](const Row& r) {
                params.clear();
                for (size_t i = 0; i < r.size(); ++i)
                    params << values::toDb(m_t.columns[i], r[i], e);
                m_c.exec(m_insert, params);
            });
            return;
        }
        m_c.copyIn(QString("COPY %1 (%2) FROM STDIN").arg(quoted(m_t.name), m_columns),
                   [&](const Connection::CopySink& send) {
                       QByteArray block;
                       block.reserve(kBlock + 4096);
                       rows([&](const Row& r) {
                           for (size_t i = 0; i < r.size(); ++i) {
                               if (i > 0)
                                   block += '\t';
                               appendCopyValue(block, m_t.columns[i], r[i]);
                           }
                           block += '\n';
                           if (block.size() >= kBlock) {
                               send(block);
                               block.clear();
                           }
                       });
                       send(block);
                   });
    }

private:
    static constexpr qsizetype kBlock = 256 * 1024;
    Connection& m_c;
    const TableDef& m_t;
    QString m_columns;
    QString m_insert;
};

// What the copy is checked by for one order: its total, and the number and sum of its items.
struct OrderFigures
{
    QVariant total;
    qint64 items = 0;
    QVariant itemsSum;
    bool operator==(const OrderFigures& o) const
    {
        return values::equal(total, o.total) && items == o.items &&
               values::equal(itemsSum, o.itemsSum);
    }
};

// By order number; items whose order number is empty count under the lowest number.
QHash<qint64, OrderFigures> orderFigures(Connection& c)
{
    const Engine e = c.engine();
    const TableDef& orders = *schema::table("TBL_Ordem_Servico");
    const TableDef& items = *schema::table("TBL_Itens_Ordem_Servico");
    const ColumnDef& total = *orders.column("Valor_Nota_1");
    constexpr qint64 kNoOrder = std::numeric_limits<qint64>::min();
    QHash<qint64, OrderFigures> out;
    {
        QSqlQuery q = c.select(QString("SELECT \"Cod_Ordem\", %1 FROM %2")
                                   .arg(values::selectExpr(total, e), quoted(orders.name)));
        while (q.next())
            out[q.value(0).toLongLong()].total = values::fromDb(total, q.value(1), e);
    }
    QSqlQuery q = c.select(QString("SELECT \"Cod_Ordem\", count(*), sum(\"Sub_Total\")%1 FROM %2 "
                                   "GROUP BY \"Cod_Ordem\"")
                               .arg(e == Engine::PostgreSQL ? "::text" : "", quoted(items.name)));
    const ColumnDef& sub = *items.column("Sub_Total");
    while (q.next()) {
        OrderFigures& f = out[q.value(0).isNull() ? kNoOrder : q.value(0).toLongLong()];
        f.items = q.value(1).toLongLong();
        f.itemsSum = values::fromDb(sub, q.value(2), e);
    }
    return out;
}

// The same figures, gathered from the source's rows as they are copied.
class SourceFigures
{
public:
    void see(const TableDef& t, const Row& r)
    {
        if (t.name == "TBL_Ordem_Servico") {
            m_out[r[0].toLongLong()].total = r[index(t, "Valor_Nota_1")];
        } else if (t.name == "TBL_Itens_Ordem_Servico") {
            const QVariant& order = r[index(t, "Cod_Ordem")];
            OrderFigures& f =
                m_out[order.isValid() ? order.toLongLong() : std::numeric_limits<qint64>::min()];
            ++f.items;
            const QVariant& sub = r[index(t, "Sub_Total")];
            if (sub.isValid())
                f.itemsSum = f.itemsSum.toLongLong() + sub.toLongLong();
        }
    }
    const QHash<qint64, OrderFigures>& figures() const { return m_out; }

private:
    static size_t index(const TableDef& t, const char* column)
    {
        return size_t(t.column(column) - t.columns.data());
    }
    QHash<qint64, OrderFigures> m_out;
};

void checkCopy(const QHash<qint64, OrderFigures>& from, Connection& target, CopyReport& report)
{
    for (const CopiedTable& t : report.tables) {
        const qint64 there = countRows(target, *schema::table(t.name));
        if (there != t.rows)
            throw DatabaseError(notCopied(QString("A conferência falhou: a tabela %1 tem %2 "
                                                  "registros na origem e %3 no destino.")
                                              .arg(t.name)
                                              .arg(t.rows)
                                              .arg(there)));
    }
    const QHash<qint64, OrderFigures> to = orderFigures(target);
    for (auto it = from.cbegin(); it != from.cend(); ++it) {
        const auto other = to.constFind(it.key());
        if (other == to.cend() || !(*other == *it))
            throw DatabaseError(notCopied(
                QString("A conferência falhou: o total ou os itens da ordem %1 não conferem.")
                    .arg(it.key())));
    }
    if (to.size() != from.size())
        throw DatabaseError(notCopied("A conferência falhou: as ordens não conferem."));
    for (const CopiedTable& t : report.tables)
        if (t.name == "TBL_Ordem_Servico")
            report.ordersChecked = t.rows;
}

bool hasAnyTable(Connection& c)
{
    QSqlQuery q = c.select(c.engine() == Engine::SQLite
                               ? "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                 "name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
                               : "SELECT count(*) FROM information_schema.tables WHERE "
                                 "table_schema = current_schema()");
    return q.next() && q.value(0).toLongLong() > 0;
}

bool sameDatabase(const QString& a, const QString& b)
{
    const auto file = [](const QString& url) {
        if (!url.startsWith("sqlite:", Qt::CaseInsensitive))
            return url;
        const QFileInfo fi(url.mid(7));
        return "sqlite:" + (fi.exists() ? fi.canonicalFilePath() : fi.absoluteFilePath());
    };
    return file(a) == file(b);
}

CopyReport copyInto(Connection& source, Connection& target, const CopyProgress& progress)
{
    // One view of the source for the whole copy, however the shop goes on working on it.
    source.beginRead();
    CopyReport report;
    for (const TableDef& t : schema::tables())
        report.tables.push_back({t.name, countRows(source, t)});

    Transaction tx(target);
    // The five tables are made only in a database that holds no table at all: a database of
    // some other program is never added to.
    if (!target.hasAnyVarkoTable() && !hasAnyTable(target))
        target.createSchema();
    else if (!target.hasSchema())
        throw DatabaseError(notCopied(QString("O banco de dados de destino %1 não é um banco de "
                                              "dados do VARKO.")
                                          .arg(target.displayName())));
    if (target.engine() == Engine::PostgreSQL) {
        // Nobody else writes into the target while it is filled.
        QStringList names;
        for (const TableDef& t : schema::tables())
            names << quoted(t.name);
        target.exec(QString("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(names.join(", ")));
    }
    for (const TableDef& t : schema::tables()) {
        const qint64 there = countRows(target, t);
        if (there > 0)
            throw DatabaseError(notCopied(QString("O banco de dados de destino %1 já contém "
                                                  "dados (%2 registros na tabela %3).")
                                              .arg(target.displayName())
                                              .arg(there)
                                              .arg(t.name)));
    }

    SourceFigures sourceFigures;
    for (size_t i = 0; i < report.tables.size(); ++i) {
        const TableDef& t = schema::tables()[i];
        const qint64 total = report.tables[i].rows;
        qint64 done = 0;
        if (progress)
            progress(t.name, 0, total);
        RowWriter writer(target, t);
        writer.write([&](const std::function<void(const Row&)>& put) {
            readRows(source, t, [&](const Row& r) {
                put(r);
                sourceFigures.see(t, r);
                if (++done % 5000 == 0 && progress && done < total)
                    progress(t.name, done, total);
            });
        });
        if (progress)
            progress(t.name, done, total);
        setCounter(target, t, counterValue(source, t));
    }

    checkCopy(sourceFigures.figures(), target, report);
    tx.commit();
    source.rollback();
    return report;
}

} // namespace

CopyReport copyDatabase(const QString& fromUrl, const QString& toUrl, const CopyProgress& progress)
{
    if (sameDatabase(fromUrl, toUrl))
        throw DatabaseError(notCopied("A origem e o destino da cópia são o mesmo banco de dados."));
    Connection source;
    source.open(fromUrl, Connection::OpenMode::ReadOnly);
    if (!source.hasSchema())
        throw DatabaseError(notCopied(QString("O banco de dados de origem %1 não é um banco de "
                                              "dados do VARKO.")
                                          .arg(source.displayName())));
    Connection target;
    // A SQLite file that the copy makes is removed again when the copy fails.
    const bool toFile = toUrl.startsWith("sqlite:", Qt::CaseInsensitive);
    const QString path = toFile ? toUrl.mid(7) : QString();
    const bool newFile = toFile && !QFileInfo::exists(path);
    try {
        if (toFile)
            QDir().mkpath(QFileInfo(path).absolutePath());
        // A file that is there already is opened as it is: one that is not ours stays untouched.
        target.open(toUrl, newFile || !toFile ? Connection::OpenMode::Create
                                              : Connection::OpenMode::Existing);
        return copyInto(source, target, progress);
    } catch (...) {
        target.close();
        if (newFile)
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                QFile::remove(path + suffix);
        throw;
    }
}

} // namespace varko
