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
#include <functional>
#include <initializer_list>

namespace varko {

class Connection;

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

    // The filter text that hands this order to another table object: "Cod_Ordem='00012'".
    QString orderFilter() const;
    // The number of the order the form was opened on (0 before it is shown on one).
    qint64 orderNumber() const { return m_number; }
    // Whether the form shows its order, still open (Confirma False), as it was last read.
    bool orderOpen() const;
    // Runs `steps` (writes to the order and its items) in one transaction that first checks
    // that the order is still stored and open, and refuses (OrderNotOpen) when it is not.
    // When anything fails, nothing is written and the form shows the order as it is stored
    // now; the error passes on to the handler's guard, which shows it.
    void writeToOrder(const std::function<void()>& steps);
    // Reads the order and its items again as they are stored (pending rows dropped); when
    // the order is no longer open, nothing that writes to it stays enabled.
    void showAsStored();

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
    // The 18 lines of the shortcut help, joined by "\r".
    static QString helpText();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void bindKey(QAction* entry, QMenu* parent, const QKeySequence& key);
    void unlockRemoval();
    bool m_shown = false;
    qint64 m_number = 0;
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

// Runs `steps` (writes through `tables`) in one transaction. When it fails, the
// transaction is rolled back and every one of `tables` is read again from the database
// (pending rows dropped), so that they show what is stored; the error then passes on to
// the handler's guard, which shows it.
void writeTogether(Connection& connection, std::initializer_list<Table*> tables,
                   const std::function<void()>& steps);
// Posts the pending rows of `tables`, in this order, in one transaction (writeTogether).
void postTogether(Connection& connection, std::initializer_list<Table*> tables);

// number × numerator / denominator, rounded to the nearest integer (halves away from zero);
// -1 when the denominator is zero. The run-time dialogs size themselves with it.
int mulDiv(int number, int numerator, int denominator);

// The restricted-area password prompt: a small dialog built at run time. The text typed
// when it was closed with "Liberar", otherwise the empty text.
QString PedirSenha(const QString& caption, const QString& prompt);

} // namespace varko
