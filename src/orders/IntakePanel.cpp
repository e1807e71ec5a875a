/*
 * Builds the boxes that describe a machine left for repair and carries their values to and from an
 * intake::Intake: intake() reads them with the outer blanks trimmed, setIntake() fills them. The
 * accessory ticks are made from intake::accessoryNames() and matched to it by position. When the
 * list of earlier machines is asked for, setEarlier() keeps the machines and shows them in the
 * same order below a prompt row, and a choice there goes through intake() and setIntake() to fill
 * the boxes. Without that list its pointers stay null, so the methods that use it test for that
 * first.
 */
#include "orders/IntakePanel.h"

#include <QGridLayout>
#include <QHBoxLayout>

#include "controls/HandlerGuard.h"
#include "controls/MessageBox.h"

namespace varko {

IntakePanel::IntakePanel(QWidget* parent, bool earlier)
    : QGroupBox(QStringLiteral("Equipamento"), parent)
{
    setObjectName("GrpEquipamento");
    auto* g = new QGridLayout(this);
    int row = 0;
    const auto label = [this](const char* name, const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setBuddy(buddy);
        return l;
    };
    const auto line = [this](const char* name, int length) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setMaxLength(length);
        return e;
    };
    if (earlier) {
        CbEquipCliente = new QComboBox(this);
        CbEquipCliente->setObjectName("CbEquipCliente");
        LblEquipCliente =
            label("LblEquipCliente", QStringLiteral("Equipamentos deste c&liente"), CbEquipCliente);
        g->addWidget(LblEquipCliente, row++, 0, 1, 4);
        g->addWidget(CbEquipCliente, row++, 0, 1, 4);
        // `activated` comes only from a choice by the user, so refilling the list in setEarlier
        // does not overwrite the boxes.
        connect(CbEquipCliente, &QComboBox::activated, this,
                [this](int index) { guarded([this, index] { EquipClienteChosen(index); }); });
        setEarlier({});
    }
    CbTipo = new QComboBox(this);
    CbTipo->setObjectName("CbTipo");
    CbTipo->setEditable(true);
    // A type typed and confirmed with Enter stays in the box but is not added to the list, whose
    // rows come from setTypes alone.
    CbTipo->setInsertPolicy(QComboBox::NoInsert);
    CbTipo->lineEdit()->setMaxLength(30);
    TxtMarca = line("TxtMarca", 50);
    TxtModelo = line("TxtModelo", 50);
    TxtSerie = line("TxtSerie", 50);
    g->addWidget(label("LblTipo", QStringLiteral("&Tipo"), CbTipo), row, 0);
    g->addWidget(label("LblMarca", QStringLiteral("&Marca"), TxtMarca), row++, 1, 1, 3);
    g->addWidget(CbTipo, row, 0);
    g->addWidget(TxtMarca, row++, 1, 1, 3);
    g->addWidget(label("LblModelo", QStringLiteral("Mo&delo"), TxtModelo), row, 0);
    g->addWidget(label("LblSerie", QStringLiteral("Nº de sé&rie / IMEI"), TxtSerie), row++, 1, 1,
                 3);
    g->addWidget(TxtModelo, row, 0);
    g->addWidget(TxtSerie, row++, 1, 1, 3);

    g->addWidget(new QLabel(QStringLiteral("Acessórios deixados"), this), row++, 0, 1, 4);
    int at = 0;
    for (const QString& name : intake::accessoryNames()) {
        auto* box = new QCheckBox(name, this);
        // The object name is the accessory's with its first letter raised: "cabo" would give
        // "ChkCabo".
        box->setObjectName("Chk" + name.left(1).toUpper() + name.mid(1));
        ChkAcessorios.push_back(box);
        // Four to a row: the sixth box has `at` 5 and goes to the second row (5 / 4 = 1), second
        // column (5 % 4 = 1).
        g->addWidget(box, row + at / 4, at % 4);
        ++at;
    }
    // Rounded up to whole rows: five boxes take (5 + 3) / 4 = 2, four take 1.
    row += (at + 3) / 4;
    TxtOutrosAcessorios = line("TxtOutrosAcessorios", 255);
    TxtOutrosAcessorios->setPlaceholderText(QStringLiteral("outros acessórios, cor, detalhes"));
    g->addWidget(TxtOutrosAcessorios, row++, 0, 1, 4);
    TxtEstado = new QPlainTextEdit(this);
    TxtEstado->setObjectName("TxtEstado");
    TxtEstado->setTabChangesFocus(true);
    g->addWidget(label("LblEstado", QStringLiteral("&Estado na entrada"), TxtEstado), row++, 0, 1,
                 4);
    g->addWidget(TxtEstado, row++, 0, 1, 4);
    // `row` is already past the condition box, so row - 1 is that box's row, which takes the spare
    // height.
    g->setRowStretch(row - 1, 1);
    for (int c = 0; c < 4; ++c)
        g->setColumnStretch(c, 1);
    setTypes(intake::defaultTypes());
}

void IntakePanel::setTypes(const QStringList& types)
{
    // Clearing the list wipes the text, and adding to an empty list selects its first row. The
    // text is therefore saved here and put back last; otherwise a blank type would turn into the
    // first one offered.
    const QString typed = CbTipo->currentText();
    CbTipo->clear();
    CbTipo->addItems(types);
    CbTipo->setCurrentIndex(-1);
    CbTipo->setEditText(typed);
}

// Fields of the Intake that have no box here, such as the report, keep their default values, so
// the caller has to supply them.
intake::Intake IntakePanel::intake() const
{
    intake::Intake i;
    i.type = CbTipo->currentText().trimmed();
    i.brand = TxtMarca->text().trimmed();
    i.model = TxtModelo->text().trimmed();
    i.serial = TxtSerie->text().trimmed();
    for (size_t n = 0; n < ChkAcessorios.size(); ++n)
        if (ChkAcessorios[n]->isChecked())
            i.accessories << intake::accessoryNames()[qsizetype(n)];
    i.otherAccessories = TxtOutrosAcessorios->text().trimmed();
    i.condition = TxtEstado->toPlainText().trimmed();
    return i;
}

void IntakePanel::setIntake(const intake::Intake& i)
{
    // The match ignores case, so a stored "notebook" selects the row "Notebook". Setting the index
    // changes the text, so the stored spelling is written after it; a type not in the list gives
    // -1 and is still shown.
    const int known = CbTipo->findText(i.type, Qt::MatchFixedString);
    CbTipo->setCurrentIndex(i.type.isEmpty() ? -1 : known);
    CbTipo->setEditText(i.type);
    TxtMarca->setText(i.brand);
    TxtModelo->setText(i.model);
    TxtSerie->setText(i.serial);
    // Each box is set either way, so ticks left from an earlier order go away and an empty Intake
    // clears them all.
    for (size_t n = 0; n < ChkAcessorios.size(); ++n)
        ChkAcessorios[n]->setChecked(
            i.accessories.contains(intake::accessoryNames()[qsizetype(n)]));
    TxtOutrosAcessorios->setText(i.otherAccessories);
    TxtEstado->setPlainText(i.condition);
}

QString IntakePanel::machineLine(const intake::EarlierMachine& m)
{
    // Padded with zeros to five digits, while a longer number is shown whole. Empty parts are left
    // out, so no separator stands alone.
    QStringList parts{QStringLiteral("OS %1").arg(m.order, 5, 10, QLatin1Char('0'))};
    if (!m.intake.machineText().isEmpty())
        parts << m.intake.machineText();
    if (!m.intake.serial.isEmpty())
        parts << m.intake.serial;
    return parts.join(QStringLiteral(" - "));
}

void IntakePanel::setEarlier(const std::vector<intake::EarlierMachine>& machines)
{
    if (!CbEquipCliente)
        return;
    m_earlier = machines;
    CbEquipCliente->clear();
    // This prompt is row 0, so the machine at position n of m_earlier is on row n + 1.
    CbEquipCliente->addItem(machines.empty() ? QStringLiteral("(nenhum atendido antes)")
                                             : QStringLiteral("(escolha para preencher)"));
    for (const intake::EarlierMachine& m : machines)
        CbEquipCliente->addItem(machineLine(m));
    CbEquipCliente->setEnabled(!machines.empty());
}

void IntakePanel::EquipClienteChosen(int index)
{
    // Row 0 is the prompt and -1 means no row; both must be ruled out before the cast to an
    // unsigned type. With three machines, rows 1 to 3 are valid and row 2 is m_earlier[1].
    if (index < 1 || size_t(index) > m_earlier.size())
        return;
    // Starting from what the boxes hold makes setIntake write the accessories and the condition
    // back unchanged.
    intake::Intake now = intake();
    const intake::Intake& was = m_earlier[size_t(index - 1)].intake;
    now.type = was.type;
    now.brand = was.brand;
    now.model = was.model;
    now.serial = was.serial;
    setIntake(now);
}

QList<QWidget*> IntakePanel::tabOrder() const
{
    QList<QWidget*> out;
    if (CbEquipCliente)
        out << CbEquipCliente;
    out << CbTipo << TxtMarca << TxtModelo << TxtSerie;
    for (QCheckBox* b : ChkAcessorios)
        out << b;
    out << TxtOutrosAcessorios << TxtEstado;
    return out;
}

// An empty answer from serialProblem means the serial is accepted. After a warning the whole text
// is selected, so typing replaces it.
bool IntakePanel::checkSerial()
{
    const QString why = intake::serialProblem(TxtSerie->text());
    if (why.isEmpty())
        return true;
    msg::warning(why);
    TxtSerie->setFocus();
    TxtSerie->selectAll();
    return false;
}

} // namespace varko
