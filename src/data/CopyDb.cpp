#include "data/CopyDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <limits>

#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/Money.h"
#include "data/OtherTables.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "data/SchemaVersions.h"
#include "data/ShopSettings.h"
#include "data/SearchWords.h"
#include "data/Values.h"

namespace varko {

namespace {

using T = ColumnType;
using Row = std::vector<QVariant>;

QString quoted(const QString& name)
{
    return '"' + name + '"';
}

const QString kNothingCopied = QStringLiteral("Nada foi copiado.");

QString notCopied(const QString& why)
{
    return why + ' ' + kNothingCopied;
}

qint64 countRows(Connection& c, const TableDef& t)
{
    Rows q = c.select("SELECT count(*) FROM " + quoted(t.name));
    return q.next() ? q.value(0).toLongLong() : 0;
}

// Calls `row` for every row of the table, in the order of its numbers. A value that does
// not suit its column (a copy must not turn it into an empty one) stops the copy.
void readRows(Connection& c, const TableDef& t, const CopyOptions& options, CopyReport& report,
              const std::function<void(const Row&)>& row)
{
    QStringList cols;
    for (const ColumnDef& d : t.columns)
        cols << quoted(d.name);
    const QString sql = QString("SELECT %1 FROM %2 ORDER BY %3")
                            .arg(cols.join(", "), quoted(t.name), quoted(t.key().name));
    Row v(t.columns.size());
    c.read(sql, {}, [&](const EngineRow& r) {
        for (size_t i = 0; i < v.size(); ++i) {
            const StoredCell cell = r.cell(int(i), t.columns[i].type);
            if (cell.kind == StoredCell::Kind::Misfit) {
                const bool text =
                    cell.reason == cells::kInvalidUtf8 || cell.reason == cells::kBinaryInText;
                const QString where = QString("%1, registro %2, coluna %3")
                                          .arg(t.name, r.value(0).toString(), t.columns[i].name);
                if (text && options.replaceInvalidText) {
                    report.replacedTexts << where;
                    v[i] = cell.stored;
                    continue;
                }
                throw DatabaseError(notCopied(
                    QString("A coluna %1 do registro %2 da tabela %3 guarda um valor que não "
                            "serve para ela (%4): \"%5\".%6")
                        .arg(t.columns[i].name, r.value(0).toString(), t.name,
                             QString::fromUtf8(cell.reason), cell.stored.left(60),
                             text ? QString("\rCom --replace-invalid-text, esses textos são "
                                            "copiados com \"\uFFFD\" no lugar dos bytes "
                                            "inválidos.")
                                  : QString())));
            }
            v[i] = cells::toVariant(cell, t.columns[i].type);
        }
        row(v);
        return true;
    });
}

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
    const TableDef& orders = *schema::table("TBL_Ordem_Servico");
    const TableDef& items = *schema::table("TBL_Itens_Ordem_Servico");
    constexpr qint64 kNoOrder = std::numeric_limits<qint64>::min();
    QHash<qint64, OrderFigures> out;
    c.read(QString("SELECT \"Cod_Ordem\", \"Valor_Nota_1\" FROM %1").arg(quoted(orders.name)), {},
           [&](const EngineRow& r) {
               out[r.value(0).toLongLong()].total =
                   cells::toVariant(r.cell(1, T::Currency), T::Currency);
               return true;
           });
    c.read(QString("SELECT \"Cod_Ordem\", count(*), sum(\"Sub_Total\") FROM %1 GROUP BY "
                   "\"Cod_Ordem\"")
               .arg(quoted(items.name)),
           {}, [&](const EngineRow& r) {
               const QVariant order = r.value(0);
               OrderFigures& f = out[order.isValid() ? order.toLongLong() : kNoOrder];
               f.items = r.value(1).toLongLong();
               f.itemsSum = cells::toVariant(r.cell(2, T::Currency), T::Currency);
               return true;
           });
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

// The tables a copy carries from a source of `version`: the five, then those that later
// versions added and the source has.
std::vector<const TableDef*> carriedTables(int version)
{
    std::vector<const TableDef*> out;
    for (const TableDef& t : schema::tables())
        out.push_back(&t);
    for (const schema::AddedTable& a : schema::addedTables())
        if (a.version <= version)
            out.push_back(&a.table);
    return out;
}

const TableDef& anyTable(const QString& name)
{
    const TableDef* t = schema::table(name);
    return t ? *t : *schema::addedTable(name);
}

void checkCopy(const QHash<qint64, OrderFigures>& from, Connection& target, CopyReport& report)
{
    for (const CopiedTable& t : report.tables) {
        const qint64 there = countRows(target, anyTable(t.name));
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

CopyReport copyInto(Connection& source, Connection& target, const CopyProgress& progress,
                    const CopyOptions& options)
{
    // One view of the source for the whole copy, however the shop goes on working on it.
    source.beginRead();
    const int sourceVersion = schema::storedVersion(source, kNothingCopied);
    const std::vector<const TableDef*> carried = carriedTables(sourceVersion);
    CopyReport report;
    for (const TableDef* t : carried)
        report.tables.push_back({t->name, countRows(source, *t)});

    Transaction tx(target);
    // The five tables are made only in a database that holds no table at all: a database of
    // some other program is never added to.
    if (!target.hasAnyVarkoTable() && !hasAnyTable(target)) {
        target.createSchema();
    } else {
        schema::refuseNewer(target, kNothingCopied);
        if (!target.hasSchema())
            throw DatabaseError(notCopied(QString("O banco de dados de destino %1 não é um banco "
                                                  "de dados do VARKO.")
                                              .arg(target.displayName())));
        // An empty database of an older version gets what this one has first.
        schema::upgrade(target);
    }
    {
        // Nobody else writes into the target while it is filled.
        QStringList names;
        for (const TableDef& t : schema::tables())
            names << t.name;
        target.lockTables(names);
    }
    for (const TableDef* t : carriedTables(schema::currentVersion())) {
        const qint64 there = countRows(target, *t);
        if (there > 0)
            throw DatabaseError(notCopied(QString("O banco de dados de destino %1 já contém "
                                                  "dados (%2 registros na tabela %3).")
                                              .arg(target.displayName())
                                              .arg(there)
                                              .arg(t->name)));
    }

    SourceFigures sourceFigures;
    for (size_t i = 0; i < report.tables.size(); ++i) {
        const TableDef& t = *carried[i];
        const qint64 total = report.tables[i].rows;
        qint64 done = 0;
        if (progress)
            progress(t.name, 0, total);
        target.insertAll(t, [&](const RowSink& put) {
            readRows(source, t, options, report, [&](const Row& r) {
                put(r);
                sourceFigures.see(t, r);
                if (++done % 5000 == 0 && progress && done < total)
                    progress(t.name, done, total);
            });
        });
        if (progress)
            progress(t.name, done, total);
        if (t.key().type == ColumnType::Counter)
            target.setCounter(t, source.counterValue(t));
    }
    // What the source's version lacks is filled in the target, as an upgrade of the source
    // would fill it (the stages of its orders).
    for (const schema::Version& v : schema::versions())
        if (v.number > sourceVersion && v.fill)
            v.fill(target);

    // The shop's own settings (the restricted area's password hash) go with its data; a
    // source of a version before them has none.
    if (source.tableNames().contains(shopsettings::kTable, Qt::CaseInsensitive)) {
        Rows q = source.select(QString("SELECT \"Chave\", \"Valor\" FROM \"%1\" ORDER BY \"Chave\"")
                                   .arg(shopsettings::kTable));
        while (q.next())
            if (q.value(0).toString() != shopsettings::kAutomaticBackupDay)
                shopsettings::setValue(target, q.value(0).toString(), q.value(1).toString());
    }

    // The search words are never carried: they are made from the rows copied, as the
    // upgrade that adds them makes them (above, for a source older than them).
    if (sourceVersion >= searchwords::kVersion)
        searchwords::fillAll(target);
    checkCopy(sourceFigures.figures(), target, report);
    tx.commit();
    source.rollback();
    return report;
}

} // namespace

CopyReport copyDatabase(const QString& fromUrl, const QString& toUrl, const CopyProgress& progress,
                        const CopyOptions& options)
{
    if (sameDatabase(fromUrl, toUrl))
        throw DatabaseError(notCopied("A origem e o destino da cópia são o mesmo banco de dados."));
    Connection source;
    source.open(fromUrl, Connection::OpenMode::ReadOnly);
    schema::refuseNewer(source, kNothingCopied);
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
        return copyInto(source, target, progress, options);
    } catch (...) {
        target.close();
        if (newFile)
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                QFile::remove(path + suffix);
        throw;
    }
}

} // namespace varko
