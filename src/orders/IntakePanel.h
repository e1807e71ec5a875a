// The intake of an order on screen: the equipment's type (a list the shop extends by typing a
// new one), brand, model, serial number or IMEI, the accessories left with it (ticks and a
// free text) and its condition on arrival. The opening form shows it beside the order, with
// the machines of the client's earlier orders to choose from; the technician's report dialog
// shows it above the report.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <vector>

#include "data/Intake.h"

namespace varko {

class IntakePanel : public QGroupBox
{
    Q_OBJECT
public:
    // With `earlier`, the list "Equipamentos deste cliente" above the boxes.
    explicit IntakePanel(QWidget* parent, bool earlier);

    QLabel* LblEquipCliente = nullptr;
    QComboBox* CbEquipCliente = nullptr;
    QComboBox* CbTipo;
    QLineEdit* TxtMarca;
    QLineEdit* TxtModelo;
    QLineEdit* TxtSerie;
    std::vector<QCheckBox*> ChkAcessorios; // in the order of intake::accessoryNames()
    QLineEdit* TxtOutrosAcessorios;
    QPlainTextEdit* TxtEstado;

    // The list of types (the shop's own after the default ones), the text typed kept.
    void setTypes(const QStringList& types);
    intake::Intake intake() const;
    // Shows `i` (its report is not shown here).
    void setIntake(const intake::Intake& i);
    void clear() { setIntake({}); }
    // The machines offered; the list is disabled when there are none.
    void setEarlier(const std::vector<intake::EarlierMachine>& machines);
    const std::vector<intake::EarlierMachine>& earlier() const { return m_earlier; }
    // The controls in tab order, first to last.
    QList<QWidget*> tabOrder() const;
    // Checks the serial; on a bad IMEI shows why, puts the focus in the serial box and
    // answers false.
    bool checkSerial();

    // What the list shows for a machine: "OS 00012 - Notebook Dell Inspiron - 5CG1234".
    static QString machineLine(const intake::EarlierMachine& m);

private:
    // Fills type, brand, model and serial from the machine chosen in the list; accessories
    // and condition are those of this arrival and stay as typed.
    void EquipClienteChosen(int index);
    std::vector<intake::EarlierMachine> m_earlier;
};

} // namespace varko
