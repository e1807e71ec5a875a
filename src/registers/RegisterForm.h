// The editing cycle that the client, user and service-type registers share: the bar of five
// buttons, the locator, the three modes, the messages, the keys and the closing.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QString>

#include "controls/DbEdit.h"
#include "controls/DbLookupComboBox.h"
#include "controls/Form.h"
#include "controls/HandlerGuard.h"
#include "data/DataSource.h"
#include "data/Table.h"

namespace varko {

// How a register uses it:
//
//     class TFrmUsuario : public RegisterForm {
//         TFrmUsuario() {
//             TbUsu = new Table(Conect(), "TbCadUso", this);   // closed, with its order
//             DSUsuario = new DataSource(TbUsu, this);
//             ... the bound controls, laid out in body() ...
//             bindCycle({TbUsu, DSUsuario, TxtCodUsu, "TxtLocUsu", "Localizar Usuário:", "Nome"});
//             TxtLocUsu = Locator;
//             setTabChain({...controls..., BdcNovo, ..., BdcCancelar, TxtLocUsu});
//             enterMovesFocus({...});
//         }
//         QWidget* firstField() const override { return TxtNomUsu; }
//         ... the other hooks where the form differs ...
//     };
//
// The base builds the button bar PnBDCUsu and the locator bar PNLocUsu above body(), runs
// the five handlers and sets the buttons and the locator after each step. The hooks below
// are the only places where the three forms differ. Esc closes the form; closing closes
// every table object of the form, so a pending row is discarded.
class RegisterForm : public Form
{
    Q_OBJECT
public:
    // The mode follows from the table and the buttons; it is not stored.
    enum class Mode
    {
        Idle,
        New,
        Change
    };

    QFrame* PnBDCUsu;
    QPushButton* BdcNovo;
    QPushButton* BdcSalvar;
    QPushButton* BdcAlterar;
    QPushButton* BdcExcluir;
    QPushButton* BdcCancelar;
    QFrame* PNLocUsu;
    QLabel* LblLocalizar;
    DbLookupComboBox* Locator; // the form's own name for it is given in bindCycle()
    // Says that the row shown was deleted by another copy of the program; hidden otherwise.
    QLabel* LblOutraCopia;

    void BdcNovoClick();
    void BdcSalvarClick();
    void BdcAlterarClick();
    void BdcExcluirClick();
    void BdcCancelarClick();
    void FormClose();

    Mode mode() const;
    Table* editingTable() const { return m_table; }
    DataSource* editingSource() const { return m_source; }
    DbEdit* codeBox() const { return m_codeBox; }
    // The area under the two bars, where the form lays out its own controls.
    QWidget* body() const { return m_body; }

    // The text a control shows: edit boxes, memos, drop-down lists and lookup lists.
    static QString shownText(const QWidget* control);

    // Messages of the cycle.
    static const QString kNoRowToDelete;
    static const QString kDeleteQuestion;
    static const QString kDeleted;
    static const QString kCancelQuestion;
    static const QString kDeletedElsewhere;

protected:
    struct Binding
    {
        Table* table;          // the editing table object, closed
        DataSource* source;    // its data link: the bound controls and the locator's list
        DbEdit* codeBox;       // the box of the Counter column
        QString locatorName;   // TxtLocUsu, TxtLocCliente ...
        QString locatorLabel;  // "Localizar Usuário:" ...
        QString locatorColumn; // key and list column of the locator
    };

    explicit RegisterForm(QWidget* parent = nullptr);
    // Called once by the form's constructor, when its table, data link and code box exist.
    void bindCycle(const Binding& binding);
    // Tab order along the list, first to last.
    void setTabChain(const QList<QWidget*>& chain);

    // --- Where the forms differ ---
    // The control that takes the focus after "&Novo" (no list is dropped down).
    virtual QWidget* firstField() const = 0;
    // "&Novo", before the table is opened.
    virtual void beforeNew() {}
    // "&Novo", after the new row is appended: the presets of the new row.
    virtual void presetNewRow() {}
    // "&Salvar": the controls that must show some text, in the order they are checked.
    virtual QList<QWidget*> requiredControls() const = 0;
    virtual QString insufficientDataMessage() const = 0;
    // Where the focus goes after that refusal; null leaves it where it was.
    virtual QWidget* focusAfterRefusal() const { return nullptr; }
    // "&Salvar": the form's further check after the required controls; false stops.
    virtual bool checkSave() { return true; }
    // "&Excluir": the form's further check before the question; false stops.
    virtual bool checkDelete() { return true; }
    // "&Excluir": the message after deleting.
    virtual QString deletedMessage() const { return kDeleted; }
    // After a successful "&Salvar" or "&Excluir", once the buttons are set.
    virtual void afterSaveOrDelete() {}
    // An entry was chosen in the locator; the focus left the locator.
    virtual void locatorEntryChosen() {}
    virtual void locatorLeft() {}

    void showEvent(QShowEvent* event) override;

private:
    void setCycleButtons(bool novo, bool salvar, bool alterar, bool excluir, bool cancelar,
                         bool locator);
    void setIdle();
    // Another copy committed rows of the editing table: they are shown as stored.
    void rowsChangedElsewhere(bool currentRemoved);

    Table* m_table = nullptr;
    DataSource* m_source = nullptr;
    DbEdit* m_codeBox = nullptr;
    QWidget* m_body;
};

} // namespace varko
