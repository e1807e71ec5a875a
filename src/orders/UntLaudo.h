// The technician's report dialog TFrmLaudo, opened from the work form by "&Laudo...": the
// equipment as taken in (which may be corrected) and "Defeito constatado / laudo técnico".
// "&Ok" stores both through the work form's write to its order, which refuses a cancelled or
// paid order and a row another copy changed since the dialog read it; Esc closes without it.
#pragma once

#include "controls/Form.h"
#include "data/Intake.h"
#include "orders/IntakePanel.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <functional>

namespace varko {

class Connection;

class TFrmLaudo : public Form
{
    Q_OBJECT
public:
    // Runs `steps` (the dialog's writes) inside the opener's transaction on the order.
    using OrderWrite = std::function<void(const std::function<void()>& steps)>;

    TFrmLaudo(QWidget* parent, Connection& connection, int order, OrderWrite write);

    IntakePanel* GrpEquipamento;
    QLabel* LblLaudo;
    QPlainTextEdit* TxtLaudo;
    QPushButton* BdcOk;
    QPushButton* BdcCancelar;

    void BdcOkClick();

    // The dialog over `parent` for the order, modal; true when something was stored.
    static bool editOf(QWidget* parent, Connection& connection, int order, OrderWrite write);

    static const QString kCancelledOrder;

private:
    Connection& m_conn;
    int m_order;
    OrderWrite m_write;
    intake::StoredIntake m_read;
};

extern QPointer<TFrmLaudo> FrmLaudo;

} // namespace varko
