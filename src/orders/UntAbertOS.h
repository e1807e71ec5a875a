// The service-order opening form TFrmAbrtOS: starts a new open order, takes its kind, the
// equipment and problem descriptions and the client chosen in the client picker, saves it
// and prints its opening receipt.
#pragma once

#include "controls/DbComboBox.h"
#include "controls/DbEdit.h"
#include "controls/DbMemo.h"
#include "controls/Form.h"
#include "data/DataSource.h"
#include "data/Table.h"
#include "orders/IntakePanel.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace varko {

class TFrmAbrtOS : public Form
{
    Q_OBJECT
public:
    explicit TFrmAbrtOS(QWidget* parent = nullptr);

    Table* TbAbrtOS;
    DataSource* DsAbrtOS;

    QFrame* PnBotoes;
    QPushButton* BdcNovo;
    QPushButton* BdcSalvar;
    QPushButton* BdcImprimir;

    QFrame* PnOrdem;
    QLabel* LblCodOS;
    DbEdit* TxtCodOS;
    QLabel* LblDtEntrada;
    DbEdit* TxtDtEntrada;
    QLabel* LblTOS;
    DbComboBox* TxtLocTOS;
    QLabel* LblDescEquip;
    DbMemo* TxtDescEquip;
    QLabel* LblDescProb;
    DbMemo* TxtDescProb;
    QLabel* LblCliente;
    DbEdit* TxtCliente;
    QToolButton* SBCliente;
    // Beside the order panel: the equipment taken in with the order, and the machines of
    // the client's earlier orders to fill it from. Editable while a new order is pending.
    IntakePanel* GrpEquipamento;

    void BdcNovoClick();
    void TxtClienteEnter();
    void SBClienteClick();
    void BdcSalvarClick();
    void BdcImprimirClick();
    void FormClose();
    // The client box shows another client: the machines of that client's orders are offered.
    void TxtClienteChange();

    static const QString kInsufficientData;
    // Asked when the order pending at closing could not be stored.
    static const QString kNotStoredQuestion;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildTable();
    void buildControls();
    void setButtons(bool novo, bool salvar, bool imprimir);
    // Posts the new order and records its "Recebido" by the logged-in user, in one
    // transaction; answers its number. When either fails, the order is pending again as
    // typed and the error passes on.
    qint64 postWithStage();
};

extern QPointer<TFrmAbrtOS> FrmAbrtOS;

} // namespace varko
