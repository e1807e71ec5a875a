/*
 * Stores the equipment taken in with a service order, one row per order, and reads it back. rowOf
 * and intakeOf convert between an Intake and a row of values whose positions follow the Column
 * enum; the SELECT lists, decoding and writing all rely on that one order. A caller reads a
 * StoredIntake first and hands it back to writeIntake, whose update is given the row as it was
 * read. A new equipment type is added in the same transaction as the row. The rest lists a
 * client's earlier machines, checks serial numbers and gives the words for searching.
 */
#include "data/Intake.h"

#include <QSet>
#include <algorithm>

#include "data/Collation.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/SearchWords.h"
#include "data/StoredCell.h"
#include "data/TableSql.h"
#include "data/TableWriter.h"

namespace varko::intake {

const QString kBadImei = QStringLiteral(
    "O número de série \"%1\" tem 15 dígitos, como um IMEI, mas o último dígito não confere.\r"
    "Confira o IMEI na etiqueta do aparelho ou discando *#06#.");

namespace {

// Positions in a row of values, in the order of the columns of intakeTable(). Both must change
// together; kColumns stays last, as it is the count.
enum Column
{
    kOrder,
    kType,
    kBrand,
    kModel,
    kSerial,
    kAccessories,
    kOtherAccessories,
    kCondition,
    kReport,
    kColumns
};

bool hasTable(Connection& c)
{
    return c.tableNames().contains(intakeTable().name, Qt::CaseInsensitive);
}

// Quoted names in table order, which decoded() counts on when it reads cells by position.
QString columnList()
{
    QStringList out;
    for (const ColumnDef& d : intakeTable().columns)
        out << '"' + d.name + '"';
    return out.join(", ");
}

std::vector<QVariant> rowOf(int order, const Intake& i)
{
    // An empty text is stored as null; intakeOf turns null back into an empty string.
    const auto text = [](const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); };
    std::vector<QVariant> row(kColumns);
    row[kOrder] = order;
    row[kType] = text(i.type);
    row[kBrand] = text(i.brand);
    row[kModel] = text(i.model);
    row[kSerial] = text(i.serial);
    row[kAccessories] = text(i.accessories.join(", "));
    row[kOtherAccessories] = text(i.otherAccessories);
    row[kCondition] = text(i.condition);
    row[kReport] = text(i.report);
    return row;
}

Intake intakeOf(const std::vector<QVariant>& row)
{
    Intake i;
    i.type = row[kType].toString();
    i.brand = row[kBrand].toString();
    i.model = row[kModel].toString();
    i.serial = row[kSerial].toString();
    // The separator must be the one rowOf joins with, so no accessory name may hold a comma
    // followed by a blank. Names outside accessoryNames() are left out of the ticks.
    for (const QString& a : row[kAccessories].toString().split(", ", Qt::SkipEmptyParts))
        if (accessoryNames().contains(a))
            i.accessories << a;
    i.otherAccessories = row[kOtherAccessories].toString();
    i.condition = row[kCondition].toString();
    i.report = row[kReport].toString();
    return i;
}

// `first` is the cell where the intake's columns begin: 0 when they are selected alone, 1 in
// earlierMachines, where the entry date comes before them.
std::vector<QVariant> decoded(const EngineRow& r, int first = 0)
{
    std::vector<QVariant> row(kColumns);
    for (int c = 0; c < kColumns; ++c) {
        const ColumnType t = intakeTable().columns[size_t(c)].type;
        row[size_t(c)] = cells::toVariant(r.cell(first + c, t), t);
    }
    return row;
}

std::vector<int> allColumns()
{
    std::vector<int> out;
    for (int c = 0; c < kColumns; ++c)
        out.push_back(c);
    return out;
}

void addType(Connection& c, const QString& type)
{
    if (type.isEmpty() || equipmentTypes(c).contains(type, Qt::CaseInsensitive))
        return;
    const ColumnDef& col = typesTable().columns[0];
    c.write(QString("INSERT INTO \"%1\" (\"%2\") VALUES (%3)")
                .arg(typesTable().name, col.name, c.placeholder(col)),
            {c.bindValue(col, type.left(col.size))});
}

} // namespace

const TableDef& intakeTable()
{
    using T = ColumnType;
    static const TableDef t{QStringLiteral("TBL_Equipamento_Ordem"),
                            {{"Cod_Ordem", T::Integer},
                             {"Tipo", T::Text, 30},
                             {"Marca", T::Text, 50},
                             {"Modelo", T::Text, 50},
                             {"Serie", T::Text, 50},
                             {"Acessorios", T::Text, 100},
                             {"Outros_Acessorios", T::Text, 255},
                             {"Estado", T::Memo},
                             {"Laudo", T::Memo}}};
    return t;
}

const TableDef& typesTable()
{
    static const TableDef t{QStringLiteral("TBL_Tipo_Equipamento"),
                            {{"Tipo", ColumnType::Text, 30}}};
    return t;
}

const QStringList& defaultTypes()
{
    static const QStringList all{"Notebook",   "Desktop", "Celular", "Tablet",
                                 "Impressora", "Monitor", "Outro"};
    return all;
}

const QStringList& accessoryNames()
{
    static const QStringList all{"carregador", "bateria", "bolsa", "cabo",
                                 "fonte",      "mouse",   "outros"};
    return all;
}

// The report does not count, so earlierMachines skips an order that holds nothing but a report.
bool Intake::hasIntake() const
{
    return !type.isEmpty() || !brand.isEmpty() || !model.isEmpty() || !serial.isEmpty() ||
           !accessories.isEmpty() || !otherAccessories.isEmpty() || !condition.isEmpty();
}

QString Intake::accessoriesText() const
{
    QString out = accessories.join(", ");
    if (!otherAccessories.isEmpty())
        out += (out.isEmpty() ? QString() : QStringLiteral("; ")) + otherAccessories;
    return out;
}

QString Intake::machineText() const
{
    QStringList parts;
    for (const QString* s : {&type, &brand, &model})
        if (!s->isEmpty())
            parts << *s;
    return parts.join(' ');
}

StoredIntake readIntake(Connection& c, int order)
{
    StoredIntake out;
    // A database without the table gives the same answer as an order without a row: found stays
    // false.
    if (!hasTable(c))
        return out;
    const ColumnDef& key = intakeTable().key();
    c.read(QString("SELECT %1 FROM \"%2\" WHERE \"%3\" = %4")
               .arg(columnList(), intakeTable().name, key.name, c.placeholder(key)),
           {c.bindValue(key, order)}, [&](const EngineRow& r) {
               out.found = true;
               out.row = decoded(r);
               return false;
           });
    if (out.found)
        out.intake = intakeOf(out.row);
    return out;
}

void writeIntake(Connection& c, int order, const StoredIntake& asRead, const Intake& now)
{
    const TableDef& def = intakeTable();
    const std::vector<int> columns = allColumns();
    const TableSql sql(def, columns, c);
    TableWriter writer(c, def);
    const std::vector<QVariant> row = rowOf(order, now);
    // The transaction spans the check, the row and the new type; a throw on the way leaves before
    // commit().
    Transaction tx(c);
    if (asRead.found) {
        writer.update(sql.update(order, columns, row, columns, asRead.row), order, columns);
    } else {
        // Another copy may have taken this order's intake in since it was read as missing:
        // its row is never written over.
        bool there = false;
        const ColumnDef& key = def.key();
        c.read(QString("SELECT \"%1\" FROM \"%2\" WHERE \"%1\" = %3%4")
                   .arg(key.name, def.name, c.placeholder(key), c.rowLockClause()),
               {c.bindValue(key, order)}, [&](const EngineRow&) {
                   there = true;
                   return false;
               });
        if (there)
            throw RowChangedError(QStringLiteral(
                "O equipamento desta Ordem de Serviço foi gravado por outro usuário depois de "
                "ser lido. As alterações não foram gravadas; feche e abra novamente para ver "
                "os dados atuais."));
        writer.insert(sql.insert(columns, row));
    }
    addType(c, now.type);
    tx.commit();
}

void copyIntake(Connection& c, int fromOrder, int toOrder)
{
    StoredIntake from = readIntake(c, fromOrder);
    if (!from.found)
        return;
    Intake copied = from.intake;
    // writeIntake is given every column, so this also empties a report that the target order
    // already had.
    copied.report.clear();
    // The target is read here so that its present row is the one the write is checked against.
    writeIntake(c, toOrder, readIntake(c, toOrder), copied);
}

QStringList equipmentTypes(Connection& c)
{
    QStringList out = defaultTypes();
    if (!c.tableNames().contains(typesTable().name, Qt::CaseInsensitive))
        return out;
    QStringList own;
    c.read(QString("SELECT \"Tipo\" FROM \"%1\"").arg(typesTable().name), {},
           [&](const EngineRow& r) {
               own << cells::toVariant(r.cell(0, ColumnType::Text), ColumnType::Text).toString();
               return true;
           });
    std::sort(own.begin(), own.end(), PtBrLess());
    // The test runs against the defaults and the types already added, without regard to case, so
    // each name appears once; of two spellings the first in sort order stays.
    for (const QString& t : own)
        if (!out.contains(t, Qt::CaseInsensitive))
            out << t;
    return out;
}

std::vector<EarlierMachine> earlierMachines(Connection& c, const QString& client, int exceptOrder)
{
    std::vector<EarlierMachine> out;
    if (client.isEmpty() || !hasTable(c))
        return out;
    const TableDef& orders = *schema::table("TBL_Ordem_Servico");
    const ColumnDef& name = *orders.column("Cod_Cliente");
    const ColumnDef& entry = *orders.column("Data_Entrada");
    QStringList cols;
    for (const ColumnDef& d : intakeTable().columns)
        cols << "e.\"" + d.name + '"';
    // Through the index of the orders by client name.
    const QString sql =
        QString("SELECT o.\"Data_Entrada\", %1 FROM \"TBL_Ordem_Servico\" o JOIN \"%2\" e ON "
                "e.\"Cod_Ordem\" = o.\"Cod_Ordem\" WHERE o.\"Cod_Cliente\" = %3 ORDER BY "
                "o.\"Cod_Ordem\" DESC")
            .arg(cols.join(", "), intakeTable().name, c.placeholder(name));
    // Keys of the machines already listed. Rows come with the highest order number first, so the
    // first row met with a key is the one kept.
    QSet<QString> seen;
    c.read(sql, {c.bindValue(name, client)}, [&](const EngineRow& r) {
        const std::vector<QVariant> row = decoded(r, 1);
        const int order = row[kOrder].toInt();
        Intake i = intakeOf(row);
        // Passed over before its key is noted, so the same machine in another order of the client
        // is still listed.
        if (order == exceptOrder || !i.hasIntake())
            return true;
        // The "m:" and "s:" prefixes keep a serial from matching a model's key, and the line
        // breaks keep the fields apart. Notebook and Dell with no model and no serial give
        // "m:notebook", "dell" and an empty last line.
        const QString same = i.serial.isEmpty()
                                 ? "m:" + QStringList{i.type, i.brand, i.model}.join('\n').toLower()
                                 : "s:" + i.serial.toLower();
        if (seen.contains(same))
            return true;
        seen.insert(same);
        i.report.clear();
        out.push_back({order, cells::toVariant(r.cell(0, entry.type), entry.type).toDate(), i});
        return true;
    });
    return out;
}

// Runs from the last digit to the first and doubles every second one. A doubled value above 9
// loses 9, which equals adding its two digits. "91": 1 is taken as it is, 9 becomes 18 and then 9,
// the sum is 10 and the number is valid. An empty text or a character that is no digit gives
// false.
bool luhnValid(const QString& digits)
{
    int sum = 0;
    bool twice = false;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (!digits[i].isDigit())
            return false;
        int d = digits[i].digitValue();
        if (twice) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
        twice = !twice;
    }
    return !digits.isEmpty() && sum % 10 == 0;
}

QString serialProblem(const QString& serial)
{
    // Outer blanks are ignored, but a blank or dash inside makes the text something other than 15
    // digits, and it is then not checked.
    const QString s = serial.trimmed();
    const bool imei = s.size() == 15 && std::all_of(s.begin(), s.end(), [](QChar ch) {
                          return ch >= u'0' && ch <= u'9';
                      });
    if (imei && !luhnValid(s))
        return kBadImei.arg(s);
    return {};
}

QStringList intakeWords(const QString& brand, const QString& model, const QString& serial)
{
    QStringList out;
    for (const QString* t : {&brand, &model, &serial})
        out << primaryWords(*t);
    // "SN-5CG-1234" is also found as it is typed without its dashes.
    const QString whole = primaryWords(serial).join(QString());
    // A serial of one word joins to that same word, so the list can hold it twice.
    if (!whole.isEmpty())
        out << whole;
    return out;
}

QStringList intakeWordsOf(Connection& c, int order)
{
    const StoredIntake s = readIntake(c, order);
    if (!s.found)
        return {};
    return intakeWords(s.intake.brand, s.intake.model, s.intake.serial);
}

} // namespace varko::intake
