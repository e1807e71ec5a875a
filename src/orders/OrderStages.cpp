/*
 * Keeps the stage of each service order in two tables: a history that gains one row per change,
 * and a current-stage table with one row per order that answers without reading the history. Both
 * are written together by insertChange, which changeStage and recordStage call inside a
 * transaction after locking the order's row. changeStage applies the rules on payment,
 * cancellation and access level first, while recordStage checks just that the order exists. Stages
 * are stored as their Portuguese texts, so stageText and stageFromText must stay exact inverses. A
 * refusal is thrown as StageRefused with one of the messages below, before anything is written.
 */
#include "orders/OrderStages.h"

#include "data/Clock.h"
#include "data/Connection.h"
#include "data/SchemaVersions.h"
#include "data/StoredCell.h"

namespace varko {

const QString kStageOrderMissing =
    QStringLiteral("A Ordem de Serviço %1 não existe.\rNada foi gravado.");
const QString kStagePaidNotCancelled =
    QStringLiteral("A Ordem de Serviço %1 já foi paga e não pode ser cancelada.");
const QString kStageOnlyAdvanced =
    QStringLiteral("Você não tem permissão para cancelar a Ordem de Serviço %1 nem para desfazer "
                   "o seu cancelamento!!!\rSomente um usuário com acesso AVANÇADO pode fazê-lo.");
// %1 takes the padded order number and %2 the text of the one stage that changeStage lets a
// cancelled order return to.
const QString kStageCancelledOrder =
    QStringLiteral("A Ordem de Serviço %1 está cancelada.\rPara mudar a etapa, desfaça antes o "
                   "cancelamento: a OS volta para a etapa \"%2\".");
const QString kStageNotPaid =
    QStringLiteral("A Ordem de Serviço %1 ainda não foi paga.\rEla passa para \"Entregue\" "
                   "quando o pagamento é confirmado.");
const QString kStageCancelledNoItem =
    QStringLiteral("A Ordem de Serviço %1 está cancelada.\rNão é possível incluir serviços numa "
                   "OS cancelada.");
const QString kStageCancelledNoPayment =
    QStringLiteral("A Ordem de Serviço %1 está cancelada.\rNão é possível receber o pagamento de "
                   "uma OS cancelada.");

namespace {

const TableDef& historyTable()
{
    return *schema::addedTable(QStringLiteral("TBL_Etapa_Ordem"));
}

const TableDef& currentTable()
{
    return *schema::addedTable(QStringLiteral("TBL_Etapa_Atual"));
}

// The name must be a column of the table's definition: the pointer found is dereferenced without a
// check, so a renamed column has to be renamed in the callers too.
const ColumnDef& col(const TableDef& t, const char* name)
{
    return *t.column(QLatin1String(name));
}

// Pads with zeros to five digits and never cuts: 42 gives "00042", 123456 stays "123456".
QString numberText(int order)
{
    return QStringLiteral("%1").arg(order, 5, 10, QLatin1Char('0'));
}

QVariant cellValue(const EngineRow& r, int at, const ColumnDef& c)
{
    return cells::toVariant(r.cell(at, c.type), c.type);
}

// Stays at its defaults when the query finds no row, so a missing order reads as not found and not
// paid. Test found before trusting paid.
struct LockedOrder
{
    bool found = false;
    bool paid = false;
};

// The order's row, locked against other writers until the transaction ends where the engine
// locks rows (the SQLite write transaction holds the whole file).
LockedOrder lockOrderRow(Connection& c, int order)
{
    const TableDef& def = *schema::table(QStringLiteral("TBL_Ordem_Servico"));
    const ColumnDef& key = def.key();
    const ColumnDef& confirma = col(def, "Confirma");
    LockedOrder out;
    c.read(QStringLiteral("SELECT \"Confirma\" FROM \"TBL_Ordem_Servico\" WHERE \"Cod_Ordem\" = "
                          "%1%2")
               .arg(c.placeholder(key), c.rowLockClause()),
           {c.bindValue(key, order)}, [&](const EngineRow& r) {
               out.found = true;
               out.paid = cellValue(r, 0, confirma).toBool();
               return false;
           });
    return out;
}

// Turns an unknown stored text into an exception instead of a default stage, so that no rule is
// decided on a stage the program can't interpret.
Stage storedStage(const QString& text)
{
    const std::optional<Stage> s = stageFromText(text);
    if (!s)
        throw DatabaseError(
            QStringLiteral("A etapa \"%1\" guardada no banco de dados não é conhecida.").arg(text));
    return *s;
}

// Must run inside the caller's transaction, after lockOrderRow: it makes two writes, and a history
// row without the matching current row would leave currentStage and stageHistory in disagreement.
// It checks no rule itself.
void insertChange(Connection& c, int order, Stage stage, const QString& user, const QString& note)
{
    const TableDef& h = historyTable();
    const ColumnDef& cOrder = col(h, "Cod_Ordem");
    const ColumnDef& cStage = col(h, "Etapa");
    const ColumnDef& cWhen = col(h, "Data_Hora");
    const ColumnDef& cUser = col(h, "Usuario");
    const ColumnDef& cNote = col(h, "Observacao");
    const ColumnDef& cDerived = col(h, "Derivada");
    const QString noteText = note.trimmed();
    // RETURNING hands back the key of the new history row, which the second write stores as the
    // order's current one. A note of nothing but blanks is stored as NULL, and a longer one is cut
    // to its first 255 characters.
    const Written w = c.write(
        QStringLiteral("INSERT INTO \"TBL_Etapa_Ordem\" (\"Cod_Ordem\", \"Etapa\", \"Data_Hora\", "
                       "\"Usuario\", \"Observacao\", \"Derivada\") VALUES (%1, %2, %3, %4, %5, %6) "
                       "RETURNING \"Cod_Etapa\"")
            .arg(c.placeholder(cOrder), c.placeholder(cStage), c.placeholder(cWhen),
                 c.placeholder(cUser), c.placeholder(cNote), c.placeholder(cDerived)),
        {c.bindValue(cOrder, order), c.bindValue(cStage, stageText(stage)),
         c.bindValue(cWhen, Clock::now()), c.bindValue(cUser, user),
         c.bindValue(cNote, noteText.isEmpty() ? QVariant() : QVariant(noteText.left(255))),
         c.bindValue(cDerived, false)});
    if (!w.hasReturned)
        throw DatabaseError(
            QStringLiteral("O banco de dados não devolveu o número do novo registro."));
    const qint64 row = w.returned.toLongLong();

    const TableDef& a = currentTable();
    const ColumnDef& aOrder = col(a, "Cod_Ordem");
    const ColumnDef& aStage = col(a, "Etapa");
    const ColumnDef& aRow = col(a, "Cod_Etapa");
    // The first change of an order inserts its row; later ones hit the conflict on Cod_Ordem and
    // overwrite the stage and history key in place, which keeps one row per order.
    c.write(QStringLiteral("INSERT INTO \"TBL_Etapa_Atual\" (\"Cod_Ordem\", \"Etapa\", "
                           "\"Cod_Etapa\") VALUES (%1, %2, %3) ON CONFLICT (\"Cod_Ordem\") DO "
                           "UPDATE SET \"Etapa\" = excluded.\"Etapa\", \"Cod_Etapa\" = "
                           "excluded.\"Cod_Etapa\"")
                .arg(c.placeholder(aOrder), c.placeholder(aStage), c.placeholder(aRow)),
            {c.bindValue(aOrder, order), c.bindValue(aStage, stageText(stage)),
             c.bindValue(aRow, row)});
}

// The stage before the latest "Cancelado" of the history (oldest first).
std::optional<Stage> beforeCancellation(const std::vector<StageChange>& history)
{
    // Finds the last "Cancelado", then walks back over any repeated ones, since an order can be
    // cancelled again while cancelled. With Recebido, Aprovado, Cancelado, Cancelado, i stops at
    // 3, j passes 2 and the answer is Aprovado, at 1. The `i-- > 0` form tests before
    // decrementing, so the unsigned index is safe on an empty history.
    for (size_t i = history.size(); i-- > 0;)
        if (history[i].stage == Stage::Cancelado) {
            for (size_t j = i; j-- > 0;)
                if (history[j].stage != Stage::Cancelado)
                    return history[j].stage;
            // Nothing but cancellations recorded: the order goes back to the first stage.
            return Stage::Recebido;
        }
    return std::nullopt;
}

} // namespace

// These texts are data as well as labels: they are written to both tables and compared exactly
// when read back. Changing an accent or a capital here would make rows already stored unknown to
// storedStage, which throws.
QString stageText(Stage stage)
{
    switch (stage) {
    case Stage::Recebido:
        return QStringLiteral("Recebido");
    case Stage::EmAnalise:
        return QStringLiteral("Em análise");
    case Stage::AguardandoAprovacao:
        return QStringLiteral("Aguardando aprovação");
    case Stage::Aprovado:
        return QStringLiteral("Aprovado");
    case Stage::AguardandoPecas:
        return QStringLiteral("Aguardando peças");
    case Stage::EmAndamento:
        return QStringLiteral("Em andamento");
    case Stage::ProntoParaRetirada:
        return QStringLiteral("Pronto para retirada");
    case Stage::Entregue:
        return QStringLiteral("Entregue");
    case Stage::Cancelado:
        return QStringLiteral("Cancelado");
    }
    // Reached just by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new stage is left without a text.
    return {};
}

// Exact comparison, case and accents included: "recebido" gives nullopt.
std::optional<Stage> stageFromText(const QString& text)
{
    for (Stage s : allStages())
        if (stageText(s) == text)
            return s;
    return std::nullopt;
}

// A new stage must be added here as well as in stageText, because stageFromText searches this list
// and would not recognise the stage's text otherwise. The list is built on the first call and the
// reference stays valid afterwards.
const std::vector<Stage>& allStages()
{
    static const std::vector<Stage> all = {
        Stage::Recebido,           Stage::EmAnalise,       Stage::AguardandoAprovacao,
        Stage::Aprovado,           Stage::AguardandoPecas, Stage::EmAndamento,
        Stage::ProntoParaRetirada, Stage::Entregue,        Stage::Cancelado};
    return all;
}

// Sorted by Cod_Etapa, the row key, and not by Data_Hora, so rows with equal times keep a definite
// order; beforeCancellation depends on oldest first. An order without changes gives an empty list,
// and one unknown stage text makes the whole read throw.
std::vector<StageChange> stageHistory(Connection& c, int order)
{
    const TableDef& h = historyTable();
    const ColumnDef& key = col(h, "Cod_Ordem");
    std::vector<StageChange> out;
    c.read(QStringLiteral("SELECT \"Etapa\", \"Data_Hora\", \"Usuario\", \"Observacao\", "
                          "\"Derivada\" FROM \"TBL_Etapa_Ordem\" WHERE \"Cod_Ordem\" = %1 ORDER "
                          "BY \"Cod_Etapa\"")
               .arg(c.placeholder(key)),
           {c.bindValue(key, order)}, [&](const EngineRow& r) {
               StageChange s;
               s.order = order;
               s.stage = storedStage(cellValue(r, 0, col(h, "Etapa")).toString());
               s.when = cellValue(r, 1, col(h, "Data_Hora")).toDateTime();
               s.user = cellValue(r, 2, col(h, "Usuario")).toString();
               s.note = cellValue(r, 3, col(h, "Observacao")).toString();
               s.derived = cellValue(r, 4, col(h, "Derivada")).toBool();
               out.push_back(std::move(s));
               return true;
           });
    return out;
}

// Returns nullopt for an order with no row in the current table, which callers must tell apart
// from a stage.
std::optional<Stage> currentStage(Connection& c, int order)
{
    const TableDef& a = currentTable();
    const ColumnDef& key = col(a, "Cod_Ordem");
    std::optional<Stage> out;
    c.read(QStringLiteral("SELECT \"Etapa\" FROM \"TBL_Etapa_Atual\" WHERE \"Cod_Ordem\" = %1")
               .arg(c.placeholder(key)),
           {c.bindValue(key, order)}, [&](const EngineRow& r) {
               out = storedStage(cellValue(r, 0, col(a, "Etapa")).toString());
               return false;
           });
    return out;
}

std::optional<Stage> stageBeforeCancellation(Connection& c, int order)
{
    // The history alone isn't enough: it still holds the old "Cancelado" after a cancellation was
    // undone. An empty optional also compares unequal to Cancelado, so an order without a stage
    // leaves here too.
    if (currentStage(c, order) != Stage::Cancelado)
        return std::nullopt;
    return beforeCancellation(stageHistory(c, order));
}

void changeStage(Connection& c, int order, Stage stage, const QString& user, const QString& level,
                 const QString& note)
{
    // The transaction comes before the lock, which lasts as long as it does, and the lock before
    // reading the stage. In this way the paid flag and stage that the rules are judged on still
    // hold when the change is written.
    Transaction tx(c);
    const LockedOrder locked = lockOrderRow(c, order);
    if (!locked.found)
        throw StageRefused(kStageOrderMissing.arg(numberText(order)));
    const bool advanced = level == kAdvancedLevel;
    const std::optional<Stage> now = currentStage(c, order);
    if (now == Stage::Cancelado) {
        // Only taking the cancellation back: the stage it had before.
        const Stage before = beforeCancellation(stageHistory(c, order)).value_or(Stage::Recebido);
        // Tested before the access level, so a user of any level who asks for another stage is
        // told which one the order returns to. If it was Aprovado, asking for EmAndamento is
        // refused here; Aprovado, or Cancelado once more, goes on to the level check.
        if (stage != before && stage != Stage::Cancelado)
            throw StageRefused(kStageCancelledOrder.arg(numberText(order), stageText(before)));
        if (!advanced)
            throw StageRefused(kStageOnlyAdvanced.arg(numberText(order)));
    } else if (stage == Stage::Cancelado) {
        // Payment is tested first: a paid order can't be cancelled even with advanced access.
        if (locked.paid)
            throw StageRefused(kStagePaidNotCancelled.arg(numberText(order)));
        if (!advanced)
            throw StageRefused(kStageOnlyAdvanced.arg(numberText(order)));
    } else if (stage == Stage::Entregue && !locked.paid) {
        throw StageRefused(kStageNotPaid.arg(numberText(order)));
    }
    insertChange(c, order, stage, user, note);
    tx.commit();
}

// Records a stage without the rules of changeStage: payment, cancellation and access level are not
// looked at, so the caller must have settled them.
void recordStage(Connection& c, int order, Stage stage, const QString& user, const QString& note)
{
    Transaction tx(c);
    if (!lockOrderRow(c, order).found)
        throw StageRefused(kStageOrderMissing.arg(numberText(order)));
    insertChange(c, order, stage, user, note);
    tx.commit();
}

// The message needs a %1 for the order number. An order with no current stage passes, as does one
// whose cancellation was undone, since the current stage decides and not the history.
void refuseIfCancelled(Connection& c, int order, const QString& message)
{
    if (currentStage(c, order) == Stage::Cancelado)
        throw StageRefused(message.arg(numberText(order)));
}

} // namespace varko
