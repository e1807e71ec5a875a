// The stage dialog: a list of stages and a note.
#include "orders/UntEtapaOS.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "controls/FormRef.h"
#include "controls/HandlerGuard.h"
#include "data/Connection.h"

namespace varko {

// Shows a modal list of the stages one order may move to, with its stored stage preselected, and
// records the pick with an optional note. The constructor builds the controls and then fills the
// list from the database. Ok, Enter or a double click all end in the same handler, which takes the
// stage back from the current row and hands it to changeStage. The dialog is accepted only once
// that call returns without throwing, and this is what the static opener reports to its caller.
QPointer<TFrmEtapaOS> FrmEtapaOS;

TFrmEtapaOS::TFrmEtapaOS(QWidget* parent, Connection& connection, int order, const QString& user,
                         const QString& level)
    : Form(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), m_conn(connection),
      m_order(order), m_user(user), m_level(level)
{
    setObjectName("FrmEtapaOS");
    // Pads the number with zeros to five digits: order 42 shows as 00042, while 123456 stays
    // whole.
    setWindowTitle(
        QStringLiteral("...::: VARKO - Etapa da OS %1 :::...").arg(order, 5, 10, QLatin1Char('0')));
    setKeyPreview(true); // Esc closes without a change

    LblAtual = new QLabel(this);
    LblAtual->setObjectName("LblAtual");
    LblEtapa = new QLabel(QStringLiteral("Nova etapa"), this);
    LblEtapa->setObjectName("LblEtapa");
    LstEtapa = new QListWidget(this);
    LstEtapa->setObjectName("LstEtapa");
    LblEtapa->setBuddy(LstEtapa);
    LblObs = new QLabel(QStringLiteral("Observação"), this);
    LblObs->setObjectName("LblObs");
    TxtObs = new QLineEdit(this);
    TxtObs->setObjectName("TxtObs");
    TxtObs->setMaxLength(255);
    LblObs->setBuddy(TxtObs);
    const OkCancelRow okCancel = okCancelRow(this, true); // Enter in the list or the note confirms
    BdcOk = okCancel.ok;
    BdcCancelar = okCancel.cancel;
    QHBoxLayout* buttons = okCancel.row;
    auto* v = new QVBoxLayout(this);
    v->addWidget(LblAtual);
    v->addWidget(LblEtapa);
    v->addWidget(LstEtapa, 1);
    v->addWidget(LblObs);
    v->addWidget(TxtObs);
    v->addLayout(buttons);
    resize(360, 360);
    setTabOrder(LstEtapa, TxtObs);
    setTabOrder(TxtObs, BdcOk);
    setTabOrder(BdcOk, BdcCancelar);

    connectHandler(BdcOk, &QPushButton::clicked, this, &TFrmEtapaOS::BdcOkClick);
    connect(BdcCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(LstEtapa, &QListWidget::itemDoubleClicked, this,
            [this] { guarded([this] { BdcOkClick(); }); });

    // Both database reads come before the list is filled, so a failed one leaves it empty and Ok
    // then does nothing.
    guarded([this] { readStage(); });
    LstEtapa->setFocus();
}

void TFrmEtapaOS::readStage()
{
    const std::optional<Stage> now = currentStage(m_conn, m_order);
    LblAtual->setText(
        QStringLiteral("Etapa atual: %1").arg(now ? stageText(*now) : QStringLiteral("(nenhuma)")));
    std::vector<Stage> offered = allStages();
    std::optional<Stage> current = now;
    // An order with no stage compares unequal here and gets the full list.
    if (now == Stage::Cancelado) {
        const std::optional<Stage> before = stageBeforeCancellation(m_conn, m_order);
        // With no earlier stage found, the one row offered is Recebido, already selected, so Enter
        // alone takes the cancellation back.
        offered = {before.value_or(Stage::Recebido)};
        current = offered.front();
        LblEtapa->setText(QStringLiteral("Desfazer o cancelamento: a OS volta para a etapa"));
    }
    LstEtapa->clear();
    for (Stage s : offered) {
        auto* item = new QListWidgetItem(stageText(s), LstEtapa);
        // The row carries the enum value as a number, which chosen() casts back; the text is for
        // display only.
        item->setData(Qt::UserRole, int(s));
        if (current == s)
            LstEtapa->setCurrentItem(item);
    }
    // No stored stage means no match above, so the first row becomes current and Ok has something
    // to take.
    if (!LstEtapa->currentItem() && LstEtapa->count() > 0)
        LstEtapa->setCurrentRow(0);
}

std::optional<Stage> TFrmEtapaOS::chosen() const
{
    const QListWidgetItem* item = LstEtapa->currentItem();
    if (!item)
        return std::nullopt;
    return Stage(item->data(Qt::UserRole).toInt());
}

void TFrmEtapaOS::BdcOkClick()
{
    const std::optional<Stage> stage = chosen();
    if (!stage)
        return;
    // A refusal is shown by the guard and the dialog stays, for another choice or Esc.
    changeStage(m_conn, m_order, *stage, m_user, m_level, TxtObs->text());
    accept();
}

bool TFrmEtapaOS::changeStageOf(QWidget* parent, Connection& connection, int order,
                                const QString& user, const QString& level)
{
    return showModal(createForm(FrmEtapaOS, parent, connection, order, user, level)) ==
           QDialog::Accepted;
}

} // namespace varko
