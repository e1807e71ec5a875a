// The stages of a service order: where it stands at the counter ("Recebido" … "Entregue",
// or "Cancelado"), with the history of every change (who, when, an optional note). The
// history is TBL_Etapa_Ordem; TBL_Etapa_Atual holds each order's latest row, written in the
// same transaction.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "data/DatabaseError.h"

namespace varko {

class Connection;

enum class Stage
{
    Recebido,
    EmAnalise,
    AguardandoAprovacao,
    Aprovado,
    AguardandoPecas,
    EmAndamento,
    ProntoParaRetirada,
    Entregue,
    Cancelado
};

// "Recebido", "Em análise", … as stored and shown.
QString stageText(Stage stage);
std::optional<Stage> stageFromText(const QString& text);
// Every stage, in the order of the counter's work.
const std::vector<Stage>& allStages();

struct StageChange
{
    int order = 0;
    Stage stage = Stage::Recebido;
    QDateTime when;
    QString user; // the login; empty for a derived stage
    QString note;
    bool derived = false; // given to an order that was stored before stages were kept
};

// Oldest first.
std::vector<StageChange> stageHistory(Connection& c, int order);
// The latest stage; nullopt for an order without stages (or none stored).
std::optional<Stage> currentStage(Connection& c, int order);
// The stage a cancelled order had before it was cancelled, which taking the cancellation back
// returns it to; nullopt when the order is not cancelled.
std::optional<Stage> stageBeforeCancellation(Connection& c, int order);

// The table of each order's current stage, whose rows other copies' changes are told by
// (the order's number as key).
inline const QString kCurrentStageTable = QStringLiteral("TBL_Etapa_Atual");

// The access level that may cancel an order or take its cancellation back.
inline const QString kAdvancedLevel = QStringLiteral("AVANÇADO");

// A change of stage that the rules forbid; nothing was written.
class StageRefused : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};

// Records a change of the order's stage at the clock's time, in one transaction (or inside
// the caller's, as Connection nests them), after locking the order's row so that changes of
// the same order by several copies are recorded one after the other. Refused (StageRefused):
// a missing order; "Cancelado" for a paid order; cancelling, or taking a cancellation back,
// by a user whose level is not "AVANÇADO"; on a cancelled order, any stage other than the one
// it had before the cancellation (that one takes the cancellation back); "Entregue" for an
// order not paid (the payment's confirmation writes it).
void changeStage(Connection& c, int order, Stage stage, const QString& user, const QString& level,
                 const QString& note = {});

// Inside the caller's write transaction, which holds the order (the opening's, the
// payment's): records the stage without the rules of changeStage. Refused for a missing order.
void recordStage(Connection& c, int order, Stage stage, const QString& user,
                 const QString& note = {});

// Inside the write transaction that would store an item or a payment for the order: refuses
// (StageRefused, `message` with the order's number for "%1") when the order is cancelled.
void refuseIfCancelled(Connection& c, int order, const QString& message);

// The messages of the refusals, "%1" the order's number as the forms show it ("%2" of
// kStageCancelledOrder: the stage that taking the cancellation back returns to).
extern const QString kStageOrderMissing;
extern const QString kStagePaidNotCancelled;
extern const QString kStageOnlyAdvanced;
extern const QString kStageCancelledOrder;
extern const QString kStageNotPaid;
extern const QString kStageCancelledNoItem;
extern const QString kStageCancelledNoPayment;

} // namespace varko
