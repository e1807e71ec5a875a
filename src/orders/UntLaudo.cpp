// The technician's report dialog: the intake and the report of one order.
#include "orders/UntLaudo.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "controls/FormRef.h"
#include "controls/HandlerGuard.h"
#include "data/Connection.h"

namespace varko {

QPointer<TFrmLaudo> FrmLaudo;

const QString TFrmLaudo::kCancelledOrder =
    QStringLiteral("A Ordem de Serviço %1 está cancelada.\rNão é possível alterar o equipamento "
                   "nem o laudo de uma OS cancelada.");

TFrmLaudo::TFrmLaudo(QWidget* parent, Connection& connection, int order, OrderWrite write)
    : Form(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), m_conn(connection),
      m_order(order), m_write(std::move(write))
{
    setObjectName("FrmLaudo");
    setWindowTitle(
        QStringLiteral("...::: VARKO - Laudo da OS %1 :::...").arg(order, 5, 10, QLatin1Char('0')));
    setKeyPreview(true); // Esc closes without storing

    GrpEquipamento = new IntakePanel(this, false);
    // The report is what is written here: it takes the height, the condition a few lines.
    GrpEquipamento->TxtEstado->setMaximumHeight(72);
    TxtLaudo = new QPlainTextEdit(this);
    TxtLaudo->setObjectName("TxtLaudo");
    TxtLaudo->setTabChangesFocus(true);
    LblLaudo = new QLabel(QStringLiteral("Defeito constatado / &laudo técnico"), this);
    LblLaudo->setObjectName("LblLaudo");
    LblLaudo->setBuddy(TxtLaudo);
    const OkCancelRow okCancel = okCancelRow(this, false);
    BdcOk = okCancel.ok;
    BdcCancelar = okCancel.cancel;
    QHBoxLayout* buttons = okCancel.row;
    auto* v = new QVBoxLayout(this);
    v->addWidget(GrpEquipamento);
    v->addWidget(LblLaudo);
    v->addWidget(TxtLaudo, 1);
    v->addLayout(buttons);
    resize(440, 600);

    QWidget* last = TxtLaudo;
    for (QWidget* w : GrpEquipamento->tabOrder()) {
        setTabOrder(last, w);
        last = w;
    }
    setTabOrder(last, BdcOk);
    setTabOrder(BdcOk, BdcCancelar);

    connectHandler(BdcOk, &QPushButton::clicked, this, &TFrmLaudo::BdcOkClick);
    connect(BdcCancelar, &QPushButton::clicked, this, &QDialog::reject);

    guarded([this] {
        GrpEquipamento->setTypes(intake::equipmentTypes(m_conn));
        m_read = intake::readIntake(m_conn, m_order);
        GrpEquipamento->setIntake(m_read.intake);
        TxtLaudo->setPlainText(m_read.intake.report);
    });
    TxtLaudo->setFocus();
}

void TFrmLaudo::BdcOkClick()
{
    if (!GrpEquipamento->checkSerial())
        return;
    intake::Intake now = GrpEquipamento->intake();
    now.report = TxtLaudo->toPlainText().trimmed();
    if (now == m_read.intake) {
        accept();
        return;
    }
    // Checked against the row as read: what another copy stored since is never written over.
    // A refusal is shown by the guard and the dialog stays, with what was typed.
    m_write([&] { intake::writeIntake(m_conn, m_order, m_read, now); });
    accept();
}

bool TFrmLaudo::editOf(QWidget* parent, Connection& connection, int order, OrderWrite write)
{
    return showModal(createForm(FrmLaudo, parent, connection, order, std::move(write))) ==
           QDialog::Accepted;
}

} // namespace varko
