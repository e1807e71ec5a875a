// The service-order work form TFrmOS: one open order with its items and total, where
// services are added, an item is removed behind the restricted-area password, and the order
// is confirmed and paid. Also the run-time password prompt PedirSenha.
#pragma once

#include "controls/DbEdit.h"
#include "controls/DbGrid.h"
#include "controls/Form.h"
#include "data/DataSource.h"
#include "data/DatabaseError.h"
#include "data/Field.h"
#include "data/Money.h"
#include "data/Table.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace varko {

class Connection;
struct StoredOrderState;

class TFrmOS : public Form
{
    Q_OBJECT
public:
    explicit TFrmOS(QWidget* parent = nullptr);

    // Header
    QGroupBox* GroupBox1;
    DbEdit* TxtCodOS; // Cod_Ordem, "00000"
    DbEdit* DBEdit2;  // Data_Entrada
    DbEdit* DBEdit3;  // Data_Retirada
    DbEdit* DBEdit4;  // Cod_Cliente
    QFrame* Panel2;
    QFrame* Panel1;
    QLabel* Image1; // click: the shortcut help
    // Items
    QGroupBox* GroupBox2;
    DbGrid* DBGItemOS;
    // Total
    QGroupBox* GroupBox3;
    QLabel* LblTotal;
    DbEdit* DBEdit5; // Valor_Nota_1
    // The order's current stage, and the button that opens the stage dialog.
    QLabel* LblEtapa;
    // Under the header: the order's warranty links ("Retorno em garantia da OS 00012"),
    // hidden when it has none.
    QLabel* LblGarantia;
    QPushButton* BdcEtapa;
    // The equipment as taken in and the technician's report ("Defeito constatado / laudo
    // técnico"), in a dialog.
    QPushButton* BdcLaudo;
    // Opens WhatsApp with the notice of the order to its client.
    QPushButton* BdcAvisarCliente;
    // What another copy of the program did to this order, once it did something; hidden
    // until then.
    QLabel* LblOutraCopia;

    // Menus: the top-level entries are hidden; their keys act while entry and parent are
    // enabled.
    QMenuBar* MainMenu1;
    QMenu* Arquivo1;
    QAction* OpodePagamento; // F6
    QAction* GerarParcelas;  // F8, never enabled
    QAction* Fechar;
    QMenu* Opes1;
    QAction* Inserir;  // F2
    QAction* Salvar;   // F3
    QAction* Cancelar; // F5, no action
    QMenu* PopupMenu1;
    QAction* ExcluirServio1; // F11, unlocks item removal; never shown
    QAction* ExcluirServio;  // removes the current item once unlocked

    // Table objects. TbOS is closed at load; the order-number prompt opens and filters it.
    Table* TbOS;
    DataSource* DsOS;
    Table* TbItemOS; // detail of DsOS by Cod_Ordem
    DataSource* DsItemOS;
    Table* TbProOS; // the catalogue, listed by the add-item dialog
    DataSource* DsProOS;
    Field* TbOSValor_Nota_1;
    Field* TbItemOSSub_Total;

    void FormShow();
    void InserirClick();
    void SalvarClick();
    void OpodePagamentoClick();
    void ExcluirServio1Click();
    void ExcluirServioClick();
    void Image1Click();
    void FecharClick();
    void FormClose();
    void BdcEtapaClick();
    void BdcLaudoClick();
    void BdcAvisarClienteClick();
    // Shows the order's current stage as stored.
    void showStage();
    // Another copy committed rows of the order or its items that the form shows: they are
    // shown as stored (by the table layer) and the form says what happened; an order paid
    // or deleted elsewhere takes no more writes.
    void OrderChangedElsewhere(Table* table);
    // Another copy changed the order's stage: shown, and a cancelled order takes no more
    // writes; when its cancellation is taken back, the writes it had before are enabled
    // again (for an order still open) and the line says so.
    void StageChangedElsewhere();
    QString lastStageUser() const;

    // The filter text that hands this order to another table object: "Cod_Ordem='00012'".
    QString orderFilter() const;
    // The number of the order the form was opened on (0 before it is shown on one).
    qint64 orderNumber() const { return m_number; }
    // Whether the form shows its order, still open (Confirma False), as it was last read.
    bool orderOpen() const;
    // Runs `steps` (writes to the order and its items) in one transaction that first locks
    // the stored order and refuses (OrderNotOpen) when it is no longer open; `steps` get the
    // order as stored. A refusal (OrderNotOpen, OrderChanged) leaves the form showing the
    // order as it is stored now. Any other failure (a lost connection, a server that cannot
    // be reached) leaves every box as it was, and the form reads the order again before its
    // next write. The error passes on to the handler's guard, which shows it.
    void writeToOrder(const std::function<void(const StoredOrderState&)>& steps);
    // Reads the order and its items again as they are stored (pending rows dropped); when
    // the order is no longer open, nothing that writes to it stays enabled.
    void showAsStored();
    // After a write whose end is not known, or a reading that failed: what is stored may
    // differ from what the form shows.
    void markUnread() { m_unread = true; }
    // Reads the order again if a reading was missed, keeping the item row pending in the
    // add-item dialog. The stored order is read first: while the server cannot be reached
    // nothing the form shows is dropped, and the error passes on.
    void readAgainIfNeeded();
    // After an item was stored: the pending row gives way to the stored item `key`, read by
    // its key and made current, and the order's row is read again for its total.
    void showItemStored(qint64 key);

    // The work form that is open, if any: only one is open at a time.
    static TFrmOS* openOne();
    // Brings the open work form to the front and says so; false when none is open.
    static bool bringOpenToFront();

    static const QString kNotFound;
    static const QString kConfirmQuestion;
    static const QString kConfirmed;
    static const QString kRemoveQuestion;
    static const QString kRemoveTitle;
    static const QString kWrongPassword1;
    static const QString kWrongPassword2;
    static const QString kHelpTitle;
    static const QString kAlreadyOpen;
    static const QString kRemoveChanged;
    static const QString kChangedElsewhere;
    static const QString kPaidElsewhere;
    static const QString kDeletedElsewhere;
    static const QString kCancelledElsewhere;
    // The same lines naming who made the change (" por %2").
    static const QString kChangedElsewhereBy;
    static const QString kPaidElsewhereBy;
    static const QString kDeletedElsewhereBy;
    static const QString kCancelledElsewhereBy;
    static const QString kCancellationUndoneElsewhere;
    static const QString kCancellationUndoneElsewhereBy;
    // The 18 lines of the shortcut help, joined by "\r".
    static QString helpText();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void bindKey(QAction* entry, QMenu* parent, const QKeySequence& key);
    void unlockRemoval();
    // Refuses (StageRefused, `message`) the step when the order is cancelled.
    void refuseCancelled(const QString& message);
    // Nothing that writes to the order stays enabled.
    void lockWrites();
    // A refused write: the form shows the order as stored, or reads it before the next write
    // when even that reading fails.
    void showRefused();
    bool m_shown = false;
    // The writes enabled when another copy cancelled the order, for when it takes the
    // cancellation back; empty while the form is not locked by a cancellation.
    std::vector<std::pair<QAction*, bool>> m_beforeCancellation;
    bool m_removalShownBeforeCancellation = false;
    bool m_lockedByCancellation = false;
    qint64 m_number = 0;
    bool m_unread = false;
};

extern QPointer<TFrmOS> FrmOS;

// The order number as the forms show it: "00007".
QString orderNumberText(qint64 number);

// Refusal of a write to an order that is no longer stored or no longer open (paid).
class OrderNotOpen : public DatabaseError
{
public:
    explicit OrderNotOpen(qint64 number);
};

// Refusal of a write to an order that another copy of the program changed since the form
// read it ("A Ordem de Serviço 00012 foi alterada por outro usuário." and what was not done).
class OrderChanged : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};

// An order as stored, read inside a write transaction. On PostgreSQL its row stays locked
// until the transaction ends; on SQLite the write transaction holds the file already.
struct StoredOrderState
{
    bool found = false;
    bool open = false; // Confirma False
    Money total;       // Valor_Nota_1, empty as zero
    Money charge;      // Deslocamento, empty as zero
};
StoredOrderState lockOrder(Connection& connection, qint64 number);
// lockOrder, refusing (OrderNotOpen) an order that is gone or paid.
StoredOrderState lockOpenOrder(Connection& connection, qint64 number);
// The order as stored, read outside a write (nothing locked).
StoredOrderState readOrder(Connection& connection, qint64 number);

// Inside a write transaction that holds the order's row: writes the columns named in
// `values` (in-memory values, see Values.h) into the order `number`.
void updateOrder(Connection& connection, qint64 number,
                 const std::vector<std::pair<QString, QVariant>>& values);
// Inside a write transaction: stores the current row of `items` (an item table, its pending
// row) as a new item of the order `number`; answers its key. `items` is not changed.
qint64 insertItem(Connection& connection, const Table& items, qint64 number);
// Whether the stored item `key` belongs to the order `number` and holds `values` (in-memory
// values by column name).
bool itemStoredAs(Connection& connection, qint64 key, qint64 number,
                  const std::vector<std::pair<QString, QVariant>>& values);

// number × numerator / denominator, rounded to the nearest integer (halves away from zero);
// -1 when the denominator is zero. The run-time dialogs size themselves with it.
int mulDiv(int number, int numerator, int denominator);

// The restricted-area password prompt: a small dialog built at run time. The text typed
// when it was closed with "Liberar", otherwise the empty text.
QString PedirSenha(const QString& caption, const QString& prompt);

} // namespace varko
