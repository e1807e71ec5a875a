// The payment form TFrmFormaPgto: the payment option, travel charge, amount received and
// change of a confirmed service order; "Confirma" closes the order and prints its receipt.
#pragma once

#include "controls/DbComboBox.h"
#include "controls/DbEdit.h"
#include "controls/Form.h"
#include "data/DataSource.h"
#include "data/Money.h"
#include "data/Table.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <utility>
#include <vector>

namespace varko {

class TFrmOS;

class TFrmFormaPgto : public Form
{
    Q_OBJECT
public:
    // Over `workForm`, on its order; a confirmed payment closes that form too.
    explicit TFrmFormaPgto(TFrmOS* workForm = nullptr);

    QGroupBox* GroupBox1;
    DbComboBox* TxtOpPgto;    // OPC_Pagamento
    DbComboBox* TxtFormaPgto; // Forma_Pagamento
    QLineEdit* TxtQtdX;       // Qtd_Vezes: disabled, stays empty
    QLineEdit* TxtInfoXq;     // Info_Cheque
    QLineEdit* TxtCC;         // Tipo_Cartao
    QLineEdit* TxtNC;         // Num_Cartao
    QLineEdit* TxtBanco;      // Banco
    // How an "A VISTA" payment is made: Dinheiro (the default), PIX, Cartão de débito, Cartão
    // de crédito; kept beside the order (data/Payments.h), not in one of its columns.
    QComboBox* CbMeioPgto;
    QGroupBox* GroupBox2;
    DbEdit* TxtDesloc; // Deslocamento
    DbEdit* TxtVlrRec; // Valor_Dinheiro
    DbEdit* TxtTroco;  // Troco; never takes the focus
    DbEdit* TxtTOS;    // Valor_Nota_1; never takes the focus

    QMenuBar* MainMenu1;
    QMenu* Arquivo1;
    QAction* Confirma; // F2

    // The order; the work form filters it before showing the form.
    Table* TbOSConfPgto;
    DataSource* DsOSConfPgto;

    void TxtOpPgtoExit();
    void TxtDeslocExit();
    void TxtVlrRecExit();
    void CbMeioPgtoChange();
    void ConfirmaClick();
    void FormClose();

    static const QString kOnCredit;
    static const QString kInsufficient;
    static const QString kChangedMeanwhile;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The total carries the travel charge once: the one it holds now replaces the one
    // applied before.
    void applyTravelCharge();
    // The change from the amount received, shown and written into the row; `store` writes
    // it even when nothing was typed on the form yet.
    void computeChange(bool store);
    // An "A VISTA" payment by PIX or card: nothing to give back, the amount received is the
    // total.
    bool paidWithoutCash() const;
    void receiveTotal();
    void rememberStoredCharge();
    // Reads the order again as it is stored; what was typed and not stored is dropped.
    void reread();
    // The payment as the form holds it: the columns it writes, in-memory values.
    std::vector<std::pair<QString, QVariant>> payment() const;
    // Whether the stored order holds `payment`, closed (read inside the write transaction).
    bool storedAs(qint64 number, const std::vector<std::pair<QString, QVariant>>& payment);
    // After the payment is stored: its receipt, then both forms close.
    void finishPaid(qint64 number);
    // The travel charge that the order's total holds: the stored one, until the box applies
    // another.
    Money m_appliedCharge;
    // The total and the travel charge as last read: the payment is for that total.
    Money m_readTotal;
    Money m_readCharge;
    // Each "Confirma" that failed without a refusal since the order was last seen open (the
    // connection may have been lost after its payment was stored): what it wrote, which the
    // next one looks for before writing.
    std::vector<std::vector<std::pair<QString, QVariant>>> m_unsettled;
    // The order whose payment is stored while what follows it (the receipt, closing) is
    // still to be done; 0 before.
    qint64 m_paid = 0;
    QPointer<TFrmOS> m_workForm;
};

extern QPointer<TFrmFormaPgto> FrmFormaPgto;

} // namespace varko
