// Warranty dates and warranty returns: the texts read, the items and links read with every
// value bound, the return written in one transaction over the locked order.
#include "orders/Warranty.h"

#include <QRegularExpression>
#include <algorithm>

#include "data/Clock.h"
#include "data/Connection.h"
#include "data/Formats.h"
#include "data/Intake.h"
#include "data/SchemaVersions.h"
#include "data/SearchWords.h"
#include "data/StoredCell.h"
#include "orders/OrderStages.h"
#include "orders/UntOS.h"

namespace varko {

// Works out until when each item of an order is under warranty, and opens a free return order for
// the items still covered. An end date has two sources: the day stored with an item carried into a
// return, or the item's warranty text counted from the delivery. Both meet in warrantyItems, which
// the warranty lines, the single-item lookup and openWarrantyReturn share, so they follow the same
// rule. A return is tied to its first order by a row in kLinks and each of its items to the first
// item by a row in kMarks, written in one transaction with the order itself.
const QString kReturnOrderMissing =
    QStringLiteral("A Ordem de Serviço %1 não existe.\rNada foi gravado.");
const QString kReturnNotPaid =
    QStringLiteral("A Ordem de Serviço %1 ainda não foi paga.\rO retorno em garantia é aberto de "
                   "uma OS fechada.");
const QString kReturnNoItem =
    QStringLiteral("Escolha os serviços que voltam em garantia.\rNada foi gravado.");
const QString kReturnItemNotOfOrder =
    QStringLiteral("O serviço %1 não é da Ordem de Serviço %2.\rNada foi gravado.");
// The name and the text go in through a single arg call, so that a "%2" typed in a service's name
// is not taken for a place to fill.
const QString kReturnNoWarranty =
    QStringLiteral("O serviço \"%1\" não tem garantia com data (\"%2\").\rEle não pode voltar "
                   "em garantia; nada foi gravado.");
const QString kReturnEnded =
    QStringLiteral("A garantia do serviço \"%1\" terminou em %2.\rEle não pode voltar em "
                   "garantia; nada foi gravado.");
const QString kReturnAlreadyOpen =
    QStringLiteral("O serviço \"%1\" já está no retorno em garantia da OS %2, ainda aberta.\rNada "
                   "foi gravado.");

const QString kUnderWarranty = QStringLiteral("Em garantia hoje: %1");
const QString kNoneUnderWarranty = QStringLiteral("Nenhum serviço desta OS está em garantia hoje.");

namespace {

// A row here pairs a return order with the order it came from.
const QString kLinks = QStringLiteral("TBL_Retorno_Garantia");
// A row here gives an item of a return the item it came from and the day its warranty ends.
const QString kMarks = QStringLiteral("TBL_Item_Garantia");

// The name must be a column of the table, since the result is used without a test; callers pass
// names written in the code.
const ColumnDef& col(const TableDef& t, const char* name)
{
    return *t.column(QLatin1String(name));
}

const TableDef& orders()
{
    return *schema::table(QStringLiteral("TBL_Ordem_Servico"));
}

const TableDef& items()
{
    return *schema::table(QStringLiteral("TBL_Itens_Ordem_Servico"));
}

// The position is the column's place in the SELECT list, so changing a query means renumbering its
// reads. Callers take an invalid value as NULL.
QVariant cellValue(const EngineRow& r, int at, const ColumnDef& c)
{
    return cells::toVariant(r.cell(at, c.type), c.type);
}

// Brings typed text to one form for matching. Decomposing splits an accented letter into the
// letter and its mark, and the mark is dropped; spaces are trimmed and runs of them reduced to
// one. " 1  Mês " becomes "1 mes".
QString folded(const QString& text)
{
    QString out;
    for (const QChar ch : text.normalized(QString::NormalizationForm_D))
        if (ch.category() != QChar::Mark_NonSpacing)
            out += ch.toLower();
    return out.simplified();
}

// One INSERT of the named columns, answering the new row's key (RETURNING).
qint64 insertRow(Connection& c, const TableDef& def,
                 const std::vector<std::pair<const char*, QVariant>>& values)
{
    // Names, placeholders and values are added in the same pass, so their positions agree. Columns
    // the caller does not name are left out of the statement.
    QStringList columns, marks;
    QVariantList params;
    for (const auto& [name, value] : values) {
        const ColumnDef& column = col(def, name);
        columns << QStringLiteral("\"%1\"").arg(column.name);
        marks << c.placeholder(column);
        params << c.bindValue(column, value);
    }
    const Written w = c.write(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3) RETURNING \"%4\"")
                                  .arg(def.name, columns.join(QStringLiteral(", ")),
                                       marks.join(QStringLiteral(", ")), def.key().name),
                              params);
    // Stays false when no key came back or it is not a number. The exception then keeps the caller
    // from going on with key 0 and from committing.
    bool ok = false;
    const qint64 key = w.hasReturned ? w.returned.toLongLong(&ok) : 0;
    if (!ok)
        throw DatabaseError(
            QStringLiteral("O banco de dados não devolveu o número do novo registro."));
    return key;
}

} // namespace

std::optional<QDate> warrantyEnd(const QString& text, const QDate& delivered)
{
    // The whole text must fit: "90dias" and "1 Ano" are read, while "90 dias corridos" or "1 ano e
    // 6 meses" give no date. The units are written without accents because the text is folded
    // first, and four digits at most keep the number well inside an int.
    static const QRegularExpression form(
        QStringLiteral("^(\\d{1,4}) ?(dia|dias|semana|semanas|mes|meses|ano|anos)$"));
    if (!delivered.isValid())
        return std::nullopt;
    const QRegularExpressionMatch m = form.match(folded(text));
    if (!m.hasMatch())
        return std::nullopt;
    const int n = m.captured(1).toInt();
    // "0 dias" means no warranty, not one that ends on the day of delivery.
    if (n <= 0)
        return std::nullopt;
    const QString unit = m.captured(2);
    // QDate keeps the day of the month, or the month's last day where it does not exist.
    if (unit.startsWith(QLatin1String("dia")))
        return delivered.addDays(n);
    if (unit.startsWith(QLatin1String("semana")))
        return delivered.addDays(7 * qint64(n));
    // From 30 November, "3 meses" ends on 28 February, or on the 29th in a leap year.
    if (unit.startsWith(QLatin1String("mes")))
        return delivered.addMonths(n);
    return delivered.addYears(n);
}

// The day warranties count from. There is none for an order that does not exist, is not paid, or
// is paid but has no usable date in either place looked at below.
std::optional<QDate> deliveredOn(Connection& c, int order)
{
    const TableDef& def = orders();
    const ColumnDef& key = def.key();
    const ColumnDef& paid = col(def, "Confirma");
    const ColumnDef& withdrawn = col(def, "Data_Retirada");
    bool found = false, isPaid = false;
    QDateTime when;
    c.read(QStringLiteral("SELECT \"Confirma\", \"Data_Retirada\" FROM \"TBL_Ordem_Servico\" "
                          "WHERE \"Cod_Ordem\" = %1")
               .arg(c.placeholder(key)),
           {c.bindValue(key, order)}, [&](const EngineRow& r) {
               found = true;
               isPaid = cellValue(r, 0, paid).toBool();
               when = cellValue(r, 1, withdrawn).toDateTime();
               return false;
           });
    if (!found || !isPaid)
        return std::nullopt;
    if (when.isValid())
        return when.date();
    // A paid order without a withdrawal date falls back to its stages: the first delivered stage
    // in the history that has a valid date.
    for (const StageChange& s : stageHistory(c, order))
        if (s.stage == Stage::Entregue && s.when.isValid())
            return s.when.date();
    return std::nullopt;
}

std::vector<WarrantyItem> warrantyItems(Connection& c, int order)
{
    const TableDef& def = items();
    const TableDef& marks = *schema::addedTable(kMarks);
    const ColumnDef& end = col(marks, "Data_Fim");
    const ColumnDef& byOrder = col(def, "Cod_Ordem");
    std::vector<WarrantyItem> out;
    // The left join keeps items that have no row in kMarks; their Data_Fim comes back NULL. The
    // cell numbers below follow this column list.
    c.read(QStringLiteral("SELECT i.\"Cod_Iten_Ordem\", i.\"Cod_Produto\", i.\"Nome\", "
                          "i.\"Garantia\", i.\"Qtd\", g.\"Data_Fim\" FROM "
                          "\"TBL_Itens_Ordem_Servico\" i LEFT JOIN \"%1\" g ON "
                          "g.\"Cod_Iten_Ordem\" = i.\"Cod_Iten_Ordem\" WHERE i.\"Cod_Ordem\" = %2 "
                          "ORDER BY i.\"Cod_Iten_Ordem\"")
               .arg(kMarks, c.placeholder(byOrder)),
           {c.bindValue(byOrder, order)}, [&](const EngineRow& r) {
               WarrantyItem w;
               w.item = cellValue(r, 0, col(def, "Cod_Iten_Ordem")).toLongLong();
               // A NULL product or quantity stays unset rather than becoming 0, so that a return
               // can leave the column out of the copied item.
               const QVariant product = cellValue(r, 1, col(def, "Cod_Produto"));
               if (product.isValid())
                   w.product = product.toInt();
               w.name = cellValue(r, 2, col(def, "Nome")).toString();
               w.text = cellValue(r, 3, col(def, "Garantia")).toString();
               const QVariant quantity = cellValue(r, 4, col(def, "Qtd"));
               if (quantity.isValid())
                   w.quantity = quantity.toDouble();
               const QVariant kept = cellValue(r, 5, end);
               // A stored day wins over the text. An item covered until 9 April and returned on 1
               // April still ends on 9 April, so a return does not start the warranty anew.
               if (kept.isValid()) {
                   w.carried = true;
                   w.end = kept.toDateTime().date();
               }
               out.push_back(std::move(w));
               return true;
           });
    // Read once, after the items, since they all share the order's delivery day.
    const std::optional<QDate> delivered = deliveredOn(c, order);
    // An item carried keeps its day; any other counts from the delivery, and an order not
    // delivered has none running yet.
    for (WarrantyItem& w : out)
        if (!w.carried)
            w.end = delivered ? warrantyEnd(w.text, *delivered) : std::nullopt;
    return out;
}

// Finds the item's order and goes through all its items, so the carried-day rule is not repeated
// here. An unknown item and one without a dated warranty both give nullopt.
std::optional<QDate> itemWarrantyEnd(Connection& c, qint64 item)
{
    const TableDef& def = items();
    const ColumnDef& key = def.key();
    const ColumnDef& order = col(def, "Cod_Ordem");
    std::optional<int> of;
    c.read(QStringLiteral("SELECT \"Cod_Ordem\" FROM \"TBL_Itens_Ordem_Servico\" WHERE "
                          "\"Cod_Iten_Ordem\" = %1")
               .arg(c.placeholder(key)),
           {c.bindValue(key, int(item))}, [&](const EngineRow& r) {
               const QVariant v = cellValue(r, 0, order);
               if (v.isValid())
                   of = v.toInt();
               return false;
           });
    if (!of)
        return std::nullopt;
    for (const WarrantyItem& w : warrantyItems(c, *of))
        if (w.item == item)
            return w.end;
    return std::nullopt;
}

WarrantyLinks warrantyLinks(Connection& c, int order)
{
    const TableDef& def = *schema::addedTable(kLinks);
    const ColumnDef& own = col(def, "Cod_Ordem");
    const ColumnDef& origin = col(def, "Cod_Ordem_Origem");
    // The same table is read in both directions: first for the order this one returns, then for
    // the returns made of it. The first query sets returnOf only if it finds a row, and
    // warrantyLinkText reads 0 as not being a return.
    WarrantyLinks out;
    c.read(QStringLiteral("SELECT \"Cod_Ordem_Origem\" FROM \"%1\" WHERE \"Cod_Ordem\" = %2")
               .arg(kLinks, c.placeholder(own)),
           {c.bindValue(own, order)}, [&](const EngineRow& r) {
               out.returnOf = cellValue(r, 0, origin).toInt();
               return false;
           });
    c.read(QStringLiteral("SELECT \"Cod_Ordem\" FROM \"%1\" WHERE \"Cod_Ordem_Origem\" = %2 ORDER "
                          "BY \"Cod_Ordem\"")
               .arg(kLinks, c.placeholder(origin)),
           {c.bindValue(origin, order)}, [&](const EngineRow& r) {
               out.returns.push_back(cellValue(r, 0, own).toInt());
               return true;
           });
    return out;
}

QString warrantyLinkText(const WarrantyLinks& links)
{
    QStringList parts;
    if (links.returnOf != 0)
        parts
            << QStringLiteral("Retorno em garantia da OS %1").arg(orderNumberText(links.returnOf));
    if (!links.returns.empty()) {
        QStringList numbers;
        for (int n : links.returns)
            numbers << QStringLiteral("OS %1").arg(orderNumberText(n));
        parts << QStringLiteral("Retornos: %1").arg(numbers.join(QStringLiteral(", ")));
    }
    return parts.join(QStringLiteral("   "));
}

// The parameter hides the function items() in this body. The last day counts as covered, as in the
// dialog and in openWarrantyReturn.
QStringList underWarranty(const std::vector<WarrantyItem>& items, const QDate& today)
{
    QStringList out;
    for (const WarrantyItem& w : items)
        if (w.end && *w.end >= today)
            out << QStringLiteral("%1 até %2").arg(w.name.trimmed(), shortDate(*w.end));
    return out;
}

QStringList warrantyLines(Connection& c, int order, const QDate& today)
{
    QStringList lines;
    const QString links = warrantyLinkText(warrantyLinks(c, order));
    if (!links.isEmpty())
        lines << links;
    // An order without a delivery day gets at most the line of links, even when it is a return
    // whose carried items already have end dates.
    if (deliveredOn(c, order)) {
        const QStringList under = underWarranty(warrantyItems(c, order), today);
        lines << (under.isEmpty() ? kNoneUnderWarranty
                                  : kUnderWarranty.arg(under.join(QStringLiteral("; "))));
    }
    return lines;
}

// All checks come before the first write, and each refusal is thrown as WarrantyRefused with the
// transaction uncommitted. Returns the number of the new order.
int openWarrantyReturn(Connection& c, int from, const std::vector<qint64>& chosen,
                       const QString& problem, const QString& user)
{
    Transaction tx(c);
    // The order is locked first: a second copy making a return of it waits here, then sees
    // what the first one stored.
    const StoredOrderState state = lockOrder(c, from);
    if (!state.found)
        throw WarrantyRefused(kReturnOrderMissing.arg(orderNumberText(from)));
    if (state.open)
        throw WarrantyRefused(kReturnNotPaid.arg(orderNumberText(from)));
    if (chosen.empty())
        throw WarrantyRefused(kReturnNoItem);

    // The dates are judged again here, under the lock, because the day may have changed since the
    // user ticked the items.
    const QDate today = Clock::today();
    const std::vector<WarrantyItem> all = warrantyItems(c, from);
    // Points into the vector above, which must not be altered while these pointers are in use.
    std::vector<const WarrantyItem*> carried;
    for (qint64 id : chosen) {
        const auto it = std::find_if(all.begin(), all.end(),
                                     [id](const WarrantyItem& w) { return w.item == id; });
        if (it == all.end())
            throw WarrantyRefused(
                kReturnItemNotOfOrder.arg(orderNumberText(id), orderNumberText(from)));
        // Must come before the comparison below, which reads the date.
        if (!it->end)
            throw WarrantyRefused(kReturnNoWarranty.arg(it->name.trimmed(), it->text));
        if (*it->end < today)
            throw WarrantyRefused(kReturnEnded.arg(it->name.trimmed(), shortDate(*it->end)));
        // A key given twice is carried once: 5, 5, 8 gives items 5 and 8. Comparing addresses is
        // enough, since both finds reach the same element.
        if (std::find(carried.begin(), carried.end(), &*it) == carried.end())
            carried.push_back(&*it);
    }

    // An item already carried into a return that is neither paid nor cancelled stays there.
    const TableDef& marks = *schema::addedTable(kMarks);
    const ColumnDef& origin = col(marks, "Cod_Iten_Origem");
    const ColumnDef& paid = col(orders(), "Confirma");
    const ColumnDef& stage = col(*schema::addedTable(QStringLiteral("TBL_Etapa_Atual")), "Etapa");
    for (const WarrantyItem* w : carried) {
        int openReturn = 0;
        // Goes from the mark to the return's item and on to its order. The stage is left-joined
        // and tested for NULL because an order without a current stage would otherwise drop out
        // and be missed. A paid or cancelled return does not match, so its item may come back
        // again.
        c.read(QStringLiteral("SELECT i.\"Cod_Ordem\" FROM \"%1\" g JOIN "
                              "\"TBL_Itens_Ordem_Servico\" i ON i.\"Cod_Iten_Ordem\" = "
                              "g.\"Cod_Iten_Ordem\" JOIN \"TBL_Ordem_Servico\" o ON "
                              "o.\"Cod_Ordem\" = i.\"Cod_Ordem\" LEFT JOIN \"TBL_Etapa_Atual\" a "
                              "ON a.\"Cod_Ordem\" = o.\"Cod_Ordem\" WHERE g.\"Cod_Iten_Origem\" = "
                              "%2 AND o.\"Confirma\" = %3 AND (a.\"Etapa\" IS NULL OR a.\"Etapa\" "
                              "<> %4)")
                   .arg(kMarks, c.placeholder(origin), c.placeholder(paid), c.placeholder(stage)),
               {c.bindValue(origin, int(w->item)), c.bindValue(paid, false),
                c.bindValue(stage, stageText(Stage::Cancelado))},
               [&](const EngineRow& r) {
                   openReturn = cellValue(r, 0, col(items(), "Cod_Ordem")).toInt();
                   return false;
               });
        // 0 means that the query found no open return.
        if (openReturn != 0)
            throw WarrantyRefused(
                kReturnAlreadyOpen.arg(w->name.trimmed(), orderNumberText(openReturn)));
    }

    // The same client, kind and equipment.
    const TableDef& def = orders();
    // A value that is NULL in the first order stays invalid here, and its column is then left out
    // of the new order.
    QVariant client, kind, equipment;
    c.read(QStringLiteral("SELECT \"Cod_Cliente\", \"TOS\", \"Desc_Equip\" FROM "
                          "\"TBL_Ordem_Servico\" WHERE \"Cod_Ordem\" = %1")
               .arg(c.placeholder(def.key())),
           {c.bindValue(def.key(), from)}, [&](const EngineRow& r) {
               client = cellValue(r, 0, col(def, "Cod_Cliente"));
               kind = cellValue(r, 1, col(def, "TOS"));
               equipment = cellValue(r, 2, col(def, "Desc_Equip"));
               return false;
           });
    // The new order starts today, unpaid and with a total of zero. The day is stored as midnight
    // in UTC, where no clock change can remove that hour.
    std::vector<std::pair<const char*, QVariant>> order = {
        {"Data_Entrada", QDateTime(today, QTime(0, 0), Qt::UTC)},
        {"Valor_Nota_1", QVariant::fromValue(qint64(0))},
        {"Confirma", false}};
    if (client.isValid())
        order.emplace_back("Cod_Cliente", client);
    if (kind.isValid())
        order.emplace_back("TOS", kind);
    if (equipment.isValid())
        order.emplace_back("Desc_Equip", equipment);
    if (!problem.trimmed().isEmpty())
        order.emplace_back("Desc_Prob", problem);
    // Written first, because the search words, intake, stage, link and items below all need its
    // number.
    const int number = int(insertRow(c, def, order));
    searchwords::rowWritten(c, def, number);
    // The machine as taken in at the first visit (its technician's report stays there).
    intake::copyIntake(c, from, number);
    recordStage(c, number, Stage::Recebido, user);

    const TableDef& links = *schema::addedTable(kLinks);
    // This one row serves both orders: warrantyLinks finds it from the return and from the first
    // order.
    insertRow(c, links, {{"Cod_Ordem", number}, {"Cod_Ordem_Origem", from}});

    for (const WarrantyItem* w : carried) {
        // The item as the first order holds it, its price and subtotal zero.
        std::vector<std::pair<const char*, QVariant>> item = {
            {"Cod_Ordem", number},
            {"Nome", w->name},
            {"Val_Unit", QVariant::fromValue(qint64(0))},
            {"Sub_Total", QVariant::fromValue(qint64(0))},
            {"Garantia", w->text}};
        if (w->product)
            item.emplace_back("Cod_Produto", *w->product);
        if (w->quantity)
            item.emplace_back("Qtd", *w->quantity);
        // The item goes in before its mark, which needs the new item's key.
        const qint64 key = insertRow(c, items(), item);
        // Keeps the end day found above, which every carried item has by now. Cod_Iten_Origem is
        // what the search for an open return looks up the next time this item is chosen.
        insertRow(c, marks,
                  {{"Cod_Iten_Ordem", int(key)},
                   {"Cod_Iten_Origem", int(w->item)},
                   {"Data_Fim", QDateTime(*w->end, QTime(0, 0), Qt::UTC)}});
    }
    // Until this point nothing is final: an exception in any write above leaves no commit, so an
    // order without its items or link is not kept.
    tx.commit();
    return number;
}

} // namespace varko
